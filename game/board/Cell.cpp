// The cell: kind and images, placement, movement with the landing bounce, the
// per-tick update, and drawing with the overlays.
#include "game/board/Cell.h"

#include "framework/core/Common.h"
#include "framework/core/RandomGenerator.h"
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/CelAnimation.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/app/BoardAppServices.h"
#include "game/app/ScreenScale.h"
#include "game/board/BaseBoard.h"
#include "game/board/PaintedPieces.h"

#include <algorithm>
#include <cmath>

// Keeps one cell's position, timers and images and turns them into drawing. The grid place changes
// as soon as a move starts, while x and y follow step by step: Update runs the timers and calls
// StepMovement once a tick until it reports arrival. Draw and DrawSelection read that state and
// apply the screen scale only then, as everything else is in design units. DescribeLook repeats
// their reckoning as values and areas, so a change to the drawing has to be made there too.
bool IsAnimatedImage(const Image* image)
{
    return image && (image->celColumns > 1 || image->celRows > 1);
}

// The kind's image must be looked up first, because the random start frame depends on its number
// of cels. That start frame keeps cells of the same kind from animating in unison.
CCell::CCell(BoardAppServices* app, const CCellConfig& config)
    : app(app)
    , kind(config)
{
    LookUpKindImage();
    lockImage = app->GetResourceImage("IMAGE_CELL_LOCK");
    birthCoinImage = app->GetResourceImage("IMAGE_CELL_SVITOC");
    selectionImage = app->GetResourceImage("IMAGE_CELL_SELECTION");
    secondSelectionImage = app->GetResourceImage("IMAGE_CELL_SELECTION_2");
    SetGridPlace(0, 0);
    if (IsAnimatedImage(image))
        startFrame = static_cast<int>(RandomBelow(static_cast<uint32_t>(image->celColumns * image->celRows)));
    DrawMirrorChance();
}

void CCell::LookUpKindImage()
{
    image = app->GetResourceImage(kind.ImageId());
}

// Swaps the image for its mirrored copy and sets the flag that AnimationFrame needs to read the
// cels in the right order. It expects the plain image to have been looked up just before.
void CCell::DrawMirrorChance()
{
    if (kind.canMirror && RandomBelow(100) > 50) {
        mirrored = true;
        image = GetMirroredImage();
    }
}

// Changes the kind in place: grid position, movement and start frame stay. The mirror flag is
// cleared first because the new image is looked up unmirrored and the chance is drawn afresh. A
// new bubble restarts its age to get its full time.
void CCell::SetConfig(const CCellConfig& config)
{
    mirrored = false;
    kind = config;
    LookUpKindImage();
    if (kind.bubble)
        age = 0;
    DrawMirrorChance();
}

// Makes the mirrored copy once per key and shares it through the cache. If no copy can be made,
// the plain image is returned, and a missing plain image gives null.
Image* CCell::GetMirroredImage()
{
    const std::string& key = kind.MirroredKey();
    if (Image* cached = app->GetMadeImage(key))
        return cached;
    Image* plain = app->GetResourceImage(kind.ImageId());
    if (!plain)
        return nullptr;
    Image* copy = app->DuplicateImage(plain);
    if (!copy)
        return plain;
    app->MirrorImage(copy);
    // Once the cache accepts the copy, this cell no longer has to delete it. If it is refused, the
    // copy is deleted here and whatever the cache holds under the key is returned.
    if (!app->PutGroupImageInCache(copy, key)) {
        delete copy;
        return app->GetMadeImage(key);
    }
    return copy;
}

void CCell::SetGridPlace(int newColumn, int newRow)
{
    column = newColumn;
    row = newRow;
    std::tie(x, y) = GetGridPosition(column, row);
}

void CCell::SetSize(int newSize)
{
    // A size below 1 would make every fall length a division by zero.
    size = std::max(newSize, 1);
    std::tie(x, y) = GetGridPosition(column, row);
}

void CCell::SetAreaOrigin(int newX, int newY)
{
    areaX = newX;
    areaY = newY;
    std::tie(x, y) = GetGridPosition(column, row);
}

// With size 60 and the area at (100, 50), column 2 and row 3 give (220, 230), the cell's top left
// corner.
std::pair<float, float> CCell::GetGridPosition(int atColumn, int atRow) const
{
    return { static_cast<float>(atColumn * size + areaX), static_cast<float>(atRow * size + areaY) };
}

// One cell above the top edge of the area, whatever the row: all cells of a column enter from the
// same height.
std::pair<float, float> CCell::GetEntryPosition(int atColumn, int) const
{
    return { static_cast<float>(atColumn * size + areaX), static_cast<float>(areaY - size) };
}

void CCell::MoveTo(int newColumn, int newRow, float newSpeed, bool fromAbove, bool bounce)
{
    // Must be taken before the row is overwritten below. It counts rows and later decides how high
    // the cell hops on landing.
    fallDistance = std::abs(newRow - row);
    column = newColumn;
    row = newRow;
    std::tie(targetX, targetY) = GetGridPosition(column, row);
    targetSpeed = newSpeed;
    // A fall starts at half speed, and StepMovement raises it to the target speed.
    speed = newSpeed / 2;
    if (fromAbove) {
        std::tie(x, y) = GetEntryPosition(column, row);
        const float distance = std::hypot(targetX - x, targetY - y);
        // The rows between old and new place mean nothing for a cell entering from above, so the
        // real distance is used: from the entry position to row 3 at size 60 is 240, or 4 rows.
        fallDistance = static_cast<int>(distance / static_cast<float>(size));
        enteringFromAbove = true;
    }
    moving = 1;
    if (bounce)
        landingPhase = 1;
}

// Runs at full speed from the first step, without the ramp of MoveTo, and leaves the fall distance
// and landing phase alone.
void CCell::SlideTo(int newColumn, int newRow, float newSpeed)
{
    column = newColumn;
    row = newRow;
    std::tie(targetX, targetY) = GetGridPosition(column, row);
    speed = newSpeed;
    targetSpeed = newSpeed;
    moving = 1;
}

// The place (-1, -1) marks the cell as off the grid, which StepMovement requires before it credits
// a collectable part. The target at 1000 lies beyond the crediting line at 690, so the line is
// crossed on the way. At speed 250 the cell sinks 2.5 units a tick.
void CCell::FlyOffBoard()
{
    fallDistance = static_cast<int>(std::fabs(y - 1000.0f));
    speed = 250;
    targetSpeed = 250;
    column = -1;
    row = -1;
    targetX = x;
    targetY = 1000;
    moving = 1;
    // The flight is one straight leg: a bounce left over from the cell's last
    // fall would count it as still at once, and the manager would drop it before
    // it sank far enough to be credited.
    landingPhase = 0;
    enteringFromAbove = false;
}

// The small hops after landing, phases 2 to 4, already count as still although the cell is moving.
// Phase 1 is the fall itself and does not.
bool CCell::IsStill() const
{
    return moving == 0 || landingPhase == 2 || landingPhase == 3 || landingPhase == 4;
}

std::pair<float, float> CCell::GetCentre() const
{
    const int half = size / 2;
    return { x + static_cast<float>(half), y + static_cast<float>(half) };
}

// The edges are excluded, so a point exactly on the border between two cells hits neither. A cell
// at x 60 with size 60 takes 61 to 119.
bool CCell::ContainsPoint(int pointX, int pointY) const
{
    const float px = static_cast<float>(pointX);
    const float py = static_cast<float>(pointY);
    return px > x && px < x + static_cast<float>(size) && py > y && py < y + static_cast<float>(size);
}

bool CCell::IsNeighbour(const CCell* other) const
{
    // The column and row distances must add up to 1, which rules out diagonals (2) and the cell
    // itself (0).
    return other && std::abs(column - other->column) + std::abs(row - other->row) == 1;
}

void CCell::StartFadeIn()
{
    fadingIn = true;
    fadeInProgress = 0;
}

void CCell::Activate()
{
    kind.activated = true;
    app->PlaySound("SOUND_SELECTION", 0);
}

void CCell::BreakLock()
{
    app->PlaySound("SOUND_BREAK_LOCK", 0);
    kind.locked = false;
}

// A bubble lasts until age 6, which is about 600 updates. Other kinds give a constant 100, so they
// never seem close to running out.
float CCell::BubbleTimeLeft() const
{
    return kind.bubble ? 6.0f - age : 100.0f;
}

// Setting the age to 6 makes BubbleTimeLeft return 0 at once, the same as for a bubble that has
// run out.
void CCell::PopBubble()
{
    if (!kind.bubble)
        return;
    kind.bubblePopped = true;
    age = 6;
}

void CCell::Update()
{
    // A highlight request lasts one tick and must be repeated to keep the ring lit. Steps of 25
    // take 11 ticks from 0 to 255, and as many back.
    highlightLevel += highlightRequested ? 25.0f : -25.0f;
    highlightLevel = std::clamp(highlightLevel, 0.0f, 255.0f);
    highlightRequested = false;
    if (fadingIn) {
        fadeInProgress += 0.01f;
        if (fadeInProgress > 1)
            fadingIn = false;
    }
    // A negative timer means that the effect is off, so it advances only after StartEffectTimer
    // has set it to 0.
    if (effectTimer >= 0)
        effectTimer += 0.01f;
    age += 0.01f;
    // A waiting newborn neither shakes nor moves, though its age and fades go on. The tick that
    // ends the delay plays the sound and still returns, so movement begins on the next one.
    if (birthDelay > 0) {
        birthDelay -= 0.01f;
        if (birthDelay <= 0)
            app->PlaySound("SOUND_BIRTH", 0);
        return;
    }
    // A shake lasts one tick as well: without a new request the jitter goes back to zero.
    if (shakeRequested) {
        jitterX = 2.0f - RandomFloat(4);
        jitterY = 2.0f - RandomFloat(4);
        shakeRequested = false;
    } else {
        jitterX = 0;
        jitterY = 0;
    }
    selectionAngle += 0.01f;
    if (moving && StepMovement())
        moving = 0;
}

bool CCell::StepMovement()
{
    // A collectable part is credited once it has sunk out of sight below the
    // board; only a cell that has left the grid qualifies, so a grid whose bottom
    // row lies below that line does not credit its parts while they still sit in it.
    if (kind.collectPart && column == -1 && row == -1 && y > 690) {
        // The cell's own fields are still used after this call, so KillCell must not delete it on
        // the spot. Returning true then stops the movement, so the part is not credited again on
        // the next tick.
        if (CBaseBoard* board = app->GetCurrentBoard())
            board->KillCell(this, true);
        x = targetX;
        y = targetY;
        return true;
    }
    const float dx = targetX - x;
    const float dy = targetY - y;
    const float distance = std::hypot(dx, dy);
    float directionX = 0;
    float directionY = 0;
    if (distance > 0) {
        directionX = dx / distance;
        directionY = dy / distance;
    }
    // Speed is in units per second and a tick is 0.01: a speed of 500 moves 5 units.
    const float stepX = directionX * speed / 100.0f;
    const float stepY = directionY * speed / 100.0f;
    const float stepLength = std::hypot(stepX, stepY);

    // Within 1 ramp of the target, speed takes the exact value instead of swinging around it.
    // Bouncing cells gain speed more slowly: from 250 to 500 takes 50 ticks at 5, but 13 at 20.
    const float ramp = landingPhase != 0 ? 5.0f : 20.0f;
    if (std::fabs(targetSpeed - speed) < ramp)
        speed = targetSpeed;
    else
        speed += targetSpeed > speed ? ramp : -ramp;

    // Snapping to the target when the rest is no longer than one step prevents overshooting. A
    // cell already there has distance and step both zero, and so arrives at once.
    if (distance <= stepLength) {
        x = targetX;
        y = targetY;
        enteringFromAbove = false;
        // Each arrival starts the next leg of the bounce: landing, up 2 units (3 after a fall of
        // more than one row), back down, up 1, back down. Only the last arrival, in phase 0,
        // returns true. Speed restarts from zero for each leg, so the hops begin gently.
        switch (landingPhase) {
        case 0:
            return true;
        case 1:
            speed = 0;
            targetY -= fallDistance <= 1 ? 2.0f : 3.0f;
            landingPhase = 2;
            return false;
        case 2:
            speed = 0;
            std::tie(targetX, targetY) = GetGridPosition(column, row);
            landingPhase = 3;
            return false;
        case 3:
            speed = 0;
            targetY -= 1;
            landingPhase = 4;
            return false;
        default:
            speed = 0;
            std::tie(targetX, targetY) = GetGridPosition(column, row);
            landingPhase = 0;
            return false;
        }
    }
    x += stepX;
    y += stepY;
    return false;
}

// The source must not be null. A still image yields its whole area. With 4 columns, 2 rows, delay
// 5, start frame 3 and tick 52, the frame is 13 % 8 = 5, which is column 1, row 1.
Rect CCell::AnimationFrame(Image* source, bool ownImage) const
{
    if (!IsAnimatedImage(source))
        return Rect(0, 0, source->GetWidth(), source->GetHeight());
    const CBaseBoard* board = app->GetCurrentBoard();
    const double tick = board ? static_cast<double>(board->tickCount) : 0.0;
    // An animated image without a cel animation steps one cel per tick.
    double delay = source->animation ? static_cast<double>(std::max(source->animation->defaultDelay, 1)) : 1.0;
    if (ownImage && kind.bubble) {
        // A bubble animates faster as it ages: a delay of 10 becomes 6 at age 3 and 2 at age 6.
        // The factor reaches zero at about 7.5, and from there a delay of 1 prevents division by
        // zero.
        delay *= 1.0 - static_cast<double>(age) * 0.13333334;
        if (delay <= 0)
            delay = 1;
    }
    const int cels = source->celColumns * source->celRows;
    const long long frame = static_cast<long long>(tick / delay + startFrame) % cels;
    int celColumn = static_cast<int>(frame % source->celColumns);
    const int celRow = static_cast<int>(frame / source->celColumns);
    // Mirroring flips the whole sheet, so its columns run in reverse order: column 1 of 4 is now
    // found at 2.
    if (ownImage && mirrored)
        celColumn = source->celColumns - 1 - celColumn;
    const int celWidth = source->GetCelWidth();
    const int celHeight = source->GetCelHeight();
    return Rect(celColumn * celWidth, celRow * celHeight, celWidth, celHeight);
}

Rect CCell::GetFrameRect() const
{
    if (!image)
        return Rect();
    return AnimationFrame(image, true);
}

// Fading in wins over the effect timer. The effect lowers the alpha by 125 a second, so it is 130
// after one second and 0 after about 2.04.
int CCell::TintAlpha() const
{
    const float alpha = fadingIn ? fadeInProgress * 255.0f : 255.0f - 125.0f * effectTimer;
    return static_cast<int>(std::clamp(alpha, 0.0f, 255.0f));
}

void CCell::DrawScaledImage(Graphics& g, Image* source, float pointX, float pointY, bool ownImage)
{
    const float s = gScreenScale;
    const int half = size / 2;
    const float centreX = (pointX + static_cast<float>(half)) * s;
    const float centreY = (pointY + static_cast<float>(half)) * s;
    const Rect frame = AnimationFrame(source, ownImage);
    if (frame.width <= 0 || frame.height <= 0)
        return;
    AffineTransform transform;
    // Stretches the frame to the cell's size whatever its own pixels: a frame 120 wide in a cell
    // of 60 at scale 1.5 is drawn at 90 / 120 = 0.75.
    transform.Scale(static_cast<float>(size) * s / static_cast<float>(frame.width),
        static_cast<float>(size) * s / static_cast<float>(frame.height));
    // A shaking cell is drawn between pixels so that its small offsets show. Otherwise the centre
    // is floored to a whole pixel.
    const bool atFloat = std::hypot(jitterX, jitterY) > 0.001f;
    if (!IsAnimatedImage(source)) {
        if (atFloat)
            g.DrawImageTransformedAtFloat(source, transform, centreX, centreY);
        else
            g.DrawImageTransformed(source, transform, std::floor(centreX), std::floor(centreY));
        return;
    }
    if (atFloat)
        g.DrawImagePartTransformedAtFloat(source, transform, frame, centreX, centreY);
    else
        g.DrawImagePartTransformed(source, transform, frame, std::floor(centreX), std::floor(centreY));
}

void CCell::Draw(Graphics& g, std::pair<float, float> offset)
{
    const float s = gScreenScale;
    float pointX = x + jitterX + offset.first;
    float pointY = y + jitterY + offset.second;
    if (birthDelay > 0) {
        // A newborn waiting for its turn is drawn outside the visible area.
        pointX = 1024;
        pointY = 768;
    }
    const Color savedColor = g.GetColor();
    if (image) {
        // The cell's own image is tinted only when it is animated, while the lock below follows
        // the tint rule for still images too.
        const bool tint = IsAnimatedImage(image) && TintRuleHolds();
        if (tint) {
            g.SetTintImages(true);
            g.SetColor(Color(255, 255, 255, TintAlpha()));
        }
        DrawScaledImage(g, image, pointX, pointY, true);
        if (tint)
            g.SetTintImages(false);
    }
    const auto drawOverlay = [&](Image* overlay) {
        if (!overlay)
            return;
        if (!IsAnimatedImage(overlay)) {
            g.DrawImageScaled(overlay, static_cast<int>(pointX * s), static_cast<int>(pointY * s),
                static_cast<int>(static_cast<float>(size) * s), static_cast<int>(static_cast<float>(size) * s));
            return;
        }
        // Passing false keeps the cell's mirroring and the bubble's rising speed away from the
        // overlay.
        DrawScaledImage(g, overlay, pointX, pointY, false);
    };
    if (kind.locked) {
        if (TintRuleHolds()) {
            g.SetTintImages(true);
            g.SetColor(Color(255, 255, 255, TintAlpha()));
        }
        drawOverlay(lockImage);
    }
    if (kind.birthCoins != 0)
        drawOverlay(birthCoinImage);
    // The tint set for the lock stays on for the birth coins and is ended only here.
    if (TintRuleHolds())
        g.SetTintImages(false);
    g.SetColor(savedColor);
}

void CCell::DrawSelection(Graphics& g, float offsetX, float offsetY)
{
    // The exact comparison with zero works because Update clamps the level to 0.
    if (highlightLevel == 0 || !selectionImage)
        return;
    const float s = gScreenScale;
    const int half = size / 2;
    const float centreX = (x + offsetX + static_cast<float>(half)) * s;
    const float centreY = (y + offsetY + static_cast<float>(half)) * s;
    // An animated selection is drawn at full strength for as long as any highlight is left. Only
    // the still rings fade with the level.
    if (IsAnimatedImage(selectionImage)) {
        DrawScaledImage(g, selectionImage, x + offsetX, y + offsetY, false);
        return;
    }
    const Color savedColor = g.GetColor();
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, static_cast<int>(highlightLevel)));
    g.SetDrawMode(DrawMode::Additive);
    const auto ring = [&](Image* ringImage, float angle) {
        if (!ringImage)
            return;
        AffineTransform transform;
        transform.Scale(s, s);
        transform.RotateRadians(angle);
        g.DrawImageTransformed(ringImage, transform, std::floor(centreX), std::floor(centreY));
    };
    // The two rings turn in opposite directions, and a missing second ring is skipped.
    ring(selectionImage, selectionAngle);
    ring(secondSelectionImage, -selectionAngle);
    g.SetDrawMode(DrawMode::Normal);
    g.SetTintImages(false);
    g.SetColor(savedColor);
}

// Follows the choices of Draw and DrawSelection, including the place outside the visible area for
// a waiting newborn. Begin must already have been called for the piece.
void CCell::DescribeLook(PaintedPieces& pieces, std::pair<float, float> offset) const
{
    const float s = gScreenScale;
    float pointX = x + jitterX + offset.first;
    float pointY = y + jitterY + offset.second;
    if (birthDelay > 0) {
        pointX = 1024;
        pointY = 768;
    }
    // The jitter is recorded apart from the position because it also decides whether the image is
    // drawn between pixels.
    for (float value : { pointX, pointY, jitterX, jitterY })
        pieces.Value(value);
    pieces.Value(size);
    // Minus one stands for no tint, which keeps it apart from every real alpha of 0 to 255.
    pieces.Value(TintRuleHolds() ? TintAlpha() : -1);
    const auto frameOf = [&](Image* source, bool ownImage) {
        pieces.Value(source);
        if (!source)
            return;
        const Rect frame = AnimationFrame(source, ownImage);
        for (int value : { frame.x, frame.y, frame.width, frame.height })
            pieces.Value(value);
    };
    frameOf(image, true);
    frameOf(kind.locked ? lockImage : nullptr, false);
    frameOf(kind.birthCoins != 0 ? birthCoinImage : nullptr, false);
    const float half = static_cast<float>(size / 2);
    pieces.Cover(TurnedPictureArea(double((pointX + half) * s), double((pointY + half) * s), size, size, s));
    pieces.Value(highlightLevel);
    if (highlightLevel == 0 || !selectionImage)
        return;
    pieces.Value(selectionAngle);
    // The selection ignores both the jitter and the newborn's displaced position, just as
    // DrawSelection does.
    const float centreX = std::floor((x + offset.first + half) * s);
    const float centreY = std::floor((y + offset.second + half) * s);
    if (IsAnimatedImage(selectionImage)) {
        frameOf(selectionImage, false);
        pieces.Cover(TurnedPictureArea(double(centreX), double(centreY), size + 2, size + 2, s));
        return;
    }
    // Rings are drawn at their own size rather than the cell's, so each needs its own area.
    for (Image* ring : { selectionImage, secondSelectionImage })
        if (ring)
            pieces.Cover(TurnedPictureArea(double(centreX), double(centreY), ring->GetWidth(), ring->GetHeight(), s));
}
