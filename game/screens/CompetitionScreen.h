// The competition screen: eight competitions against the computer opponent,
// seven numbered ones and the shark, each a button on a plaque marked with as
// many stars as its number. A competition stays locked until the player has
// passed the level of the main series that opens it. The screen shows the main
// menu's decoration, fish and bubble trail, and dims at rest by the rule the
// main menu and the level map follow (a pointer motion anywhere over the window
// wakes it, and so does the focus coming back to the game), except that its
// buttons still take clicks while it is dimmed. Main thread only.
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/Widget.h"
#include "game/app/BubbleTrail.h"
#include "game/screens/IdleDimming.h"
#include "game/screens/MainMenuScreen.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CButton;
class CParticleManager;
class CSwimmingSprite;
class Font;
class GameApp;
class Graphics;
class Image;

// One competition: its button's faces, where its plaque sits, the level that
// opens it and the level file it starts.
struct CompetitionEntry {
    int id; // button id and number of stars
    const char* face; // resource id of the normal face; "_OVER" and "_UNACTIVE" follow it
    float centreX; // design units
    float centreY;
    const char* openedBy; // the level whose completion unlocks it
    const char* levelFile;
};

class CCompetitionScreen : public Widget, public ButtonListener {
public:
    static constexpr int kCompetitionCount = 8;
    static constexpr int kBackId = 9;
    static const std::array<CompetitionEntry, kCompetitionCount>& Competitions();

    explicit CCompetitionScreen(GameApp* app);
    ~CCompetitionScreen() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void PaintOverlay(Graphics* g) override;
    void OnKeyDown(uint32_t key) override;
    void OnMouseMove(int32_t mouseX, int32_t mouseY) override;
    void OnButtonClick(int id) override;
    void OnButtonMouseEnter(int id) override;

    // Leaves the widget manager with its nine buttons; all go to the deferred delete.
    void RemoveFromScreen();

    // The competition button of that id (1 to 8), or the back button (9); null
    // before the screen is attached or after it has left.
    CButton* GetButton(int id) const;
    float GetAlpha() const { return dimming.Alpha(); }
    float GetIdleTime() const { return dimming.IdleTime(); }
    size_t GetFishCount() const { return fish.size(); }

private:
    void MakeButtons();
    // The buttons drawn at the screen's alpha.
    void TintButtons();

    std::unique_ptr<CParticleManager> bubbles;
    BubbleTrail trail; // the bubbles behind the pointer
    GameApp* app;
    HeldImages heldImages; // the menu backdrop's pictures
    std::vector<MenuBackgroundObject> backgroundObjects;
    std::vector<std::unique_ptr<CSwimmingSprite>> fish;
    Font* smallFont = nullptr;
    std::array<CButton*, kCompetitionCount> competitionButtons {};
    CButton* backButton = nullptr;
    Image* star = nullptr;
    Image* plaqueLocked = nullptr;
    Image* plaque = nullptr;
    Image* plaqueOver = nullptr;
    IdleDimming dimming;
};
