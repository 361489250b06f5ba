// The level map: a full-window picture with one icon per level of
// "data/levels.xml" at its own place, each showing the medal the player has won
// there. The levels are played in the file's order: the completed ones and the
// first uncompleted one (the next level) can be started by a click on their icon,
// the Next button starts the next level, and the back button or Escape returns
// to the main menu. A new profile is sent into the tutorial on its first visit;
// once level 6 is passed the screen announces the competitions, once. After five
// seconds without the mouse the map dims to the next level and its neighbours.
//
// Main thread only, like every widget.
#pragma once

#include "framework/graphics/TextWrap.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/Widget.h"
#include "game/screens/IdleDimming.h"
#include "game/screens/LevelList.h"

#include <string>
#include <vector>

class CButton;
class Font;
class GameApp;
class Graphics;
class Image;

class CSelectLevelScreen : public Widget, public ButtonListener {
public:
    enum ButtonId { NEXT_BUTTON = 1, BACK_BUTTON = 2 };

    explicit CSelectLevelScreen(GameApp* app);
    ~CSelectLevelScreen() override;

    // True when the level file has an "AiSettings" element under its root, as far
    // as the map reads it (LevelHasOpponent); false when it cannot be read.
    static bool IsCompetitionLevel(const std::string& levelPath);

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void PaintOverlay(Graphics* g) override;
    void OnKeyDown(uint32_t key) override;
    void OnMouseMove(int32_t mouseX, int32_t mouseY) override;
    void OnMouseDown(int32_t mouseX, int32_t mouseY, int clickCode) override;
    void OnButtonClick(int id) override;
    void OnButtonMouseEnter(int id) override;

    // Leaves the widget manager with both buttons; all go to the deferred delete.
    void RemoveFromScreen();

    // What every paint works out before drawing: the level under the mouse, the
    // next level, whether a playable level's file is missing, and each icon's
    // picture id.
    void ScanLevels();

    const std::vector<LevelIconEntry>& GetLevels() const { return levels; }
    const std::vector<std::string>& GetIconIds() const { return iconIds; }
    const std::string& GetHoveredPath() const { return hoveredPath; }
    const std::string& GetNextPath() const { return nextPath; }
    int GetNextIndex() const { return nextIndex; }
    bool IsLevelMissing() const { return levelMissing; }
    float GetScreenAlpha() const { return dimming.Alpha(); }
    float GetHintAlpha() const { return hintAlpha; }
    float GetIdleTime() const { return dimming.IdleTime(); }
    CButton* GetNextButton() const { return nextButton; }
    CButton* GetBackButton() const { return backButton; }

private:
    void LoadLevelList();
    // The tutorial start or the competition announcement; true when the update
    // ends with it.
    bool StartTutorialOrAnnounce();
    void StepIconScales();
    void StepHint();
    void StartLevel(const std::string& path);
    bool IsCompleted(const std::string& levelPath);
    // What wakes with the map: the buttons, the underlay and every icon bright
    // again at once; true when an icon was dimmed.
    bool BrightenAtOnce();

    GameApp* app;
    Image* background = nullptr;
    Font* smallFont = nullptr;
    Font* hintFont = nullptr;
    float hintAlpha = 0;
    // The hint's text and the missing level's, laid out once for their fonts.
    CButton* nextButton = nullptr;
    CButton* backButton = nullptr;
    std::string hoveredPath;
    std::string nextPath;
    int nextIndex = -10;
    int pulseDirection = 1;
    std::vector<LevelIconEntry> levels;
    std::vector<std::string> iconIds; // per level, chosen by ScanLevels
    float mouseX = 0; // design units
    float mouseY = 0;
    Image* underlay = nullptr;
    bool levelMissing = false;
    IdleDimming dimming;
};
