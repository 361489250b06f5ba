// The board's paint described as pieces: what every board draws (fish, dying
// cells, collect flights, particles, the bar bubbles and the level clock), and
// the changed parts of the screen found from two such descriptions.
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "game/app/BoardAppServices.h"
#include "game/app/Drift.h"
#include "game/app/FadeOverlay.h"
#include "game/app/LabelManager.h"
#include "game/app/ParticleEffect.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/SwimmingSprite.h"
#include "game/board/BaseBoard.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns what the board draws into lists of pieces, each with an identity, the values its look
// depends on and the screen areas it may cover. RememberPaint stores one such list, and
// GetChangedAreas builds a second and has it compared with the first, so a describable state must
// have been remembered before any areas can be given. The Describe helpers append to the list
// handed to them, and for each piece Begin comes before its values and areas. Whatever affects the
// drawing has to be recorded here as well, or a change in it goes unnoticed.
std::pair<float, float> Normalised(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    if (length == 0)
        return { 0.0f, 0.0f };
    return { x / length, y / length };
}

} // namespace

// Returns false when no comparison is possible: nothing describable was remembered, or the present
// state cannot be told in pieces. The caller then has no usable list of areas. The remembered list
// is left as it was, so repeated calls compare against the same state until RememberPaint runs
// again.
bool CBaseBoard::GetChangedAreas(std::vector<WidgetRect>& areas)
{
    if (!paintedKnown)
        return false;
    describedPieces.Clear();
    if (!DescribePaint(describedPieces))
        return false;
    return describedPieces.ChangedSince(paintedPieces, areas);
}

void CBaseBoard::RememberPaint()
{
    paintedPieces.Clear();
    // A failed description also clears the flag, so a half-filled list is never used for a
    // comparison.
    paintedKnown = DescribePaint(paintedPieces);
}

// Takes y as the baseline and moves up by the ascent to find the top of the text. A missing font
// or empty text gives an empty area. The margin is half the font height but at least 8: a height
// of 24 gives 12, a height of 10 gives 8.
WidgetRect CBaseBoard::TextArea(Font* font, const std::u16string& text, int x, int y)
{
    if (!font || text.empty())
        return WidgetRect { 0, 0, 0, 0 };
    // Generous margins: a glyph may reach beyond its advance and its cell.
    const int margin = std::max(8, font->GetHeight() / 2);
    return GrownArea(
        WidgetRect { x, y - font->GetAscent(), std::max(textwrap::FitLine(font, text).width, 1), font->GetHeight() },
        margin);
}

// Returns false before adding anything when the board is in a state that pieces cannot describe.
// Otherwise it records the values that belong to no single piece, then the fish, dying cells,
// flights and particles.
bool CBaseBoard::DescribeBase(PaintedPieces& pieces)
{
    // Only the field in place, with nothing played over it, is told in pieces:
    // the dialogs' animations are drawn with the board's overlay.
    if (slideOffset != 0 || comicsPlayer || pictureChangeRunning || refused || app->BoardDialogOpen())
        return false;
    const float s = gScreenScale;
    // These values go in before the first Begin, so they are tied to no piece and carry no area of
    // their own. The tip alphas are cut to whole numbers, so a change below one step does not
    // count.
    pieces.AddWhole(width);
    pieces.AddWhole(height);
    pieces.AddWhole(s);
    pieces.AddWhole(static_cast<int>(skipTipAlpha));
    pieces.AddWhole(static_cast<int>(menuTipAlpha));
    if (CFadeOverlay* fade = CFadeOverlay::Instance()) {
        pieces.AddWhole(fade->GetWrittenAlpha());
        pieces.AddWhole(fade->GetAlpha());
    }
    for (const BackgroundObject& object : backgroundObjects) {
        pieces.AddWhole(object.blendAlpha);
        pieces.AddWhole(object.changeAlpha);
    }

    for (size_t i = 0; i < fish.size(); ++i) {
        const CSwimmingSprite& one = *fish[i];
        // The index is the identity, so a fish that is not swimming still gets its piece, holding
        // only a null picture. That keeps the numbering of the others and makes its appearing or
        // vanishing a change of value.
        pieces.Begin(PieceId(PIECE_FISH, static_cast<int>(i)));
        const Image* picture = one.IsSwimming() ? one.GetImageCopy() : nullptr;
        pieces.Value(picture);
        if (!picture)
            continue;
        const Rect cel = one.DrawnCel();
        for (float value : { one.DrawnX(), one.DrawnY(), one.DrawnAngle(), one.GetScale() })
            pieces.Value(value);
        pieces.Value(cel.x);
        pieces.Value(cel.y);
        pieces.Value(one.IsMirrored() ? 1 : 0);
        pieces.Value(one.GetLayer() ? 1 : 0);
        // The angle is recorded as a value but not passed on here, so the area cannot depend on
        // how far the fish is turned.
        pieces.Cover(TurnedPictureArea(double(one.DrawnX()), double(one.DrawnY()), picture->GetCelWidth(),
            picture->GetCelHeight(), double(one.GetScale() * s)));
    }

    for (size_t i = 0; i < dyingCells.size(); ++i) {
        const DyingCell& dying = dyingCells[i];
        pieces.Begin(PieceId(PIECE_DYING_CELL, static_cast<int>(i)));
        for (float value : { dying.centreX, dying.centreY, dying.timer })
            pieces.Value(value);
        pieces.Value(dying.image);
        for (int value : { dying.frame.x, dying.frame.y, dying.frame.width, dying.frame.height })
            pieces.Value(value);
        // The centre is scaled and then floored to a whole pixel, while the values above keep the
        // unrounded position and the timer.
        pieces.Cover(TurnedPictureArea(
            std::floor(dying.centreX * s), std::floor(dying.centreY * s), dying.frame.width, dying.frame.height, s));
    }

    for (const auto& flight : flights) {
        // Flights are identified by address rather than index, so removing one from the list does
        // not shift the identity of the rest.
        pieces.Begin(PieceId(PIECE_FLIGHT, flight.get()));
        pieces.Value(flight->image);
        if (!flight->image)
            continue;
        for (float value : { flight->x, flight->y, flight->age, flight->angle, flight->targetX, flight->targetY })
            pieces.Value(value);
        const Image* image = flight->image;
        // An image without a cel size falls back to its full width and height.
        const int w = image->GetCelWidth() > 0 ? image->GetCelWidth() : image->GetWidth();
        const int h = image->GetCelHeight() > 0 ? image->GetCelHeight() : image->GetHeight();
        const float length = flight->age * 20;
        const auto [ux, uy] = Normalised(flight->targetX - flight->x, flight->targetY - flight->y);
        // Covers four places trailing behind the flight, opposite to its direction of travel, with
        // gaps that widen with age. At age 0.5 the length is 10, so they lie 10, 20, 30 and 40
        // design units back. A flight already at its target has a zero direction, and all four
        // fall on its own position.
        for (int i = 1; i <= 4; ++i) {
            const float back = static_cast<float>(i) * length;
            pieces.Cover(
                TurnedPictureArea(double((flight->x - ux * back) * s), double((flight->y - uy * back) * s), w, h, s));
        }
    }

    // Particles move at every update.
    for (int i = 0; i < particleManager->GetCount(); ++i) {
        const CParticleEffect* effect = particleManager->GetEffectAt(i);
        pieces.Begin(PieceId(PIECE_PARTICLES, effect));
        // The tick count stands in for the position and size of every particle, so the piece
        // differs whenever the tick does. The areas are still worked out particle by particle.
        pieces.Value(tickCount);
        const Image* image = effect->GetImage();
        if (!image)
            continue;
        pieces.Value(effect->GetLiveCount());
        for (int j = 0; j < effect->GetLiveCount(); ++j) {
            const Particle& p = effect->GetParticle(j);
            pieces.Cover(TurnedPictureArea(
                double(p.x * s), double(p.y * s), image->GetWidth(), image->GetHeight(), double(p.size * s)));
        }
    }
    return true;
}

// Records the source and destination of each placed bubble, so both a moved bubble and a changed
// clipping count as a change. A missing image leaves a piece with only a null value.
void CBaseBoard::DescribeBubbles(PaintedPieces& pieces, int x0, int y0, int clipWidth)
{
    Image* image = app->GetResourceImage("IMAGE_BUBBLE_SMALL");
    pieces.Begin(PieceId(PIECE_BAR_BUBBLES, 0));
    pieces.Value(image);
    if (!image)
        return;
    pieces.Value(x0);
    pieces.Value(y0);
    for (const PlacedBubble& bubble : PlaceBubbles(x0, y0, clipWidth)) {
        for (const Rect& rect : { bubble.source, bubble.destination }) {
            pieces.Value(rect.x);
            pieces.Value(rect.y);
            pieces.Value(rect.width);
            pieces.Value(rect.height);
        }
        pieces.Cover(GrownArea(WidgetRect { bubble.destination.x, bubble.destination.y, bubble.destination.width,
                                   bubble.destination.height },
            2));
    }
}

// The clock and both medal times form one piece, so a change in any of them affects the areas of
// all. Without a font the piece stays empty.
void CBaseBoard::DescribeLevelTimer(PaintedPieces& pieces, bool medals)
{
    pieces.Begin(PieceId(PIECE_LEVEL_TIMER, 0));
    if (!hudFont)
        return;
    const float s = gScreenScale;
    const std::u16string time = LevelClockText(levelTime);
    for (char16_t c : time)
        pieces.Value(c);
    const int halfWidth = hudFont->MeasureString(time) / 2;
    // The text is centred on design x 115. The half width is already in screen pixels and so is
    // subtracted after scaling: at scale 2 with no slide, a text 60 wide starts at 230 - 30 = 200.
    pieces.Cover(
        TextArea(hudFont, time, static_cast<int>((115 - slideOffset) * s) - halfWidth, static_cast<int>(266 * s)));
    if (!medals)
        return;
    // A medal that is not visible records only its alpha, which is enough to notice it appearing
    // or going. A visible one covers its picture and the time written over it, and a missing
    // picture still leaves the text covered.
    const auto medal = [&](const char* imageId, float alpha, float seconds) {
        pieces.Value(static_cast<int>(alpha));
        if (alpha <= 0)
            return;
        pieces.Value(seconds);
        if (Image* image = app->GetResourceImage(imageId))
            pieces.Cover(GrownArea(WidgetRect { static_cast<int>((135 - slideOffset) * s), static_cast<int>(160 * s),
                                       static_cast<int>(static_cast<float>(image->GetWidth()) * s),
                                       static_cast<int>(static_cast<float>(image->GetHeight()) * s) },
                2));
        pieces.Cover(TextArea(
            hudFont, LevelClockText(seconds), static_cast<int>((143 - slideOffset) * s), static_cast<int>(162 * s)));
    };
    medal("IMAGE_GOLD_TIME", goldAlpha, goldTime);
    medal("IMAGE_SILVER_TIME", silverAlpha, silverTime);
}

// Each label is known by its address, so the others keep their identity when one goes. Label
// positions are used without the screen scale, merely cut to whole pixels for the area.
void CBaseBoard::DescribeLabels(PaintedPieces& pieces, const CLabelManager& labels)
{
    for (size_t i = 0; i < labels.GetCount(); ++i) {
        const CFadingLabel& label = labels.GetLabel(i);
        pieces.Begin(PieceId(PIECE_LABEL, &label));
        for (float value : { label.GetX(), label.GetY() })
            pieces.Value(value);
        pieces.Value(label.GetAlpha());
        pieces.Cover(
            TextArea(label.GetFont(), label.GetText(), static_cast<int>(label.GetX()), static_cast<int>(label.GetY())));
    }
}
