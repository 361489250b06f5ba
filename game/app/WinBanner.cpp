// The win banner's flight, bounce, wobble and exit.
#include "game/app/WinBanner.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Graphics.h"
#include "game/app/EffectsHost.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ScreenScale.h"

#include <algorithm>

using effects_math::Vector2;

namespace {

constexpr float kStep = 0.01f;
// Seconds between launches, about twenty updates.
constexpr float kLaunchInterval = 0.2f;
// Seconds counted from the last launch, since each launch sets the timer back to 0.
constexpr float kExitTime = 4.5f;
constexpr float kRowY = 350;

} // namespace

CWinBanner::CWinBanner(EffectsHost& host, const std::vector<WinImageEntry>& table)
    : host(host)
{
    float totalWidth = 0;
    for (const WinImageEntry& entry : table) {
        toLaunch.push_back(PendingImage { host.GetCachedImage(entry.path), entry.width });
        totalWidth += entry.width;
    }
    // Centres the row on x = 512: widths adding up to 600 start it at 212.
    startX = 512 - totalWidth / 2;
}

CWinBanner::~CWinBanner() = default;

void CWinBanner::Update()
{
    timer += kStep;
    // While images wait, the timer is reset soon after 0.2 and cannot reach kExitTime, so no item
    // leaves before the last launch.
    if (timer > kLaunchInterval && !toLaunch.empty()) {
        timer = 0;
        Launch();
    }
    for (size_t i = items.size(); i-- > 0;)
        UpdateItem(*items[i]);
}

void CWinBanner::Launch()
{
    const PendingImage next = toLaunch.front();
    toLaunch.pop_front();
    // Each image starts where the widths before it end: from 212, widths of 100 and 120 put the
    // first three at 212, 312 and 432.
    const float x0 = startX + launchedWidth;
    launchedWidth += next.width;
    if (!next.image)
        return;
    auto item = std::make_unique<WinBannerItem>();
    item->image = next.image;
    item->x = x0 - 15;
    item->y = 500;
    item->targetX = x0;
    // Lines up the bottom edges at kRowY whatever the heights: an image 120 high gets a top edge
    // of 230.
    item->targetY = kRowY - float(next.image->GetHeight());
    item->drift = std::make_unique<CDrift>();
    items.push_back(std::move(item));
    // Counts launched items, not table entries, so a missing image delays the sound, and a banner
    // of fewer than four items plays none.
    if (items.size() == 4)
        host.PlaySound("SOUND_LEVEL_WIN", 0);
}

void CWinBanner::UpdateItem(WinBannerItem& item)
{
    const Vector2 d { item.targetX - item.x, item.targetY - item.y };
    const float dist = effects_math::Length(d);
    Vector2 n = effects_math::NormalizeVector(d);
    item.drift->Update(kStep);
    // A full fade takes 102 updates (255 / 2.5), about a second.
    item.alpha = Clamp(item.alpha + (item.exiting ? -2.5f : 2.5f), 0, 255);

    float k = 7;
    if (item.overshootCount >= 2 && !item.exiting) {
        // Calming down: a weak upward pull while moving toward the row.
        if (item.velocityY * n.y > 0) {
            n.y = -1;
            k = 1;
        }
        if (dist < 1)
            item.settled = true;
    }
    if (item.settled && !item.exiting) {
        item.velocityX = 0;
        item.velocityY = 0;
    } else {
        // Under a steady pull the speed tends to k, as 0.97k + 0.03k = k: at most about 7 units
        // per update on the way in.
        item.velocityX = item.velocityX * 0.97f + n.x * k * 0.03f;
        item.velocityY = item.velocityY * 0.97f + n.y * k * 0.03f;
    }
    if (timer > kExitTime && !item.exiting)
        StartExit(item);
    // The previous direction starts at 0, so the first update counts nothing. Passing the row
    // flips n.y from -1 to 1, the product turns negative and the count rises.
    if (item.previousDirectionY * n.y < 0)
        ++item.overshootCount;
    item.x += item.velocityX;
    item.y += item.velocityY;
    item.previousDirectionY = n.y;
    if (CParticleManager* particles = host.GetBoardParticleManager())
        particles->SetPosition(item.trail, item.x, item.y);
}

void CWinBanner::StartExit(WinBannerItem& item)
{
    item.targetX = RandomFloat(1024);
    item.targetY = RandomFloat(10) > 5 ? -150.0f : 850.0f;
    if (CParticleManager* particles = host.GetBoardParticleManager()) {
        const CachedParticleDefinition& trail = host.GetParticleDefinition("particles/trail.psi");
        item.trail = particles->SpawnEffect(trail.definition, host.GetResourceImage("IMAGE_TRAILS"), item.x, item.y);
        particles->SetBlend(item.trail, trail.blend);
    }
    // Set even without a particle manager, so the item still leaves, only without a trail. It also
    // overrides settled, which lets a resting item move again.
    item.exiting = true;
    // Every other item exits in this same update.
    timer = 4.9f;
}

void CWinBanner::Draw(Graphics& g)
{
    const float s = gScreenScale;
    g.SetTintImages(true);
    for (const auto& item : items) {
        g.SetColor(Color(255, 255, 255, int32_t(item->alpha)));
        const Vector2 offset = item->drift->GetOffset();
        AffineTransform transform;
        transform.Scale(s, s);
        const float halfWidth = float(item->image->GetWidth() / 2);
        const float halfHeight = float(item->image->GetHeight() / 2);
        // x and y are the top-left corner, so half the size is added to pass the centre. The drift
        // enters only here and so never disturbs the flight or the settling.
        g.DrawImageTransformedAtFloat(item->image, transform, (item->x + 1.5f * offset.x + halfWidth) * s,
            (item->y + 1.5f * offset.y + halfHeight) * s);
    }
    g.SetTintImages(false);
}

void CWinBanner::Clear()
{
    // The trails end first, while the items still hold their handles. Items that have flown off
    // stay in the list until this call.
    if (CParticleManager* particles = host.GetBoardParticleManager())
        for (const auto& item : items)
            particles->KillEffect(item->trail);
    items.clear();
    toLaunch.clear();
}
