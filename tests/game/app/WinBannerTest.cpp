// The level-won banner and the drift: launch timing and row layout, the win
// sound, exits with trails, missing images, and the drift's bounded wander.
#include "FakeEffectsHost.h"
#include "framework/graphics/TestDoubles.h"

#include "framework/core/RandomGenerator.h"
#include "framework/core/VelaAppBase.h"
#include "game/app/ScreenScale.h"
#include "game/app/WinBanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Shares a fake host and its images among the banner tests. The banner itself is a local of each
// test, so it is gone before the host and the images it uses.
class WinBannerTest : public ::testing::Test {
protected:
    // A fixed seed makes the random choices repeat from run to run.
    void SetUp() override { SeedRandom(99); }
    // The scale is a global, so a test that changes it must not pass its value on to the next.
    void TearDown() override { gScreenScale = 1.0f; }

    // Registers an image of the given size under the path.
    std::vector<WinImageEntry> Table(std::initializer_list<std::pair<int, float>> heightsAndWidths)
    {
        std::vector<WinImageEntry> table;
        for (auto [height, width] : heightsAndWidths) {
            // Numbering restarts with each call, so a second table in one test registers
            // images/win_0 anew. The earlier image stays alive in `owned`.
            const std::string path = "images/win_" + std::to_string(table.size());
            // The picture is 10 narrower than its room in the row: a width of 100 gives a 90-wide
            // image, so a mix-up of the two shows.
            owned.push_back(std::make_unique<RecordingImage>(int(width) - 10, height));
            host.images[path] = owned.back().get();
            table.push_back({ path, width });
        }
        return table;
    }
    static void Run(CWinBanner& banner, int updates)
    {
        for (int i = 0; i < updates; ++i)
            banner.Update();
    }

    FakeEffectsHost host;
    // The host has only raw pointers to these. Growing the vector moves the unique_ptrs but not
    // the images, so the pointers stay valid.
    std::vector<std::unique_ptr<RecordingImage>> owned;
};

TEST_F(WinBannerTest, ImagesLaunchEveryTwentyUpdatesIntoACentredRow)
{
    CWinBanner banner(host, Table({ { 40, 100 }, { 60, 200 } }));
    // The rooms total 300 and are centred on x 512: 512 - 150 = 362. The second image then starts
    // at 362 + 100 = 462.
    EXPECT_EQ(banner.GetStartX(), 362);
    Run(banner, 20);
    ASSERT_EQ(banner.GetItems().size(), 1u);
    const WinBannerItem& first = *banner.GetItems()[0];
    EXPECT_EQ(first.targetX, 362);
    EXPECT_EQ(first.targetY, 310); // 350 - the image's height
    // This makes 39 updates; the second launch comes on the 40th.
    Run(banner, 19);
    EXPECT_EQ(banner.GetItems().size(), 1u);
    Run(banner, 1);
    ASSERT_EQ(banner.GetItems().size(), 2u);
    EXPECT_EQ(banner.GetItems()[1]->targetX, 462);
    EXPECT_EQ(banner.GetItems()[1]->targetY, 290);
    EXPECT_TRUE(host.sounds.empty()); // fewer than four images: no win sound

    // Flying in, fading in, and after a while resting near their places.
    Run(banner, 300);
    for (const auto& item : banner.GetItems()) {
        EXPECT_EQ(item->alpha, 255);
        // The last launch was 300 updates ago, well short of the 450 or so after which the exit
        // starts.
        EXPECT_FALSE(item->exiting);
        EXPECT_NEAR(item->x, item->targetX, 8);
        EXPECT_NEAR(item->y, item->targetY, 8);
        EXPECT_GE(item->overshootCount, 2);
    }
}

TEST_F(WinBannerTest, TheFourthLaunchPlaysTheWinSound)
{
    CWinBanner banner(host, Table({ { 10, 50 }, { 10, 50 }, { 10, 50 }, { 10, 50 }, { 10, 50 } }));
    // Launches fall on updates 20, 40, 60 and 80, so after 79 only three images are out.
    Run(banner, 79);
    EXPECT_TRUE(host.sounds.empty());
    Run(banner, 1);
    EXPECT_EQ(host.sounds, std::vector<std::string> { "SOUND_LEVEL_WIN/0" });
    Run(banner, 40);
    // The fifth launch, on update 100, must not play the sound again.
    EXPECT_EQ(host.sounds.size(), 1u);
}

TEST_F(WinBannerTest, AllItemsExitTogetherWithTrails)
{
    RecordingImage trailImage(8, 8);
    host.images["IMAGE_TRAILS"] = &trailImage;
    CWinBanner banner(host, Table({ { 30, 100 }, { 30, 100 }, { 30, 100 } }));
    Run(banner, 60); // all three launched; the timer restarts at the last launch
    Run(banner, 440);
    int waited = 0;
    // Steps singly to catch the update on which the first item leaves. No item may go before it,
    // and below all must be going, so they leave together; the limit of 20 ends the loop if none
    // does.
    while (!banner.GetItems()[0]->exiting && waited < 20) {
        for (const auto& item : banner.GetItems())
            EXPECT_FALSE(item->exiting);
        Run(banner, 1);
        ++waited;
    }
    EXPECT_GE(waited, 10); // about 4.5 s after the last launch
    ASSERT_EQ(host.particles.GetCount(), 3);
    EXPECT_EQ(host.requestedDefinitions.front(), "particles/trail.psi");
    for (const auto& item : banner.GetItems()) {
        EXPECT_TRUE(item->exiting);
        EXPECT_TRUE(item->targetY == -150 || item->targetY == 850);
        CParticleEffect* trail = host.particles.GetEffect(item->trail);
        ASSERT_NE(trail, nullptr);
        EXPECT_TRUE(trail->blend);
        EXPECT_EQ(trail->GetImage(), &trailImage);
    }
    // The trails follow the items; clearing kills them.
    Run(banner, 102);
    // 102 updates of 2.5 add up to 255, a whole fade.
    for (const auto& item : banner.GetItems())
        EXPECT_EQ(item->alpha, 0);
    host.particles.Update(0.01f);
    banner.Clear();
    // The count must drop within Clear itself, as no particle update follows it.
    EXPECT_EQ(host.particles.GetCount(), 0);
    EXPECT_TRUE(banner.GetItems().empty());
}

TEST_F(WinBannerTest, ItemsExitWithoutTrailsWhenTheManagerIsFullOrAbsent)
{
    const ParticleDefinition endless = host.trail.definition;
    // Fills every slot with endless effects, so none frees up and the exit finds no room for a
    // trail.
    for (int i = 0; i < CParticleManager::kMaxEffects; ++i)
        host.particles.SpawnEffect(endless, nullptr, 0, 0);
    CWinBanner banner(host, Table({ { 30, 100 } }));
    // 20 updates to the launch and 460 more, past the latest exit that the test above allows.
    Run(banner, 20 + 460);
    ASSERT_EQ(banner.GetItems().size(), 1u);
    EXPECT_TRUE(banner.GetItems()[0]->exiting);
    EXPECT_TRUE(banner.GetItems()[0]->trail.IsNull());

    host.boardOpen = false;
    CWinBanner noBoard(host, Table({ { 30, 100 } }));
    Run(noBoard, 20 + 460);
    EXPECT_TRUE(noBoard.GetItems()[0]->exiting);
    noBoard.Clear();
}

TEST_F(WinBannerTest, AnEndedTrailLeavesTheBannerHarmless)
{
    // A finite trail stops on its own and the manager deletes it while the item
    // still holds its handle; moving and clearing must not touch it.
    host.trail.definition.effectLifetime = 0.005f;
    host.trail.definition.lifeMin = host.trail.definition.lifeMax = 0.001f;
    RecordingImage trailImage(8, 8);
    host.images["IMAGE_TRAILS"] = &trailImage;
    CWinBanner banner(host, Table({ { 30, 100 } }));
    Run(banner, 20 + 460);
    ASSERT_EQ(host.particles.GetCount(), 1);
    // Each step of 0.01 outlasts both the effect's 0.005 and its particles' 0.001; after the
    // second the manager has dropped the trail.
    host.particles.Update(0.01f);
    host.particles.Update(0.01f);
    ASSERT_EQ(host.particles.GetCount(), 0);
    // Another effect takes the freed slot.
    ParticleDefinition endless;
    endless.effectLifetime = -1;
    endless.emissionRate = 100;
    endless.lifeMin = endless.lifeMax = 1;
    const ParticleEffectHandle other = host.particles.SpawnEffect(endless, nullptr, 7, 7);
    // The item still holds the old handle. Were it matched by slot alone, these updates would drag
    // the new effect along and Clear would kill it.
    Run(banner, 10);
    banner.Clear();
    ASSERT_NE(host.particles.GetEffect(other), nullptr);
    host.particles.Update(0.01f);
    // An emission rate of 100 over a step of 0.01 gives exactly one particle, born near the
    // effect's position of 7.
    ASSERT_EQ(host.particles.GetEffect(other)->GetLiveCount(), 1);
    EXPECT_NEAR(host.particles.GetEffect(other)->GetParticle(0).x, 7, 2); // not moved by the banner
}

TEST_F(WinBannerTest, AMissingImageIsSkippedButKeepsItsRoom)
{
    std::vector<WinImageEntry> table = Table({ { 20, 100 }, { 20, 100 } });
    table.insert(table.begin() + 1, WinImageEntry { "images/missing", 150 });
    CWinBanner banner(host, table);
    // The missing image's 150 counts too: 100 + 150 + 100 = 350, half of which is 175.
    EXPECT_EQ(banner.GetStartX(), 512 - 175);
    // Long enough for three launch turns, one for each entry of the table.
    Run(banner, 60);
    ASSERT_EQ(banner.GetItems().size(), 2u);
    EXPECT_EQ(banner.GetItems()[0]->targetX, 337);
    EXPECT_EQ(banner.GetItems()[1]->targetX, 337 + 100 + 150);

    RecordingImage target(1024, 768);
    Graphics g(&target);
    banner.Draw(g);
    EXPECT_EQ(target.calls.size(), 2u);
}

TEST_F(WinBannerTest, AnEmptyTableDrawsAndExitsNothing)
{
    CWinBanner banner(host, {});
    // Goes past both the launches and the exit time, so neither may trip over an empty list.
    Run(banner, 1000);
    EXPECT_TRUE(banner.GetItems().empty());
    EXPECT_EQ(host.particles.GetCount(), 0);
    RecordingImage target(100, 100);
    Graphics g(&target);
    banner.Draw(g);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_FALSE(g.GetTintImages());
}

TEST_F(WinBannerTest, DrawsEachImageCentredAtTheScreenScaleWithItsAlpha)
{
    // 640 / 1024 and 480 / 768 are both 0.625, matching the target below.
    gScreenScale = 0.625f;
    // The odd height tells the two halves apart: the centre uses 41 / 2 cut to 20, the box the
    // full 20.5.
    CWinBanner banner(host, Table({ { 41, 100 } }));
    Run(banner, 20);
    Run(banner, 10);
    const WinBannerItem& item = *banner.GetItems()[0];
    RecordingImage target(640, 480);
    Graphics g(&target);
    banner.Draw(g);
    ASSERT_EQ(target.calls.size(), 1u);
    // A pure scale draws stretched over the image's box around the centre point.
    const auto offset = item.drift->GetOffset();
    // The drift's offset counts one and a half times, and 45 is half of the image's 90. Scaling
    // comes last, so the offset shrinks with the screen.
    const float cx = (item.x + 1.5f * offset.x + 45) * 0.625f;
    const float cy = (item.y + 1.5f * offset.y + 20) * 0.625f;
    const float hw = 0.625f * 45, hh = 0.625f * 20.5f;
    EXPECT_EQ(target.calls[0],
        "DrawImageStretched " + RectText(Rect(int(cx - hw), int(cy - hh), int(2 * hw), int(2 * hh)))
            + " 0,0,90,41 clip 0,0,640,480");
    EXPECT_EQ(target.colors[0], Color(255, 255, 255, int(item.alpha)));
    EXPECT_EQ(int(item.alpha), 27); // 11 updates of 2.5, the launch update included
}

TEST(Drift, WandersSlowlyAndStaysNearTheSquare)
{
    SeedRandom(7);
    CDrift drift;
    auto before = drift.GetOffset();
    float largestStep = 0, largestOffset = 0;
    for (int i = 0; i < 20000; ++i) {
        drift.Update(0.01f);
        const auto now = drift.GetOffset();
        largestStep = std::max({ largestStep, std::fabs(now.x - before.x), std::fabs(now.y - before.y) });
        largestOffset = std::max({ largestOffset, std::fabs(now.x), std::fabs(now.y) });
        before = now;
    }
    // Directions have length 1, so a step of 0.01 moves neither axis by more than 0.01; the small
    // extra allows for float rounding.
    EXPECT_LE(largestStep, 0.01f + 1e-6f);
    EXPECT_GT(largestOffset, 0.5f); // it does wander
    EXPECT_LT(largestOffset, 1.5f); // and turns back soon after leaving the square
}

TEST(Drift, NewDirectionsPointBackTowardTheCentre)
{
    SeedRandom(3);
    CDrift drift;
    // Push the offset out to the lower right, then check the chosen directions.
    for (int i = 0; i < 5000 && !(drift.GetOffset().x > 0.5f && drift.GetOffset().y > 0.5f); ++i)
        drift.Update(0.01f);
    const auto offset = drift.GetOffset();
    // The offset is read once and no Update runs here, so all 50 random picks are judged against
    // the same place.
    for (int i = 0; i < 50; ++i) {
        const auto d = drift.PickDirection();
        EXPECT_NEAR(std::hypot(d.x, d.y), 1.0f, 1e-5f);
        if (offset.x != 0) {
            // A product of zero or less means the direction opposes the offset or is level on that
            // axis: at x 0.6, d.x may be -0.8 or 0 but not 0.8.
            EXPECT_LE(d.x * offset.x, 0);
        }
        if (offset.y != 0) {
            EXPECT_LE(d.y * offset.y, 0);
        }
    }
}

} // namespace
