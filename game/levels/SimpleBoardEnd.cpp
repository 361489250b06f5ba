// The match-three board's level end: the win and lose tests, the sequence after
// a win (banner, end comics, find picture, statistics or the included level),
// the restart after a loss, and the dialogs the board opens.
#include "game/levels/SimpleBoard.h"

#include "framework/core/Common.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/GameLog.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/app/WinBanner.h"
#include "game/board/CellManager.h"
#include "game/board/HelpDialogView.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/StatsDialog.h"

#include <memory>

namespace {

std::string ClockText(float seconds)
{
    const int minutes = static_cast<int>(seconds / 60);
    return FormatText("%d:%.2d", minutes, static_cast<int>(seconds - static_cast<float>(minutes) * 60));
}

} // namespace

bool CSimpleBoard::IsCompetitionLevel() const
{
    return cellManager && cellManager->IsCompetition();
}

bool CSimpleBoard::HasRealOpponent() const
{
    return IsCompetitionLevel() && !IsAiOxygenOnly();
}

void CSimpleBoard::PrepareDialogCursor()
{
    game->SetCustomCursorImage(CURSOR_POINTER, game->GetCachedImage("images/cursors/pointer.png"));
    game->ChangeCursor(CURSOR_POINTER);
}

void CSimpleBoard::PlaceDialogOnBoard(Widget* dialog, Image* picture)
{
    const float s = gScreenScale;
    const int w = picture ? static_cast<int>(static_cast<float>(picture->GetWidth()) * s) : 300;
    const int h = picture ? static_cast<int>(static_cast<float>(picture->GetHeight()) * s) : 130;
    dialog->SetBounds(width / 2 - w / 2, height / 2 - h / 2, w, h);
}

CLoseDialog* CSimpleBoard::ShowLoseDialog()
{
    PrepareDialogCursor();
    SetPaused(true);
    SetShotKind(SHOT_NONE);
    SetShotCursor();
    GameLog("Level lose " + GetLevelPath() + " end." + " time = " + ClockText(levelTime)
        + FormatText(", scores = %d ", score));
    auto* dialog = new CLoseDialog(game);
    PlaceDialogOnBoard(dialog, game->GetResourceImage("IMAGE_LOSE_DIALOG"));
    game->AddDialog(DIALOG_LOSE, dialog);
    game->widgetManager->SetFocus(dialog);
    return dialog;
}

void CSimpleBoard::ShowNoTurnsDialog()
{
    PrepareDialogCursor();
    SetPaused(true);
    SetShotKind(SHOT_NONE);
    SetShotCursor();
    auto* dialog = new CNoTurnsDialog(game);
    PlaceDialogOnBoard(dialog, game->GetResourceImage("IMAGE_LOSE_DIALOG"));
    game->AddDialog(DIALOG_NO_TURNS, dialog);
    game->widgetManager->SetFocus(dialog);
}

void CSimpleBoard::ShowExitDialog()
{
    PrepareDialogCursor();
    SetPaused(true);
    auto* dialog = new CExitDialog(game);
    dialog->competition = fromCompetitionScreen;
    PlaceDialogOnBoard(dialog, game->GetResourceImage("IMAGE_EXIT_DIALOG"));
    game->AddDialog(DIALOG_EXIT, dialog);
    game->widgetManager->SetFocus(dialog);
}

void CSimpleBoard::EndLevelWithoutMoves()
{
    RefuseLevel("This level cannot be played on: its cells can make no more moves.");
}

void CSimpleBoard::CheckLevelEnd()
{
    if (state != SimpleBoardState::Playing)
        return;
    if (ArePlayerGoalsReached()) {
        if (winBanner)
            winBanner->Clear();
        winBanner = std::make_unique<CWinBanner>(*game, gWinImages);
        state = SimpleBoardState::Won;
        CUserProfileManager* profiles = game->GetUserProfiles();
        CUserProfile* user = profiles ? profiles->GetCurrentUser() : nullptr;
        if (user) {
            user->score += score;
            scoreCredited = true;
        }
        if (!includedLevel.empty() || !profiles)
            return;
        if (HasParentResult()) {
            // The last level of a chain records the chain's result under its
            // first level; a carried text that is empty leaves this level's own.
            std::u16string result = GetMedalText();
            if (IsAiOxygenOnly() && !GetCarriedText().empty())
                result = GetCarriedText();
            profiles->RecordLevelResult(GetParentLevelName(), result);
        } else {
            profiles->RecordLevelResult(GetLevelPath(), GetMedalText());
        }
        return;
    }
    // A race is lost once the rival's goals have all arrived, even while the
    // player's last parts are still on their way: the first to collect wins.
    if (HasRealOpponent() && AreAiGoalsReached()) {
        state = SimpleBoardState::Lost;
        ShowLoseDialog()->SetMessage(game->GetGameText(1032));
        return;
    }
    if (oxygen > 0)
        return;
    // Out of air with every goal credited and the last parts flying to the panel,
    // or with the last open parts already sinking out of the grid: nothing can
    // stop them, so the level waits for them to arrive (a rival's goals arriving
    // meanwhile still decide a race, above).
    if (ArePlayerGoalsComplete() || AreLastPlayerPartsLeaving())
        return;
    state = SimpleBoardState::Lost;
    CLoseDialog* dialog = ShowLoseDialog();
    if (HasRealOpponent() || fromCompetitionScreen)
        dialog->SetMessage(game->GetGameText(1031));
}

void CSimpleBoard::AdvanceLevelEnd()
{
    cellManager->ResetIdleTime(true);
    if (CParticleManager* particles = GetParticleManager())
        particles->KillAll();
    SetShotKind(SHOT_NONE);
    SetShotCursor();
    if (winBanner) {
        winBanner->Clear();
        winBanner.reset();
    }

    if (state == SimpleBoardState::FindImage && !findText.empty()) {
        Image* picture = game->GetCachedImage("images/help/help_big");
        if (HelpDialogView* help = ShowHelpDialog(picture, findText, {})) {
            // Its top edge at the middle of the board, below the find picture.
            const float s = gScreenScale;
            const int w = picture ? static_cast<int>(static_cast<float>(picture->GetWidth()) * s) : 300;
            const int h = picture ? static_cast<int>(static_cast<float>(picture->GetHeight()) * s) : 130;
            help->AsDialog()->SetBounds(width / 2 - w / 2, height / 2, w, h);
        }
        findText.clear();
        findTimer = 3.0f;
        return;
    }

    if (state == SimpleBoardState::Won) {
        SetComicsPlayer(nullptr);
        if (skipButton)
            skipButton->SetVisible(false);
        auto endComics = std::make_unique<CComicsPlayer>(game, GetLevelPath(), u"EndComics");
        if (endComics->GetPhraseCount() > 0) {
            // The update plays it to its end and then comes back here.
            SetComicsPlayer(new CComicsPlayerWidget(std::move(endComics)));
            CFadeOverlay::Instance()->Restart();
            for (ButtonWidget* button : shotButtons)
                if (button)
                    button->SetVisible(false);
            if (eyeButton)
                eyeButton->SetVisible(false);
            if (backButton)
                backButton->SetVisible(false);
            if (skipButton)
                skipButton->SetVisible(true);
            state = SimpleBoardState::EndComics;
            return;
        }
        if (findImage) {
            state = SimpleBoardState::FindImage;
            cellManager->StartCellTimers();
            return;
        }
    }

    GameLog(
        "Level " + GetLevelPath() + " end." + " time = " + ClockText(levelTime) + FormatText(", scores = %d ", score));
    // The board leaves the screen before the application is told where to go:
    // the next screen or board takes the application's board away, after which
    // this one could no longer leave.
    if (!includedLevel.empty()) {
        game->SetNextBoardCarryOver(levelTime, static_cast<float>(score), GetMedalText());
        const std::string name = HasParentResult() ? GetParentLevelName() : GetLevelPath();
        const std::string next = includedLevel;
        RemoveFromScreen();
        game->StartLevelWithComics(next, false, name);
        return;
    }
    if (!IsCompetitionLevel()) {
        state = SimpleBoardState::Statistics;
        if (auto* stats = dynamic_cast<CStatsDialog*>(ShowStatsDialog())) {
            stats->timeLeft = levelTime;
            stats->scoreLeft = static_cast<float>(score);
            stats->medal = GetMedalText();
        }
        return;
    }
    RemoveFromScreen();
    if (fromCompetitionScreen)
        game->GoToCompetitions();
    else
        game->GoToSelectLevel();
}

void CSimpleBoard::OnStatsClosed()
{
    RemoveFromScreen();
    game->GoToSelectLevel();
}

void CSimpleBoard::Restart()
{
    PrepareDialogCursor();
    if (fromCompetitionScreen) {
        RemoveFromScreen();
        game->GoToCompetitions();
        return;
    }
    if (HasRealOpponent()) {
        if (CUserProfileManager* profiles = game->GetUserProfiles())
            profiles->RecordLevelResult(HasParentResult() ? GetParentLevelName() : GetLevelPath(), u"not_win");
        RemoveFromScreen();
        game->GoToSelectLevel();
        return;
    }
    if (IsAiOxygenOnly() && HasParentResult()) {
        RemoveFromScreen();
        game->StartLevelWithComics(GetParentLevelName(), false, GetParentLevelName());
        return;
    }
    CLevelBoard::Restart();
    playerCollected.clear();
    playerArrivals.clear();
    aiCollected.clear();
    aiArrivals.clear();
    pendingOxygen = 0;
    aiPendingOxygen = 0;
    aiOxygen = static_cast<float>(oxygenLimit);
    MakeCellManager();
    ++restartCount;
    cellManager->ScaleDifficultyWeights(restartCount);
    levelTime = 0;
    playerCharge = 0;
    score = 0;
    state = SimpleBoardState::Playing;
    SetShotKind(SHOT_NONE);
    static const char* const kUnactive[4] = { "IMAGE_SHOOT_BUTTON_UNACTIVE", "IMAGE_BIGSHOOT_BUTTON_UNACTIVE",
        "IMAGE_LINESHOOT_BUTTON_UNACTIVE", "IMAGE_BOMBSHOOT_BUTTON_UNACTIVE" };
    for (int i = 0; i < 4; ++i) {
        if (!shotButtons[i])
            continue;
        shotButtons[i]->disabledImage = game->GetResourceImage(kUnactive[i]);
        shotButtons[i]->SetDisabled(true);
    }
}
