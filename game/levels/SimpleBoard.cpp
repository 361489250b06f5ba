// The match-three board: construction, the level file, the update with its
// slide in and out, and the player's input.
#include "game/levels/SimpleBoard.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/GameLog.h"
#include "game/app/GameMath.h"
#include "game/app/LabelManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/app/WinBanner.h"
#include "game/board/CellManager.h"
#include "game/board/ReturnHint.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/StartComicsPager.h"

#include <algorithm>

// Carries a level from its file to its end on screen. The constructor reads the file first, then
// builds what depends on it: the air of both sides, the grid and the shot glints. From then on
// Tick passes a chain of gates, and each one that holds ends the update: a refused level, a pause
// or look at the background, comics, a slide still under way. Past them the grid moves, the level
// end is checked and the timers of the current state advance. Mouse input is routed by the same
// state, so a click can hurry comics, make a move, end a look or cut a wait short.
CSimpleBoard::CSimpleBoard(GameApp* app, const std::string& levelPath)
    : CLevelBoard(app, levelPath)
{
    GameLog("Level " + levelPath + " started.");
    // A plain search of the whole path, so a folder name containing the word sets the flag too.
    fromCompetitionScreen = levelPath.find("competition") != std::string::npos;
    ReadLevel();
    dialogFont = app->GetResourceFont("FONT_TEXT_DIALOGS");
    if (auto* imageFont = dynamic_cast<ImageFont*>(dialogFont))
        imageFont->SetScale(gScreenScale);
    // Has to follow ReadLevel, which may replace oxygenLimit; both sides start with a full tank of
    // the same size.
    oxygen = static_cast<float>(oxygenLimit);
    aiOxygen = static_cast<float>(oxygenLimit);
    MakeCellManager();
    labelManager = std::make_unique<CLabelManager>();
    // Also has to follow ReadLevel, which fills timedHelps. The dynamic helps stay even with tips
    // disabled.
    if (CUserProfileManager* profiles = app->GetUserProfiles(); profiles && profiles->GetFlag("disable_tips") == 1)
        timedHelps.clear();
    MakeAiCursorFrames();
    app->SwitchMusic(cellManager->IsCompetition() ? MUSIC_COMPETITION : MUSIC_LEVEL);
    static const char* const kActivePictures[4] = { "IMAGE_SHOOT_BUTTON_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_ACTIVE",
        "IMAGE_LINESHOOT_BUTTON_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_ACTIVE" };
    for (int kind = 1; kind <= 4; ++kind)
        BuildShineFrames(kind, app->GetResourceImage(kActivePictures[kind - 1]));
}

// The resets fix the order: banner, grid, labels, then buttons. Buttons already handed over by
// RemoveFromScreen are null here, so their deletes do nothing.
CSimpleBoard::~CSimpleBoard()
{
    winBanner.reset();
    cellManager.reset();
    labelManager.reset();
    for (ButtonWidget*& button : shotButtons) {
        delete button;
        button = nullptr;
    }
    delete eyeButton;
    delete backButton;
}

void CSimpleBoard::MakeCellManager()
{
    cellManager = std::make_unique<CCellManager>(game, GetLevelPath());
}

// Frame 0 in the cache marks the work as done, so later boards of the run return at once.
void CSimpleBoard::MakeAiCursorFrames()
{
    // The computer's thinking cursor: 36 frames cut once per run from one sheet.
    if (game->GetMadeImage("image_ai_cursor_0"))
        return;
    auto* sheet = dynamic_cast<MemoryImage*>(game->GetCachedImage("images/cursors/ai_turn.png"));
    if (!sheet)
        return;
    // The sheet is a 6 by 6 grid. Integer division leaves surplus pixels unused: a sheet 200 wide
    // gives frames of 33 and ignores the last 2 columns.
    const int w = sheet->GetWidth() / 6;
    const int h = sheet->GetHeight() / 6;
    if (w <= 0 || h <= 0)
        return;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            const uint32_t* from = sheet->GetPixels();
            if (!from)
                return;
            // Each frame counts in the picture budget, asked before any of its
            // pixels are made; past it the cursor goes without its remaining
            // frames (the pointer shows instead).
            auto frame = std::make_unique<MemoryImage>();
            if (!ImageAppServices::AdmitPicture(frame.get(), "a frame of images/cursors/ai_turn.png", w, h))
                return;
            // The copy takes one tile out of the sheet's long rows. With 10 by 10 frames in a
            // sheet 60 wide, the tile at row 1, column 2 starts at pixel 10 * 60 + 20 = 620 and
            // becomes frame 2 + 6 * 1 = 8.
            std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels[static_cast<size_t>(y * w + x)]
                        = from[static_cast<size_t>((row * h + y) * sheet->GetWidth() + column * w + x)];
            frame->SetPixels(pixels.data(), w, h, true);
            // The cache owns the frame only once it has accepted it; otherwise the unique_ptr
            // still frees it.
            if (game->PutImageInCache(frame.get(), FormatText("image_ai_cursor_%i", column + 6 * row)))
                frame.release();
        }
    }
}

// Makes one pass over the start tags, where the first branch that claims a tag ends its turn.
// Helps and board objects are gathered in the local sections object and moved to the board after
// the loop.
void CSimpleBoard::ReadLevel()
{
    // A file past the level bounds is refused whole: none of its pictures is read.
    if (!GetLevelFileFault().empty())
        return;
    XMLParser parser;
    if (!parser.OpenDocument(GetLevelPath())) {
        loadError = "The level " + GetLevelPath() + " cannot be loaded: the file cannot be opened.";
        SetLevelFileFault(loadError);
        return;
    }
    LevelFileSections sections(*game, backdropImages);
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        const std::u16string& section = node.section;
        const std::u16string& name = node.value;
        const bool playerGoal = section == u"Root_Element/LevelGoals/Collect" && name == u"Cell";
        const bool aiGoal = section == u"Root_Element/AiSettings/CollectGoals" && name == u"Cell";
        if (playerGoal || aiGoal) {
            // A goal without a name or with no positive count is skipped. A repeated name
            // overwrites: counts of 5 and then 3 leave a goal of 3, not 8.
            std::string goalName;
            int count = 0;
            ReadLevelText(node, "name", goalName);
            ReadLevelInt(node, "count", count);
            if (!goalName.empty() && count > 0)
                (playerGoal ? playerGoals : aiGoals)[goalName] = count;
            continue;
        }
        if (sections.TakeItem(node))
            continue;
        // The attribute names are the same as on the root element; here they set the computer's
        // charge cost and cap, there the player's.
        if (section == u"Root_Element" && name == u"AiSettings") {
            ReadLevelInt(node, "shoot_swaps", opponentFullCharge);
            ReadLevelIntAsFloat(node, "max_shoot_swaps", opponentChargeLimit);
            continue;
        }
        if (name != u"Root_Element")
            continue;
        if (ReadLevelInt(node, "max_oxygen", oxygenLimit))
            oxygenLimit = std::max(oxygenLimit, 1); // the bar and the gains divide by it
        if (ReadLevelText(node, "game_comics", gameComicsPath))
            startComics = std::make_unique<CStartComicsPager>(game, gameComicsPath);
        std::string findPath;
        if (ReadLevelText(node, "find_image", findPath)) {
            findImage = sections.TakePicture(findPath);
            ReadFindText(*game, node, findText);
        }
        ReadLevelFlag(node, "loc_mouse_input", mouseLocked);
        ReadLevelFloat(node, "dec_oxygen_speed", oxygenSpeed);
        ReadLevelFloat(node, "gold_time", goldTime);
        ReadLevelFloat(node, "silver_time", silverTime);
        ReadLevelText(node, "include_level", includedLevel);
        ReadLevelInt(node, "shoot_swaps", playerFullCharge);
        ReadLevelIntAsFloat(node, "max_shoot_swaps", playerChargeLimit);
    }
    // What was read before the break stays in the board, but the error set here makes the first
    // Tick refuse the level.
    if (parser.Failed())
        loadError = "The level " + GetLevelPath() + " cannot be loaded: " + WideToNarrow(parser.ErrorMessage())
            + FormatText(" (line %d).", parser.LineNumber());
    if (!loadError.empty())
        SetLevelFileFault(loadError);
    for (HelpDialogEntry& help : sections.helps)
        timedHelps.push_back(std::move(help));
    for (DynamicHelpEntry& help : sections.cellHelps)
        dynamicHelps.push_back(std::move(help));
    for (BackgroundObject& object : sections.MakeBoardObjects())
        backgroundObjects.push_back(object);
}

void CSimpleBoard::OnAttachedToManager(WidgetManager* newManager)
{
    CLevelBoard::OnAttachedToManager(newManager);
    CreateButtons(newManager);
}

// The buttons are only taken off the manager, since the board still owns them. HasChild passes
// over those that are no longer there.
void CSimpleBoard::OnDetachedFromManager(WidgetManager* oldManager)
{
    CLevelBoard::OnDetachedFromManager(oldManager);
    if (!oldManager)
        return;
    for (Widget* button : { static_cast<Widget*>(eyeButton), static_cast<Widget*>(shotButtons[0]),
             static_cast<Widget*>(shotButtons[1]), static_cast<Widget*>(shotButtons[2]),
             static_cast<Widget*>(shotButtons[3]), static_cast<Widget*>(backButton), skipButton })
        if (button && oldManager->HasChild(button))
            oldManager->RemoveChild(button);
}

// The game deletes the buttons later, so each pointer is cleared at once; left set, it would be
// deleted a second time by the destructor.
void CSimpleBoard::RemoveFromScreen()
{
    CLevelBoard::RemoveFromScreen();
    for (ButtonWidget*& button : shotButtons) {
        if (button)
            game->DeferWidgetDelete(button);
        button = nullptr;
    }
    for (ButtonWidget** button : { &eyeButton, &backButton }) {
        if (*button)
            game->DeferWidgetDelete(*button);
        *button = nullptr;
    }
    if (skipButton)
        game->DeferWidgetDelete(skipButton);
    skipButton = nullptr;
}

CComicsPlayer* CSimpleBoard::GetComics() const
{
    auto* comics = dynamic_cast<CComicsPlayerWidget*>(GetComicsPlayer());
    return comics ? comics->GetPlayer() : nullptr;
}

// Only ever shows buttons; hiding them is left to Tick while the board slides.
void CSimpleBoard::ShowOfferedShotButtons()
{
    for (int kind = 1; kind <= 4; ++kind)
        if (shotButtons[kind - 1] && IsShotOffered(kind, playerFullCharge, playerChargeLimit))
            shotButtons[kind - 1]->SetVisible(true);
}

// The picture comics run first, then the comics player. The update in which either one finishes
// still returns true, so the grid starts no earlier than the next update.
bool CSimpleBoard::UpdateComics()
{
    if (startComics) {
        if (startComics->Update()) {
            CFadeOverlay::Instance()->Restart();
            startComics.reset();
            // The skip button stays for the comics that follows, if any.
            if (skipButton && !GetComicsPlayer())
                skipButton->SetVisible(false);
        }
        return true;
    }
    if (!GetComicsPlayer())
        return false;
    CComicsPlayer* comics = GetComics();
    // A player widget that yields no CComicsPlayer counts as finished, so it cannot hold up the
    // level.
    if (comics && !comics->Update())
        return true;
    if (eyeButton)
        eyeButton->SetVisible(true);
    if (backButton)
        backButton->SetVisible(true);
    if (skipButton)
        skipButton->SetVisible(false);
    CFadeOverlay::Instance()->Restart();
    SetComicsPlayer(nullptr);
    ShowOfferedShotButtons();
    // The player has been cleared by now, so the level end advances with no comics set.
    if (state == SimpleBoardState::EndComics)
        AdvanceLevelEnd();
    return true;
}

// Moves slideOffset between 0 (board in place) and 1024 (slid away). A slideSpeed of 500 gives 5
// units an update, about 205 updates for the whole way.
void CSimpleBoard::UpdateSlide()
{
    if (GetComicsPlayer())
        return;
    const float step = slideSpeed / 100;
    if (state == SimpleBoardState::Looking) {
        slideDirection = 1;
        slideOffset += step;
    } else {
        slideDirection = -1;
        slideOffset -= step;
    }
    // Tested before the clamp. Coming back from 3 with a step of 5 gives -2, which is clamped to
    // 0, so the eye button returns on the following update.
    if (slideOffset == 0 && eyeButton)
        eyeButton->SetVisible(true);
    slideOffset = std::clamp(slideOffset, 0.0f, 1024.0f);
}

void CSimpleBoard::UpdateHoverAlphas()
{
    const float s = gScreenScale;
    int mouseX = 0;
    int mouseY = 0;
    game->GetMousePosition(mouseX, mouseY);
    const auto over = [&](ButtonWidget* button) {
        if (!button || !button->normalImage)
            return false;
        return mouseX >= button->x && mouseY >= button->y
            && mouseX < button->x + static_cast<int>(static_cast<float>(button->normalImage->GetWidth()) * s)
            && mouseY < button->y + static_cast<int>(static_cast<float>(button->normalImage->GetHeight()) * s);
    };
    auto* skip = dynamic_cast<ButtonWidget*>(skipButton);
    const bool skipHover = skip && skip->visible && !IsPaused() && over(skip);
    skipTipAlpha = std::clamp(skipTipAlpha + (skipHover ? 4.5f : -4.5f), 0.0f, 255.0f);
    const bool eyeHover = !IsPaused() && state == SimpleBoardState::Playing && slideOffset == 0 && over(eyeButton);
    menuTipAlpha = std::clamp(menuTipAlpha + (eyeHover ? 4.5f : -4.5f), 0.0f, 255.0f);
}

void CSimpleBoard::Tick()
{
    CLevelBoard::Tick();
    // IsRefused keeps the refusal from being repeated on later updates.
    if (!loadError.empty() && !IsRefused())
        RefuseLevel(loadError);
    if (IsRefused() || !game->IsAppActive() || game->GetDialog(DIALOG_CLOSE_APP))
        return;
    // The banner and the slide come before the pause check below, so a pause does not stop them.
    if (winBanner)
        winBanner->Update();
    UpdateSlide();

    // The return hint pulses while the board is slid away.
    StepReturnHintBlink(blinkLevel, blinkDirection, slideOffset == 1024 && !GetComicsPlayer());

    const float s = gScreenScale;
    if (backButton && backButton->normalImage) {
        const int w = static_cast<int>(static_cast<float>(backButton->normalImage->GetWidth()) * s);
        const int h = static_cast<int>(static_cast<float>(backButton->normalImage->GetHeight()) * s);
        // Keeps the button at the right edge and lifts it off the top as the board slides. At
        // scale 1.5 a picture 80 wide stands at x = (1024 - 80) * 1.5 = 1416, and y falls from 0
        // to -1536.
        backButton->SetBounds(static_cast<int>((1024.0f - static_cast<float>(backButton->normalImage->GetWidth())) * s),
            static_cast<int>(-slideOffset * s), w, h);
    }
    // The speed is cleared only at rest, so each slide starts slowly. The first update of a look
    // therefore moves nothing and only raises the speed.
    if (slideOffset == 0 && state != SimpleBoardState::Looking) {
        slideSpeed = 0;
    } else {
        slideSpeed = Approach(slideSpeed, 500, 10);
        for (ButtonWidget* button : shotButtons)
            if (button)
                button->SetVisible(false);
        if (eyeButton)
            eyeButton->SetVisible(false);
    }
    if (slideOffset == 0 && !GetComicsPlayer())
        UpdateShotButtons();
    UpdateHoverAlphas();

    if (IsPaused() || state == SimpleBoardState::Looking)
        return;
    if (UpdateComics())
        return;
    AnimateShotButtons();
    // On the way back the shot buttons already animate, but grid, clock and air wait until the
    // board is fully in place.
    if (slideOffset != 0)
        return;
    SetShotCursor();
    labelManager->Update();
    cellManager->Update();
    CheckLevelEnd();
    // CheckLevelEnd may just have changed the state, so a selection is dropped in the same update.
    DropSelectionWithoutMoves();

    if (state == SimpleBoardState::Won) {
        // Steps of 0.01 make this wait about 850 updates; a click ends it sooner.
        endTimer += 0.01f;
        if (endTimer > 8.5f)
            AdvanceLevelEnd();
    } else if (state == SimpleBoardState::FindImage && !IsPaused()) {
        cellManager->ResetIdleTime(true);
        // The reveal timer stands still while the statistics dialog is open.
        if (!game->GetDialog(DIALOG_STATS)) {
            findTimer += 0.01f;
            if (findTimer > 3.0f)
                AdvanceLevelEnd();
        }
    } else if (state == SimpleBoardState::Playing) {
        levelTime += 0.01f;
        // With a gold time of 60 and a silver time of 120, silver brightens and gold fades after
        // 60, and past 120 both fade. A full fade takes 255 updates.
        if (levelTime > goldTime && levelTime < silverTime) {
            silverAlpha += 1;
            goldAlpha -= 1;
        } else if (levelTime > silverTime) {
            silverAlpha -= 1;
            goldAlpha -= 1;
        }
        silverAlpha = std::clamp(silverAlpha, 0.0f, 255.0f);
        goldAlpha = std::clamp(goldAlpha, 0.0f, 255.0f);
        UpdateOxygen();
        // Repeated because UpdateOxygen may just have used up the last air.
        DropSelectionWithoutMoves();
    }
}

void CSimpleBoard::DropSelectionWithoutMoves()
{
    // Once the air has run out, or the level is decided, the grid takes no more
    // moves: a cell selected in the last moment lets go of its ring rather than
    // keep it through the wait, the banner or the lose dialog.
    if (IsOutOfAir() || state != SimpleBoardState::Playing)
        cellManager->DropSelection();
}

void CSimpleBoard::OnKeyDown(uint32_t key)
{
    if (key == 27 && !IsPaused())
        ShowExitDialog();
}

// Comics take the click before the state is looked at, so a click meant to hurry them never
// reaches the grid.
void CSimpleBoard::OnMouseDown(int32_t x, int32_t y, int clickCode)
{
    if (startComics) {
        startComics->HurryItem();
        return;
    }
    if (GetComicsPlayer()) {
        if (CComicsPlayer* comics = GetComics())
            comics->HurryPhrase();
        return;
    }
    switch (state) {
    case SimpleBoardState::Playing:
        if (!TakesMoves())
            return;
        // With a shot chosen, this click code only puts the shot away and makes no move.
        if (clickCode == -1 && GetShotKind() != SHOT_NONE) {
            SetShotKind(SHOT_NONE);
            return;
        }
        cellManager->HandleMouseDown(x, y, clickCode);
        return;
    case SimpleBoardState::Looking:
        // Only the state changes here; UpdateSlide then brings the board back over the next
        // updates.
        state = SimpleBoardState::Playing;
        return;
    case SimpleBoardState::Won:
    case SimpleBoardState::FindImage:
        AdvanceLevelEnd();
        return;
    default:
        return;
    }
}

// Tests the state alone, not TakesMoves, so a release still reaches the grid when the air ran out
// during the press.
void CSimpleBoard::OnMouseUp(int32_t x, int32_t y, int clickCode)
{
    if (state == SimpleBoardState::Playing)
        cellManager->HandleMouseUp(x, y, clickCode);
}

void CSimpleBoard::OnMouseDrag(int32_t x, int32_t y)
{
    if (TakesMoves())
        cellManager->HandleMouseDrag(x, y);
}

void CSimpleBoard::PlayOverButtonSound(int buttonId)
{
    CLevelBoard::PlayOverButtonSound(buttonId);
}

void CSimpleBoard::OnButtonMouseEnter(int id)
{
    PlayOverButtonSound(id);
}

// Answers for the grid alone; a slide, comics or a dialog do not count.
bool CSimpleBoard::IsBoardSettled()
{
    return cellManager->IsAtRest();
}

CCell* CSimpleBoard::FindCellByName(const std::string& name)
{
    return cellManager->FindCellByName(name);
}

void CSimpleBoard::ReshuffleCells()
{
    cellManager->Reshuffle();
}
