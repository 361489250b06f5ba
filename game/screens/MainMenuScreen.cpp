// The main menu screen.
#include "game/screens/MainMenuScreen.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/FreeMemory.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/DialogTransitionView.h"
#include "game/app/GameApp.h"
#include "game/app/GameMath.h"
#include "game/app/ImagePixels.h"
#include "game/app/ParticleEffect.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/SwimmingSprite.h"
#include "game/app/TextNumbers.h"
#include "game/app/TipBox.h"
#include "game/app/UserProfileManager.h"
#include "game/app/XmlTree.h"
#include "game/app/XmlTreeRefusal.h"
#include "game/board/PaintedPieces.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/GameButton.h"
#include "game/screens/LevelList.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/ScreenMenuFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

// Runs the game's front menu: it plays the opening logos, then swims fish and bubbles between two
// layers of background pictures and handles the profile plaque and the four buttons. The logo
// progress lives in the application, so a load screen can begin the sequence and the menu carry it
// on. Each update moves the fade, the dimming and the fish; GetChangedAreas then compares the
// present state with what Paint last recorded to find what needs drawing again. The buttons are
// children of the widget manager rather than of the screen, so attaching, detaching and removal
// handle them beside it.
bool gShowLogos = true;

// Moves the logos on by one update and answers true once, when the last one has faded out. Phase 0
// takes the black veil off, phase 1 holds the picture and phase 2 brings the veil back. At 2.55 a
// step a full fade from 255 to 0 takes about 100 updates, and the hold at 0.01 a step about 200.
// Both the load screen and the menu call this on the same progress, so only one of them may step
// it in an update.
bool StepLogoSequence(GameApp::LogoProgress& logos, bool secondFollows)
{
    logos.begun = true;
    if (logos.phase == 0) {
        logos.fadeAlpha -= 2.55f;
        if (logos.fadeAlpha <= 0)
            logos.phase = 1;
    } else if (logos.phase == 1) {
        logos.holdTime += 0.01f;
        if (logos.holdTime > 2.0f)
            logos.phase = 2;
    } else {
        logos.fadeAlpha += 2.55f;
    }
    // Held in range because the value becomes a colour's alpha, and because the test below waits
    // for exactly 255 at the end of the fade-out.
    logos.fadeAlpha = std::clamp(logos.fadeAlpha, 0.0f, 255.0f);
    if (logos.phase != 2 || logos.fadeAlpha < 255)
        return false;
    // The second logo starts its own fade-in with the veil already at 255, so fadeAlpha needs no
    // reset here. With logos.second set this branch cannot be taken again, and the next fade-out
    // ends the sequence.
    if (secondFollows && !logos.second) {
        logos.second = true;
        logos.phase = 0;
        logos.holdTime = 0;
        return false;
    }
    // Back to the starting values, so that no finished phase is left in the application's shared
    // progress.
    logos = GameApp::LogoProgress();
    return true;
}

// The load screen and the menu both clear their own pointers to the two pictures before they call
// this; a new caller must do the same.
void ReleaseLogoPictures(GameApp* app)
{
    // Two screen-sized pictures (and their display surfaces) that this run
    // never shows again.
    app->Images().ReleaseImage(kFirstLogoPicture);
    app->Images().ReleaseImage(kSecondLogoPicture);
    platform::ReturnFreeMemory();
}

// Red until a layout read with readTextColor gives three numbers. It is shared by all menus that
// read it and keeps its last value, so a layout without a usable colour leaves the earlier one in
// force.
Color gMenuTextColor(255, 0, 0);

namespace {

// Splits at any run of white space, so leading, trailing and doubled blanks give no empty words.
// Empty text gives an empty list, which the callers turn down by their word counts.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

// Only an ImageFont can take the screen's scale; another kind of font comes back as it is, and a
// missing one comes back null. The users of the fonts therefore test them before drawing.
Font* ScaledFont(GameApp* app, const std::string& id)
{
    Font* font = app->GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    return font;
}

// The numbers of a menu file, read as the game's other data files read theirs:
// integers held at the ends of their 32-bit range, positions finite and within
// reach of the screen (a number that is none reads as 0).
constexpr double kMaxMenuPosition = 1048576;

int MenuInt(const std::string& text)
{
    return ReadLeadingInt(NarrowToWide(text));
}

// The limit also keeps the position, once multiplied by the screen scale, within what the cast to
// int in DrawMenuBackground can hold: "2000000" becomes 1048576.
float MenuPosition(const std::string& text)
{
    return static_cast<float>(std::clamp(ReadLeadingDouble(NarrowToWide(text)), -kMaxMenuPosition, kMaxMenuPosition));
}

// A dialog counts for as long as the application lists it, at rest or still moving. While one
// does, the menu stays awake and the plaque's hover does not follow the pointer.
bool MenuDialogOpen(GameApp* app)
{
    return app->GetDialog(DIALOG_OPTIONS) || app->GetDialog(DIALOG_USER_MANAGER) || app->GetDialog(DIALOG_CREATE_USER);
}

// A menu dialog popping in or out: its animation is drawn over the menu (by the
// menu or by the dialog) wherever it reaches. A dialog at rest changes nothing
// of the menu's own picture.
bool MenuDialogMoving(GameApp* app)
{
    for (int id : { DIALOG_OPTIONS, DIALOG_USER_MANAGER, DIALOG_CREATE_USER }) {
        Dialog* dialog = app->GetDialog(id);
        if (!dialog)
            continue;
        // A dialog that is no CGameDialog cannot be asked whether it is at rest, so it counts as
        // moving. The cost is a whole repaint, where the other answer could leave old pixels on
        // the screen.
        auto* gameDialog = dynamic_cast<CGameDialog*>(dialog);
        if (!gameDialog || !gameDialog->IsShown())
            return true;
    }
    return false;
}

} // namespace

namespace {

// The objects of a menu layout's tree, each picture given by `picture`.
std::vector<MenuBackgroundObject> PlaceMenuBackground(
    const CXmlTreeNode& root, bool readTextColor, const std::function<Image*(const std::string&)>& picture)
{
    std::vector<MenuBackgroundObject> objects;
    // Read before the object list is looked for, so a layout without any objects can still set the
    // colour.
    if (readTextColor) {
        if (CXmlTreeAttribute* color = root.FindAttribute("text_color")) {
            std::vector<std::string> words = SplitWords(color->value);
            if (words.size() == 3) {
                // Channels are held to 0..255: "300 -5 128" gives 255, 0, 128. With more or fewer
                // than three words the colour stays as it was.
                auto channel = [](const std::string& word) { return std::clamp(MenuInt(word), 0, 255); };
                gMenuTextColor = Color(channel(words[0]), channel(words[1]), channel(words[2]));
            }
        }
    }
    CXmlTreeNode* list = root.FindChild("BackgroundObjects");
    if (!list)
        return objects;
    for (unsigned i = 0; i < list->GetChildCount(); ++i) {
        CXmlTreeNode* child = list->GetChild(static_cast<int>(i));
        MenuBackgroundObject object;
        if (CXmlTreeAttribute* name = child->FindAttribute("name"))
            object.image = picture(name->value);
        // Every object is drawn at its picture's size: one without a picture is
        // left out.
        if (!object.image)
            continue;
        // Only a picture that covers the whole 1024 x 768 design screen is treated here, and only
        // when it is a MemoryImage; others keep the alpha they were loaded with.
        if (object.image->GetWidth() == 1024 && object.image->GetHeight() == 768)
            if (auto* memory = dynamic_cast<MemoryImage*>(object.image))
                SetImageAlpha(memory, 255, false);
        // Zero, or text that is no number, puts the object behind the fish; any other integer puts
        // it in front.
        if (CXmlTreeAttribute* afterFish = child->FindAttribute("afterFish"))
            object.afterFish = MenuInt(afterFish->value) != 0;
        // A position needs exactly two words. Otherwise the object is still listed, at its default
        // place.
        if (CXmlTreeAttribute* pos = child->FindAttribute("pos")) {
            std::vector<std::string> words = SplitWords(pos->value);
            if (words.size() == 2) {
                object.x = MenuPosition(words[0]);
                object.y = MenuPosition(words[1]);
            }
        }
        objects.push_back(object);
    }
    return objects;
}

} // namespace

std::vector<MenuBackgroundObject> LoadMenuBackground(
    GameApp* app, const std::string& path, bool readTextColor, HeldImages* held)
{
    XmlTreeReading reading;
    // The tree lives only for this call. The objects built from it keep numbers and picture
    // pointers, nothing that points into the tree.
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path, &reading));
    if (!root) {
        TellXmlTreeRefused(path, reading, "the menu layout", "the menus show no decoration");
        return {};
    }
    // With `held` given, the pictures are asked for through it; without it they come straight from
    // the application's cache.
    return PlaceMenuBackground(*root, readTextColor,
        [&](const std::string& name) { return held ? held->Hold(name) : app->GetCachedImage(name); });
}

// Three cases: without prepared menu files the layout is read from disk here; with them but
// without a layout the menu has no decoration, and the disk is not tried again; with a layout the
// objects are placed from that tree.
std::vector<MenuBackgroundObject> MenuBackground(GameApp* app, bool readTextColor, HeldImages* held)
{
    const ScreenMenuFiles* files = ScreenMenuFilesOf(app);
    if (!files)
        return LoadMenuBackground(app, ScreenMenuFiles::kLayoutPath, readTextColor, held);
    if (!files->layout)
        return {};
    return PlaceMenuBackground(
        *files->layout, readTextColor, [&](const std::string& name) { return app->GetMenuPicture(name, held); });
}

// One fish to start with and one more for every five completed levels: 12 completed give 12 / 5 +
// 1 = 3. Without a current user there is one.
int MenuFishCount(GameApp* app)
{
    CUserProfileManager* profiles = app->GetUserProfiles();
    CUserProfile* user = profiles ? profiles->GetCurrentUser() : nullptr;
    if (!user)
        return 1;
    const ScreenMenuFiles* files = ScreenMenuFilesOf(app);
    // Reads the list from disk only when no prepared files are there. A list that cannot be opened
    // counts as no map levels, which leaves the competitions alone as the limit below.
    const size_t mapLevels = files ? files->levels.size() : ReadLevelList(ScreenMenuFiles::kLevelListPath).size();
    const size_t gameLevels = mapLevels + CCompetitionScreen::kCompetitionCount;
    // The limit keeps a profile that holds more entries than the game has levels from filling the
    // menu with fish.
    return static_cast<int>(std::min(user->completedLevels.size(), gameLevels) / 5) + 1;
}

// Draws one of the two layers; Paint calls it once before the fish and once after. The pictures
// need no null test, as PlaceMenuBackground leaves out objects without one.
void DrawMenuBackground(Graphics* g, const std::vector<MenuBackgroundObject>& objects, bool afterFish)
{
    for (const MenuBackgroundObject& object : objects)
        if (object.afterFish == afterFish)
            g->DrawImageScaled(object.image, static_cast<int>(object.x * gScreenScale),
                static_cast<int>(object.y * gScreenScale), static_cast<int>(object.image->GetWidth() * gScreenScale),
                static_cast<int>(object.image->GetHeight() * gScreenScale));
}

// The order matters in two places: the logo pictures are fetched before the current one is chosen,
// and the background is read before the buttons are made, because reading it sets the text colour
// they copy. The buttons are only created here and join the manager when the screen is attached.
CMainMenuScreen::CMainMenuScreen(GameApp* app)
    : bubbles(std::make_unique<CParticleManager>(60.0f))
    , app(app)
    , heldImages(app->Images())
{
    mainFont = ScaledFont(app, "FONT_TEXT_MAIN_MENU");
    smallFont = ScaledFont(app, "FONT_TEXT_MAIN_MENU_SMALL");
    // The legal line sits on a pale tip plaque, written as the tips are: dark
    // letters without a rim (a rim round light letters reads as a smudge there).
    legalFont = ScaledFont(app, "FONT_TEXT_HINTS");
    // The logos play on the first menu of a run only: later menus neither load
    // nor keep them.
    // The first load screen may have begun them: they go on from there.
    if (gShowLogos) {
        firstLogo = app->GetCachedImage(kFirstLogoPicture);
        secondLogo = app->GetCachedImage(kSecondLogoPicture);
    }
    // The first logo is skipped when the load screen has already played it or when it gave no
    // picture. If nothing is left to show, the logos end here and the menu starts directly.
    currentLogo = app->Logos().second || !firstLogo ? secondLogo : firstLogo;
    if (!currentLogo)
        gShowLogos = false;
    // Taken over from the shared progress, so a fade begun on the load screen goes on without a
    // jump.
    if (gShowLogos)
        fadeAlpha = app->Logos().fadeAlpha;
    backgroundObjects = MenuBackground(app, true, &heldImages);

    const int fishCount = MenuFishCount(app);
    for (int i = 0; i < fishCount; ++i) {
        uint32_t r = RandomBelow(100);
        // Below 30 gives the first picture, 30 to 59 the second and the rest the third: 30, 30 and
        // 40 in a hundred.
        const char* id = r < 30 ? "IMAGE_CELL_RAK" : r < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        // A fish without its picture would have nothing to draw.
        if (Image* image = app->GetResourceImage(id))
            fish.push_back(std::make_unique<CSwimmingSprite>(*app, image));
    }
    panel = app->GetMenuPicture("images/menu/podloshka", &heldImages);
    profileFace = app->GetMenuPicture("images/menu/profiles_button", &heldImages);
    profileFaceOver = app->GetMenuPicture("images/menu/profiles_button_over", &heldImages);
    profileFaceClicked = app->GetMenuPicture("images/menu/profiles_button_clicked", &heldImages);
    app->ChangeCursor(CURSOR_POINTER);

    playButton = MakeButton(PLAY_BUTTON, 1000, 66);
    competitionButton = MakeButton(COMPETITION_BUTTON, 1001, 145);
    optionsButton = MakeButton(OPTIONS_BUTTON, 1004, 223);
    exitButton = MakeButton(EXIT_BUTTON, 1003, 302);
    // The buttons hold their own copy of the dimming's alpha. Tinting them on the wake spares them
    // from staying dark until the next Tick.
    dimming.OnWake([this] {
        TintButtons();
        return false;
    });
}

// The screen owns its buttons unless RemoveFromScreen has handed them over. That call leaves the
// pointers null, and the loop then has nothing to do. A button still in a manager is taken out
// before it is deleted, so the manager keeps no pointer to it.
CMainMenuScreen::~CMainMenuScreen()
{
    for (CButton* button : { playButton, competitionButton, optionsButton, exitButton }) {
        if (button && button->manager)
            button->manager->RemoveChild(button);
        delete button;
    }
    for (auto& one : fish)
        one->FreeImage();
}

CButton* CMainMenuScreen::MakeButton(int id, int textId, float designY)
{
    auto* button = new CButton(id, this);
    button->SetFaces(app->GetResourceImage("IMAGE_MAINMENU_BUTTON"),
        app->GetResourceImage("IMAGE_MAINMENU_BUTTON_OVER"), app->GetResourceImage("IMAGE_MAINMENU_BUTTON_CLICKED"));
    button->font = mainFont;
    button->label = app->GetGameText(textId);
    // Copied now, so a later change of gMenuTextColor does not reach a button that already exists.
    button->labelColors[0] = gMenuTextColor;
    button->labelColors[1] = Color(0, 50, 255);
    button->PlaceAt(755, designY, gScreenScale);
    return button;
}

// Gives null for an unknown id, and for every id once RemoveFromScreen has run.
CButton* CMainMenuScreen::GetButton(int id) const
{
    switch (id) {
    case PLAY_BUTTON:
        return playButton;
    case COMPETITION_BUTTON:
        return competitionButton;
    case OPTIONS_BUTTON:
        return optionsButton;
    case EXIT_BUTTON:
        return exitButton;
    default:
        return nullptr;
    }
}

void CMainMenuScreen::OnAttachedToManager(WidgetManager* newManager)
{
    Widget::OnAttachedToManager(newManager);
    dimming.Attach(*newManager);
    for (CButton* button : { playButton, competitionButton, optionsButton, exitButton }) {
        newManager->AddChild(button);
        // Hidden so that they neither show nor take clicks under the logos; Tick shows them in the
        // update that ends the sequence.
        if (gShowLogos)
            button->SetVisible(false);
    }
}

void CMainMenuScreen::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
    // The pointers may be null here: RemoveFromScreen clears them before it takes the screen
    // itself off the manager.
    for (CButton* button : { playButton, competitionButton, optionsButton, exitButton })
        if (button)
            oldManager->RemoveChild(button);
}

// Takes the menu down from inside one of its own button clicks. The button and the screen are
// still on the call stack then, so both are handed to the application for later deletion;
// OnButtonClick still reads `app` from this object afterwards.
void CMainMenuScreen::RemoveFromScreen()
{
    for (CButton** button : { &playButton, &competitionButton, &optionsButton, &exitButton }) {
        if (manager)
            manager->RemoveChild(*button);
        // The application now has the button. Clearing the pointer below keeps the destructor from
        // deleting it a second time.
        app->DeferWidgetDelete(*button);
        *button = nullptr;
    }
    if (manager)
        manager->RemoveChild(this);
    app->DeferWidgetDelete(this);
}

void CMainMenuScreen::StepLogos()
{
    GameApp::LogoProgress& logos = app->Logos();
    // The second logo plays only if both pictures exist and differ; with a single one the sequence
    // ends after its fade-out.
    const bool ended = StepLogoSequence(logos, firstLogo && secondLogo && firstLogo != secondLogo);
    if (ended) {
        // The menu begins fully black, and Tick then takes the veil off over about 100 updates.
        fadeAlpha = 255;
        gShowLogos = false;
        ReleaseLogos();
        return;
    }
    fadeAlpha = logos.fadeAlpha;
    currentLogo = logos.second || !firstLogo ? secondLogo : firstLogo;
}

void CMainMenuScreen::ReleaseLogos()
{
    firstLogo = secondLogo = currentLogo = nullptr;
    ReleaseLogoPictures(app);
}

// One update of the menu. An inactive window stops it early, and so do the logos, so no fish, idle
// time or dialog moves on under them. After that come the dimming, the fade, the fish and last the
// plaque, whose countdown may open a dialog.
void CMainMenuScreen::Tick()
{
    Widget::Tick();
    Invalidate();
    if (!app->active) {
        // Nothing moves while the game's window is inactive, but the menu does
        // not stay dimmed there: the click that brings the focus back acts.
        if (!gShowLogos)
            dimming.WakeAtOnce();
        return;
    }
    if (gShowLogos) {
        for (CButton* button : { playButton, competitionButton, optionsButton, exitButton })
            button->SetVisible(false);
        StepLogos();
        // StepLogos may have ended the sequence just above, so the flag is asked again and the
        // buttons appear in that same update.
        if (!gShowLogos)
            for (CButton* button : { playButton, competitionButton, optionsButton, exitButton })
                button->SetVisible(true);
        return;
    }
    dimming.CatchUp(manager);
    // An open dialog keeps the menu awake.
    dimming.Step(MenuDialogOpen(app));
    // Comes after the dimming's step, so the buttons get the alpha of this update, the same one
    // Paint uses for the plaque and the panel.
    TintButtons();
    bubbles->Update(0.01f);
    if (fadeAlpha > 0)
        fadeAlpha = std::max(0.0f, fadeAlpha - 2.55f);
    CUserProfileManager* profiles = app->GetUserProfiles();
    // The game needs a profile to play with, so an empty list brings the dialog up, and again if
    // it goes away with no profile made. The GetDialog test keeps each update from opening
    // another.
    if (profiles && profiles->GetUserCount() == 0 && !app->GetDialog(DIALOG_CREATE_USER))
        app->ShowCreateUserDialog();
    for (auto& one : fish)
        one->Update(1.0f, true);
    // Asked at every update as well as on motion, since the hover can change under a resting
    // pointer, as when a dialog closes or the pointer leaves the window.
    if (!MenuDialogOpen(app))
        UpdateProfileHover();
    // A negative countdown means that none is running. From 0.2 at 0.01 a step it lasts about 20
    // updates, with the hover forced on so that the plaque keeps its clicked face. Passing below
    // zero opens the dialog once, and the value then stays negative until the next click.
    if (profileCountdown >= 0) {
        profileHover = true;
        profileCountdown -= 0.01f;
        if (profileCountdown < 0) {
            OpenUserManager();
            profileHover = false;
        }
    }
}

void CMainMenuScreen::TintButtons()
{
    for (CButton* button : { playButton, competitionButton, optionsButton, exitButton })
        if (button)
            button->alpha = dimming.Alpha();
}

// Works in window pixels, so the widget's own place is added first. The area is that of the plain
// face, whichever face is drawn, and its edges lie outside: at scale 1 a face 100 high takes y
// from 11 to 109. Without a picture the edges coincide and no point is inside.
bool CMainMenuScreen::OnProfilePlaque(int32_t localX, int32_t localY) const
{
    int32_t screenX = 0;
    int32_t screenY = 0;
    GetScreenPosition(screenX, screenY);
    const int mx = localX + screenX;
    const int my = localY + screenY;
    int faceWidth = profileFace ? profileFace->GetWidth() : 0;
    int faceHeight = profileFace ? profileFace->GetHeight() : 0;
    int left = static_cast<int>((profileCenterX - faceWidth / 2) * gScreenScale);
    int right = static_cast<int>((profileCenterX + faceWidth / 2) * gScreenScale);
    int top = static_cast<int>(10 * gScreenScale);
    int bottom = static_cast<int>((faceHeight + 10) * gScreenScale);
    return mx > left && mx < right && my > top && my < bottom;
}

void CMainMenuScreen::SetProfileHover(bool inside)
{
    // The sound belongs to the step from outside to inside. Tick calls this at every update, so
    // without the test it would play without end.
    if (inside && !profileHover)
        CSoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
    profileHover = inside;
}

void CMainMenuScreen::UpdateProfileHover()
{
    int32_t screenX = 0;
    int32_t screenY = 0;
    GetScreenPosition(screenX, screenY);
    // The manager keeps the pointer in window coordinates while OnProfilePlaque takes local ones,
    // hence the subtraction. Without a manager, or with the pointer outside the window, the plaque
    // is not hovered.
    SetProfileHover(manager && manager->mouseInWindow
        && OnProfilePlaque(manager->lastMouseX - screenX, manager->lastMouseY - screenY));
}

void CMainMenuScreen::OpenUserManager()
{
    Image* image = app->GetResourceImage("IMAGE_PROFILES");
    auto* dialog = new CUserManagerDialog(app, image);
    // Without its picture the dialog takes half the window each way: in a window of 1024 x 768 it
    // is 512 x 384, placed at 256, 192.
    int w = image ? static_cast<int>(image->GetWidth() * gScreenScale) : app->width / 2;
    int h = image ? static_cast<int>(image->GetHeight() * gScreenScale) : app->height / 2;
    dialog->SetBounds(static_cast<int>(app->width / 2 - w * 0.5f), static_cast<int>(app->height / 2 - h * 0.5f), w, h);
    app->AddDialog(DIALOG_USER_MANAGER, dialog);
    if (manager)
        manager->SetFocus(dialog);
}

void CMainMenuScreen::OnMouseUp(int32_t mouseX, int32_t mouseY, int clickCode)
{
    const bool acts = dimming.Click(manager, !gShowLogos); // the logos do not wake
    // The plaque is judged where the release is, not by the hover of the last
    // update: a click that comes with its motion in one update (a touch
    // screen's tap) acts as one after a rest does.
    const bool onPlaque = OnProfilePlaque(mouseX, mouseY);
    if (!gShowLogos && !MenuDialogOpen(app) && profileCountdown < 0)
        SetProfileHover(onPlaque);
    // The countdown test keeps a second click from starting the wait again. The dialog itself is
    // opened by Tick when the wait ends, which leaves time for the clicked face to be seen.
    if (acts && clickCode == CLICK_LEFT && !gShowLogos && onPlaque && profileCountdown < 0) {
        profileCountdown = 0.2f;
        CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    }
}

// Gathers what Paint's picture depends on besides the fish and the bubbles. Anything new that
// Paint reads and that can change must be added here, or GetChangedAreas will not notice it.
CMainMenuScreen::PaintedState CMainMenuScreen::CurrentPaintedState() const
{
    PaintedState state;
    // Cut to whole numbers as the drawing does, so a change too small to alter a colour causes no
    // repaint.
    state.screenAlpha = static_cast<int>(dimming.Alpha());
    state.fadeAlpha = static_cast<int>(fadeAlpha);
    state.logos = gShowLogos;
    state.logo = currentLogo;
    state.hover = profileHover;
    state.countdown = profileCountdown >= 0;
    CUserProfileManager* profiles = app->GetUserProfiles();
    state.userName = profiles ? profiles->GetActiveUserName() : std::u16string();
    state.textColor = gMenuTextColor;
    state.width = width;
    state.height = height;
    return state;
}

std::vector<CMainMenuScreen::PaintedFish> CMainMenuScreen::CurrentFish() const
{
    std::vector<PaintedFish> result;
    const WidgetRect screen { 0, 0, width, height };
    for (const auto& one : fish) {
        PaintedFish drawn;
        drawn.picture = one->GetImageCopy();
        drawn.x = one->DrawnX();
        drawn.y = one->DrawnY();
        drawn.angle = one->DrawnAngle();
        drawn.scale = one->GetScale();
        const Rect cel = one->DrawnCel();
        drawn.celX = cel.x;
        drawn.celY = cel.y;
        drawn.mirrored = one->IsMirrored();
        if (drawn.picture) {
            const float s = gScreenScale;
            // The fish's drawn position goes in unscaled and only its size is multiplied by the
            // screen scale; the bubbles below have both multiplied. The part outside the screen is
            // cut off, as it needs no repaint.
            drawn.bounds = WidgetRect::Intersection(
                TurnedPictureArea(double(drawn.x), double(drawn.y), drawn.picture->GetCelWidth(),
                    drawn.picture->GetCelHeight(), double(drawn.scale * s)),
                screen);
        }
        result.push_back(drawn);
    }
    return result;
}

std::vector<CMainMenuScreen::PaintedBubbles> CMainMenuScreen::CurrentBubbles() const
{
    std::vector<PaintedBubbles> result;
    const float s = gScreenScale;
    for (int i = 0; i < bubbles->GetCount(); ++i) {
        const CParticleEffect* effect = bubbles->GetEffectAt(i);
        // The effect pointer serves only to recognise the same trail at the next look. It must be
        // compared and not followed then, since the effect may have ended meanwhile.
        PaintedBubbles drawn { effect, WidgetRect { 0, 0, 0, 0 } };
        if (const Image* image = effect->GetImage())
            for (int j = 0; j < effect->GetLiveCount(); ++j) {
                const Particle& p = effect->GetParticle(j);
                JoinArea(drawn.bounds,
                    TurnedPictureArea(
                        double(p.x * s), double(p.y * s), image->GetWidth(), image->GetHeight(), double(p.size * s)));
            }
        drawn.bounds = WidgetRect::Intersection(drawn.bounds, WidgetRect { 0, 0, width, height });
        result.push_back(drawn);
    }
    return result;
}

int CMainMenuScreen::GreetingRoom() const
{
    // Inside the plaque's drawn border, which keeps about 12 units from its edge,
    // with a few more units to spare.
    constexpr int kPlaqueMargin = 20;
    // The widget's width is already in window pixels, so it is not scaled, unlike the plaque's: a
    // face 300 wide leaves 260 units, which is 390 pixels at scale 1.5.
    if (!profileFace)
        return width;
    return static_cast<int>(static_cast<float>(profileFace->GetWidth() - 2 * kPlaqueMargin) * gScreenScale);
}

// Keeps the last fitted greeting and measures again only when the font, the room or one of the
// texts has changed. Paint and DimmedAreas both ask here, so they work with the same font and
// text.
CMainMenuScreen::Greeting CMainMenuScreen::FitGreeting(const std::u16string& userName)
{
    const std::u16string& words = app->GetGameText(1005);
    const std::u16string_view hello
        = std::u16string_view(words).substr(0, textwrap::LineCharacterBound(textwrap::kWidestScreen));
    // One unit more than is ever shown: it is enough for MeasureGreeting to tell that the name was
    // longer, while a very long name costs no more to compare.
    const std::u16string_view name = std::u16string_view(userName).substr(0, kGreetingNameUnits + 1);
    const int room = GreetingRoom();
    if (fittedGreeting.font && fittedGreetingFont == mainFont && fittedGreetingRoom == room
        && fittedGreetingHello == hello && fittedGreetingName == name)
        return fittedGreeting;
    // The views point into the caller's name and the game's text, so the key needs copies that
    // outlast this call.
    fittedGreetingHello.assign(hello);
    fittedGreetingName.assign(name);
    fittedGreetingFont = mainFont;
    fittedGreetingRoom = room;
    fittedGreeting = MeasureGreeting(fittedGreetingHello, fittedGreetingName, room);
    return fittedGreeting;
}

// Tries three things in turn: the whole greeting in the main font, the same in a smaller copy of
// that font, and at the smaller size a name cut short with an ellipsis. The returned font is not
// the caller's to delete: it is the main font or the copy this screen keeps.
CMainMenuScreen::Greeting CMainMenuScreen::MeasureGreeting(
    const std::u16string& hello, const std::u16string& userName, int room)
{
    // The smallest size a long name is written in, against the main font's.
    constexpr double kSmallestSize = 0.6;
    const auto isLeadUnit = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    // Past this many units a name is shown cut, whatever the rest holds.
    const bool longName = userName.size() > kGreetingNameUnits;
    std::u16string name = userName.substr(0, kGreetingNameUnits);
    // The cut may fall between the two halves of a character written as two units; its first half
    // alone is dropped.
    if (longName && isLeadUnit(name.back()))
        name.pop_back();
    auto* font = dynamic_cast<ImageFont*>(mainFont);
    // A font that gives the single ellipsis character no width has nothing to show for it, so
    // three full stops are used.
    const std::u16string ellipsis = font && font->MeasureChar(u'\u2026') > 0 ? u"\u2026" : u"...";
    Greeting greeting { mainFont, hello + name + (longName ? ellipsis : std::u16string()) };
    if (!font)
        return greeting;
    const auto measure = [this](Font* with, const std::u16string& text) {
        greetingUnitsMeasured += text.size();
        return with->MeasureString(text);
    };
    const int mainWidth = measure(font, greeting.text);
    if (mainWidth <= room)
        return greeting;
    // The reduced font is kept with the text it was made for, so the same long name does not go
    // through the search for a size again.
    if (!smallGreetingFont || smallGreetingFor != greeting.text) {
        const double smallest = font->scale * kSmallestSize;
        // The first guess is in proportion to the widths: at scale 1, a text of 400 in a room of
        // 300 starts at 0.75, while one of 600 would need 0.5 and is held at 0.6.
        double scale = std::clamp(font->scale * room / std::max(mainWidth, 1), smallest, double(font->scale));
        // A copy, because changing the scale of the main font itself would also shrink the button
        // labels that use it.
        auto smaller = std::make_unique<ImageFont>(*font);
        smaller->SetScale(scale);
        // Glyph widths are whole pixels: step down until it fits (a dozen steps
        // at most from the main size to the smallest).
        while (measure(smaller.get(), greeting.text) > room && scale > smallest) {
            scale = std::max(scale * 0.95, smallest);
            smaller->SetScale(scale);
        }
        smallGreetingFont = std::move(smaller);
        smallGreetingFor = greeting.text;
    }
    greeting.font = smallGreetingFont.get();
    if (measure(greeting.font, greeting.text) > room) {
        // The longest start of the name that fits with the ellipsis; none when
        // not even one unit does.
        size_t fits = 0, tooLong = name.size() + 1;
        // Halves the range between a length known to fit and one known or assumed not to. With 10
        // units of which 6 fit, it starts at 0 and 11, tries 5, 8, 6 and 7, and stops at 6 and 7.
        // It relies on a longer start never being narrower.
        while (tooLong - fits > 1) {
            const size_t middle = fits + (tooLong - fits) / 2;
            if (measure(greeting.font, hello + name.substr(0, middle) + ellipsis) <= room)
                fits = middle;
            else
                tooLong = middle;
        }
        // Never half of a character written as two units.
        if (fits > 0 && isLeadUnit(name[fits - 1]))
            --fits;
        greeting.text = hello + name.substr(0, fits) + ellipsis;
    }
    return greeting;
}

// Names the places whose look follows the dimming's alpha: the plaque with its two lines, and the
// panel. The positions repeat those in Paint and must change with them, or parts would keep their
// old brightness.
void CMainMenuScreen::DimmedAreas(std::vector<WidgetRect>& areas)
{
    // Generous margins: a glyph may reach beyond its advance and its cell.
    constexpr int kMargin = 16;
    const float s = gScreenScale;
    WidgetRect profileArea { 0, 0, 0, 0 };
    if (profileFace) {
        // Any of the three faces may be showing, so the largest size counts. The left edge comes
        // from the plain face alone, because Paint places each face by it.
        const int faceWidth = std::max({ profileFace->GetWidth(), profileFaceOver ? profileFaceOver->GetWidth() : 0,
            profileFaceClicked ? profileFaceClicked->GetWidth() : 0 });
        const int faceHeight = std::max({ profileFace->GetHeight(), profileFaceOver ? profileFaceOver->GetHeight() : 0,
            profileFaceClicked ? profileFaceClicked->GetHeight() : 0 });
        JoinArea(profileArea,
            WidgetRect { static_cast<int>((profileCenterX - profileFace->GetWidth() / 2) * s) - kMargin,
                static_cast<int>(10 * s) - kMargin, static_cast<int>(faceWidth * s) + 2 * kMargin,
                static_cast<int>(faceHeight * s) + 2 * kMargin });
    }
    CUserProfileManager* profiles = app->GetUserProfiles();
    std::u16string userName = profiles ? profiles->GetActiveUserName() : std::u16string();
    if (mainFont && smallFont && !userName.empty()) {
        const int centerX = static_cast<int>(profileCenterX * s);
        const Greeting greeting = FitGreeting(userName);
        const std::u16string lines[2] = { greeting.text, app->GetGameText(1006) };
        Font* fonts[2] = { greeting.font, smallFont };
        const int baselines[2] = { static_cast<int>(65 * s), static_cast<int>(120 * s) };
        for (int i = 0; i < 2; ++i) {
            const int textWidth = fittedLines.Width(fonts[i], lines[i]);
            JoinArea(profileArea,
                WidgetRect { centerX - textWidth / 2 - kMargin, baselines[i] - fonts[i]->GetAscent() - kMargin,
                    textWidth + 2 * kMargin, fonts[i]->GetHeight() + 2 * kMargin });
        }
    }
    if (!profileArea.IsEmpty())
        areas.push_back(profileArea);
    // The extra pixel covers the fractions lost when place and size are each cut to whole pixels.
    if (panel)
        areas.push_back(WidgetRect { static_cast<int>(750 * s), static_cast<int>(60 * s),
            static_cast<int>(panel->GetWidth() * s) + 1, static_cast<int>(panel->GetHeight() * s) + 1 });
}

// Answers false when the whole screen must be painted; otherwise it adds the rectangles that
// changed since the last Paint. It only reads the recorded state, which Paint alone renews.
bool CMainMenuScreen::GetChangedAreas(std::vector<WidgetRect>& areas)
{
    // The fade, the dimming, the profile area and the dialogs' pop-in and
    // pop-out change the picture elsewhere: then all of it is painted. Under a
    // dialog at rest only the fish and the bubbles move.
    if (!paintedOnce || MenuDialogMoving(app))
        return false;
    PaintedState state = CurrentPaintedState();
    // The alpha is set equal for the comparison, to learn whether anything else differs as well.
    // If only the dimming moved, its own areas are enough.
    if (state.screenAlpha != paintedState.screenAlpha) {
        // The dimming redraws the profile area and the panel.
        state.screenAlpha = paintedState.screenAlpha;
        if (!(state == paintedState))
            return false;
        DimmedAreas(areas);
    } else if (!(state == paintedState)) {
        return false;
    }
    // The fish are compared by their place in the list, so lists of different lengths cannot be
    // matched and everything is painted.
    std::vector<PaintedFish> now = CurrentFish();
    if (now.size() != paintedFish.size())
        return false;
    // Where each fish was and is, as one rectangle when the two overlap.
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == paintedFish[i])
            continue;
        WidgetRect swum = paintedFish[i].bounds;
        JoinArea(swum, now[i].bounds);
        areas.push_back(swum);
    }
    // The bubbles rise at every update: each trail where it was and is.
    const std::vector<PaintedBubbles> bubblesNow = CurrentBubbles();
    for (const PaintedBubbles& trail : bubblesNow) {
        WidgetRect area = trail.bounds;
        for (const PaintedBubbles& before : paintedBubbles)
            if (before.effect == trail.effect)
                JoinArea(area, before.bounds);
        if (!area.IsEmpty())
            areas.push_back(area);
    }
    // A trail that has ended is missing from the present list, yet its last bubbles are still on
    // the screen and must be painted over.
    for (const PaintedBubbles& before : paintedBubbles) {
        const bool gone = std::none_of(bubblesNow.begin(), bubblesNow.end(),
            [&](const PaintedBubbles& trail) { return trail.effect == before.effect; });
        if (gone && !before.bounds.IsEmpty())
            areas.push_back(before.bounds);
    }
    return true;
}

void CMainMenuScreen::Paint(Graphics* g)
{
    // What is about to be drawn is recorded here for the next GetChangedAreas. Leaving one of
    // these out would have it compare with an older picture and miss areas.
    paintedOnce = true;
    paintedState = CurrentPaintedState();
    paintedFish = CurrentFish();
    paintedBubbles = CurrentBubbles();
    // The veil and the logos are drawn by PaintOverlay, so they also cover the buttons, which are
    // widgets of their own.
    QueueOverlay(0);
    g->SetColor(Color(0, 0, 0));
    g->FillRect(0, 0, width, height);
    DrawMenuBackground(g, backgroundObjects, false);
    for (auto& one : fish)
        one->Draw(*g);
    DrawMenuBackground(g, backgroundObjects, true);
    bubbles->Render(*g);

    int alpha = static_cast<int>(dimming.Alpha());
    // From here on the pictures take the current colour and with it the dimming's alpha. It is
    // switched off at the end, so that what is drawn next with this Graphics is not tinted too.
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, alpha));
    Image* face = profileHover && profileCountdown >= 0 ? profileFaceClicked
        : profileHover                                  ? profileFaceOver
                                                        : profileFace;
    if (!face)
        face = profileFace;
    // Centred by the plain face's width even when another face is shown, so the plaque does not
    // shift as the pointer enters it.
    if (face && profileFace)
        g->DrawImageScaled(face, static_cast<int>((profileCenterX - profileFace->GetWidth() / 2) * gScreenScale),
            static_cast<int>(10 * gScreenScale), static_cast<int>(face->GetWidth() * gScreenScale),
            static_cast<int>(face->GetHeight() * gScreenScale));

    CUserProfileManager* profiles = app->GetUserProfiles();
    std::u16string userName = profiles ? profiles->GetActiveUserName() : std::u16string();
    if (mainFont && smallFont && !userName.empty()) {
        Color color = profileHover ? Color(0, 50, 255) : gMenuTextColor;
        color.alpha = alpha;
        g->SetColor(color);
        int centerX = static_cast<int>(profileCenterX * gScreenScale);
        const Greeting greeting = FitGreeting(userName);
        g->SetFont(greeting.font);
        const textwrap::FittedLine& first = fittedLines.Fit(greeting.font, greeting.text);
        g->DrawText(first.shown, centerX - first.width / 2, static_cast<int>(65 * gScreenScale));
        const textwrap::FittedLine& second = fittedLines.Fit(smallFont, app->GetGameText(1006));
        g->SetFont(smallFont);
        g->DrawText(second.shown, centerX - second.width / 2, static_cast<int>(120 * gScreenScale));
    }
    g->SetColor(Color(255, 255, 255, alpha));
    if (panel)
        g->DrawImageScaled(panel, static_cast<int>(750 * gScreenScale), static_cast<int>(60 * gScreenScale),
            static_cast<int>(panel->GetWidth() * gScreenScale), static_cast<int>(panel->GetHeight() * gScreenScale));
    if (legalFont) {
        const textwrap::FittedLine& legal = fittedLines.Fit(legalFont, app->GetGameText(1405));
        int textWidth = legal.width;
        int legalX = width / 2 - textWidth / 2;
        // Full alpha again: the legal line and its plaque do not dim, which is why DimmedAreas
        // leaves them out.
        g->SetColor(Color(255, 255, 255));
        TipBoxImages tips { app->GetResourceImage(kTipBoxLeftImageId), app->GetResourceImage(kTipBoxCenterImageId),
            app->GetResourceImage(kTipBoxRightImageId) };
        // legalX is in window pixels while the place is given in design units, as the 731 is, so
        // it is divided by the scale. At scale 1 and a width of 1024, a text of 400 starts at 312
        // and its plaque at 302, 420 wide.
        DrawTipBox(g, tips, textWidth + 20, legalX / gScreenScale - 10 / gScreenScale, 731);
        g->SetFont(legalFont);
        g->SetColor(Color(0, 0, 0));
        g->DrawText(legal.shown, legalX, static_cast<int>(748 * gScreenScale));
    }
    g->SetTintImages(false);
}

void CMainMenuScreen::PaintOverlay(Graphics* g)
{
    // The fade is a black veil over everything the screen drew, the logos
    // included; the dialogs pop in and out above it.
    if (gShowLogos) {
        g->SetColor(Color(0, 0, 0));
        g->FillRect(0, 0, width, height);
        if (currentLogo)
            g->DrawImageScaled(currentLogo, 0, 0, width, height);
    }
    if (gShowLogos || fadeAlpha > 0) {
        // At 255 the veil is fully black and at 0 it shows nothing. When the logos end it stands
        // at 255, so the change from logo to menu happens behind black.
        g->SetColor(Color(0, 0, 0, static_cast<int>(fadeAlpha)));
        g->FillRect(0, 0, width, height);
    }
    // The options and the user manager pop in and out from their cached
    // renderings (the profile dialogs draw their own).
    for (int id : { DIALOG_OPTIONS, DIALOG_USER_MANAGER })
        if (auto* dialog = dynamic_cast<DialogTransitionView*>(app->GetDialog(id)))
            dialog->DrawTransition(*g);
}

void CMainMenuScreen::OnMouseMove(int32_t mouseX, int32_t mouseY)
{
    // Comes before every other test, so a motion also keeps the menu awake while a dialog is open.
    dimming.KeepAwake();
    trail.Follow(*app, *bubbles, mouseX, mouseY);
    // The plaque's hover follows the pointer's motions, as a button's does.
    if (!gShowLogos && !MenuDialogOpen(app) && profileCountdown < 0)
        SetProfileHover(OnProfilePlaque(mouseX, mouseY));
}

void CMainMenuScreen::OnButtonMouseEnter(int)
{
    if (gShowLogos)
        return;
    if (dimming.Hover())
        CSoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

void CMainMenuScreen::OnButtonClick(int id)
{
    // Asked before anything else, so a click the dimming does not let through makes no sound and
    // opens nothing.
    if (!dimming.Click(manager, !gShowLogos)) // the logos do not wake
        return;
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    switch (id) {
    case PLAY_BUTTON:
        // The menu is taken down before the next screen is shown. After this the button pointers
        // are null, and no more than `app` is used.
        RemoveFromScreen();
        app->ShowSelectLevelScreen();
        break;
    case COMPETITION_BUTTON:
        RemoveFromScreen();
        app->ShowCompetitionScreen();
        break;
    case OPTIONS_BUTTON: {
        Image* image = app->GetResourceImage("IMAGE_SETTINGS_BACK");
        auto* dialog = new COptionsDialog(app, image);
        app->PlaceDialog(dialog, image, -1);
        app->AddDialog(DIALOG_OPTIONS, dialog);
        // The options open over the menu, which stays in place beneath them, so the manager is
        // still set here. The focus is given only after the dialog has been placed and added.
        manager->SetFocus(dialog);
        break;
    }
    case EXIT_BUTTON:
        app->RequestShutdown();
        break;
    default:
        break;
    }
}
