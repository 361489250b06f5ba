// The puzzle board: reading the level, the buttons, the update with its won-level
// sequence, drawing and input.
#include "game/levels/PuzzleBoard.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/GameLog.h"
#include "game/app/ImageCache.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/app/WinBanner.h"
#include "game/board/HelpDialogView.h"
#include "game/levels/LevelFile.h"
#include "game/levels/PuzzlePiece.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/CreditsScroller.h"
#include "game/screens/StartComicsPager.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

// Runs a puzzle level from its start comics to the return to the level selection. Tick decides
// what is running: comics or the end pager hold up the rest, otherwise the pieces are updated
// until all are placed, and then timers, clicks and finished shows call AdvanceLevelEnd. That
// method moves to the next closing part that the level has, using up each one's data so that it is
// not shown twice. Paint and OnMouseDown go by the same state and show pointers as Tick, so a new
// part has to be added to all of them.
constexpr float kStep = 0.01f;
// A full fade of 255 takes 57 updates.
constexpr float kSkipHoverStep = 4.5f;
// The timers grow by kStep an update, so this wait lasts about 850 updates and the salute's about
// 380.
constexpr float kWonWait = 8.5f;
constexpr float kSaluteWait = 3.8f;
// From 0, alpha passes 255 at the 129th update; fading back to 0 takes 189. A picture is thus
// still fading out when the next one is fully in.
constexpr float kFadeInStep = 1.984313684351304f;
constexpr float kFadeOutStep = 1.3529411484213436f;

ButtonWidget* MakeImageButton(GameApp* app, int id, ButtonListener* listener, const std::string& imageId)
{
    // The caller takes over the new button. The other two pictures are found by suffix: IMAGE_X
    // also asks for IMAGE_X_OVER and IMAGE_X_CLICKED.
    auto* button = new ButtonWidget(id, listener);
    button->normalImage = app->GetResourceImage(imageId);
    button->overImage = app->GetResourceImage(imageId + "_OVER");
    button->downImage = app->GetResourceImage(imageId + "_CLICKED");
    return button;
}

} // namespace

CPuzzleBoard::CPuzzleBoard(GameApp* app, const std::string& levelPath)
    : CBaseBoard(app, levelPath)
    , game(app)
{
    wantsFocus = true;
    // The puzzle lies on the background from the start: nothing slides in, and
    // the fish swim all the time.
    slideOffset = 0;
    fishMoving = true;
    // This has to come before the rest of the setup: it fills the end picture paths and the timed
    // helps that are used or cleared below, and it hands backdropImages to the reader of the
    // level's sections.
    ReadLevel();
    dialogFont = app->GetResourceFont("FONT_TEXT_DIALOGS");
    // The pieces and the end pictures are this level's own: held with its
    // backdrops, they go with the board.
    pieces = std::make_unique<CPuzzleManager>(app, levelPath, backdropImages.get());
    // The helps have just been read, so clearing the list here turns them off for the whole level.
    if (CUserProfileManager* profiles = app->GetUserProfiles(); profiles && profiles->GetFlag("disable_tips") == 1)
        timedHelps.clear();
    app->SwitchMusic(MUSIC_LEVEL);
    for (const std::string& path : endPicturePaths)
        endPictures.push_back(
            EndPicture { backdropImages ? backdropImages->Hold(path) : app->GetCachedImage(path), 0, 1, false });
    // The first picture has to be marked by hand, since the others are marked by the one before
    // them in UpdateEndPictures, which stops at a picture that is not shown.
    endPictures.front().shown = true;
}

CPuzzleBoard::~CPuzzleBoard() = default;

void CPuzzleBoard::ReadLevel()
{
    // A file past the level bounds is refused whole: none of its pictures is read.
    if (!GetLevelFileFault().empty())
        return;
    XMLParser parser;
    if (!parser.OpenDocument(GetLevelPath()))
        return;
    LevelFileSections sections(*game, backdropImages);
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        // The per-cell helps belong to the match-three grid.
        if (node.section.starts_with(u"Root_Element/DynamicHelpDialogs"))
            continue;
        // An item taken by the shared sections is finished with; what is left matters here only if
        // it is the root element, whose attributes hold the puzzle's own settings.
        if (sections.TakeItem(node))
            continue;
        if (node.value != u"Root_Element")
            continue;
        ReadLevelText(node, "game_comics_end", endPagerFile);
        ReadFindText(*game, node, findText);
        ReadLevelFlag(node, "credits", endsWithCredits);
        ReadLevelText(node, "end_picture_1", endPicturePaths[0]);
        ReadLevelText(node, "end_picture_2", endPicturePaths[1]);
        ReadLevelText(node, "end_picture_3", endPicturePaths[2]);
    }
    // The helps are moved out once the whole file is read, as the sections object ends with this
    // method.
    for (HelpDialogEntry& help : sections.helps)
        timedHelps.push_back(std::move(help));
    for (BackgroundObject& object : sections.MakeBoardObjects())
        backgroundObjects.push_back(object);
}

ButtonWidget* CPuzzleBoard::GetSkipButton() const
{
    // The skip button is held as a more general widget; the result is null when there is none or
    // it is of another type.
    return dynamic_cast<ButtonWidget*>(skipButton);
}

void CPuzzleBoard::OnAttachedToManager(WidgetManager* newManager)
{
    CBaseBoard::OnAttachedToManager(newManager);
    const float s = gScreenScale;
    // The buttons are made at the first attachment and kept for later ones; adding them to the
    // manager happens each time.
    if (!backButton) {
        backButton.reset(MakeImageButton(game, kBackButtonId, this, "IMAGE_BACK_TO_MENU_BUTTON"));
        backButton->SetFont(game->GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL"));
        backButton->label = game->GetGameText(1041);
        backButton->SetColor(0, Color(0, 0, 0));
        backButton->SetColor(1, Color(0, 50, 255));
        if (Image* image = backButton->normalImage) {
            // The button sits against the right edge: a picture 200 wide at scale 0.5 starts at
            // (1024 - 200) * 0.5 = 412.
            backButton->SetBounds(static_cast<int>((1024.0f - static_cast<float>(image->GetWidth())) * s), 0,
                static_cast<int>(static_cast<float>(image->GetWidth()) * s),
                static_cast<int>(static_cast<float>(image->GetHeight()) * s));
        }
    }
    newManager->AddChild(backButton.get());
    if (!skipButton) {
        ButtonWidget* skip = MakeImageButton(game, kSkipButtonId, this, "IMAGE_SKIP_DIALOG_BUTTON");
        if (Image* image = skip->normalImage) {
            skip->SetBounds(static_cast<int>(940 * s), static_cast<int>(10 * s),
                static_cast<int>(static_cast<float>(image->GetWidth()) * s),
                static_cast<int>(static_cast<float>(image->GetHeight()) * s));
        }
        skipButton = skip;
    }
    newManager->AddChild(skipButton);
    // It stays hidden until AdvanceLevelEnd opens the end pager, the one show it can skip.
    skipButton->SetVisible(false);
}

void CPuzzleBoard::OnDetachedFromManager(WidgetManager* oldManager)
{
    CBaseBoard::OnDetachedFromManager(oldManager);
    // RemoveChild is called just for a button that is still a child of this manager.
    if (backButton && oldManager->HasChild(backButton.get()))
        oldManager->RemoveChild(backButton.get());
    if (skipButton && oldManager->HasChild(skipButton))
        oldManager->RemoveChild(skipButton);
}

void CPuzzleBoard::RemoveFromScreen()
{
    // The buttons stay the board's own and go with it; the manager lets them go
    // when the board is detached.
    CBaseBoard::RemoveFromScreen();
}

void CPuzzleBoard::SetPaused(bool pause)
{
    CBaseBoard::SetPaused(pause);
    // A piece in hand is put down when the pause begins; ending the pause leaves the pieces alone.
    if (pause)
        pieces->DropHeld();
}

void CPuzzleBoard::StepSkipHover(bool grow)
{
    skipTipAlpha = std::clamp(skipTipAlpha + (grow ? kSkipHoverStep : -kSkipHoverStep), 0.0f, 255.0f);
}

void CPuzzleBoard::Tick()
{
    CBaseBoard::Tick();
    Invalidate();
    // After the level is left, or while the application is inactive, paused or asking to close,
    // neither the timers nor the shows move on.
    if (left || !game->IsAppActive() || IsPaused() || game->GetDialog(DIALOG_CLOSE_APP))
        return;

    if (IsComicsPlaying()) {
        // The start comics end with the state still at playing, so the puzzle simply begins. The
        // end comics have set their own state, and their end leads on to the next part. The play
        // time does not run during either.
        if (UpdateComics()) {
            CFadeOverlay::Instance()->Restart();
            if (state == PUZZLE_END_COMICS)
                AdvanceLevelEnd();
        }
        return;
    }

    if (endPager) {
        bool over = false;
        if (skipButton && skipButton->visible) {
            Image* image = GetSkipButton() ? GetSkipButton()->normalImage : nullptr;
            const int mx = game->widgetManager->lastMouseX;
            const int my = game->widgetManager->lastMouseY;
            if (image)
                over = mx >= skipButton->x && mx <= skipButton->x + image->GetWidth() && my >= skipButton->y
                    && my <= skipButton->y + image->GetHeight();
        }
        StepSkipHover(over);
        // The back button is hidden while the pager runs and comes back when it is over.
        if (backButton)
            backButton->SetVisible(false);
        if (endPager->Update()) {
            if (backButton)
                backButton->SetVisible(true);
            if (skipButton)
                skipButton->SetVisible(false);
            CFadeOverlay::Instance()->Restart();
            // The pager goes before the next step, so Tick, Paint and clicks no longer turn to it.
            // Its file name is already used up, so AdvanceLevelEnd moves on to the credits or
            // leaves.
            endPager.reset();
            AdvanceLevelEnd();
        }
        return;
    }

    // With no pager running the highlight fades out, so the next pager does not start with it lit.
    StepSkipHover(false);
    if (winBanner)
        winBanner->Update();
    if (state == PUZZLE_PLAYING) {
        levelTime += kStep;
        pieces->Update();
        // If the last piece has just been placed, the state changes here and the won timer below
        // starts in this same update.
        CheckLevelEnd();
    }

    if (credits) {
        // The finished credits are not reset: the pointer tells AdvanceLevelEnd that they have
        // been shown, and it leaves the level.
        if (credits->Update())
            AdvanceLevelEnd();
        return;
    }

    if (state == PUZZLE_END_PICTURES) {
        UpdateEndPictures();
        if (endPicturesDone) {
            // The salute starts once, when the last picture stands alone, and the wait after it is
            // counted from there.
            if (!salutePlayed)
                GiveSalute();
            saluteTimer += kStep;
            if (saluteTimer > kSaluteWait)
                AdvanceLevelEnd();
        }
    } else if (state == PUZZLE_WON) {
        // The win banner stays up for this wait unless a click ends it sooner.
        endTimer += kStep;
        if (endTimer > kWonWait)
            AdvanceLevelEnd();
    }
}

CComicsPlayer* CPuzzleBoard::GetStartComics() const
{
    // The base board holds the start comics as a plain widget, so a null result means either none
    // or one of another type.
    auto* widget = dynamic_cast<CComicsPlayerWidget*>(GetComicsPlayer());
    return widget ? widget->GetPlayer() : nullptr;
}

bool CPuzzleBoard::UpdateComics()
{
    // Returns true in the update in which the running comics end, after dropping them. The end
    // comics are asked first.
    if (endComics) {
        if (!endComics->Update())
            return false;
        endComics.reset();
        return true;
    }
    // Anything in the start comics' place that is no comics player has nothing to play.
    if (CComicsPlayer* start = GetStartComics(); start && !start->Update())
        return false;
    SetComicsPlayer(nullptr);
    return true;
}

void CPuzzleBoard::GiveSalute()
{
    salutePlayed = true;
    game->PlaySound("SOUND_SALUTE", 0);
    const CachedParticleDefinition& fireworks = game->GetParticleDefinition("particles/win_competition.psi");
    Image* spark = game->GetCachedImage("images/particles/win_competition");
    CParticleManager* particles = GetParticleManager();
    // The three bursts start at y 768, the lower edge of the 1024 by 768 design area.
    for (float x : { 300.0f, 800.0f, 550.0f }) {
        const ParticleEffectHandle effect = particles->SpawnEffect(fireworks.definition, spark, x, 768);
        particles->SetBlend(effect, fireworks.blend);
    }
}

bool CPuzzleBoard::AllPiecesPlaced() const
{
    return pieces->AllPlaced();
}

void CPuzzleBoard::CheckLevelEnd()
{
    // The change of state below makes this run once, so the banner and the recorded result come
    // once for each win.
    if (state != PUZZLE_PLAYING || !AllPiecesPlaced())
        return;
    if (winBanner)
        winBanner->Clear();
    winBanner = std::make_unique<CWinBanner>(*game, gWinImages);
    state = PUZZLE_WON;
    if (CUserProfileManager* profiles = game->GetUserProfiles()) {
        // A level played on behalf of a parent records the parent's name with the text carried
        // along; otherwise this level gets gold under its own path.
        if (HasParentResult())
            profiles->RecordLevelResult(GetParentLevelName(), GetCarriedText());
        else
            profiles->RecordLevelResult(GetLevelPath(), u"gold");
    }
}

void CPuzzleBoard::UpdateEndPictures()
{
    for (size_t i = 0; i < endPictures.size(); ++i) {
        EndPicture& picture = endPictures[i];
        // Pictures are shown in order, so the first hidden one ends the walk.
        if (!picture.shown)
            break;
        if (picture.phase == 1) {
            // A picture fades in, then marks the next one as shown, and from the following update
            // it fades out while the next one fades in. The next picture gets its first step
            // within the same walk, as the loop reaches it right after.
            picture.alpha += kFadeInStep;
            if (picture.alpha > 255) {
                picture.phase = -1;
                if (i + 1 < endPictures.size())
                    endPictures[i + 1].shown = true;
            }
        } else if (i + 1 == endPictures.size()) {
            // The last picture stays; the sequence is done once the one before it
            // has faded out.
            if (i == 0 || endPictures[i - 1].alpha == 0)
                endPicturesDone = true;
        } else {
            picture.alpha -= kFadeOutStep;
        }
        // The clamp brings a faded picture to exactly 0, which the test for the end of the
        // sequence compares with.
        picture.alpha = std::clamp(picture.alpha, 0.0f, 255.0f);
    }
}

void CPuzzleBoard::DrawEndPictures(Graphics* g)
{
    const float s = gScreenScale;
    const Color saved = g->GetColor();
    g->SetTintImages(true);
    for (size_t i = 0; i < endPictures.size(); ++i) {
        const EndPicture& picture = endPictures[i];
        if (!picture.shown || !picture.image)
            continue;
        g->SetColor(Color(255, 255, 255, static_cast<int>(picture.alpha)));
        float k = 1;
        // The first picture also grows as it fades in: from about 0.3 of its size at the start to
        // full size at alpha 178.5, where 178.5 / 255 + 0.3 is 1. Half of the drawn size is taken
        // off the middle (512, 384), so it grows from the centre.
        if (i == 0 && picture.phase == 1)
            k = std::clamp(picture.alpha / 255.0f + 0.3f, 0.0f, 1.0f);
        const float w = k * static_cast<float>(picture.image->GetWidth()) * s;
        const float h = k * static_cast<float>(picture.image->GetHeight()) * s;
        g->DrawImageScaled(picture.image, static_cast<int>(512 * s - w / 2), static_cast<int>(384 * s - h / 2),
            static_cast<int>(w), static_cast<int>(h));
    }
    g->SetTintImages(false);
    g->SetColor(saved);
}

void CPuzzleBoard::AdvanceLevelEnd()
{
    // Once the level is left, a late click or timer must not start another part or leave a second
    // time.
    if (left)
        return;
    GetParticleManager()->KillAll();
    if (winBanner) {
        winBanner->Clear();
        winBanner.reset();
    }

    // After the end pictures come the find text, the end pager and the credits, one for each call.
    // Each is cleared before it is shown, so the next call goes past it; a part that is missing or
    // cannot be made falls through to the one after it.
    if (state == PUZZLE_END_PICTURES && !findText.empty()) {
        Image* image = game->GetCachedImage("images/help/help_big");
        const std::u16string text = findText;
        // The text was copied first, because clearing the member would otherwise empty what the
        // dialog is to show.
        findText.clear();
        if (HelpDialogView* view = ShowHelpDialog(image, text, {})) {
            // Below the middle, at the display scale like every other dialog.
            const float s = gScreenScale;
            const int w = image ? static_cast<int>(static_cast<float>(image->GetWidth()) * s) : 300;
            const int h = image ? static_cast<int>(static_cast<float>(image->GetHeight()) * s) : 130;
            view->AsDialog()->SetBounds(width / 2 - w / 2, height / 2, w, h);
            return;
        }
    }
    if (state == PUZZLE_END_PICTURES && !endPagerFile.empty()) {
        const std::string first = endPagerFile;
        endPagerFile.clear();
        endPager = MakeEndPager(first);
        if (endPager && skipButton)
            skipButton->SetVisible(true);
        if (endPager)
            return;
    }
    if (state == PUZZLE_WON) {
        // End comics take the place of the pictures: after them the state is no longer won, so the
        // find text and the pager are passed over too, and only the credits may follow.
        endComics = MakeEndComics();
        if (endComics) {
            state = PUZZLE_END_COMICS;
            creditsAfterComics = true;
            return;
        }
        if (!endPictures.empty() && !endPicturesDone) {
            // From here Tick fades the pictures, and this method is called again after the
            // salute's wait or by a click.
            state = PUZZLE_END_PICTURES;
            return;
        }
    }
    if (!credits && endsWithCredits) {
        credits = MakeCredits();
        if (credits)
            return;
    }
    LeaveLevel();
}

void CPuzzleBoard::LeaveLevel()
{
    // Set before anything else, so that Tick and AdvanceLevelEnd do nothing more on this board.
    left = true;
    // A time of 125.5 is logged as 2:05: two whole minutes and the rest cut to whole seconds.
    const int minutes = static_cast<int>(levelTime / 60);
    GameLog("Level " + GetLevelPath() + " end."
        + FormatText(" time = %d:%.2d, scores = %d ", minutes, static_cast<int>(levelTime - 60.0f * minutes), score));
    // Off the screen first: the level selection may replace the application's
    // board at once, and a board it no longer knows would never be deleted.
    RemoveFromScreen();
    game->GoToSelectLevel();
}

void CPuzzleBoard::Paint(Graphics* g)
{
    RememberPaint();
    QueueOverlay(0);
    // The warm-up needs a Graphics, so it waits for the first paint, and the flag keeps it to that
    // one.
    if (firstPaint) {
        game->WarmUpImages(g);
        firstPaint = false;
    }
    // Comics and the pager replace the whole board picture, while the banner and the credits are
    // drawn over whatever lies below.
    if (endComics) {
        endComics->Draw(g);
    } else if (GetComicsPlayer()) {
        if (CComicsPlayer* start = GetStartComics())
            start->Draw(g);
    } else if (endPager) {
        endPager->Draw(g);
    } else {
        CBaseBoard::Paint(g);
        pieces->Draw(*g);
        if (state == PUZZLE_END_PICTURES)
            DrawEndPictures(g);
    }
    if (winBanner)
        winBanner->Draw(*g);
    if (credits)
        credits->Draw(g);
}

bool CPuzzleBoard::DescribePaint(PaintedPieces& described)
{
    // A derived class may paint more than is told here, so it is turned down, and so is each state
    // in which something other than the plain puzzle shows.
    if (typeid(*this) != typeid(CPuzzleBoard))
        return false;
    // Only the puzzle being put together is told in pieces.
    if (state != PUZZLE_PLAYING || firstPaint || GetComicsPlayer() || endComics || endPager || winBanner || credits
        || !pieces || !DescribeBase(described))
        return false;
    described.AddWhole(pieces.get());
    const float s = gScreenScale;
    const CPuzzlePiece* held = pieces->GetHeld();
    int order = 0;
    for (const auto& piece : pieces->GetPieces()) {
        described.Begin(PieceId(PIECE_PUZZLE, piece.get()));
        // Placed pieces lie beneath the loose ones, the held one on top of all.
        described.Value(order++);
        described.Value(piece->IsPlaced() ? 1 : 0);
        described.Value(piece.get() == held ? 1 : 0);
        described.Value(piece->GetX());
        described.Value(piece->GetY());
        Image* image = piece->GetImage();
        described.Value(image);
        // Position and size are cut to whole pixels, so one pixel is added and the area grown by 2
        // to take in the edges of the scaled picture.
        if (image)
            described.Cover(
                GrownArea(WidgetRect { static_cast<int>(piece->GetX() * s), static_cast<int>(piece->GetY() * s),
                              static_cast<int>(static_cast<float>(image->GetWidth()) * s) + 1,
                              static_cast<int>(static_cast<float>(image->GetHeight()) * s) + 1 },
                    2));
    }
    return true;
}

void CPuzzleBoard::OnMouseDown(int32_t mouseX, int32_t mouseY, int clickCode)
{
    // A press changes the picture at once (a piece taken or dropped, a phrase
    // typed through): the next frame paints the board, an update first or not.
    Invalidate();
    // The first show that is running takes the click, in the same order as in Paint, and nothing
    // below it sees the click.
    if (endComics) {
        endComics->Hurry();
        return;
    }
    if (GetComicsPlayer()) {
        if (CComicsPlayer* start = GetStartComics())
            start->HurryPhrase();
        return;
    }
    if (endPager) {
        endPager->Hurry();
        return;
    }
    if (state == PUZZLE_PLAYING) {
        // The pieces work in design units: at scale 0.5 a click at 300 becomes 600.
        pieces->HandleClick(static_cast<int>(static_cast<float>(mouseX) / gScreenScale),
            static_cast<int>(static_cast<float>(mouseY) / gScreenScale), clickCode);
    } else if (state == PUZZLE_WON || (state == PUZZLE_END_PICTURES && endPicturesDone)) {
        // A click cuts short the won wait or the salute's wait. While the end pictures are still
        // fading it does nothing.
        AdvanceLevelEnd();
    }
}

void CPuzzleBoard::OnMouseMove(int32_t mouseX, int32_t mouseY)
{
    // Without a held piece a move changes nothing, so no repaint is asked for.
    if (state != PUZZLE_PLAYING || !pieces->GetHeld())
        return;
    pieces->MoveHeld(static_cast<int>(static_cast<float>(mouseX) / gScreenScale),
        static_cast<int>(static_cast<float>(mouseY) / gScreenScale));
    Invalidate();
}

void CPuzzleBoard::OnKeyDown(uint32_t key)
{
    // Key 27 is Escape.
    if (key == 27 && !IsPaused())
        ShowExitDialog();
}

void CPuzzleBoard::OnButtonClick(int id)
{
    game->PlaySound("SOUND_BUTTON_CLICK", 0);
    if (id == kBackButtonId) {
        // The piece is put down here because ShowExitDialog leaves it in hand, as it does when
        // Escape opens the dialog.
        pieces->DropHeld();
        ShowExitDialog();
    } else if (id == kSkipButtonId && endPager) {
        endPager->Skip();
    }
}

void CPuzzleBoard::ShowExitDialog()
{
    // A second request while the dialog is open is ignored, so there is one exit dialog at a time.
    if (game->GetDialog(DIALOG_EXIT))
        return;
    // The flag alone: a held piece stays held under the dialog.
    CBaseBoard::SetPaused(true);
    auto* dialog = new CExitDialog(game);
    // Sized at the display scale like every other dialog of the game.
    game->PlaceDialog(dialog, game->GetResourceImage("IMAGE_EXIT_DIALOG"), -1);
    game->AddDialog(DIALOG_EXIT, dialog);
    // With the focus on the dialog, key presses go there and not to the board.
    game->widgetManager->SetFocus(dialog);
}

namespace {

// The comics player, the end pager and the credits as the board plays them.
template <typename Show> class ShowOf : public PuzzleShow {
public:
    // The wrapper takes over the show and frees it with itself, so the board can hold comics,
    // pager and credits through one interface.
    explicit ShowOf(std::unique_ptr<Show> show)
        : show(std::move(show))
    {
    }
    bool Update() override { return show->Update(); }
    void Draw(Graphics* g) override { show->Draw(g); }
    void Hurry() override
    {
        // The choice is made while compiling, by the methods the wrapped type has. HurryPhrase is
        // preferred to HurryItem, and a type with neither ignores the click; Skip below works the
        // same way.
        if constexpr (requires(Show & s) { s.HurryPhrase(); })
            show->HurryPhrase();
        else if constexpr (requires(Show & s) { s.HurryItem(); })
            show->HurryItem();
    }
    void Skip() override
    {
        if constexpr (requires(Show & s) { s.Skip(); })
            show->Skip();
    }

private:
    std::unique_ptr<Show> show;
};

} // namespace

std::unique_ptr<PuzzleShow> CPuzzleBoard::MakeEndComics()
{
    auto player = std::make_unique<CComicsPlayer>(game, GetLevelPath(), u"EndComics");
    // A level without end comic phrases gives null, which sends AdvanceLevelEnd on to the end
    // pictures.
    if (player->GetPhraseCount() == 0)
        return nullptr;
    return std::make_unique<ShowOf<CComicsPlayer>>(std::move(player));
}

std::unique_ptr<PuzzleShow> CPuzzleBoard::MakeEndPager(const std::string& firstPage)
{
    // Unlike the end comics, this is not tested for content: a pager is returned for whatever
    // first page is named.
    return std::make_unique<ShowOf<CStartComicsPager>>(std::make_unique<CStartComicsPager>(game, firstPage));
}

std::unique_ptr<PuzzleShow> CPuzzleBoard::MakeCredits()
{
    // The credits need nothing from the level file beyond the flag that asks for them.
    return std::make_unique<ShowOf<CCreditsScroller>>(std::make_unique<CCreditsScroller>(game));
}
