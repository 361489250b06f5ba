// The match-three board's paint: the player's panel (oxygen bar, oxygen and
// score, labels, goal icons), the clock and shot buttons, the rival's panel in
// competitions, the find picture, the win banner, and the button pictures that
// stand in for the hidden buttons while the board slides.
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/widgets/ButtonWidget.h"
#include "game/app/GameApp.h"
#include "game/app/GameMath.h"
#include "game/app/LabelManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfile.h"
#include "game/app/UserProfileManager.h"
#include "game/app/WinBanner.h"
#include "game/board/CellManager.h"
#include "game/board/PaintedPieces.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/StartComicsPager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <typeinfo>

namespace {

const Color kHudYellow(234, 226, 15);
// A goal's count ends 54 units right of its slot and begins no further left than
// the slot: the slots stand 58 or 59 units apart, so counts side by side keep a
// gap of 4 units or more.
constexpr float kGoalCountWidth = 54;
// Some glyphs' ink (a 1 with its outline) begins a few units left of where their
// advance does: the counts are measured into that much less.
constexpr float kGoalCountInk = 4;

// Turns design units into screen pixels and cuts the fraction off: at a scale of 1.5, 465 becomes
// 697.
int Scaled(float value)
{
    return static_cast<int>(value * gScreenScale);
}

std::u16string Ratio(int have, int need)
{
    // Two ints of up to 11 characters each, the slash and the end mark need 24, so 32 is enough.
    // The text is plain ASCII and can be widened character by character.
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", have, need);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Number(int value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

int CountOf(const GoalMap& map, const std::string& name)
{
    const auto found = map.find(name);
    return found == map.end() ? 0 : found->second;
}

std::string IconId(const std::string& name)
{
    std::string id = "IMAGE_CELL_" + name + "_ICON";
    // The lambda takes an unsigned char because toupper is undefined for negative values. The name
    // "oxygen" gives "IMAGE_CELL_OXYGEN_ICON".
    std::transform(
        id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

// The text width is already in pixels, so half of it is taken off after x has been scaled. Without
// a font nothing is drawn.
void DrawCentred(Graphics* g, Font* font, const std::u16string& text, float x, float y)
{
    if (!font)
        return;
    g->DrawText(text, Scaled(x) - font->MeasureString(text) / 2, Scaled(y));
}

// The widest count a goal of `required` cells can show. Kerning makes some
// pairs of digits wider than others, so the counts are measured one by one (a
// goal beyond the first ten thousand adds an estimate from the widest digit).
std::u16string WidestCount(Font* font, int required)
{
    constexpr int kMeasuredCounts = 10000;
    std::u16string widest;
    // Starts below any real width, so the first count is taken even if it measures 0.
    int widestWidth = -1;
    const auto consider = [&](std::u16string text) {
        const int width = font->MeasureString(text);
        if (width > widestWidth) {
            widestWidth = width;
            widest = std::move(text);
        }
    };
    // Stops short of required itself, since the panels draw the complete mark instead of a count
    // once the goal is reached. A goal of 0 therefore yields an empty text.
    for (int arrivals = 0; arrivals < std::min(required, kMeasuredCounts); ++arrivals)
        consider(Ratio(arrivals, required));
    if (required > kMeasuredCounts) {
        char16_t widestDigit = u'0';
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            if (font->MeasureChar(digit) > font->MeasureChar(widestDigit))
                widestDigit = digit;
        // A goal of 12000 is estimated as five of the widest digit, because 11999 has five digits,
        // followed by "/12000".
        consider(std::u16string(std::to_string(required - 1).size(), widestDigit) + u"/" + Number(required));
    }
    return widest;
}

void DrawRightAligned(Graphics* g, Font* font, const std::u16string& text, float right, float y)
{
    if (!font)
        return;
    g->DrawText(text, Scaled(right) - font->MeasureString(text), Scaled(y));
}

// The left part of the oxygen picture for a level of value out of limit,
// stretched by the screen scale with its corner at (x, y); the drawn width.
int DrawOxygenPart(Graphics* g, Image* picture, float value, int limit, float x, float y)
{
    // A picture 100 pixels wide at 45 out of 60 shows its left 75 pixels. The limit must not be 0,
    // so the callers pass at least 1.
    const int width = static_cast<int>(static_cast<float>(picture->GetWidth()) * value / static_cast<float>(limit));
    // Keeps the part inside the picture when the value is below 0 or above the limit. The result
    // is in picture pixels, not screen pixels, as the bubbles' clip expects.
    const int partWidth = std::clamp(width, 0, picture->GetWidth());
    if (partWidth > 0)
        g->DrawImagePartScaled(picture,
            Rect(Scaled(x), Scaled(y), Scaled(static_cast<float>(partWidth)),
                Scaled(static_cast<float>(picture->GetHeight()))),
            Rect(0, 0, partWidth, picture->GetHeight()));
    return partWidth;
}

} // namespace

// Two rows of three slots, filled left to right: index 4 is (83, 339). An index outside 0 to 5
// gets the fallback position, so goals past the sixth would share one place.
std::pair<int, int> CSimpleBoard::GetGoalSlotPosition(int index)
{
    static const std::pair<int, int> kSlots[6]
        = { { 24, 285 }, { 83, 285 }, { 141, 285 }, { 24, 339 }, { 83, 339 }, { 141, 339 } };
    if (index >= 0 && index < 6)
        return kSlots[index];
    return { 24, 306 };
}

// The slot follows from the name's place in playerGoals, the same order DrawGoalPanel walks, so a
// trail ends at the icon of its own goal. The name should be a goal: otherwise the distance is the
// number of goals, and the position is that of the slot after the last one.
std::pair<int, int> CSimpleBoard::GetGoalSlot(const std::string& name) const
{
    const auto found = playerGoals.find(name);
    return GetGoalSlotPosition(static_cast<int>(std::distance(playerGoals.begin(), found)));
}

// Draws from back to front: the board and cells, then the panels, labels and find picture, then
// the sliding button pictures, and the win banner on top. It also shows, hides and places button
// widgets, so it is more than drawing.
void CSimpleBoard::Paint(Graphics* g)
{
    RememberPaint();
    QueueOverlay(0);
    // Comes before the return for the start comics, so the images are warmed up even when the
    // first frame shows only the comics.
    if (firstPaint) {
        game->WarmUpImages(g);
        firstPaint = false;
    }
    // The picture comics covers the whole screen, the win banner included.
    if (startComics) {
        startComics->Draw(g);
        return;
    }
    // A running comics replaces the board and its panels, but the button handling and the win
    // banner at the end still run.
    if (Widget* comics = GetComicsPlayer()) {
        comics->Paint(g);
    } else {
        CLevelBoard::Paint(g);
        DrawDyingCells(g);
        if (cellManager)
            cellManager->Draw(*g);

        // The player's oxygen bar with its bubbles.
        const int limit = std::max(oxygenLimit, 1);
        // UpdateOxygen flips oxygenBarShown to make the bar blink when air is low. The x position
        // takes slideOffset off, while the rival's panel adds it, so the two panels slide in
        // opposite directions.
        if (oxygen > 0 && oxygenBarShown && game->oxygenImage) {
            const int partWidth = DrawOxygenPart(g, game->oxygenImage, oxygen, limit, 36 - slideOffset, 484);
            // The bubbles rise inside the part drawn (the clip in design units).
            DrawBubbles(
                g, Scaled(36 - slideOffset), Scaled(484), Rect(0, 0, partWidth, game->oxygenImage->GetHeight()));
        }

        // Oxygen and score in yellow, the two labels in pale blue.
        Font* hud = GetHudFont();
        g->SetFont(hud);
        g->SetColor(kHudYellow);
        DrawCentred(g, hud, Ratio(GetShownAir(), oxygenLimit), 150 - slideOffset, 465);
        DrawCentred(g, hud, Number(GetShownScore()), 150 - slideOffset, 422);
        g->SetColor(kHudLabelColor);
        g->DrawText(fittedLines.Shown(hud, game->GetGameText(1070)), Scaled(40 - slideOffset), Scaled(420));
        g->DrawText(fittedLines.Shown(hud, game->GetGameText(1071)), Scaled(40 - slideOffset), Scaled(465));

        g->SetColor(kHudYellow);
        DrawGoalPanel(g);
        DrawHud(g);
        g->SetFont(dialogFont);
        if (labelManager)
            labelManager->Draw(*g);

        // A level without a charge to fill has no shots. Hiding and disabling at every paint
        // undoes whatever may have shown the buttons in between.
        if (playerFullCharge <= 0)
            for (ButtonWidget* button : shotButtons)
                if (button) {
                    button->SetVisible(false);
                    button->SetDisabled(true);
                }
        if (cellManager && cellManager->IsCompetition())
            DrawAiPanel(g);

        if (state == SimpleBoardState::FindImage && findImage) {
            const float w = static_cast<float>(findImage->GetWidth());
            const float h = static_cast<float>(findImage->GetHeight());
            // The colour, and with it the alpha, applies to pictures only while tinting is on, so
            // it is switched off again after the draw.
            g->SetTintImages(true);
            // The alpha is cut at 255, so the picture stays opaque until the last second and then
            // fades: a findTimer of 0.5 gives 127.
            g->SetColor(Color(255, 255, 255, static_cast<int>(std::clamp(findTimer * 255, 0.0f, 255.0f))));
            // The size is full while findTimer is 2.1 or more and then shrinks to 0.3 at 0. Taking
            // off half of the shrunken size keeps the picture centred on (512, 200).
            const float k = std::clamp(findTimer / 3 + 0.3f, 0.0f, 1.0f);
            g->DrawImageScaled(
                findImage, Scaled(512 - k * w / 2), Scaled(200 - k * h / 2), Scaled(k * w), Scaled(k * h));
            g->SetTintImages(false);
        }
    }

    // At rest the real eye button is shown, unless a comics is playing. While the board slides or
    // is being looked at, the widget is hidden and DrawSlidingButtons paints pictures in its
    // place.
    if (slideOffset == 0 && state != SimpleBoardState::Looking) {
        if (eyeButton && !GetComicsPlayer())
            eyeButton->SetVisible(true);
    } else {
        if (eyeButton)
            eyeButton->SetVisible(false);
        DrawSlidingButtons(g);
    }
    if (winBanner)
        winBanner->Draw(*g);
}

// With 500 in the user's total and 120 scored here, 620 is shown. CheckLevelEnd then adds the 120
// to the total and sets scoreCredited, so the number stays at 620 after the win. Without a user it
// is the level's score alone.
int CSimpleBoard::GetShownScore() const
{
    CUserProfileManager* profiles = game->GetUserProfiles();
    CUserProfile* user = profiles ? profiles->GetCurrentUser() : nullptr;
    if (!user)
        return score;
    // Once the won level's score is in the user's total it is not added again.
    return user->score + (scoreCredited ? 0 : score);
}

void CSimpleBoard::DrawHud(Graphics* g)
{
    if (!cellManager || !cellManager->IsCompetition())
        DrawLevelTimer(g, true);
    // Shot kinds count from 1 and the array from 0. The bounds are set anew at each paint, at
    // heights 553, 603, 653 and 703; a button without a normal picture keeps its own size.
    for (int kind = 1; kind <= 4; ++kind)
        if (ButtonWidget* button = shotButtons[kind - 1]) {
            Image* face = button->normalImage;
            const int w = face ? Scaled(static_cast<float>(face->GetWidth())) : button->width;
            const int h = face ? Scaled(static_cast<float>(face->GetHeight())) : button->height;
            button->SetBounds(Scaled(23), Scaled(static_cast<float>(503 + 50 * kind)), w, h);
        }
}

// Measures once and keeps the answer in countFont for both panels. A missing HUD font is not
// remembered, so the next call tries again.
Font* CSimpleBoard::GoalCountFont()
{
    if (countFont)
        return countFont;
    Font* hud = GetHudFont();
    if (!hud)
        return nullptr;
    // One size for all the level's counts, so that they stay alike while they
    // count up: the size at which the widest of them fits.
    const auto widestWidth = [&](Font* measure) {
        int widest = 0;
        // The rival's goals are measured too, since DrawAiGoalPanel uses the same font.
        for (const GoalMap* goals : { &playerGoals, &aiGoals })
            for (const auto& [name, required] : *goals)
                widest = std::max(widest, measure->MeasureString(WidestCount(measure, required)));
        return widest;
    };
    const int room = Scaled(kGoalCountWidth - kGoalCountInk);
    // Only an ImageFont can be scaled here. Any other font is used as it is, even when its counts
    // are wider than the room.
    auto* font = dynamic_cast<ImageFont*>(hud);
    const int widest = widestWidth(hud);
    if (!font || widest <= room) {
        countFont = hud;
        return countFont;
    }
    // Scales a copy, so the HUD font used for oxygen and score keeps its size.
    auto narrow = std::make_unique<ImageFont>(*font);
    // A first guess by proportion: with room for 50 pixels and a widest count of 80, a scale of 1
    // becomes 0.625.
    double scale = font->scale * room / std::max(widest, 1);
    narrow->SetScale(scale);
    // Glyph widths are whole pixels: step down until the widest fits.
    while (widestWidth(narrow.get()) > room && scale > font->scale / 4) {
        scale *= 0.95;
        narrow->SetScale(scale);
    }
    narrowCountFont = std::move(narrow);
    // countFont only points at the copy that narrowCountFont owns, so the two must be reset
    // together.
    countFont = narrowCountFont.get();
    return countFont;
}

void CSimpleBoard::DrawGoalPanel(Graphics* g)
{
    // While the board still has collect cells the counts are left out, but the complete marks are
    // drawn all the same.
    const bool countsShown = !cellManager || !cellManager->HasCollectCells();
    int index = 0;
    for (const auto& [name, required] : playerGoals) {
        auto [slotX, slotY] = GetGoalSlotPosition(index++);
        const float x = static_cast<float>(slotX) - slideOffset;
        const float y = static_cast<float>(slotY);
        const int arrivals = CountOf(playerArrivals, name);
        if (Image* icon = game->GetResourceImage(IconId(name))) {
            // An icon with several cels shows just one of them. In a strip of 4 columns and 1 row
            // that is column 1, row 0.
            if (icon->celRows > 1 || icon->celColumns > 1) {
                const int celW = icon->GetCelWidth();
                const int celH = icon->GetCelHeight();
                // The second cel along each axis that has one.
                const int column = std::min(1, icon->celColumns - 1);
                const int row = std::min(1, icon->celRows - 1);
                g->DrawImagePartScaled(icon,
                    Rect(Scaled(x), Scaled(y), Scaled(static_cast<float>(celW)), Scaled(static_cast<float>(celH))),
                    Rect(column * celW, row * celH, celW, celH));
            } else {
                g->DrawImageScaled(icon, Scaled(x + 4), Scaled(y), Scaled(static_cast<float>(icon->GetWidth())),
                    Scaled(static_cast<float>(icon->GetHeight())));
            }
        }
        if (arrivals < required) {
            if (countsShown) {
                Font* font = GoalCountFont();
                g->SetFont(font);
                DrawRightAligned(g, font, Ratio(arrivals, required), x + kGoalCountWidth, y + 50);
            }
        } else if (Image* mark = game->GetResourceImage("IMAGE_CELL_COMPLETE")) {
            g->DrawImageScaled(mark, Scaled(x + 20), Scaled(y + 20), Scaled(static_cast<float>(mark->GetWidth())),
                Scaled(static_cast<float>(mark->GetHeight())));
        }
    }
}

void CSimpleBoard::DrawAiPanel(Graphics* g)
{
    if (IsAiOxygenOnly())
        return;
    g->SetColor(kHudYellow);
    const int limit = std::max(oxygenLimit, 1);
    if (aiOxygen > 0 && game->oxygenImage)
        DrawOxygenPart(g, game->oxygenImage, aiOxygen, limit, 848 + slideOffset, 484);
    Font* hud = GetHudFont();
    g->SetFont(hud);
    // The cast cuts the fraction off, so 59.9 units of air read as 59.
    DrawCentred(g, hud, Ratio(static_cast<int>(aiOxygen), oxygenLimit), 960 + slideOffset, 465);
    DrawAiGoalPanel(g);
    DrawAiShotPanel(g);
}

void CSimpleBoard::DrawAiGoalPanel(Graphics* g)
{
    int index = 0;
    for (const auto& [name, required] : aiGoals) {
        auto [slotX, slotY] = GetGoalSlotPosition(index++);
        // The same slots as the player's, moved right by 813 units: the first one starts at 837.
        const float x = static_cast<float>(slotX) + 813 + slideOffset;
        const float y = static_cast<float>(slotY);
        const int arrivals = CountOf(aiArrivals, name);
        if (Image* icon = game->GetResourceImage(IconId(name))) {
            if (icon->celRows > 1 || icon->celColumns > 1) {
                const int celW = icon->GetCelWidth();
                const int celH = icon->GetCelHeight();
                const int column = std::min(1, icon->celColumns - 1);
                const int row = std::min(1, icon->celRows - 1);
                // Cels are fitted into a box of 35 by 35 units whatever their size, unlike in the
                // player's panel, where they keep their own.
                g->DrawImagePartScaled(icon, Rect(Scaled(x), Scaled(y), Scaled(35), Scaled(35)),
                    Rect(column * celW, row * celH, celW, celH));
            } else {
                g->DrawImageScaled(icon, Scaled(x), Scaled(y), Scaled(static_cast<float>(icon->GetWidth())),
                    Scaled(static_cast<float>(icon->GetHeight())));
            }
        }
        // The rival's counts do not depend on HasCollectCells, as the player's do.
        if (arrivals < required) {
            Font* font = GoalCountFont();
            g->SetFont(font);
            DrawRightAligned(g, font, Ratio(arrivals, required), x + kGoalCountWidth, y + 49);
        } else if (Image* mark = game->GetResourceImage("IMAGE_CELL_COMPLETE")) {
            g->DrawImageScaled(mark, Scaled(x + 20), Scaled(y + 20), Scaled(static_cast<float>(mark->GetWidth())),
                Scaled(static_cast<float>(mark->GetHeight())));
        }
    }
}

void CSimpleBoard::DrawSlidingButtons(Graphics* g)
{
    if (slideOffset == 0 && state != SimpleBoardState::Looking)
        return;
    const float s = gScreenScale;
    const auto draw = [&](ButtonWidget* button, Image* picture) {
        if (!button || !picture)
            return;
        // The button's x is already in pixels, so only the slide offset is scaled before it is
        // taken off. The height does not change during a slide.
        g->DrawImageScaled(picture, static_cast<int>(static_cast<float>(button->x) - slideOffset * s), button->y,
            Scaled(static_cast<float>(picture->GetWidth())), Scaled(static_cast<float>(picture->GetHeight())));
    };
    for (int kind = 1; kind <= 4; ++kind) {
        ButtonWidget* button = shotButtons[kind - 1];
        // Shots the level does not offer get no picture, so none appears during a slide for a
        // button the player cannot have.
        if (!button || playerFullCharge <= 0 || !IsShotOffered(kind, playerFullCharge, playerChargeLimit))
            continue;
        // A disabled button without a disabled picture falls back to its normal one.
        draw(button, button->disabled && button->disabledImage ? button->disabledImage : button->normalImage);
    }
    if (eyeButton)
        draw(eyeButton, slideDirection > 0 && eyeButton->overImage ? eyeButton->overImage : eyeButton->normalImage);
}

// Puts down what Paint's result depends on: values for the whole board first, then for each piece
// its values and the area it may cover. False means the board cannot be told this way now.
// Anything new that Paint comes to depend on has to be added here too, or a change in it leaves
// the description the same.
bool CSimpleBoard::DescribePaint(PaintedPieces& pieces)
{
    // A kind of its own may draw more.
    if (typeid(*this) != typeid(CSimpleBoard))
        return false;
    // Only the level in play (or beneath the dialog that ended it) is told in
    // pieces.
    const bool toldState = state == SimpleBoardState::Playing || state == SimpleBoardState::Lost
        || state == SimpleBoardState::Statistics;
    // DescribeBase stands last, so it is called only when none of the other tests has refused.
    if (!toldState || firstPaint || startComics || winBanner || !DescribeBase(pieces))
        return false;
    pieces.AddWhole(static_cast<int>(state));
    pieces.AddWhole(oxygenLimit);
    pieces.AddWhole(playerFullCharge);
    pieces.AddWhole(cellManager.get());
    pieces.AddWhole(cellManager && cellManager->IsCompetition() ? 1 : 0);
    pieces.AddWhole(game->oxygenImage);
    if (cellManager)
        cellManager->DescribeDrawing(pieces);

    // The player's bar and its bubbles.
    const int limit = std::max(oxygenLimit, 1);
    pieces.Begin(PieceId(PIECE_OXYGEN_BAR, 0));
    Image* bar = game->oxygenImage;
    const bool barShown = oxygen > 0 && oxygenBarShown && bar;
    pieces.Value(barShown ? 1 : 0);
    if (barShown) {
        // The same sum as in DrawOxygenPart. The width goes in, not the oxygen, so a loss too
        // small to see changes nothing: for a bar 100 pixels wide and a limit of 60, both 44.9 and
        // 44.5 give 74.
        const int partWidth
            = std::clamp(static_cast<int>(static_cast<float>(bar->GetWidth()) * oxygen / static_cast<float>(limit)), 0,
                bar->GetWidth());
        pieces.Value(partWidth);
        // Covers the full bar and not only the part drawn, so the strip that a shrinking bar gives
        // up is inside the area as well.
        pieces.Cover(GrownArea(WidgetRect { Scaled(36), Scaled(484), Scaled(static_cast<float>(bar->GetWidth())),
                                   Scaled(static_cast<float>(bar->GetHeight())) },
            2));
        DescribeBubbles(pieces, Scaled(36 - slideOffset), Scaled(484), partWidth);
    }

    // Oxygen and score.
    Font* hud = GetHudFont();
    pieces.Begin(PieceId(PIECE_HUD_NUMBERS, 0));
    const auto centred = [&](const std::u16string& text, float x, float y) {
        for (char16_t c : text)
            pieces.Value(c);
        // Ends each text with a value no character can have, so that "1" then "23" differs from
        // "12" then "3".
        pieces.Value(-1);
        // The left edge is worked out as in DrawCentred; the two must stay alike for the area to
        // match the drawn text.
        if (hud)
            pieces.Cover(TextArea(hud, text, Scaled(x) - hud->MeasureString(text) / 2, Scaled(y)));
    };
    centred(Ratio(GetShownAir(), oxygenLimit), 150, 465);
    centred(Number(GetShownScore()), 150, 422);

    // The goal panel.
    pieces.Begin(PieceId(PIECE_GOALS, 0));
    const bool countsShown = !cellManager || !cellManager->HasCollectCells();
    pieces.Value(countsShown ? 1 : 0);
    // Serves both panels: a shift of 0 for the player and 813 for the rival, as in
    // DrawAiGoalPanel. For the player's first slot at (24, 285) the area runs from (4, 265) to
    // (114, 365) in design units.
    const auto goals = [&](const GoalMap& goalMap, const GoalMap& arrivalMap, float shift) {
        int index = 0;
        for (const auto& [name, required] : goalMap) {
            auto [slotX, slotY] = GetGoalSlotPosition(index++);
            const int arrivals = CountOf(arrivalMap, name);
            pieces.Value(arrivals);
            pieces.Value(required);
            // The icon, its count and its mark all lie within the slot.
            pieces.Cover(WidgetRect { Scaled(static_cast<float>(slotX) + shift - 20),
                Scaled(static_cast<float>(slotY) - 20), Scaled(110), Scaled(100) });
        }
    };
    goals(playerGoals, playerArrivals, 0);

    if (!cellManager || !cellManager->IsCompetition())
        DescribeLevelTimer(pieces, true);
    if (labelManager)
        DescribeLabels(pieces, *labelManager);

    // The same conditions under which Paint calls DrawAiPanel and that method does not return
    // early.
    if (cellManager && cellManager->IsCompetition() && !IsAiOxygenOnly()) {
        pieces.Begin(PieceId(PIECE_RIVAL_PANEL, 0));
        const int aiPart = bar && aiOxygen > 0
            ? std::clamp(static_cast<int>(static_cast<float>(bar->GetWidth()) * aiOxygen / static_cast<float>(limit)),
                0, bar->GetWidth())
            : 0;
        pieces.Value(aiPart);
        // Covered even when the part is 0, so the area still includes the place where the last of
        // the bar has just gone.
        if (bar)
            pieces.Cover(GrownArea(WidgetRect { Scaled(848), Scaled(484), Scaled(static_cast<float>(bar->GetWidth())),
                                       Scaled(static_cast<float>(bar->GetHeight())) },
                2));
        const std::u16string text = Ratio(static_cast<int>(aiOxygen), oxygenLimit);
        for (char16_t c : text)
            pieces.Value(c);
        if (hud)
            pieces.Cover(TextArea(hud, text, Scaled(960) - hud->MeasureString(text) / 2, Scaled(465)));
        goals(aiGoals, aiArrivals, 813);
        // The charge values go in even when there is no full charge; only the area depends on it.
        pieces.Value(opponentFullCharge);
        pieces.Value(opponentCharge);
        pieces.Value(opponentChargeLimit);
        // The rival's shot pictures stand in a column below its bar.
        if (opponentFullCharge > 0)
            pieces.Cover(WidgetRect { Scaled(829), Scaled(549), Scaled(195), Scaled(219) });
    }
    return true;
}
