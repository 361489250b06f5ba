// The level map.
#include "game/screens/SelectLevelScreen.h"

#include "framework/core/Common.h"
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/GameMath.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/TipBox.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameButton.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/ScreenMenuFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Draws the levels as icons on a map and starts the one clicked, or the next uncompleted one
// through the Next button. ScanLevels works out the hovered level, the next level and each icon's
// picture from the mouse position and the player's profile; it runs on attaching, at each painting
// and at each mouse press. Tick uses those results to move the icon sizes, the hint and the
// dimming. Icon and mouse positions are kept in design units and multiplied by gScreenScale for
// drawing. Every way out calls RemoveFromScreen before it asks the application for the next
// screen.
constexpr const char* kTutorialPath = "data\\configs\\level_0.xml";
// Passing this level opens the first competitions.
constexpr const char* kCompetitionsOpenLevel = "data/configs/level_6.xml";

// Only an ImageFont takes the screen scale; any other font, or null, comes back as it is. The
// scale is set on the application's own font object, not on a copy.
Font* ScaledFont(GameApp* app, const char* id)
{
    Font* font = app->GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    return font;
}

// The cast cuts the fraction off: 385 at a scale of 0.75 is 288.75 and gives 288.
int Scaled(float designValue)
{
    return static_cast<int>(designValue * gScreenScale);
}

} // namespace

bool CSelectLevelScreen::IsCompetitionLevel(const std::string& levelPath)
{
    return LevelHasOpponent(levelPath);
}

CSelectLevelScreen::CSelectLevelScreen(GameApp* app)
    : app(app)
{
    wantsFocus = true;
    LoadLevelList();
    smallFont = ScaledFont(app, "FONT_TEXT_MAIN_MENU_SMALL");
    hintFont = ScaledFont(app, "FONT_TEXT_HINTS");
    background = app->GetResourceImage("IMAGE_SELECTLEVEL");
    underlay = app->GetMenuPicture("images/menu/next_level/next_level_button_under", nullptr);
    CFadeOverlay::Instance()->Restart();
    app->ChangeCursor(CURSOR_POINTER);
    // The callback holds a bare pointer to this screen. Its result says whether an icon was still
    // dimmed when the map was woken.
    dimming.OnWake([this] { return BrightenAtOnce(); });
}

CSelectLevelScreen::~CSelectLevelScreen()
{
    // After RemoveFromScreen both pointers are null and the loop does nothing. Otherwise the
    // buttons are still owned here and must leave their manager before they are deleted, or it
    // would keep dangling pointers.
    for (CButton* button : { nextButton, backButton }) {
        if (button && button->manager)
            button->manager->RemoveChild(button);
        delete button;
    }
}

void CSelectLevelScreen::LoadLevelList()
{
    // Read with the menu group's load; a map made without it reads the files.
    if (const ScreenMenuFiles* files = ScreenMenuFilesOf(app)) {
        // This is a copy, since the screen changes each entry's scale and alpha while the shared
        // list is const.
        levels = files->levels;
    } else {
        levels = ReadLevelList(ScreenMenuFiles::kLevelListPath);
        // The list and each file's look are bounded; between files the run may end.
        MarkCompetitionLevels(levels, [this] { return app->LongWorkShouldStop(); });
    }
    // Paint reads iconIds by level index, so both vectors must have the same length.
    iconIds.assign(levels.size(), std::string());
}

// Without a profile manager no level counts as completed, so the first level of the list is the
// next one.
bool CSelectLevelScreen::IsCompleted(const std::string& levelPath)
{
    CUserProfileManager* profiles = app->GetUserProfiles();
    return profiles && profiles->IsLevelCompleted(levelPath);
}

void CSelectLevelScreen::OnAttachedToManager(WidgetManager* newManager)
{
    Widget::OnAttachedToManager(newManager);
    dimming.Attach(*newManager);
    // Attached again after a detach: the buttons are still held.
    if (!nextButton) {
        nextButton = new CButton(NEXT_BUTTON, this);
        nextButton->SetFaces(app->GetResourceImage("IMAGE_BUTTON_NEXT"),
            app->GetResourceImage("IMAGE_BUTTON_NEXT_OVER"), app->GetResourceImage("IMAGE_BUTTON_NEXT_CLICKED"));
        nextButton->disabledFace = app->GetResourceImage("IMAGE_BUTTON_NEXT_DISABLED");
        nextButton->PlaceAt(460, 652, gScreenScale);
    }
    if (!backButton) {
        backButton = new CButton(BACK_BUTTON, this);
        backButton->SetFaces(app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON"),
            app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER"),
            app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED"));
        backButton->font = smallFont;
        backButton->label = app->GetGameText(1041);
        backButton->labelColors[0] = Color(0, 0, 0);
        backButton->labelColors[1] = Color(0, 50, 255);
        float faceWidth = backButton->normalFace ? static_cast<float>(backButton->normalFace->GetWidth()) : 0.0f;
        // Puts the button against the right edge of the 1024 unit wide design: a face 200 wide
        // starts at 824.
        backButton->PlaceAt(1024 - faceWidth, 0, gScreenScale);
    }
    // The buttons are children of the manager, not of this widget, so they have to be added and
    // removed alongside the screen.
    newManager->AddChild(nextButton);
    newManager->AddChild(backButton);
    // An empty map has nothing to play; a finished one nothing left.
    if (levels.empty() || IsCompleted(levels.back().config))
        nextButton->SetDisabled(true);
    // The next level is known before the first paint, so that Next works at once.
    ScanLevels();
}

void CSelectLevelScreen::OnDetachedFromManager(WidgetManager* oldManager)
{
    // The buttons only leave the manager here and stay owned by the screen, so that a later attach
    // can add the same ones again.
    Widget::OnDetachedFromManager(oldManager);
    if (nextButton)
        oldManager->RemoveChild(nextButton);
    if (backButton)
        oldManager->RemoveChild(backButton);
}

// This runs from within the screen's own Tick and input handlers, so the widgets are handed over
// for deferred deletion instead of being deleted on the spot. The button members are set to null
// so that the destructor does not delete them a second time. Callers may still finish their work,
// but should leave the screen alone afterwards.
void CSelectLevelScreen::RemoveFromScreen()
{
    if (manager)
        manager->RemoveChild(this);
    for (CButton** button : { &nextButton, &backButton }) {
        if (!*button)
            continue;
        if ((*button)->manager)
            (*button)->manager->RemoveChild(*button);
        app->DeferWidgetDelete(*button);
        *button = nullptr;
    }
    app->DeferWidgetDelete(this);
}

// The path may refer to hoveredPath or nextPath inside this screen. It is still readable after
// RemoveFromScreen because the deletion is deferred.
void CSelectLevelScreen::StartLevel(const std::string& path)
{
    RemoveFromScreen();
    app->StartLevel(path, true);
}

// Returns true when the tutorial was started or the competition news was dealt with, and the
// caller must then end its tick, as the screen may already be removed. The tutorial comes first;
// the news waits for a later tick.
bool CSelectLevelScreen::StartTutorialOrAnnounce()
{
    CUserProfileManager* profiles = app->GetUserProfiles();
    // Without a profile nothing could remember that the tutorial was played, and
    // it would start again on every visit.
    if (!profiles || !profiles->GetCurrentUser())
        return false;
    // The application's own mark keeps the tutorial from starting again when the player comes back
    // without the profile flag having been set.
    if (profiles->GetFlag("tutorial") != 1 && !app->WasTutorialOffered()) {
        RemoveFromScreen();
        app->StartTutorial(kTutorialPath);
        return true;
    }
    if (profiles->GetFlag("competition_open_help") != 1 && profiles->IsLevelCompleted(kCompetitionsOpenLevel)) {
        if (profiles->GetFlag("disable_tips") != 1) {
            Image* picture = app->GetMenuPicture("images/help/Help_big", nullptr);
            auto* dialog = new CHelpDialog(app, picture, app->GetGameText(25));
            int dialogWidth = picture ? static_cast<int>(picture->GetWidth() * gScreenScale) : 300;
            int dialogHeight = picture ? static_cast<int>(picture->GetHeight() * gScreenScale) : 130;
            // Centres the dialog: on a screen 1024 wide, a dialog 300 wide starts at 512 - 150 =
            // 362.
            dialog->SetBounds(width / 2 - dialogWidth / 2, height / 2 - dialogHeight / 2, dialogWidth, dialogHeight);
            app->AddDialog(DIALOG_HELP, dialog);
            if (manager)
                manager->SetFocus(dialog);
        }
        // Set even when tips are disabled and no dialog was shown, so the news does not turn up
        // later if tips are enabled again.
        profiles->SetFlag("competition_open_help", 1);
        return true;
    }
    return false;
}

void CSelectLevelScreen::StepIconScales()
{
    for (LevelIconEntry& level : levels) {
        // Every icon but the next level's grows or shrinks by 0.01 a tick within 1.0 to 1.15,
        // about 15 ticks from end to end. Once all levels are completed nextPath is empty and
        // every icon goes this way.
        if (level.config != nextPath) {
            level.scale += level.config == hoveredPath ? 0.01f : -0.01f;
            level.scale = std::clamp(level.scale, 1.0f, 1.15f);
            continue;
        }
        // The next level pulses, a size larger while the mouse is on it; it may
        // pass a bound by one step before it turns.
        const bool hovered = level.config == hoveredPath;
        const float lower = hovered ? 1.15f : 1.0f;
        const float upper = hovered ? 1.3f : 1.15f;
        // A step is 0.003, so the way from 1.0 to 1.15 takes about 50 ticks. The size is not
        // clamped: if the mouse leaves at 1.25, the upper bound falls to 1.15, the direction turns
        // to -1 and the icon shrinks smoothly instead of jumping.
        level.scale += static_cast<float>(pulseDirection) * 0.3f / 100.0f;
        if (upper < level.scale)
            pulseDirection = -1;
        else if (lower > level.scale)
            pulseDirection = 1;
    }
}

void CSelectLevelScreen::StepHint()
{
    bool overNext = false;
    if (nextButton && !nextButton->disabled && dimming.Alpha() > IdleDimming::kAwakeAlpha && manager
        && nextButton->normalFace) {
        // These are pixels, like the button's position, while mouseX and mouseY are in design
        // units; the two must not be mixed.
        const int mx = manager->lastMouseX;
        const int my = manager->lastMouseY;
        const int w = static_cast<int>(nextButton->normalFace->GetWidth() * gScreenScale);
        const int h = static_cast<int>(nextButton->normalFace->GetHeight() * gScreenScale);
        overNext = mx >= nextButton->x && mx <= nextButton->x + w && my >= nextButton->y && my <= nextButton->y + h;
    }
    // The hint fades in or out over about 57 ticks (255 / 4.5), and turns round from where it is
    // when the pointer leaves early.
    hintAlpha = std::clamp(hintAlpha + (overNext ? 4.5f : -4.5f), 0.0f, 255.0f);
}

void CSelectLevelScreen::Tick()
{
    if (!app->IsAppActive()) {
        // Nothing moves while the game's window is inactive, but the map does
        // not stay dimmed there: the click that brings the focus back acts.
        if (dimming.WakeAtOnce())
            Invalidate();
        return;
    }
    Widget::Tick();
    Invalidate();
    // Must come before anything else that touches the map, since starting the tutorial has removed
    // this screen.
    if (StartTutorialOrAnnounce())
        return;
    dimming.CatchUp(manager);
    if (app->GetDialog(DIALOG_HELP)) {
        dimming.KeepAwake(); // the map stands still under the help
        return;
    }
    StepIconScales();
    StepHint();
    dimming.Step();
    const bool idle = dimming.Idle();
    for (size_t i = 0; i < levels.size(); ++i) {
        float target = 255.0f;
        if (idle) {
            const int distance = std::abs(nextIndex - static_cast<int>(i));
            // While idle, icons fade with their distance in the list from the next level:
            // neighbours at 1 keep 255, those at 2 go to 127.5, at 3 to 85, and the rest to 0.
            // With no next level nextIndex is -10, so every distance is at least 10 and all icons
            // fade out.
            target = distance == 0 ? 255.0f : distance <= 3 ? 255.0f / static_cast<float>(distance) : 0.0f;
        }
        levels[i].alpha = Approach(levels[i].alpha, target, IdleDimming::kFadeStep);
    }
}

// Sets icons and buttons to their woken look without a fade. Only the icons decide the result; the
// buttons just take over the current dimming value.
bool CSelectLevelScreen::BrightenAtOnce()
{
    bool dimmed = false;
    for (LevelIconEntry& level : levels) {
        dimmed = dimmed || level.alpha != 255.0f;
        level.alpha = 255.0f;
    }
    for (CButton* button : { nextButton, backButton })
        if (button)
            button->alpha = dimming.Alpha();
    return dimmed;
}

void CSelectLevelScreen::ScanLevels()
{
    hoveredPath.clear();
    nextPath.clear();
    // Far enough below zero that no level lies within the three steps that stay visible when the
    // map is idle.
    nextIndex = -10;
    iconIds.assign(levels.size(), std::string());
    Image* plainIcon = app->GetResourceImage("IMAGE_LEVEL_ICON");
    // The hover radius: the icon's width in pixels, measured against design units.
    const float hoverRadius
        = plainIcon ? static_cast<float>(static_cast<int>(plainIcon->GetWidth() * gScreenScale)) : 0;
    int uncompleted = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelIconEntry& level = levels[i];
        const float distance = std::hypot(mouseX - level.x, mouseY - level.y);
        // The count is raised further down, so this still lets through every completed level and
        // the first uncompleted one, but none after it. Where icons overlap, the later level in
        // the list wins. Without the plain icon the radius is 0 and nothing is hovered.
        if (hoverRadius > distance && uncompleted == 0) {
            hoveredPath = level.config;
            if (!IsFileOnDisk(level.config)) {
                hoveredPath.clear();
                // Nothing in this screen clears the mark again: from then on the message is
                // painted and Next starts no level.
                levelMissing = true;
            }
        }
        std::string& icon = iconIds[i];
        if (IsCompleted(level.config)) {
            // The profile manager needs no null check here, because IsCompleted is true only when
            // there is one.
            const std::u16string rank = app->GetUserProfiles()->GetLevelRank(level.config);
            // Among competition levels only gold has a picture of its own; silver and every other
            // rank share the ordinary competition icon.
            if (rank == u"gold")
                icon = level.competition ? "IMAGE_LEVELCOMPETITION_ICON_GOLD" : "IMAGE_LEVEL_ICON_GOLD";
            else if (rank == u"silver")
                icon = level.competition ? "IMAGE_LEVELCOMPETITION_ICON" : "IMAGE_LEVEL_ICON_SILVER";
            else
                icon = level.competition ? "IMAGE_LEVELCOMPETITION_ICON" : "IMAGE_LEVEL_ICON";
            continue;
        }
        ++uncompleted;
        // The first uncompleted level in list order is the next one. With levels 0 to 2 completed,
        // level 3 becomes next with nextIndex 3, and uncompleted levels from 4 on get the inactive
        // icon.
        if (uncompleted == 1) {
            nextPath = level.config;
            nextIndex = static_cast<int>(i);
            icon = level.competition ? "IMAGE_LEVELCOMPETITION_ICON" : "IMAGE_LEVEL_ICON";
            if (!IsFileOnDisk(level.config))
                levelMissing = true;
        } else {
            icon = "IMAGE_LEVEL_ICON_UNACTIVE";
        }
    }
}

void CSelectLevelScreen::Paint(Graphics* g)
{
    QueueOverlay(0);
    if (background)
        g->DrawImageScaled(background, 0, 0, width, height);
    // Scanned again before drawing, so that the icons match the current profile and the last mouse
    // position.
    ScanLevels();
    g->SetTintImages(true);
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelIconEntry& level = levels[i];
        Image* icon = app->GetResourceImage(iconIds[i]);
        if (!icon)
            continue;
        g->SetColor(Color(255, 255, 255, static_cast<int>(level.alpha)));
        AffineTransform transform;
        transform.Scale(level.scale * gScreenScale, level.scale * gScreenScale);
        g->DrawImagePartTransformedAtFloat(icon, transform, Rect(0, 0, icon->GetWidth(), icon->GetHeight()),
            level.x * gScreenScale, level.y * gScreenScale);
    }
    g->SetColor(Color(255, 255, 255, static_cast<int>(dimming.Alpha())));
    if (underlay)
        g->DrawImageScaled(underlay, Scaled(452), Scaled(644), Scaled(static_cast<float>(underlay->GetWidth())),
            Scaled(static_cast<float>(underlay->GetHeight())));
    g->SetTintImages(false);
    for (CButton* button : { nextButton, backButton })
        if (button)
            button->alpha = dimming.Alpha();
    if (levelMissing) {
        if (Font* font = app->GetResourceFont("FONT_TEXT_MAIN_MENU")) {
            const textwrap::FittedLine& text = fittedLines.Fit(font, app->GetGameText(1080));
            g->SetFont(font);
            g->SetColor(Color(0, 0, 0));
            g->DrawText(text.shown, static_cast<int>((512 - text.width / 2) * gScreenScale), Scaled(384));
        }
        g->SetTintImages(true);
    }
    // Drawn last so that it lies over the map; the cast gives null when no help dialog is open.
    if (auto* help = dynamic_cast<CGameDialog*>(app->GetDialog(DIALOG_HELP)))
        help->DrawTransition(g);
}

void CSelectLevelScreen::PaintOverlay(Graphics* g)
{
    // The fade is drawn before the early return, as it is needed whether or not the hint is
    // visible.
    CFadeOverlay::Instance()->Draw(g, gScreenScale);
    if (hintAlpha <= 0 || !nextButton || !hintFont)
        return;
    const textwrap::FittedLine& text = fittedLines.Fit(hintFont, app->GetGameText(1190));
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, static_cast<int>(hintAlpha)));
    TipBoxImages pieces { app->GetResourceImage(kTipBoxLeftImageId), app->GetResourceImage(kTipBoxCenterImageId),
        app->GetResourceImage(kTipBoxRightImageId) };
    const int boxWidth = text.width + static_cast<int>(20 * gScreenScale);
    DrawTipBox(g, pieces, boxWidth, static_cast<float>(nextButton->x) / gScreenScale + 75 - static_cast<float>(x),
        static_cast<float>(nextButton->y) / gScreenScale - 15 - static_cast<float>(y));
    g->SetTintImages(false);
    g->SetFont(hintFont);
    g->SetColor(Color(0, 0, 0, static_cast<int>(hintAlpha)));
    // The text starts 90 design units right of the button and the box at 75, which leaves 15 units
    // of margin on the left.
    g->DrawText(text.shown, nextButton->x + static_cast<int>(90 * gScreenScale), nextButton->y);
}

void CSelectLevelScreen::OnKeyDown(uint32_t key)
{
    // 27 is the Escape key. It leaves the map at once, even while dimmed, unlike a click.
    if (key != 27)
        return;
    RemoveFromScreen();
    app->GoToMainMenu();
}

void CSelectLevelScreen::OnMouseMove(int32_t newX, int32_t newY)
{
    // Only stores the position; the hovered level follows at the next ScanLevels. Pixel 512 at a
    // scale of 0.5 is design unit 1024.
    mouseX = static_cast<float>(newX) / gScreenScale;
    mouseY = static_cast<float>(newY) / gScreenScale;
    dimming.Touch();
}

void CSelectLevelScreen::OnMouseDown(int32_t newX, int32_t newY, int clickCode)
{
    // The result is kept rather than returned on at once, so that the position and the hovered
    // level are brought up to date even when the click only wakes the map.
    const bool acts = dimming.Click(manager);
    // The icon under the press decides, not the one under the pointer at the
    // last painting: a move and a press that come together before the next
    // frame would otherwise miss the icon.
    mouseX = static_cast<float>(newX) / gScreenScale;
    mouseY = static_cast<float>(newY) / gScreenScale;
    ScanLevels();
    // A click on the dimmed map only wakes it.
    if (!acts || clickCode != CLICK_LEFT || hoveredPath.empty())
        return;
    StartLevel(hoveredPath);
}

void CSelectLevelScreen::OnButtonClick(int id)
{
    // On a dimmed map the first click on a button only wakes it, without sound or action.
    if (!dimming.Click(manager))
        return;
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    if (id == BACK_BUTTON) {
        RemoveFromScreen();
        app->GoToMainMenu();
    } else if (id == NEXT_BUTTON && !levelMissing && !nextPath.empty()) {
        StartLevel(nextPath);
    }
}

void CSelectLevelScreen::OnButtonMouseEnter(int)
{
    if (dimming.Hover())
        CSoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}
