// The level and competition selection screens.
#include "game/screens/MenuScreen.h"

#include "framework/core/Common.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/UserProfileManager.h"
#include "game/app/XmlTree.h"
#include "game/screens/GameButton.h"

#include <memory>

namespace {

// Builds a menu screen from a back button and a run of choice buttons, which derived constructors
// add before the screen is attached to a widget manager. Attaching hands the buttons to that
// manager beside the screen, so the screen must also take them out again. Clicks arrive in
// OnButtonClick, which splits the back id from choice indices; the derived OnChoice turns an index
// into a level path. Leaving removes the widgets first and then asks the app for the next screen.
constexpr int kBackId = 100;

} // namespace

CMenuScreen::CMenuScreen(GameApp* app)
    : app(app)
{
    CFadeOverlay::Instance()->Restart();
    font = app->GetResourceFont("FONT_TEXT_MAIN_MENU");
    // Only an ImageFont takes a scale; another kind of font is used as loaded.
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    backgroundObjects = LoadMenuBackground(app, "data/mainMenu.xml", false);
    wantsFocus = true;
    backButton = new CButton(kBackId, this);
    backButton->SetFaces(app->GetResourceImage("IMAGE_MAINMENU_BUTTON"),
        app->GetResourceImage("IMAGE_MAINMENU_BUTTON_OVER"), app->GetResourceImage("IMAGE_MAINMENU_BUTTON_CLICKED"));
    backButton->font = font;
    backButton->label = app->GetGameText(1002);
    backButton->labelColors[0] = gMenuTextColor;
    backButton->labelColors[1] = Color(0, 50, 255);
    backButton->PlaceAt(755, 660, gScreenScale);
}

// Covers a screen deleted without RemoveFromScreen; after that call the list is empty and
// backButton is null, so nothing is deleted twice.
CMenuScreen::~CMenuScreen()
{
    for (CButton* button : choiceButtons) {
        if (button && button->manager)
            button->manager->RemoveChild(button);
        delete button;
    }
    if (backButton && backButton->manager)
        backButton->manager->RemoveChild(backButton);
    delete backButton;
}

// The id is the list size before the push, so it equals the button's index. Ids must stay below
// kBackId to be told apart from the back button.
void CMenuScreen::AddChoice(const std::u16string& label)
{
    auto* button = new CButton(static_cast<int>(choiceButtons.size()), this);
    button->SetFaces(app->GetResourceImage("IMAGE_MAINMENU_BUTTON"),
        app->GetResourceImage("IMAGE_MAINMENU_BUTTON_OVER"), app->GetResourceImage("IMAGE_MAINMENU_BUTTON_CLICKED"));
    button->font = font;
    button->label = label;
    button->labelColors[0] = gMenuTextColor;
    button->labelColors[1] = Color(0, 50, 255);
    int index = static_cast<int>(choiceButtons.size());
    // Eight rows fill the left column before the right one starts: index 9 goes to x 420, y 120 +
    // 1 * 66 = 186.
    button->PlaceAt(index < 8 ? 100.0f : 420.0f, 120.0f + static_cast<float>(index % 8) * 66.0f, gScreenScale);
    choiceButtons.push_back(button);
}

void CMenuScreen::OnAttachedToManager(WidgetManager* newManager)
{
    Widget::OnAttachedToManager(newManager);
    for (CButton* button : choiceButtons)
        newManager->AddChild(button);
    newManager->AddChild(backButton);
}

void CMenuScreen::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
    for (CButton* button : choiceButtons)
        if (button)
            oldManager->RemoveChild(button);
    if (backButton)
        oldManager->RemoveChild(backButton);
}

// Buttons go before the screen, and their pointers are cleared, so a detach or destructor that
// follows finds none left. Deletion is deferred because this runs inside the screen's own
// handlers, and callers still read app afterwards.
void CMenuScreen::RemoveFromScreen()
{
    for (CButton*& button : choiceButtons) {
        if (manager)
            manager->RemoveChild(button);
        app->DeferWidgetDelete(button);
        button = nullptr;
    }
    choiceButtons.clear();
    if (manager)
        manager->RemoveChild(backButton);
    app->DeferWidgetDelete(backButton);
    backButton = nullptr;
    if (manager)
        manager->RemoveChild(this);
    app->DeferWidgetDelete(this);
}

void CMenuScreen::Tick()
{
    Widget::Tick();
    Invalidate();
}

void CMenuScreen::Paint(Graphics* g)
{
    g->SetColor(Color(0, 0, 0));
    g->FillRect(0, 0, width, height);
    for (const MenuBackgroundObject& object : backgroundObjects)
        g->DrawImageScaled(object.image, static_cast<int>(object.x * gScreenScale),
            static_cast<int>(object.y * gScreenScale), static_cast<int>(object.image->GetWidth() * gScreenScale),
            static_cast<int>(object.image->GetHeight() * gScreenScale));
    // Drawn last so that the fade covers the background and decoration.
    CFadeOverlay::Instance()->Draw(g, gScreenScale);
}

void CMenuScreen::GoBack()
{
    RemoveFromScreen();
    app->GoToMainMenu();
}

void CMenuScreen::OnKeyDown(uint32_t key)
{
    if (key == 27)
        GoBack();
}

void CMenuScreen::OnButtonClick(int id)
{
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    if (id == kBackId) {
        GoBack();
        return;
    }
    OnChoice(id);
}

CSelectLevelScreen::CSelectLevelScreen(GameApp* app)
    : CMenuScreen(app)
{
    // The series from "data/levels.xml": one child per level with its "path".
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree("data/levels.xml"));
    // If the tree doesn't load, the screen has just its back button. Children without a path are
    // skipped, so indices count the stored paths, not the XML children.
    if (root) {
        for (unsigned i = 0; i < root->GetChildCount(); ++i)
            if (CXmlTreeAttribute* path = root->GetChild(static_cast<int>(i))->FindAttribute("path"))
                levels.push_back(path->value);
    }
    for (size_t i = 0; i < levels.size(); ++i)
        AddChoice(NarrowToWide(FormatText("%d", static_cast<int>(i) + 1)));
}

void CSelectLevelScreen::OnChoice(int index)
{
    if (index < 0 || index >= static_cast<int>(levels.size()))
        return;
    // The path is copied before the screen is taken down.
    std::string path = levels[static_cast<size_t>(index)];
    RemoveFromScreen();
    app->StartLevel(path, true);
}

CCompetitionScreen::CCompetitionScreen(GameApp* app)
    : CMenuScreen(app)
{
    // Indices 0 to 6 are labelled 1 to 7; index 7 takes its label from the game text.
    for (int i = 0; i < 8; ++i)
        AddChoice(i < 7 ? NarrowToWide(FormatText("%d", i + 1)) : app->GetGameText(1020));
}

// Index 2 gives "3.xml", matching its label; index 7 has a named file instead of a number.
std::string CCompetitionScreen::CompetitionPath(int index)
{
    if (index == 7)
        return "data\\configs\\competition\\shark.xml";
    return FormatText("data\\configs\\competition\\%d.xml", index + 1);
}

void CCompetitionScreen::OnChoice(int index)
{
    if (index < 0 || index > 7)
        return;
    RemoveFromScreen();
    app->StartLevel(CompetitionPath(index), false);
}
