// The board's small animations: removed cells shrinking where they were, goal
// cells flying to their panel with a particle trail, bubbles behind the pointer
// while the playing field is hidden, and the bubbles along the oxygen bar.
#include "framework/core/RandomGenerator.h"
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/app/BoardAppServices.h"
#include "game/app/BubbleTrail.h"
#include "game/app/Drift.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/board/BaseBoard.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr float kDyingFullSize = 0.2f; // seconds at full size and strength
constexpr float kDyingEnd = 0.7f; // seconds until the record goes
constexpr int kBarBubbles = 10;

// Shared by every board of a run, as the bubbles run on from one level to the
// next. Main thread only.
float gBubbleTimer = 0;
BubbleTrail gPointerTrail;

// A zero vector comes back as zero instead of dividing by zero, so a flight standing exactly on
// its target never gets a NaN direction.
std::pair<float, float> Normalised(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    if (length == 0)
        return { 0.0f, 0.0f };
    return { x / length, y / length };
}

std::string UpperCase(std::string text)
{
    // The cast to unsigned char is required: std::toupper is undefined for negative values, which
    // a plain char above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void ResetSharedBoardEffects()
{
    gBubbleTimer = 0;
    gPointerTrail.Restart();
}

// The definition comes from the application's cache, but its blend mode is not part of what is
// spawned and has to be set on the new effect through the handle.
ParticleEffectHandle CBaseBoard::SpawnEffect(const char* psiPath, const char* imageId, float x, float y)
{
    const CachedParticleDefinition& cached = app->GetParticleDefinition(psiPath);
    const ParticleEffectHandle effect
        = particleManager->SpawnEffect(cached.definition, app->GetResourceImage(imageId), x, y);
    particleManager->SetBlend(effect, cached.blend);
    return effect;
}

// A null image is dropped here, which is why DrawDyingCells uses the image unchecked. The centre
// is in design units and is scaled only when drawn.
void CBaseBoard::AddDyingCell(Image* image, float centreX, float centreY, const Rect& frame)
{
    if (image)
        dyingCells.push_back(DyingCell { image, centreX, centreY, frame, 0 });
}

void CBaseBoard::UpdateDyingCells()
{
    for (auto& dying : dyingCells)
        dying.timer += 0.01f;
    std::erase_if(dyingCells, [](const DyingCell& dying) { return dying.timer > kDyingEnd; });
}

void CBaseBoard::DrawDyingCells(Graphics* g)
{
    const float s = gScreenScale;
    const Color saved = g->GetColor();
    g->SetTintImages(true);
    for (const auto& dying : dyingCells) {
        float k = 1;
        // After the first 0.2 s, size and opacity fall together by k. At 0.45 s k is 1 - 0.25 *
        // 1.133 / 0.7, about 0.6; at 0.7 s it is still about 0.19, so the cell vanishes at a fifth
        // of its size, not at zero.
        if (dying.timer >= kDyingFullSize)
            k = std::clamp(1 - (dying.timer - kDyingFullSize) * 1.133f / kDyingEnd, 0.0f, 1.0f);
        AffineTransform transform;
        transform.Scale(s * k, s * k);
        g->SetColor(Color(255, 255, 255, static_cast<int>(k * 255)));
        g->DrawImagePartTransformed(
            dying.image, transform, dying.frame, std::floor(dying.centreX * s), std::floor(dying.centreY * s));
    }
    // Tinting is left off whatever it was before the call; only the colour is restored.
    g->SetTintImages(false);
    g->SetColor(saved);
}

CollectFlight* CBaseBoard::LaunchCollectTrail(
    float fromX, float fromY, float toX, float toY, const std::string& kindName)
{
    auto flight = std::make_unique<CollectFlight>();
    flight->x = fromX;
    flight->y = fromY;
    flight->targetX = toX;
    flight->targetY = toY;
    flight->kindName = kindName;
    // The kind name is upper-cased to form the resource id, so "red" asks for IMAGE_CELL_RED. If
    // no image comes back, the flight still travels and reports its arrival; DrawCollectFlights
    // just skips it.
    flight->image = app->GetResourceImage("IMAGE_CELL_" + UpperCase(kindName));
    flight->trail = SpawnEffect("particles/trail.psi", "IMAGE_TRAILS", fromX, fromY);
    flights.push_back(std::move(flight));
    // The vector holds owning pointers, so this address stays good when later launches make the
    // vector grow.
    return flights.back().get();
}

void CBaseBoard::UpdateCollectFlights()
{
    // The index moves on only for flights that stay; erasing one brings the next into the same
    // slot.
    for (size_t i = 0; i < flights.size();) {
        CollectFlight& f = *flights[i];
        f.age += 0.01f;
        // The bend fades from 1 to 0 over the first 100 ticks, after which the flight heads
        // straight for its target.
        f.curve = std::clamp(f.curve - 0.01f, 0.0f, 1.0f);
        const float dx = f.targetX - f.x;
        const float dy = f.targetY - f.y;
        const float dist = std::sqrt(dx * dx + dy * dy);
        // For about 30 ticks the speed stays as launched, then it rises. From 300, the normal step
        // reaches the 1500 limit in 80 ticks, the slow one in 1000.
        if (f.age > 0.3f)
            f.speed = std::clamp(f.speed + (f.slow ? 1.2f : 15.0f), 0.0f, 1500.0f);
        const auto [ux, uy] = Normalised(dx, dy);
        const float vx = ux;
        // Y grows downward, so the curve pulls the flight down. With the target straight above, uy
        // is -1 and the first tick's curve 0.99, so the flight nearly hovers before it climbs.
        const float vy = uy + f.curve;
        // The path bends by the curve, so -v.y may leave acos's domain early on.
        const float wanted = std::acos(std::clamp(-vy, -1.0f, 1.0f));
        // Heading up wants angle 0, level a quarter turn and down a half turn. The picture turns
        // by at most 0.01 radians a tick, so it lags behind the path.
        f.angle += std::clamp(wanted - f.angle, -0.01f, 0.01f);
        // Speed / 100 is one tick's travel, 3 units at speed 300. Testing before the move ends the
        // flight within one step of the target instead of letting it overshoot and circle.
        if (dist <= f.speed / 100) {
            if (f.complete) {
                SpawnEffect("particles/complete_collect.psi", "IMAGE_COMLETE_COLLECT", f.completeX, f.completeY);
                app->PlaySound("SOUND_COMPLETE_COLLECT", 0);
            }
            // A target in the right half of the 1024-unit screen is passed as true. This runs
            // before the erase because the name lives in the flight's record.
            if (f.report)
                CountArrivedCollect(f.kindName, f.targetX > 512);
            // The trail's particles die out by themselves.
            particleManager->Halt(f.trail);
            flights.erase(flights.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        f.x += vx * f.speed / 100;
        f.y += vy * f.speed / 100;
        particleManager->SetPosition(f.trail, f.x, f.y);
        ++i;
    }
}

void CBaseBoard::DrawCollectFlights(Graphics* g)
{
    const float s = gScreenScale;
    const Color saved = g->GetColor();
    g->SetTintImages(true);
    for (const auto& flight : flights) {
        Image* image = flight->image;
        if (!image)
            continue;
        const float sx = std::clamp(1 - flight->age, 0.3f, 1.0f);
        const float sy = std::clamp(1 - flight->age * 0.5f, 0.3f, 1.0f);
        AffineTransform transform;
        transform.Scale(s * sx, s * sy);
        transform.RotateRadians(flight->angle);
        Rect source(0, 0, image->GetWidth(), image->GetHeight());
        if (image->GetCelWidth() > 0 && image->GetCelHeight() > 0)
            source = Rect(0, 0, image->GetCelWidth(), image->GetCelHeight());
        // The copies spread out with age: at 0.5 s they lie 10, 20, 30 and 40 units back along the
        // straight line from the target, with alpha 51, 102, 153 and 204. The farthest is drawn
        // first.
        const float length = flight->age * 20;
        const auto [ux, uy] = Normalised(flight->targetX - flight->x, flight->targetY - flight->y);
        for (int i = 4; i >= 1; --i) {
            const float back = static_cast<float>(i) * length;
            g->SetColor(Color(255, 255, 255, i * 51));
            g->DrawImagePartTransformedAtFloat(
                image, transform, source, (flight->x - ux * back) * s, (flight->y - uy * back) * s);
        }
    }
    g->SetTintImages(false);
    g->SetColor(saved);
}

void CBaseBoard::OnMouseMove(int32_t pointerX, int32_t pointerY)
{
    // The exact comparison lets bubbles trail only while the field is fully away; the initial 1023
    // does not pass.
    if (slideOffset != 1024 || comicsPlayer || pictureChangeRunning)
        return;
    gPointerTrail.Follow(*app, *particleManager, pointerX, pointerY);
}

void CBaseBoard::UpdateBubbles()
{
    // ShowTutorialStep releases the mouse at its last step. With the tips turned off that step may
    // never come, so the lock is lifted here.
    if (mouseLocked) {
        CUserProfileManager* profiles = app->GetUserProfiles();
        if (profiles && profiles->GetFlag("disable_tips") == 1)
            mouseLocked = false;
    }
    gBubbleTimer += 0.01f;
    while (barBubbles.size() < kBarBubbles) {
        BarBubble bubble;
        bubble.x = -12;
        bubble.y = 20;
        bubble.speed = 30 + static_cast<float>(RandomBelow(40));
        bubble.drift = std::make_unique<CDrift>();
        barBubbles.push_back(std::move(bubble));
    }
    for (BarBubble& bubble : barBubbles) {
        bubble.x += bubble.speed / 100;
        bubble.drift->Update(0.03f);
    }
    // Every 8 seconds all the bubbles go back to the left end together. The timer is shared, so a
    // new board's first run may be shorter.
    if (gBubbleTimer > 8) {
        for (BarBubble& bubble : barBubbles) {
            bubble.x = -15;
            bubble.y = 18 + static_cast<float>(RandomBelow(4));
            bubble.speed = 30 + static_cast<float>(RandomBelow(40));
        }
        gBubbleTimer = 0;
    }
}

std::vector<CBaseBoard::PlacedBubble> CBaseBoard::PlaceBubbles(int x0, int y0, int clipWidth) const
{
    std::vector<PlacedBubble> placed;
    Image* image = app->GetResourceImage("IMAGE_BUBBLE_SMALL");
    if (!image)
        return placed;
    const float s = gScreenScale;
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    const float c = static_cast<float>(clipWidth);
    const float halfW = static_cast<float>(w / 2);
    for (const BarBubble& bubble : barBubbles) {
        Rect source(0, 0, w, h);
        float p = bubble.x;
        // Cuts what sticks out on the left and moves p to the centre of the rest. With a 16-wide
        // picture and x at 3, 5 columns go, 11 stay and p becomes 5.5.
        if (p - halfW < 0) {
            const float o = std::fabs(p - halfW);
            if (o > static_cast<float>(w))
                continue;
            source.x += static_cast<int>(o);
            source.width -= static_cast<int>(o);
            p += o / 2;
        }
        // The same cut on the right, measured against the width the left cut left over. Bubbles
        // wholly outside are skipped, not removed.
        if (c < p + halfW) {
            const float o = std::fabs(c - (p + halfW));
            if (o > static_cast<float>(source.width))
                continue;
            source.width -= static_cast<int>(o);
            p -= o / 2;
        }
        if (source.width <= 0)
            continue;
        const float driftY = bubble.drift->GetOffset().y;
        // x0 and y0 are already pixels, so only the bubble's own offset is scaled.
        const float x = static_cast<float>(x0) + p * s;
        const float y = (static_cast<float>(h) / 2 + bubble.y + 5 * driftY) * s + static_cast<float>(y0);
        // A part scaled about its centre lands on whole pixels: the bubble's
        // look changes only when these do.
        const float sw = s * (static_cast<float>(source.width) * 0.5f);
        const float sh = s * (static_cast<float>(source.height) * 0.5f);
        placed.push_back(PlacedBubble { source,
            Rect(static_cast<int>(x - sw), static_cast<int>(y - sh), static_cast<int>(2 * sw),
                static_cast<int>(2 * sh)) });
    }
    return placed;
}

void CBaseBoard::DrawBubbles(Graphics* g, int x0, int y0, const Rect& clip)
{
    Image* image = app->GetResourceImage("IMAGE_BUBBLE_SMALL");
    if (!image)
        return;
    // Only the clip's width counts; the cut is already in the source rectangles, and no clip is
    // set on the graphics.
    for (const PlacedBubble& bubble : PlaceBubbles(x0, y0, clip.width))
        g->DrawImagePartScaledMirrored(image, bubble.destination, bubble.source, false);
}
