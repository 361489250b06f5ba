// Particle effects: the particles' generator and float helpers, emission counts,
// the simulation against a hand-worked run, and drawing on each display path.
#include "framework/graphics/TestDoubles.h"

#include "framework/core/VelaAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/rasterizer/TriangleFillerTable.h"
#include "game/app/ParticleEffect.h"
#include "game/app/ParticleRandom.h"
#include "game/app/ScreenScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A shade under a hundredth, yet 100 times it rounds to exactly 1 in single precision, so a rate
// of 100 comes to one particle a step. The expected counts below rest on this.
constexpr float kStep = 0.01f;

// Lives of 10 seconds outlast the short runs that count particles, so none dies there and the live
// count shows emission alone. A lifetime of -1 makes the effect endless.
ParticleDefinition Steady(int rate, float lifetime)
{
    ParticleDefinition d;
    d.emissionRate = rate;
    d.effectLifetime = lifetime;
    d.lifeMin = d.lifeMax = 10;
    return d;
}

// Takes the emission of a step as the growth of the live count. This holds only while no particle
// dies during the run, which the long lives given by Steady ensure.
std::vector<int> EmittedPerStep(const ParticleDefinition& d, int steps)
{
    auto effect = CParticleEffect::InitFromDefinition(d, nullptr);
    effect->StartAt(0, 0);
    std::vector<int> counts;
    int before = 0;
    for (int i = 0; i < steps; ++i) {
        effect->Update(kStep);
        counts.push_back(effect->GetLiveCount() - before);
        before = effect->GetLiveCount();
    }
    return counts;
}

TEST(ParticleRandom, IsTheLinearCongruentialSequenceScaledIntoTheRange)
{
    // Seed 1: state 1 x 214013 + 2531011 = 2745024, whose upper 16 bits are 41;
    // the next state is 2745024 x 214013 + 2531011 mod 2^32 = 3357800067 (51235).
    SeedParticleRandom(1);
    // The upper 16 bits, 41, are multiplied by 65537 / 2^32 and by the width of the range, here
    // 65536, which leaves 41 x 65537 / 65536. As 65535 x 65537 is 2^32 - 1, the largest draw stays
    // just under the upper end before rounding to float.
    EXPECT_EQ(ParticleRandomRange(0, 65536), float(41.0 * 65537 / 65536));
    EXPECT_EQ(GetParticleRandomState(), 2745024u);
    // A range given backwards is walked downwards from its first value: 51235 is about 0.782 of
    // the way, so the result is near 2.18.
    EXPECT_EQ(ParticleRandomRange(10, 0), float(10 - 10 * (51235.0 * 65537 / 4294967296.0)));
    EXPECT_EQ(GetParticleRandomState(), 3357800067u);

    // An effect made after explicit seeding keeps the seeded sequence.
    SeedParticleRandom(77);
    auto effect = CParticleEffect::InitFromDefinition(ParticleDefinition(), nullptr);
    EXPECT_EQ(GetParticleRandomState(), 77u);
}

TEST(ParticleRandom, FloatHelpers)
{
    // The result is approximate: both tolerances here allow an error of 0.2 percent, 0.001 in 0.5
    // and 0.000002 in 0.001.
    EXPECT_NEAR(FastInverseSqrt(4), 0.5f, 0.001f);
    EXPECT_NEAR(FastInverseSqrt(1e6f), 0.001f, 0.000002f);
    // An infinite result would turn 0 x result into NaN. A finite one lets a vector of no length
    // stay zero when it is scaled by its inverse length.
    const float atZero = FastInverseSqrt(0);
    EXPECT_TRUE(std::isfinite(atZero));
    EXPECT_EQ(0.0f * atZero, 0.0f);

    struct Case {
        float r, g, b, a;
        uint32_t packed;
    };
    // Alpha goes in the top byte, then red, green and blue. A channel is multiplied by 255 and
    // cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.999 gives 254.7 and so 0xFE.
    for (const Case& c : std::vector<Case> {
             { 1, 1, 1, 1, 0xFFFFFFFFu },
             { 0.5f, 0.25f, 0, 1, 0xFF7F3F00u },
             { 0.999f, 0, 0.004f, 0.5f, 0x7FFE0001u },
             { 0, 0, 0, 0, 0 },
         })
        EXPECT_EQ(PackParticleColour(c.r, c.g, c.b, c.a), c.packed);
}

TEST(ParticleEffect, EmissionFollowsTheRateWithItsResidue)
{
    struct Case {
        const char* name;
        int rate;
        float lifetime;
        std::vector<int> perStep;
    };
    // An endless rate of 150 is worth 1.5 a step: one is emitted and 0.5 kept, then 0.5 + 1.5
    // gives two. The finite counts fit a first step of exactly one that keeps no residue, after
    // which the same 1, 2, 1 follows.
    const std::vector<Case> cases = {
        { "finite, rate 0: one particle in the first step", 0, 1, { 1, 0, 0, 0 } },
        { "endless, rate 0: none", 0, -1, { 0, 0, 0, 0 } },
        { "rate 100: one per step", 100, -1, { 1, 1, 1, 1 } },
        { "rate 150: one and two by turns", 150, -1, { 1, 2, 1, 2 } },
        { "finite rate 150 starts with one", 150, 1, { 1, 1, 2, 1 } },
        { "lifetime 0 stops before emitting", 150, 0, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmittedPerStep(Steady(c.rate, c.lifetime), 4), c.perStep);
    }
}

TEST(ParticleEffect, EmissionStopsAtFiveHundredLiveParticles)
{
    auto effect = CParticleEffect::InitFromDefinition(Steady(30000, -1), nullptr);
    effect->StartAt(0, 0);
    effect->Update(kStep);
    EXPECT_EQ(effect->GetLiveCount(), 300);
    // The second step is due 300 more, but there is room for only 200.
    effect->Update(kStep);
    EXPECT_EQ(effect->GetLiveCount(), 500);
    // A rate far beyond any integer is capped too, without overflow.
    auto absurd = CParticleEffect::InitFromDefinition(Steady(2147483647, -1), nullptr);
    absurd->StartAt(0, 0);
    // 2147483647 x 1e30 is about 2e39, past the largest float, so the count has to be limited
    // before it becomes an integer. The 500 are born in this same update, so the huge step does
    // not age them away.
    absurd->Update(1e30f);
    EXPECT_EQ(absurd->GetLiveCount(), 500);
}

TEST(ParticleEffect, FiniteEffectStopsWhenItsLifetimeRunsOut)
{
    auto effect = CParticleEffect::InitFromDefinition(Steady(100, 0.03f), nullptr);
    effect->StartAt(0, 0);
    int steps = 0;
    // The limit of 10 steps makes an effect that never stops fail the count below instead of
    // hanging the test.
    while (!effect->IsStopped() && steps < 10) {
        effect->Update(kStep);
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    const int live = effect->GetLiveCount();
    effect->Update(kStep);
    EXPECT_EQ(effect->GetLiveCount(), live); // no emission, particles live on
    // Starting again sets the age back to zero, so the effect has its whole lifetime before it
    // once more.
    effect->Start();
    EXPECT_EQ(effect->age, 0.0f);
}

// Seed 12345, emitter still at (100, 200), rate 100 endless, lifetime 2, speed
// 1 to 3 straight up, gravity 10, colour from (1, 0.5, 0, 1) to (0, 0.5, 1, 0).
// The expected values were worked out step by step, apart from this program,
// in single precision with the generator's double-precision scaling.
TEST(ParticleEffect, ThreeStepsMatchTheHandWorkedRun)
{
    // Equal minimum and maximum pin life and gravity, which leaves the speed and the placement
    // around the emitter to vary between the particles.
    ParticleDefinition d = Steady(100, -1);
    d.lifeMin = d.lifeMax = 2;
    d.speedMin = 1;
    d.speedMax = 3;
    d.gravityMin = d.gravityMax = 10;
    d.sizeStart = d.sizeEnd = 1;
    const float start[4] = { 1, 0.5f, 0, 1 };
    const float end[4] = { 0, 0.5f, 1, 0 };
    for (int c = 0; c < 4; ++c) {
        d.colourStart[c] = start[c];
        d.colourEnd[c] = end[c];
    }
    // Seeded before the effect is made and run, since the values below depend on every draw taken
    // from here on.
    SeedParticleRandom(12345);
    auto effect = CParticleEffect::InitFromDefinition(d, nullptr);
    effect->StartAt(100, 200);
    for (int i = 0; i < 3; ++i)
        effect->Update(kStep);

    struct Expected {
        float x, y, vx, vy, red, blue, alpha;
    };
    // Oldest first. A particle is not moved or faded in the step that bears it, so the last still
    // has its starting colour, while the first has faded twice by 0.01 / 2, from red 1 to 0.99.
    // The tiny vx comes from the cosine of a single-precision right angle, about -4.37e-8, times
    // the speed: 2.69 gives -1.176e-7.
    const Expected expected[3] = {
        { 101.57445526123047f, 194.22183227539062f, -1.1864538862482732e-07f, -2.5142903327941895f, 0.9900000095367432f,
            0.009999999776482582f, 0.9900000095367432f },
        { 98.62354278564453f, 200.3797149658203f, -5.734205998919606e-08f, -1.2118333578109741f, 0.9950000047683716f,
            0.004999999888241291f, 0.9950000047683716f },
        { 100.79234313964844f, 199.93911743164062f, -1.1759286877577324e-07f, -2.690211296081543f, 1, 0, 1 },
    };
    ASSERT_EQ(effect->GetLiveCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Particle& p = effect->GetParticle(i);
        EXPECT_EQ(p.x, expected[i].x);
        EXPECT_EQ(p.y, expected[i].y);
        EXPECT_EQ(p.vx, expected[i].vx);
        EXPECT_EQ(p.vy, expected[i].vy);
        EXPECT_EQ(p.red, expected[i].red);
        EXPECT_EQ(p.green, 0.5f);
        EXPECT_EQ(p.blue, expected[i].blue);
        EXPECT_EQ(p.alpha, expected[i].alpha);
    }
    // The final state pins the number of draws as well: one added or dropped shows here even if no
    // particle value used it.
    EXPECT_EQ(GetParticleRandomState(), 2963165636u);
}

TEST(ParticleEffect, ASeededEffectRunsTheSameEveryTime)
{
    ParticleDefinition d = Steady(250, -1);
    d.lifeMin = 0.1f;
    d.lifeMax = 0.6f;
    d.spread = 6.28f;
    d.speedMin = 0.5f;
    d.speedMax = 2;
    d.radialMin = -30;
    d.radialMax = 40;
    d.tangentialMin = -20;
    d.tangentialMax = 20;
    d.relative = 1;
    d.sizeStart = 0.2f;
    d.sizeEnd = 1.5f;
    d.sizeVariation = 0.5f;
    d.colourStart[3] = 1;
    d.colourVariation = 0.3f;
    auto run = [&] {
        // Seeding belongs inside the run: without it the second run would go on from the state the
        // first one left.
        SeedParticleRandom(4242);
        auto effect = CParticleEffect::InitFromDefinition(d, nullptr);
        effect->StartAt(300, 300);
        std::vector<float> values;
        // Two seconds of steps against lives of at most 0.6, so particles die and are replaced
        // many times over before the values are compared.
        for (int i = 0; i < 200; ++i) {
            effect->SetPosition(300 + float(i), 300 - 0.5f * float(i));
            effect->Update(kStep);
        }
        for (int i = 0; i < effect->GetLiveCount(); ++i) {
            const Particle& p = effect->GetParticle(i);
            values.insert(values.end(), { p.x, p.y, p.size, p.red, p.alpha });
        }
        return values;
    };
    const std::vector<float> first = run();
    // Guards against comparing two nearly empty runs. At 250 a second, even the shortest life of
    // 0.1 keeps about 25 particles alive, which is 125 values.
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(run(), first);
}

TEST(ParticleEffect, ParticlesAreSpreadAlongTheEmittersWay)
{
    // The emitter moves from (0, 0) to (100, 0) between steps: the particles of
    // the next step lie along that way, give or take the jitter of 2.
    auto effect = CParticleEffect::InitFromDefinition(Steady(10000, -1), nullptr);
    effect->StartAt(0, 0);
    // Moved without an update in between, so the next step still knows (0, 0) as where the emitter
    // was.
    effect->SetPosition(100, 0);
    effect->Update(kStep);
    ASSERT_EQ(effect->GetLiveCount(), 100);
    float lowest = 1000, highest = -1000;
    for (int i = 0; i < effect->GetLiveCount(); ++i) {
        const Particle& p = effect->GetParticle(i);
        lowest = std::min(lowest, p.x);
        highest = std::max(highest, p.x);
        EXPECT_LE(std::fabs(p.y), 2.0f);
    }
    // Placement along the way is drawn at random, so these two bounds are loose; the two after
    // them are the ends of the way widened by the jitter.
    EXPECT_LT(lowest, 20);
    EXPECT_GT(highest, 80);
    EXPECT_GE(lowest, -2);
    EXPECT_LE(highest, 102);
}

TEST(ParticleEffect, AParticleOnTheEmitterGetsNoRadialOrTangentialPush)
{
    // Large accelerations, no speed, no jitter-free placement needed: the emitter
    // is moved onto the particle before the step.
    ParticleDefinition d = Steady(0, 5);
    d.radialMin = d.radialMax = 1000;
    d.tangentialMin = d.tangentialMax = 1000;
    auto effect = CParticleEffect::InitFromDefinition(d, nullptr);
    effect->StartAt(50, 50);
    effect->Update(kStep);
    ASSERT_EQ(effect->GetLiveCount(), 1);
    // A copy, not a reference: the updates that follow change the particle in place.
    const Particle born = effect->GetParticle(0);
    effect->SetPosition(born.x, born.y);
    effect->Update(kStep);
    EXPECT_EQ(effect->GetParticle(0).x, born.x);
    EXPECT_EQ(effect->GetParticle(0).y, born.y);
    // Off the emitter it is pushed.
    effect->SetPosition(born.x - 10, born.y);
    effect->Update(kStep);
    // With the emitter 10 to the left, the outward push is along x and the tangential one along y,
    // so x alone shows the radial part.
    EXPECT_GT(effect->GetParticle(0).x, born.x);
}

TEST(ParticleEffect, ParticlesWithoutLifeGoInTheirFirstStep)
{
    ParticleDefinition d = Steady(100, -1);
    d.lifeMin = d.lifeMax = 0;
    auto effect = CParticleEffect::InitFromDefinition(d, nullptr);
    effect->StartAt(0, 0);
    for (int i = 0; i < 5; ++i) {
        effect->Update(kStep);
        // Old particles are dealt with before new ones are born, and a newborn is not aged in its
        // own step. Otherwise the count would be 0 or 2.
        EXPECT_EQ(effect->GetLiveCount(), 1); // last step's particle gone, a new one born
    }
}

// Sets up the triangle fillers that software drawing needs, and puts the global screen scale back
// so that a test that changes it does not affect the next.
class ParticleDrawing : public ::testing::Test {
protected:
    void SetUp() override { InitTriangleFillerTable(); }
    void TearDown() override { gScreenScale = 1.0f; }

    // One particle of size 2 at (50, 40), half-transparent orange.
    std::unique_ptr<CParticleEffect> OneParticle(Image* image)
    {
        // The jitter may place the particle up to 2 away from (50, 40), so the tests read its real
        // position instead of assuming the emitter's.
        ParticleDefinition d = Steady(0, 5);
        d.sizeStart = d.sizeEnd = 2;
        const float colour[4] = { 1, 0.5f, 0, 0.5f };
        for (int c = 0; c < 4; ++c)
            d.colourStart[c] = d.colourEnd[c] = colour[c];
        auto effect = CParticleEffect::InitFromDefinition(d, image);
        effect->StartAt(50, 40);
        effect->Update(kStep);
        return effect;
    }
};

TEST_F(ParticleDrawing, EachDisplayPathDrawsAtTheScreenScale)
{
    gScreenScale = 0.78125f;
    // Wider than high, so that swapped sides would show: 16 x 2 x 0.78125 is 25, and 8 x 2 x
    // 0.78125 is 12.5, cut to 12.
    RecordingImage particleImage(16, 8);
    auto effect = OneParticle(&particleImage);
    const Particle& p = effect->GetParticle(0);
    const int left = int((p.x - 16 * 2 * 0.5f) * 0.78125f), top = int((p.y - 8 * 2 * 0.5f) * 0.78125f);

    // Additive in software: stretched over the particle's box, unrotated.
    RecordingImage target(800, 600);
    Graphics g(&target);
    effect->blend = true;
    effect->Render(g);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(
        target.calls[0], "DrawImageStretched " + RectText(Rect(left, top, 25, 12)) + " 0,0,16,8 clip 0,0,800,600");
    EXPECT_EQ(target.colors[0], Color(255, 127, 0, 127));

    // Normal in software, and either mode through Direct3D: the matrix path.
    for (bool hardware : { false, true }) {
        target.calls.clear();
        g.hardwareTarget = hardware;
        effect->blend = hardware;
        effect->Render(g);
        ASSERT_EQ(target.calls.size(), 1u);
        // Only the start of the record is compared, as the matrix that follows is not under test
        // here.
        EXPECT_EQ(target.calls[0].rfind("DrawImageWithMatrix", 0), 0u) << target.calls[0];
    }
}

TEST_F(ParticleDrawing, RenderingRestoresTheGraphicsState)
{
    RecordingImage particleImage(4, 4);
    RecordingImage target(100, 100);
    Graphics g(&target);
    g.SetColor(Color(1, 2, 3, 4));
    for (bool blend : { false, true })
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
            auto effect = OneParticle(&particleImage);
            effect->blend = blend;
            g.SetDrawMode(mode);
            // Switched on first, so that finding it off afterwards shows Render did it: mode and
            // colour come back as they were, but tinting ends off.
            g.SetTintImages(true);
            effect->Render(g);
            EXPECT_EQ(g.GetDrawMode(), mode);
            EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 4));
            EXPECT_FALSE(g.GetTintImages());
        }
    // Without an image nothing is drawn, yet the effect simulates.
    auto bare = OneParticle(nullptr);
    target.calls.clear();
    bare->Render(g);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(bare->GetLiveCount(), 1);
}

TEST_F(ParticleDrawing, SoftwareDrawingGoesThroughTheTriangleFillers)
{
    // Declared before the images that are given its address, so it is destroyed after them.
    VelaAppBase app;
    MemoryImage target(&app), particleImage(&app);
    target.SetSize(100, 80);
    target.ClearPixels();
    // White pixels take the tint unchanged, so what is drawn shows the particle's own colour.
    std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    particleImage.SetPixels(white.data(), 4, 4, true);
    auto effect = OneParticle(&particleImage);
    const Particle& p = effect->GetParticle(0);
    Graphics g(&target);
    effect->Render(g);
    // An 8 x 8 box (size 2) around the particle, tinted with its colour.
    const int cx = int(std::floor(p.x)), cy = int(std::floor(p.y));
    const uint32_t centre = target.GetPixels()[cy * 100 + cx];
    EXPECT_GT((centre >> 16) & 0xFF, (centre >> 8) & 0xFF); // orange: more red than green,
    EXPECT_GT((centre >> 8) & 0xFF, 0u);
    EXPECT_EQ(centre & 0xFF, 0u); // and no blue
    int covered = 0;
    for (int i = 0; i < 100 * 80; ++i)
        covered += target.GetPixels()[i] != 0;
    // From 7 x 7 to 9 x 9 pixels: the box lies at a fractional position, so its edges may gain or
    // lose a row or column.
    EXPECT_GE(covered, 49);
    EXPECT_LE(covered, 81);
}

} // namespace
