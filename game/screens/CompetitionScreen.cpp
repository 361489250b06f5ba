// The competition screen.
#include "game/screens/CompetitionScreen.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/SwimmingSprite.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameButton.h"
#include "game/screens/MainMenuScreen.h"

#include <cstdlib>

namespace {

// Converts design units to screen pixels and cuts the fraction off instead of rounding: with
// gScreenScale at 0.75, a value of 25 gives 18.75 and so 18.
int Scaled(float designValue)
{
    return static_cast<int>(designValue * gScreenScale);
}

} // namespace

const std::array<CompetitionEntry, CCompetitionScreen::kCompetitionCount>& CCompetitionScreen::Competitions()
{
    // Row order matters: the row at index i must carry id i + 1, because GetButton and
    // OnButtonClick index with id - 1 while MakeButtons and PaintOverlay pair rows with buttons by
    // position. The centres form two rows of four, and the first two competitions open with the
    // same level.
    static const std::array<CompetitionEntry, kCompetitionCount> table { {
        { 1, "IMAGE_COMPETITION_1", 204, 192, "data/configs/level_6.xml", "data\\configs\\competition\\1.xml" },
        { 2, "IMAGE_COMPETITION_2", 409, 192, "data/configs/level_6.xml", "data\\configs\\competition\\2.xml" },
        { 3, "IMAGE_COMPETITION_3", 614, 192, "data/configs/level_12.xml", "data\\configs\\competition\\3.xml" },
        { 4, "IMAGE_COMPETITION_4", 819, 192, "data/configs/level_18.xml", "data\\configs\\competition\\4.xml" },
        { 5, "IMAGE_COMPETITION_5", 204, 576, "data/configs/level_20.xml", "data\\configs\\competition\\5.xml" },
        { 6, "IMAGE_COMPETITION_6", 409, 576, "data/configs/level_22.xml", "data\\configs\\competition\\6.xml" },
        { 7, "IMAGE_COMPETITION_7", 614, 576, "data/configs/level_24.xml", "data\\configs\\competition\\7.xml" },
        { 8, "IMAGE_COMPETITION_SHARK", 819, 576, "data/configs/level_28.xml",
            "data\\configs\\competition\\shark.xml" },
    } };
    return table;
}

CCompetitionScreen::CCompetitionScreen(GameApp* app)
    : bubbles(std::make_unique<CParticleManager>(60.0f))
    , app(app)
    , heldImages(app->Images())
{
    wantsFocus = true;
    smallFont = app->GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL");
    // The cast gives null for a missing font or one of another kind, which is then left unscaled.
    if (auto* imageFont = dynamic_cast<ImageFont*>(smallFont))
        imageFont->SetScale(gScreenScale);
    plaqueLocked = app->GetResourceImage("IMAGE_COMPETITION_BUTTON_LOCKED");
    plaque = app->GetResourceImage("IMAGE_COMPETITION_BUTTON");
    plaqueOver = app->GetResourceImage("IMAGE_COMPETITION_BUTTON_OVER");
    CFadeOverlay::Instance()->Restart();

    // As on the main menu.
    const int fishCount = MenuFishCount(app);
    for (int i = 0; i < fishCount; ++i) {
        // The roll splits the fish 30, 30 and 40 in a hundred: 0 to 29 takes the first picture, 30
        // to 59 the second, 60 to 99 the third. A fish whose picture is missing is dropped, so
        // fewer than fishCount may swim.
        uint32_t r = RandomInt() % 100;
        const char* id = r < 30 ? "IMAGE_CELL_RAK" : r < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        if (Image* image = app->GetResourceImage(id))
            fish.push_back(std::make_unique<CSwimmingSprite>(*app, image));
    }
    backgroundObjects = MenuBackground(app, false, &heldImages);
    star = app->GetMenuPicture("images/menu/star", nullptr);
    // Lets the dimming refresh the buttons' alpha outside Tick. No button exists yet when this is
    // registered, so TintButtons has to tolerate null pointers.
    dimming.OnWake([this] {
        TintButtons();
        return false;
    });
}

// Frees the buttons only if the screen still holds them. After RemoveFromScreen the pointers are
// null and these steps do nothing; otherwise each button leaves its manager first, so that the
// manager keeps no pointer to a deleted widget.
CCompetitionScreen::~CCompetitionScreen()
{
    for (CButton* button : competitionButtons) {
        if (button && button->manager)
            button->manager->RemoveChild(button);
        delete button;
    }
    if (backButton && backButton->manager)
        backButton->manager->RemoveChild(backButton);
    delete backButton;
    for (auto& one : fish)
        one->FreeImage();
}

void CCompetitionScreen::MakeButtons()
{
    // Every plaque is placed by the first competition's face, so that the grid
    // stays even whatever the others' sizes.
    Image* firstFace = app->GetResourceImage("IMAGE_COMPETITION_1");
    // Halved as whole numbers: a face 101 wide gives 50, so a centre of 204 puts the left edge at
    // 154. Without the first face both halves are 0 and the buttons' corners land on the centres.
    const int halfWidth = firstFace ? firstFace->GetWidth() / 2 : 0;
    const int halfHeight = firstFace ? firstFace->GetHeight() / 2 : 0;
    CUserProfileManager* profiles = app->GetUserProfiles();
    for (size_t i = 0; i < competitionButtons.size(); ++i) {
        const CompetitionEntry& entry = Competitions()[i];
        const std::string face = entry.face;
        auto* button = new CButton(entry.id, this);
        button->SetFaces(app->GetResourceImage(face), app->GetResourceImage(face + "_OVER"), nullptr);
        button->disabledFace = app->GetResourceImage(face + "_UNACTIVE");
        button->PlaceAt(entry.centreX - static_cast<float>(halfWidth), entry.centreY - static_cast<float>(halfHeight),
            gScreenScale);
        // With no profile manager every competition stays locked.
        button->SetDisabled(!profiles || !profiles->IsLevelCompleted(entry.openedBy));
        competitionButtons[i] = button;
    }
    backButton = new CButton(kBackId, this);
    backButton->SetFaces(app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON"),
        app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER"),
        app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED"));
    backButton->font = smallFont;
    backButton->label = app->GetGameText(1041);
    backButton->labelColors[0] = Color(0, 0, 0);
    backButton->labelColors[1] = Color(0, 50, 255);
    const float faceWidth = backButton->normalFace ? static_cast<float>(backButton->normalFace->GetWidth()) : 0.0f;
    // Puts the button's right edge at 1024 design units, against the top; the position is worked
    // out unscaled and PlaceAt receives the scale separately.
    backButton->PlaceAt(1024 - faceWidth, 0, gScreenScale);
}

void CCompetitionScreen::OnAttachedToManager(WidgetManager* newManager)
{
    Widget::OnAttachedToManager(newManager);
    dimming.Attach(*newManager);
    // The locks are decided here, once; attached again, the screen keeps them.
    if (!backButton)
        MakeButtons();
    for (CButton* button : competitionButtons)
        newManager->AddChild(button);
    // The buttons are added to the manager beside the screen, not inside it, so each way of
    // leaving has to take them out as well.
    newManager->AddChild(backButton);
}

// Takes the buttons out along with the screen but keeps them alive, so a later attach adds the
// same ones again.
void CCompetitionScreen::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
    for (CButton* button : competitionButtons)
        if (button)
            oldManager->RemoveChild(button);
    if (backButton)
        oldManager->RemoveChild(backButton);
}

// Runs from inside the screen's own key and click handlers, so nothing may be deleted on the spot:
// the callers still use app after it returns, and a clicked button may still be running its
// handler. All deletions are therefore deferred.
void CCompetitionScreen::RemoveFromScreen()
{
    if (manager)
        manager->RemoveChild(this);
    for (CButton*& button : competitionButtons) {
        if (!button)
            continue;
        if (button->manager)
            button->manager->RemoveChild(button);
        app->DeferWidgetDelete(button);
        // Cleared so that the destructor does not delete the button a second time.
        button = nullptr;
    }
    if (backButton) {
        if (backButton->manager)
            backButton->manager->RemoveChild(backButton);
        app->DeferWidgetDelete(backButton);
        backButton = nullptr;
    }
    app->DeferWidgetDelete(this);
}

CButton* CCompetitionScreen::GetButton(int id) const
{
    // The range is checked before the subtraction, since an id of 0 would wrap to a huge index. Id
    // 8 gives index 7, the last entry.
    if (id >= 1 && id <= kCompetitionCount)
        return competitionButtons[static_cast<size_t>(id - 1)];
    return id == kBackId ? backButton : nullptr;
}

void CCompetitionScreen::Tick()
{
    Widget::Tick();
    Invalidate();
    if (!app->IsAppActive()) {
        // Nothing moves while the game's window is inactive, but the screen
        // does not stay dimmed there.
        dimming.WakeAtOnce();
        return;
    }
    dimming.CatchUp(manager);
    bubbles->Update(0.01f);
    for (auto& one : fish)
        one->Update(1.0f, true);
    dimming.Step();
    // Comes after the dimming's step so that the buttons take this tick's alpha, the one Paint
    // uses for the plaques.
    TintButtons();
}

void CCompetitionScreen::TintButtons()
{
    for (CButton* button : competitionButtons)
        if (button)
            button->alpha = dimming.Alpha();
    if (backButton)
        backButton->alpha = dimming.Alpha();
}

void CCompetitionScreen::Paint(Graphics* g)
{
    QueueOverlay(0);
    g->SetColor(Color(0, 0, 0));
    g->FillRect(0, 0, width, height);
    // Called twice, around the fish: objects without afterFish end up behind them, the others in
    // front.
    auto drawObjects = [&](bool afterFish) {
        for (const MenuBackgroundObject& object : backgroundObjects)
            if (object.afterFish == afterFish)
                g->DrawImageScaled(object.image, Scaled(object.x), Scaled(object.y),
                    Scaled(static_cast<float>(object.image->GetWidth())),
                    Scaled(static_cast<float>(object.image->GetHeight())));
    };
    drawObjects(false);
    for (auto& one : fish)
        one->Draw(*g);
    drawObjects(true);
    bubbles->Render(*g);

    // Only what is drawn from here on takes the dimming's alpha. The tint is switched off again
    // below so that it does not carry over to later drawing.
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, static_cast<int>(dimming.Alpha())));
    for (CButton* button : competitionButtons) {
        if (!button)
            continue;
        // The lock is tested first, so a locked competition keeps its locked plaque even under the
        // pointer.
        Image* picture = button->disabled ? plaqueLocked : button->isOver ? plaqueOver : plaque;
        if (picture)
            g->DrawImageScaled(picture, button->x, button->y, Scaled(static_cast<float>(picture->GetWidth())),
                Scaled(static_cast<float>(picture->GetHeight())));
    }
    g->SetTintImages(false);
}

void CCompetitionScreen::PaintOverlay(Graphics* g)
{
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, static_cast<int>(dimming.Alpha())));
    if (star) {
        for (size_t i = 0; i < competitionButtons.size(); ++i) {
            CButton* button = competitionButtons[i];
            if (!button || !button->normalFace)
                continue;
            const float faceWidth = static_cast<float>(button->normalFace->GetWidth());
            // Stacks as many stars as the id in a column near the face's right edge, 17 design
            // units apart. The third star (k = 2) starts at 15 + 34 = 49 units below the button's
            // top, which is 24 pixels at a scale of 0.5.
            for (int k = 0; k < Competitions()[i].id; ++k)
                g->DrawImageScaled(star, button->x + Scaled(faceWidth - 25),
                    button->y + Scaled(15 + 17 * static_cast<float>(k)), Scaled(static_cast<float>(star->GetWidth())),
                    Scaled(static_cast<float>(star->GetHeight())));
        }
    }
    g->SetTintImages(false);
    // Drawn after the stars so that the fade covers them too, and with the tint already off.
    CFadeOverlay::Instance()->Draw(g, gScreenScale);
}

void CCompetitionScreen::OnKeyDown(uint32_t key)
{
    if (key != 27)
        return;
    // Leaves the same way as the back button, but without the click sound. The members stay usable
    // for the next call because the deletion is deferred.
    RemoveFromScreen();
    app->GoToMainMenu();
}

void CCompetitionScreen::OnMouseMove(int32_t mouseX, int32_t mouseY)
{
    // The motion itself wakes the screen through the manager's count, here or
    // over a button.
    dimming.CatchUp(manager);
    trail.Follow(*app, *bubbles, mouseX, mouseY);
}

void CCompetitionScreen::OnButtonClick(int id)
{
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    if (id >= 1 && id <= kCompetitionCount) {
        // The level file is picked before the screen leaves, and the level starts only once the
        // screen and its buttons are out of the manager.
        const std::string levelFile = Competitions()[static_cast<size_t>(id - 1)].levelFile;
        RemoveFromScreen();
        app->StartLevel(levelFile, false);
    } else if (id == kBackId) {
        RemoveFromScreen();
        app->GoToMainMenu();
    }
}

void CCompetitionScreen::OnButtonMouseEnter(int)
{
    CSoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}
