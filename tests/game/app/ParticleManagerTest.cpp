// The particle manager: its limit of 100 effects, deletion of finished effects,
// and handles that go stale when their effect ends.
#include "framework/graphics/TestDoubles.h"

#include "framework/graphics/Graphics.h"
#include "game/app/ParticleManager.h"

#include <gtest/gtest.h>

namespace {

constexpr float kManagerStep = 0.01f;

ParticleDefinition Definition(int rate, float lifetime, float particleLife = 0.02f)
{
    ParticleDefinition d;
    d.emissionRate = rate;
    d.effectLifetime = lifetime;
    d.lifeMin = d.lifeMax = particleLife;
    return d;
}

TEST(ParticleManager, HoldsAtMostOneHundredEffects)
{
    CParticleManager manager(60);
    const ParticleDefinition endless = Definition(100, -1);
    std::vector<ParticleEffectHandle> handles;
    for (int i = 0; i < 100; ++i) {
        handles.push_back(manager.SpawnEffect(endless, nullptr, float(i), 0));
        ASSERT_FALSE(handles.back().IsNull());
    }
    EXPECT_TRUE(manager.SpawnEffect(endless, nullptr, 0, 0).IsNull());
    manager.KillEffect(handles[37]);
    EXPECT_EQ(manager.GetCount(), 99);
    const ParticleEffectHandle again = manager.SpawnEffect(endless, nullptr, 0, 0);
    EXPECT_FALSE(again.IsNull());
    // The freed slot is reused under a new generation: the old handle stays dead.
    EXPECT_EQ(manager.GetEffect(handles[37]), nullptr);
    EXPECT_NE(manager.GetEffect(again), nullptr);
}

TEST(ParticleManager, SpawnedEffectsRunFromTheirPosition)
{
    CParticleManager manager(60);
    const ParticleEffectHandle handle = manager.SpawnEffect(Definition(100, -1, 1), nullptr, 30, 40);
    CParticleEffect* effect = manager.GetEffect(handle);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->age, CParticleEffect::kEndless);
    manager.Update(kManagerStep);
    ASSERT_EQ(effect->GetLiveCount(), 1);
    EXPECT_NEAR(effect->GetParticle(0).x, 30, 2);
    EXPECT_NEAR(effect->GetParticle(0).y, 40, 2);
}

TEST(ParticleManager, FinishedEffectsAreDeletedInTheUpdateTheirLastParticleDies)
{
    CParticleManager manager(60);
    // Emits one particle of life 0.02 in its first step and stops in its second.
    const ParticleEffectHandle finite = manager.SpawnEffect(Definition(0, 0.015f), nullptr, 0, 0);
    const ParticleEffectHandle endless = manager.SpawnEffect(Definition(0, -1), nullptr, 0, 0);
    manager.Update(kManagerStep); // the particle is born
    EXPECT_EQ(manager.GetCount(), 2);
    manager.Update(kManagerStep); // stopped, the particle is 0.01 old
    EXPECT_EQ(manager.GetCount(), 2);
    manager.Update(kManagerStep); // the particle dies: the effect goes at once
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(manager.GetEffect(finite), nullptr);
    for (int i = 0; i < 100; ++i)
        manager.Update(kManagerStep);
    EXPECT_NE(manager.GetEffect(endless), nullptr); // only killing or halting ends it
    manager.Halt(endless);
    manager.Update(kManagerStep);
    EXPECT_EQ(manager.GetCount(), 0);
}

TEST(ParticleManager, StaleHandlesAreHarmless)
{
    CParticleManager manager(60);
    // A holder keeps the handle of an effect that stops on its own (a finite
    // trail) and the manager deletes it.
    const ParticleEffectHandle trail = manager.SpawnEffect(Definition(0, 0.005f), nullptr, 0, 0);
    manager.Update(kManagerStep);
    ASSERT_EQ(manager.GetCount(), 0);
    // Another effect now lives in the same slot.
    const ParticleEffectHandle other = manager.SpawnEffect(Definition(100, -1, 1), nullptr, 5, 5);
    ASSERT_EQ(other.slot, trail.slot);

    manager.SetPosition(trail, 500, 500);
    manager.Halt(trail);
    manager.Start(trail);
    manager.SetBlend(trail, true);
    manager.KillEffect(trail);

    CParticleEffect* survivor = manager.GetEffect(other);
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_FALSE(survivor->IsStopped());
    EXPECT_FALSE(survivor->blend);
    manager.Update(kManagerStep);
    EXPECT_NEAR(survivor->GetParticle(0).x, 5, 2); // not moved to (500, 500)

    // A killed effect's handle is stale as well, and killing twice is harmless.
    manager.KillEffect(other);
    manager.KillEffect(other);
    manager.Halt(other);
    EXPECT_EQ(manager.GetCount(), 0);
    manager.KillEffect(ParticleEffectHandle());
    manager.KillEffect(ParticleEffectHandle { 1000, 0 });
}

TEST(ParticleManager, TheEffectMovedIntoAHoleIsUpdatedOnceInThatPass)
{
    CParticleManager manager(60);
    manager.SpawnEffect(Definition(0, 0.005f), nullptr, 0, 0); // ends in the first update
    const ParticleEffectHandle last = manager.SpawnEffect(Definition(100, -1, 1), nullptr, 0, 0);
    manager.Update(kManagerStep);
    ASSERT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(manager.GetEffectAt(0), manager.GetEffect(last));
    EXPECT_EQ(manager.GetEffect(last)->GetLiveCount(), 1);
}

TEST(ParticleManager, DrawsEffectsInArrayOrderAndKillAllEmptiesIt)
{
    CParticleManager manager(60);
    RecordingImage first(2, 2), second(4, 4);
    ParticleDefinition d = Definition(100, -1, 1);
    d.sizeStart = d.sizeEnd = 1;
    d.colourStart[3] = d.colourEnd[3] = 1; // fully transparent ones are not drawn
    manager.SpawnEffect(d, &first, 10, 10);
    manager.SpawnEffect(d, &second, 20, 20);
    manager.Update(kManagerStep);
    RecordingImage target(100, 100);
    Graphics g(&target);
    manager.Render(g);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_NE(target.calls[0].find(" 0,0,2,2"), std::string::npos);
    EXPECT_NE(target.calls[1].find(" 0,0,4,4"), std::string::npos);
    manager.KillAll();
    EXPECT_EQ(manager.GetCount(), 0);
}

} // namespace
