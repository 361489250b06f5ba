// Swimming sprites and fading labels: crossings, arrival, dodging the pointer,
// the heading, cel animation and drawing; labels rising, fading and leaving.
#include "FakeEffectsHost.h"
#include "framework/graphics/TestDoubles.h"

#include "framework/core/RandomGenerator.h"
#include "framework/core/VelaAppBase.h"
#include "game/app/LabelManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/SwimmingSprite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SwimmingSpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SeedRandom(5);
        fish.SetSize(120, 40); // four cels of 30 x 40 in one row
        fish.celColumns = 4;
        fish.animation = std::make_unique<CelAnimation>();
        fish.animation->defaultDelay = 2;
    }
    void TearDown() override { gScreenScale = 1.0f; }

    VelaAppBase app;
    MemoryImage fish { &app };
    FakeEffectsHost host;
};

TEST_F(SwimmingSpriteTest, CrossesFromOneSideToTheOtherOnAGentleSlope)
{
    int mirroredCrossings = 0;
    for (int i = 0; i < 40; ++i) {
        CSwimmingSprite sprite(host, &fish);
        const bool mirrored = sprite.IsMirrored();
        mirroredCrossings += mirrored;
        EXPECT_EQ(sprite.GetX(), mirrored ? 1100 : -100);
        EXPECT_EQ(sprite.GetTargetX(), mirrored ? -100 : 1100);
        EXPECT_LE(std::fabs(sprite.GetTargetY() - sprite.GetY()), 100);
        EXPECT_GE(sprite.GetScale(), 0.8f);
        EXPECT_LE(sprite.GetScale(), 1.0f);
        EXPECT_NE(sprite.GetImageCopy(), nullptr);
        EXPECT_LT(sprite.GetFrame(), 4);
    }
    EXPECT_EQ(host.mirrored, mirroredCrossings); // every right-to-left copy is mirrored
    EXPECT_GT(mirroredCrossings, 10);
    EXPECT_LT(mirroredCrossings, 35);
}

TEST_F(SwimmingSpriteTest, ArrivesExactlyOnItsTargetAndStays)
{
    CSwimmingSprite sprite(host, &fish);
    sprite.SetPosition(100, 100);
    sprite.SetTarget(103, 104); // 5 away; base speed is at least 15, times a step of 50
    EXPECT_TRUE(sprite.IsSwimming());
    sprite.Update(50, false);
    EXPECT_EQ(sprite.GetX(), 103);
    EXPECT_EQ(sprite.GetY(), 104);
    EXPECT_FALSE(sprite.IsSwimming());
    sprite.Update(1, false);
    EXPECT_EQ(sprite.GetX(), 103);

    // With respawn it starts a new crossing from a side, with a new copy.
    const int copies = host.copiesMade;
    sprite.Update(50, true);
    EXPECT_EQ(host.copiesMade, copies + 1);
    EXPECT_TRUE(sprite.GetX() == 1100 || sprite.GetX() == -100);
}

TEST_F(SwimmingSpriteTest, DodgesAPointerHeldOnItAndCalmsDownAfterwards)
{
    CSwimmingSprite sprite(host, &fish);
    sprite.SetPosition(500, 300);
    sprite.SetTarget(1100, 300);
    gScreenScale = 0.5f;
    host.mouseX = 250; // (500, 290) in design units: just above the fish
    host.mouseY = 145;
    const float expectedFactor[] = { 2, 3, 4, 5, 5 };
    for (int i = 0; i < 5; ++i) {
        sprite.SetPosition(500, 300); // held under the pointer
        sprite.Update(1, true);
        EXPECT_EQ(sprite.GetDodgeY(), 10.0f * float(i + 1));
        EXPECT_EQ(sprite.GetSpeedFactor(), expectedFactor[i]);
    }
    for (int i = 0; i < 10; ++i) {
        sprite.SetPosition(500, 300);
        sprite.Update(1, true);
    }
    EXPECT_EQ(sprite.GetDodgeY(), 100); // capped

    host.mouseX = -1000; // far away
    sprite.Update(1, true);
    EXPECT_EQ(sprite.GetSpeedFactor(), 4.95f);
    EXPECT_EQ(sprite.GetDodgeY(), 99);
    // A pointer below pushes the other way.
    host.mouseX = 250;
    host.mouseY = 155;
    sprite.SetPosition(500, 300);
    sprite.Update(1, true);
    EXPECT_EQ(sprite.GetDodgeY(), 89);
}

TEST_F(SwimmingSpriteTest, TurnsItsNoseAlongItsHeading)
{
    struct Case {
        float targetX, targetY;
        bool mirrored;
        float angle;
    };
    const float pi = 3.14159265f;
    CSwimmingSprite sprite(host, &fish);
    for (const Case& c : std::vector<Case> {
             { 1100, 300, false, 0 },
             { 600, 200, false, pi / 4 }, // up and right: the nose turns up
             { 600, 400, false, -pi / 4 },
         }) {
        while (sprite.IsMirrored() != c.mirrored)
            sprite.Respawn();
        sprite.SetPosition(500, 300);
        sprite.SetTarget(c.targetX, c.targetY);
        sprite.Update(0, false);
        EXPECT_NEAR(sprite.GetAngle(), c.angle, 1e-5f) << c.targetX << "," << c.targetY;
    }
    // Straight ahead to the left, mirrored: the heading's x is -1 at the edge of
    // the arc cosine's domain, and the angle is acos(-1) + pi.
    while (!sprite.IsMirrored())
        sprite.Respawn();
    sprite.SetPosition(500, 300.0001f);
    sprite.SetTarget(-100, 300);
    sprite.Update(0, false);
    EXPECT_FALSE(std::isnan(sprite.GetAngle()));
    EXPECT_NEAR(std::fabs(sprite.GetAngle()), 2 * pi, 1e-4f);
}

TEST_F(SwimmingSpriteTest, AnimatesThroughItsCelsAndDrawsTheCurrentOne)
{
    CSwimmingSprite sprite(host, &fish);
    while (sprite.IsMirrored())
        sprite.Respawn();
    const float start = sprite.GetFrame();
    sprite.Update(1, false);
    EXPECT_EQ(sprite.GetFrame(), std::fmod(start + 0.5f, 4.0f)); // speed factor 1 over delay 2

    RecordingImage target(1024, 768);
    Graphics g(&target);
    sprite.Draw(g);
    ASSERT_EQ(target.calls.size(), 1u);
    const int column = int(sprite.GetFrame());
    EXPECT_NE(target.calls[0].find(RectText(Rect(column * 30, 0, 30, 40))), std::string::npos) << target.calls[0];

    // Mirrored copies run their cels right to left.
    while (!sprite.IsMirrored())
        sprite.Respawn();
    target.calls.clear();
    sprite.Draw(g);
    const int mirroredColumn = 3 - int(sprite.GetFrame());
    EXPECT_NE(target.calls[0].find(RectText(Rect(mirroredColumn * 30, 0, 30, 40))), std::string::npos)
        << target.calls[0];
}

TEST_F(SwimmingSpriteTest, ImagesWithOneCelOrNoAnimationStillSwim)
{
    MemoryImage plain(&app);
    plain.SetSize(20, 10);
    CSwimmingSprite sprite(host, &plain);
    for (int i = 0; i < 5; ++i) {
        sprite.Update(1, true);
        EXPECT_EQ(sprite.GetFrame(), 0); // one cel: always cel 0
    }
    RecordingImage target(1024, 768);
    Graphics g(&target);
    sprite.Draw(g);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_NE(target.calls[0].find(" 0,0,20,10"), std::string::npos) << target.calls[0];

    // A grid that claims no cels must not stall the frame counter.
    plain.celColumns = 0;
    CSwimmingSprite odd(host, &plain);
    odd.Update(1, true);
    EXPECT_EQ(odd.GetFrame(), 0);

    // Freed copies draw nothing; the destructor frees what is left.
    sprite.FreeImage();
    target.calls.clear();
    sprite.Draw(g);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(SwimmingSpriteTest, ScaleRangeAndLayer)
{
    CSwimmingSprite sprite(host, &fish);
    EXPECT_TRUE(sprite.GetLayer());
    sprite.SetScaleRange(0.3f, 0.5f, false);
    EXPECT_FALSE(sprite.GetLayer());
    EXPECT_GE(sprite.GetScale(), 0.3f);
    EXPECT_LE(sprite.GetScale(), 0.5f);
    sprite.Respawn();
    EXPECT_GE(sprite.GetScale(), 0.3f);
    EXPECT_LE(sprite.GetScale(), 0.5f);
}

TEST(LabelManager, LabelsRiseFadeAndLeaveInOrder)
{
    FixedFont font;
    CLabelManager labels;
    labels.Update(); // empty: nothing happens
    EXPECT_EQ(labels.GetCount(), 0u);
    labels.Add(std::make_unique<CFadingLabel>("short", 100, 10, 50, u"a", 0.05f, &font));
    labels.Add(std::make_unique<CFadingLabel>("long", 50, 20, 60, u"b", 2, &font));
    for (int i = 0; i < 3; ++i)
        labels.Update();
    RecordingImage target(200, 200);
    Graphics g(&target);
    labels.Draw(g);
    ASSERT_EQ(font.draws.size(), 2u);
    EXPECT_EQ(font.draws[0].y, 47); // 1 per update
    EXPECT_EQ(font.draws[0].color, Color(125, 125, 125, int(0.02f * 255)));
    EXPECT_EQ(font.draws[1].y, 58); // 0.5 per update
    EXPECT_EQ(font.draws[1].color.alpha, int(0.03f * 255)); // still appearing
    labels.Update();
    labels.Update();
    EXPECT_EQ(labels.GetCount(), 1u); // the short one has faded
    labels.Clear();
    EXPECT_EQ(labels.GetCount(), 0u);
}

} // namespace
