// The match-three board's buttons: the four shot buttons with their charge
// thresholds, looks and glint, the cursor of an armed shot, and the eye, back
// and skip buttons that are made with them.
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ImagePixels.h"
#include "game/app/ScreenScale.h"
#include "game/board/CellManager.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/StartComicsPager.h"

#include <memory>

namespace {

// Works out which shots a side may see and fire, then shows the result as widgets for the player
// and as painted pictures for the opponent. CreateButtons makes the widgets once and resets their
// visibility on later calls; UpdateShotButtons reveals and enables them from the charge values,
// and AnimateShotButtons gives the enabled ones their current glint frame. Shot kinds 1 to 4
// double as button ids and, less one, as the index into pictures, buttons and frames, so all of
// these must keep the same order. Positions are design units, multiplied by gScreenScale when
// placed or drawn.
struct ShotPictures {
    const char* active;
    const char* halfActive;
    const char* unactive;
    const char* over;
    const char* cursor;
};

// By shot kind - 1.
const ShotPictures kShotPictures[4] = {
    { "IMAGE_SHOOT_BUTTON_ACTIVE", "IMAGE_SHOOT_BUTTON_HALF_ACTIVE", "IMAGE_SHOOT_BUTTON_UNACTIVE",
        "IMAGE_SHOOT_BUTTON_OVER", "images/cursors/simple_shoot" },
    { "IMAGE_BIGSHOOT_BUTTON_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_HALF_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_UNACTIVE",
        "IMAGE_BIGSHOOT_BUTTON_OVER", "images/cursors/big_shoot" },
    { "IMAGE_LINESHOOT_BUTTON_ACTIVE", "IMAGE_LINESHOOT_BUTTON_HALF_ACTIVE", "IMAGE_LINESHOOT_BUTTON_UNACTIVE",
        "IMAGE_LINESHOOT_BUTTON_OVER", "images/cursors/line_shoot" },
    { "IMAGE_BOMBSHOOT_BUTTON_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_HALF_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_UNACTIVE",
        "IMAGE_BOMBSHOOT_BUTTON_OVER", "images/cursors/bomb_shoot" },
};

// The cursor number that carries an armed shot's picture.
constexpr int kShotCursor = 4;

int Scaled(float value)
{
    // The cast cuts toward zero: 35 units at scale 1.5 become 52 pixels, not 53.
    return static_cast<int>(value * gScreenScale);
}

// Places a button at a design-unit corner with its normal picture's size.
void PlaceButton(ButtonWidget* button, float x, float y)
{
    // The normal picture must be set before this call, because the size comes from it; without one
    // the button gets a zero-sized rectangle.
    const int w = button->normalImage ? Scaled(static_cast<float>(button->normalImage->GetWidth())) : 0;
    const int h = button->normalImage ? Scaled(static_cast<float>(button->normalImage->GetHeight())) : 0;
    button->SetBounds(Scaled(x), Scaled(y), w, h);
}

} // namespace

bool CSimpleBoard::IsShotOffered(int kind, int cost, float cap)
{
    // A shot is offered once the cap passes the threshold of the kind before it. With cost 100 the
    // caps to exceed are 0, 25, 50 and 75, so a cap of exactly 75 offers kinds 1 to 3 but not 4.
    // The range check comes first and turns down any other kind.
    return kind >= 1 && kind <= 4 && cap > static_cast<float>(cost) * static_cast<float>(kind - 1) / 4.0f;
}

bool CSimpleBoard::IsShotReady(int kind, int cost, float charge)
{
    // Each kind needs its number of quarters of the full cost: with cost 100 that is 25, 50, 75
    // and 100, and reaching the value exactly is enough.
    return charge >= static_cast<float>(cost) * static_cast<float>(kind) / 4.0f;
}

bool CSimpleBoard::IsShotHalfReady(int kind, int cost, float charge)
{
    // The threshold lies half a quarter below the ready one: with cost 100 it is 12.5, 37.5, 62.5
    // and 87.5. A ready shot passes this test too, so callers must ask IsShotReady first.
    return charge >= static_cast<float>(cost) * (static_cast<float>(kind) - 0.5f) / 4.0f;
}

void CSimpleBoard::CreateButtons(WidgetManager* widgetManager)
{
    if (!widgetManager)
        return;
    // A board attached again keeps the buttons it made the first time.
    if (!eyeButton) {
        eyeButton = new ButtonWidget(BUTTON_EYE, this);
        eyeButton->normalImage = game->GetResourceImage("IMAGE_AYE");
        eyeButton->overImage = game->GetResourceImage("IMAGE_AYE_OVER");
        if (dialogFont)
            eyeButton->SetFont(dialogFont);
        PlaceButton(eyeButton, 165, 50);

        for (int kind = 1; kind <= 4; ++kind) {
            const ShotPictures& pictures = kShotPictures[kind - 1];
            auto* button = new ButtonWidget(kind, this);
            button->normalImage = game->GetResourceImage(pictures.active);
            button->overImage = game->GetResourceImage(pictures.over);
            button->disabledImage = game->GetResourceImage(pictures.unactive);
            // The rows are 50 units apart, at 553, 603, 653 and 703, the same heights that
            // DrawAiShotPanel uses for the opponent.
            PlaceButton(button, 23, static_cast<float>(503 + 50 * kind));
            shotButtons[kind - 1] = button;
        }

        backButton = new ButtonWidget(BUTTON_BACK, this);
        backButton->normalImage = game->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON");
        backButton->overImage = game->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER");
        backButton->downImage = game->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED");
        if (Font* font = game->GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL")) {
            backButton->SetFont(font);
            // The scale is set on the font the button holds, and other font types are left as they
            // are.
            if (auto* imageFont = dynamic_cast<ImageFont*>(backButton->font.get()))
                imageFont->SetScale(gScreenScale);
        }
        backButton->label = game->GetGameText(1041);
        backButton->SetColor(0, Color(0, 0, 0));
        backButton->SetColor(1, Color(0, 50, 255));
        const float backWidth = backButton->normalImage ? static_cast<float>(backButton->normalImage->GetWidth()) : 0;
        // The button's right edge meets design x 1024, and a positive slideOffset lifts it above
        // the top of the screen.
        PlaceButton(backButton, 1024 - backWidth, -slideOffset);

        // A skip button that already exists is kept, with its pictures and place.
        if (!skipButton) {
            auto* skip = new ButtonWidget(BUTTON_SKIP, this);
            skip->normalImage = game->GetResourceImage("IMAGE_SKIP_DIALOG_BUTTON");
            skip->overImage = game->GetResourceImage("IMAGE_SKIP_DIALOG_BUTTON_OVER");
            skip->downImage = game->GetResourceImage("IMAGE_SKIP_DIALOG_BUTTON_CLICKED");
            PlaceButton(skip, 940, 10);
            skipButton = skip;
        }
    }
    // The HasChild test keeps a second attach from adding the same widget twice.
    for (Widget* button : { static_cast<Widget*>(eyeButton), static_cast<Widget*>(shotButtons[0]),
             static_cast<Widget*>(shotButtons[1]), static_cast<Widget*>(shotButtons[2]),
             static_cast<Widget*>(shotButtons[3]), static_cast<Widget*>(backButton), skipButton })
        if (button && !widgetManager->HasChild(button))
            widgetManager->AddChild(button);

    // This reset is what hides the shot buttons: UpdateShotButtons can make a button visible but
    // does not hide one again.
    for (ButtonWidget* button : shotButtons) {
        button->SetDisabled(true);
        button->SetVisible(false);
    }
    eyeButton->SetVisible(false);
    skipButton->SetVisible(false);
    if (GetComicsPlayer()) {
        backButton->SetVisible(false);
        skipButton->SetVisible(true);
    }
    // The picture comics can be skipped too, also when no comics follows it.
    if (startComics)
        skipButton->SetVisible(true);
}

void CSimpleBoard::UpdateShotButtons()
{
    const int cost = playerFullCharge;
    // A level without shots keeps its buttons hidden (the paint hides them too).
    if (cost <= 0)
        return;
    // Without a cell manager the turn counts as the player's.
    const bool playersTurn = !cellManager || cellManager->IsPlayersTurn();
    for (int kind = 1; kind <= 4; ++kind) {
        ButtonWidget* button = shotButtons[kind - 1];
        if (!button)
            continue;
        if (IsShotOffered(kind, cost, playerChargeLimit))
            button->SetVisible(true);
        const ShotPictures& pictures = kShotPictures[kind - 1];
        // While the opponent moves, even a fully charged shot is disabled and shows the unactive
        // picture.
        if (!playersTurn) {
            button->SetDisabled(true);
            button->disabledImage = game->GetResourceImage(pictures.unactive);
        } else if (IsShotReady(kind, cost, playerCharge)) {
            // No picture is chosen here: an enabled button shows its normal picture, which
            // AnimateShotButtons sets.
            button->SetDisabled(false);
        } else {
            button->SetDisabled(true);
            button->disabledImage = game->GetResourceImage(
                IsShotHalfReady(kind, cost, playerCharge) ? pictures.halfActive : pictures.unactive);
        }
    }
}

void CSimpleBoard::AnimateShotButtons()
{
    // The clock counts in frames: at 0.15 a call, the 20 glint frames last about 134 calls, and
    // the restart past 200 comes after about 1334, so the plain active picture shows for most of
    // the cycle.
    shineTime += 0.15f;
    const int index = static_cast<int>(shineTime);
    const auto frameOrActive = [&](int kind) -> Image* {
        const auto& frames = shineFrames[kind - 1];
        // The size test covers a frame set that is empty or was cut short, in which case the
        // active picture is shown. The returned frame still belongs to shineFrames.
        if (index < 20 && index < static_cast<int>(frames.size()))
            return frames[static_cast<size_t>(index)].get();
        return game->GetResourceImage(kShotPictures[kind - 1].active);
    };
    // The first button drives the clock for all four. Its threshold is the lowest, so whenever
    // UpdateShotButtons enables another shot this one is enabled as well; holding the time at zero
    // while it is disabled makes the glint start from its first frame.
    if (ButtonWidget* simple = shotButtons[0]) {
        if (simple->disabled) {
            shineTime = 0;
        } else {
            simple->normalImage = frameOrActive(1);
            if (shineTime > 200)
                shineTime = 0;
        }
    }
    for (int kind : { 3, 2, 4 })
        if (ButtonWidget* button = shotButtons[kind - 1]; button && !button->disabled)
            button->normalImage = frameOrActive(kind);
}

void CSimpleBoard::BuildShineFrames(int kind, Image* activePicture)
{
    if (kind < 1 || kind > 4)
        return;
    auto& frames = shineFrames[kind - 1];
    frames.clear();
    // Both pictures must be MemoryImages for their pixels to be blended. If either is not, the
    // frames stay empty and the button shows no glint.
    auto* active = dynamic_cast<MemoryImage*>(activePicture);
    auto* blink = dynamic_cast<MemoryImage*>(game->GetCachedImage("images/menu/blink"));
    if (!active || !blink)
        return;
    const int width = active->GetWidth();
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<MemoryImage> frame(dynamic_cast<MemoryImage*>(game->DuplicateImage(active)));
        if (!frame)
            return;
        // The blink moves right by a whole number of pixels per frame. For a width of 60 the step
        // is (60 + 40) / 20 = 5, so the offsets run from -20 to 75. Each frame starts from a new
        // duplicate, so the light does not build up from one to the next.
        AddImageAdditive(frame.get(), blink, i * ((width + 40) / 20) - 20, 0);
        frames.push_back(std::move(frame));
    }
}

void CSimpleBoard::SetShotCursor()
{
    const int kind = GetShotKind();
    if (kind == SHOT_NONE) {
        game->ChangeCursor(0);
        return;
    }
    // The kind indexes the picture table below, so an unknown one must stop here; the cursor then
    // stays as it was.
    if (kind < SHOT_SIMPLE || kind > SHOT_BOMB)
        return;
    // The cursor is switched only when its picture is there, so a missing picture leaves the
    // former cursor in place.
    if (Image* picture = game->GetCachedImage(kShotPictures[kind - 1].cursor)) {
        game->ChangeCursor(kShotCursor);
        game->SetCustomCursorImage(kShotCursor, picture);
    }
}

void CSimpleBoard::OnButtonClick(int id)
{
    game->PlaySound("SOUND_BUTTON_CLICK", 0);
    switch (id) {
    case BUTTON_SHOT_SIMPLE:
    case BUTTON_SHOT_BIG:
    case BUTTON_SHOT_LINE:
    case BUTTON_SHOT_BOMB:
        // A second click on the armed shot's button disarms it.
        SetShotKind(GetShotKind() == id ? SHOT_NONE : id);
        break;
    case BUTTON_EYE:
        // Only a board in play can change to Looking; in any other state the click does nothing
        // but sound.
        if (state == SimpleBoardState::Playing) {
            state = SimpleBoardState::Looking;
            fishMoving = true;
        }
        break;
    case BUTTON_BACK:
        ShowExitDialog();
        break;
    case BUTTON_SKIP:
        // The picture comics plays before the comics; the skip goes to the one
        // on screen.
        if (startComics)
            startComics->Skip();
        else if (CComicsPlayer* comics = GetComics())
            comics->Skip();
        break;
    default:
        break;
    }
}

void CSimpleBoard::DrawAiShotPanel(Graphics* g)
{
    // Uses the same threshold tests as the player's buttons, but on the opponent's values and
    // without regard to whose turn it is. These are pictures, not widgets, so they take no clicks.
    const int cost = opponentFullCharge;
    if (cost <= 0)
        return;
    for (int kind = 1; kind <= 4; ++kind) {
        if (!IsShotOffered(kind, cost, opponentChargeLimit))
            continue;
        const ShotPictures& pictures = kShotPictures[kind - 1];
        const char* id = IsShotReady(kind, cost, opponentCharge) ? pictures.active
            : IsShotHalfReady(kind, cost, opponentCharge)        ? pictures.halfActive
                                                                 : pictures.unactive;
        // A positive slideOffset moves the panel to the right, in step with the back button's move
        // upward.
        if (Image* picture = game->GetResourceImage(id))
            g->DrawImageScaled(picture, Scaled(833 + slideOffset), Scaled(static_cast<float>(503 + 50 * kind)),
                Scaled(static_cast<float>(picture->GetWidth())), Scaled(static_cast<float>(picture->GetHeight())));
    }
}
