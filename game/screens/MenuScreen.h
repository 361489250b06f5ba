// The two selection screens reached from the main menu: the level selection and
// the competition selection. Both show the menu decoration, fade in from black
// and go back to the main menu on Escape or their back button; a choice starts
// its level behind the load screen.
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/Widget.h"
#include "game/screens/MainMenuScreen.h"

#include <string>
#include <vector>

class CButton;
class Font;
class GameApp;
class Graphics;

// What both selection screens share: the decoration, a column of level buttons
// and the back button, all removed together.
class CMenuScreen : public Widget, public ButtonListener {
public:
    ~CMenuScreen() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void OnKeyDown(uint32_t key) override;
    void OnButtonClick(int id) override;

    void RemoveFromScreen();
    CButton* GetBackButton() const { return backButton; }
    const std::vector<CButton*>& GetChoiceButtons() const { return choiceButtons; }

protected:
    explicit CMenuScreen(GameApp* app);
    // A button for the choice with this index, labelled with the text.
    void AddChoice(const std::u16string& label);
    virtual void OnChoice(int index) = 0;
    void GoBack();

    GameApp* app;
    Font* font = nullptr;
    std::vector<MenuBackgroundObject> backgroundObjects;
    std::vector<CButton*> choiceButtons;
    CButton* backButton = nullptr;
};

class CSelectLevelScreen : public CMenuScreen {
public:
    explicit CSelectLevelScreen(GameApp* app);
    // The level files of the series, in order.
    const std::vector<std::string>& GetLevels() const { return levels; }

protected:
    void OnChoice(int index) override;

private:
    std::vector<std::string> levels;
};

class CCompetitionScreen : public CMenuScreen {
public:
    explicit CCompetitionScreen(GameApp* app);
    static std::string CompetitionPath(int index);

protected:
    void OnChoice(int index) override;
};
