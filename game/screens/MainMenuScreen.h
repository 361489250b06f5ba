// The title screen. On its first showing in a run it plays up to two full-screen
// logos; then it fades in from black and shows the decoration of
// "data/mainMenu.xml", the current player's name and the four menu buttons
// (play, competitions, options, exit). With no profile yet it asks for one. The
// buttons and the panel dim after five idle seconds.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/Widget.h"
#include "game/app/BubbleTrail.h"
#include "game/app/GameApp.h"
#include "game/app/ImageCache.h"
#include "game/screens/IdleDimming.h"

#include <memory>
#include <string>
#include <vector>

class CButton;
class CParticleEffect;
class CParticleManager;
class CSwimmingSprite;
class Font;
class GameApp;
class Graphics;
class Image;

// True until the first main menu of the run has played its logos; while it is
// set the load screen draws nothing.
extern bool gShowLogos;
// The logos the first menu of a run plays, from the image cache.
inline constexpr const char* kFirstLogoPicture = "images/logos/logo1";
inline constexpr const char* kSecondLogoPicture = "images/logos/logo2";
// One update of the logo sequence: each logo fades in for a second, holds about
// two and fades out for one; `secondFollows` when the second logo comes after
// the one shown. True when the sequence has ended (the progress is then back at
// its start).
bool StepLogoSequence(GameApp::LogoProgress& logos, bool secondFollows);
// The logo sequence is over: its pictures go from the image cache.
void ReleaseLogoPictures(GameApp* app);

// The menu's text colour (button labels, profile lines), from "data/mainMenu.xml".
extern Color gMenuTextColor;

// One decoration picture of a menu screen.
struct MenuBackgroundObject {
    Image* image = nullptr;
    bool afterFish = false;
    float x = 0;
    float y = 0;
};

// Reads the "BackgroundObjects" of a menu file; with `readTextColor` also the
// root's "text_color" into gMenuTextColor. A file that cannot be read leaves both
// unchanged. Objects whose picture does not load are left out.
// A colour channel outside 0..255 is held at the nearer end. A picture of exactly
// 1024 x 768 pixels (a full-screen backdrop) is made fully opaque. With `held`
// the pictures are held there (and go when the screen that holds them goes);
// without, they stay in the image cache to the end.
std::vector<MenuBackgroundObject> LoadMenuBackground(
    GameApp* app, const std::string& path, bool readTextColor, HeldImages* held = nullptr);
// The same of "data/mainMenu.xml" as the menu group's load read it, with the
// pictures read there (GameApp::GetMenuPicture): no file is read. Before that
// load handed it over (a screen made without one), the file is read now.
std::vector<MenuBackgroundObject> MenuBackground(GameApp* app, bool readTextColor, HeldImages* held);
// Draws the objects whose after-fish flag equals `afterFish`, in order, at the
// display scale.
void DrawMenuBackground(Graphics* g, const std::vector<MenuBackgroundObject>& objects, bool afterFish);
// The fish of the menu screens: one, and one more for every five levels the
// current player has completed; a profile counts at most as many levels as the
// game has (those of the level map and the competitions), so a profile file
// that lists more buys no more fish than finishing the game.
int MenuFishCount(GameApp* app);

class CMainMenuScreen : public Widget, public ButtonListener {
public:
    enum ButtonId { EXIT_BUTTON = 1, PLAY_BUTTON = 2, COMPETITION_BUTTON = 4, OPTIONS_BUTTON = 5 };

    explicit CMainMenuScreen(GameApp* app);
    ~CMainMenuScreen() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void PaintOverlay(Graphics* g) override;
    void OnMouseMove(int32_t mouseX, int32_t mouseY) override;
    void OnMouseDown(int32_t, int32_t, int) override { dimming.KeepAwake(); }
    void OnMouseUp(int32_t mouseX, int32_t mouseY, int clickCode) override;
    void OnButtonClick(int id) override;
    void OnButtonMouseEnter(int id) override;
    // At rest only the fish and the bubbles move: the part of the screen they
    // covered at the last painting or cover now; any other change answers all of
    // it.
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override;

    // Leaves the widget manager with the buttons; all go to the deferred delete.
    void RemoveFromScreen();

    CButton* GetButton(int id) const;
    size_t GetFishCount() const { return fish.size(); }
    CSwimmingSprite* GetFish(size_t index) const { return index < fish.size() ? fish[index].get() : nullptr; }
    float GetScreenAlpha() const { return dimming.Alpha(); }
    float GetFadeAlpha() const { return fadeAlpha; }
    bool IsProfileHovered() const { return profileHover; }
    float GetProfileCountdown() const { return profileCountdown; }
    size_t GetBackgroundObjectCount() const { return backgroundObjects.size(); }
    Image* GetPanel() const { return panel; }

    // The greeting with the player's name as it is written on the profile plaque:
    // in the main font when it fits inside the plaque's border, else in a smaller
    // size of it; a name too long even for the smallest size is cut and ends in
    // "…". Only the first kGreetingNameUnits units of a name are ever measured
    // (more than the plaque holds at the smallest size), and the cut is found
    // by halving, so a fitting costs the same for any longer name. The greeting
    // text is looked at as far as a line of the widest screen holds. A greeting
    // is fitted once for its words, name, font and room: a repaint measures
    // nothing.
    struct Greeting {
        Font* font = nullptr;
        std::u16string text;
    };
    static constexpr size_t kGreetingNameUnits = 64;
    Greeting FitGreeting(const std::u16string& userName);
    Greeting MeasureGreeting(const std::u16string& hello, const std::u16string& userName, int room);
    // The units of text the fittings have measured so far: what they cost.
    size_t GetGreetingUnitsMeasured() const { return greetingUnitsMeasured; }
    // The width the greeting may take (window pixels).
    int GreetingRoom() const;

private:
    // What Paint draws apart from the fish, as far as it changes while the menu
    // is shown.
    struct PaintedState {
        int screenAlpha = 0;
        int fadeAlpha = 0;
        bool logos = false;
        Image* logo = nullptr;
        bool hover = false;
        bool countdown = false;
        std::u16string userName;
        Color textColor;
        int width = 0, height = 0;
        bool operator==(const PaintedState&) const = default;
    };
    // One fish as drawn, and the screen rectangle its picture may cover.
    struct PaintedFish {
        Image* picture = nullptr;
        float x = 0, y = 0, angle = 0, scale = 0;
        int celX = 0, celY = 0;
        bool mirrored = false;
        WidgetRect bounds;
        bool operator==(const PaintedFish&) const = default;
    };
    PaintedState CurrentPaintedState() const;
    std::vector<PaintedFish> CurrentFish() const;
    // What the screen's alpha dims: the profile area and the panel.
    void DimmedAreas(std::vector<WidgetRect>& areas);
    // One trail of bubbles as drawn: the screen rectangle around its bubbles.
    struct PaintedBubbles {
        const CParticleEffect* effect = nullptr;
        WidgetRect bounds;
    };
    std::vector<PaintedBubbles> CurrentBubbles() const;

    void StepLogos();
    // The logo sequence is over: its pictures go from the image cache.
    void ReleaseLogos();
    // The hover of the profile plaque at the pointer where the manager last saw it
    // (a still pointer, at each update).
    void UpdateProfileHover();
    // Whether the point (the screen's own) lies on the profile plaque.
    bool OnProfilePlaque(int32_t localX, int32_t localY) const;
    // The plaque hovered or not; entering it sounds.
    void SetProfileHover(bool inside);
    // The buttons drawn at the screen's alpha.
    void TintButtons();
    void OpenUserManager();
    CButton* MakeButton(int id, int textId, float designY);

    std::unique_ptr<CParticleManager> bubbles;
    BubbleTrail trail; // the bubbles behind the pointer
    GameApp* app;
    // The backdrop, the panel and the plaque: shown by the menu screens only.
    HeldImages heldImages;
    Font* mainFont = nullptr;
    Font* smallFont = nullptr;
    Font* legalFont = nullptr;
    Image* panel = nullptr;
    CButton* exitButton = nullptr;
    CButton* playButton = nullptr;
    CButton* competitionButton = nullptr;
    CButton* optionsButton = nullptr;
    std::vector<std::unique_ptr<CSwimmingSprite>> fish;
    std::vector<MenuBackgroundObject> backgroundObjects;
    float fadeAlpha = 255;
    Image* firstLogo = nullptr;
    Image* secondLogo = nullptr;
    Image* currentLogo = nullptr;
    bool profileHover = false;
    float profileCountdown = -1.0f;
    Image* profileFace = nullptr;
    Image* profileFaceOver = nullptr;
    Image* profileFaceClicked = nullptr;
    int profileCenterX = 170;
    // The smaller main font of a greeting too wide for the plaque, and the
    // greeting it was sized for.
    std::unique_ptr<Font> smallGreetingFont;
    std::u16string smallGreetingFor;
    // The last greeting fitted, and what it was fitted for.
    Greeting fittedGreeting;
    std::u16string fittedGreetingHello, fittedGreetingName;
    Font* fittedGreetingFont = nullptr;
    int fittedGreetingRoom = -1;
    size_t greetingUnitsMeasured = 0;
    IdleDimming dimming;
    // What the last Paint drew, kept for GetChangedAreas.
    bool paintedOnce = false;
    PaintedState paintedState;
    std::vector<PaintedFish> paintedFish;
    std::vector<PaintedBubbles> paintedBubbles;
};
