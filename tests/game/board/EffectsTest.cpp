// The board's small animations: dying cells, collect flights with their
// trails, bubbles behind the pointer and along the oxygen bar.
#include "BoardTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/rasterizer/TriangleFillerTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace boardtest;

namespace {

// Runs the board's effects without a real level or screen: the level is an empty root element, and
// time passes only through Tick or UpdateCollectFlights. What an effect looks like is judged by
// drawing it into a blank image in memory and looking at which pixels are no longer zero. Pictures
// are solid white, so a lit pixel shows where a picture went. Movement and lifetime are read from
// the board's own counts, the flight records and the list of reported arrivals.
struct EffectsFixture {
    KindFolder folder;
    FakeBoardServices services;
    std::unique_ptr<TestBoard> board;

    EffectsFixture() { board = std::make_unique<TestBoard>(&services, folder.Write("level.xml", "<Root_Element/>")); }
};

std::unique_ptr<MemoryImage> White(int width, int height)
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetSize(width, height);
    for (int i = 0; i < width * height; ++i)
        image->GetPixels()[i] = 0xFFFFFFFF;
    image->NoteBitsChanged();
    return image;
}

// Counts any pixel that is not zero, however faint, so it measures the area covered and not the
// fading. The target must start out blank.
int LitPixels(MemoryImage& target)
{
    int lit = 0;
    for (int i = 0; i < target.GetWidth() * target.GetHeight(); ++i)
        lit += target.GetPixels()[i] != 0;
    return lit;
}

// A removed cell keeps its size and strength for 0.2 s, then shrinks and fades,
// and is gone once 0.7 s have passed.
TEST(DyingCells, KeepTheirSizeAtFirstThenShrinkAndGo)
{
    EffectsFixture f;
    auto picture = White(20, 20);
    f.board->AddDyingCell(picture.get(), 50, 50, Rect(0, 0, 20, 20));
    // A new target for each call, so that an earlier drawing does not add to the count.
    const auto drawn = [&] {
        MemoryImage target(nullptr);
        target.SetSize(100, 100);
        Graphics g(&target);
        f.board->DrawDyingCells(&g);
        return LitPixels(target);
    };
    // 19 ticks are 0.19 s, just short of the 0.2 s at full size: 20 x 20 = 400 pixels.
    for (int tick = 0; tick < 19; ++tick)
        f.board->Tick();
    EXPECT_EQ(drawn(), 400);
    for (int tick = 0; tick < 31; ++tick)
        f.board->Tick();
    // At that scale a side is about 10 pixels, so roughly 104 of the 400 are covered; the bounds
    // leave room for rounding at the edges.
    const int half = drawn(); // age 0.5: k = 0.51
    EXPECT_LT(half, 140);
    EXPECT_GT(half, 60);
    // This makes 69 ticks, 0.69 s, and the two below make 71. The test steps over 0.7 s itself,
    // where rounding of the summed time could decide either way.
    for (int tick = 0; tick < 19; ++tick)
        f.board->Tick();
    EXPECT_EQ(f.board->GetDyingCellCount(), 1);
    for (int tick = 0; tick < 2; ++tick)
        f.board->Tick();
    EXPECT_EQ(f.board->GetDyingCellCount(), 0);
}

TEST(CollectFlights, ArriveTogetherReportTheirSideAndLetTheirTrailsDieOut)
{
    EffectsFixture f;
    TestBoard& board = *f.board;
    // The two short flights, 2 units and 1 unit long, are launched around the long one, so a
    // single update has to remove the first and the last and keep the middle one. At 300 units a
    // second a tick covers 3 units, enough for both.
    CollectFlight* left = board.LaunchCollectTrail(500, 500, 502, 500, "a");
    left->complete = true;
    CollectFlight* far = board.LaunchCollectTrail(0, 0, 400, 400, "c");
    board.LaunchCollectTrail(600, 300, 601, 300, "b");
    EXPECT_EQ(board.GetParticleManager()->GetCount(), 3); // the trails
    EXPECT_EQ(far->speed, 300);
    EXPECT_EQ(far->curve, 1);
    board.UpdateCollectFlights();
    EXPECT_EQ(board.GetFlightCount(), 1);
    EXPECT_EQ(board.arrived, (std::vector<std::string> { "a<", "b>" }));
    // Two flights arrive but only the one marked complete plays this sound.
    EXPECT_EQ(std::count(f.services.sounds.begin(), f.services.sounds.end(), "SOUND_COMPLETE_COLLECT/0"), 1);
    const CollectFlight& moving = *board.GetFlight(0);
    EXPECT_GT(moving.x, 0);
    // The target lies on the diagonal, so a straight flight would keep x and y equal.
    EXPECT_GT(moving.y, moving.x); // the fresh curve bends it downward
    // The far one speeds up and lands on its target without a report.
    far->report = false;
    // Starts at 1 for the update already made above.
    int ticks = 1;
    while (board.GetFlightCount() > 0 && ticks < 1000) {
        board.UpdateCollectFlights();
        ++ticks;
    }
    EXPECT_EQ(board.GetFlightCount(), 0);
    EXPECT_LT(ticks, 200);
    EXPECT_EQ(board.arrived.size(), 2u);
}

// A flight is drawn as four fading copies strung out behind it along its way,
// none on its own point.
TEST(CollectFlights, DrawGhostCopiesBehindThemselves)
{
    InitTriangleFillerTable(); // scaled and turned pictures are drawn as triangles
    EffectsFixture f;
    auto picture = White(6, 6);
    f.services.images["IMAGE_CELL_A"] = picture.get();
    f.board->LaunchCollectTrail(100, 300, 400, 300, "a");
    for (int tick = 0; tick < 40; ++tick)
        f.board->UpdateCollectFlights();
    // After 40 updates the flight must still be on its way, or there would be nothing left to look
    // at.
    const CollectFlight& flight = *f.board->GetFlight(0);
    MemoryImage target(nullptr);
    target.SetSize(500, 500);
    Graphics g(&target);
    f.board->DrawCollectFlights(&g);
    const auto lit
        = [&](float x, float y) { return target.GetPixels()[static_cast<int>(y) * 500 + static_cast<int>(x)] != 0; };
    const float dx = flight.targetX - flight.x;
    const float dy = flight.targetY - flight.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The gap between copies grows with the flight's age: an age of 0.4 puts them 8, 16, 24 and 32
    // units back. They lie on the line from the target through the flight, not along the curved
    // path already flown.
    const float step = flight.age * 20;
    EXPECT_FALSE(lit(flight.x, flight.y));
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(lit(flight.x - dx / length * step * static_cast<float>(i),
            flight.y - dy / length * step * static_cast<float>(i)))
            << i;
}

TEST(MouseBubbles, RiseOnlyWhileThePlayingFieldIsHidden)
{
    EffectsFixture f;
    TestBoard& board = *f.board;
    auto bubble = White(10, 10);
    f.services.images["IMAGE_BUBBLE"] = bubble.get();
    CParticleManager& particles = *board.GetParticleManager();
    // Just short of the 1024 used below, so the field is not fully hidden and even a long move of
    // the pointer leaves no bubble.
    board.slideOffset = 1000;
    board.OnMouseMove(10, 10);
    board.OnMouseMove(300, 300);
    EXPECT_EQ(particles.GetCount(), 0);
    board.slideOffset = 1024;
    // Repeating the same point gives the next move a known start, whatever was remembered while
    // the field was showing.
    board.OnMouseMove(300, 300);
    board.OnMouseMove(310, 305); // 15 units: not more than 15
    EXPECT_EQ(particles.GetCount(), 0);
    // The distance is the sum of both axes: the move before was 10 + 5 = 15, this one is 10 + 6 =
    // 16 and passes the limit.
    board.OnMouseMove(320, 311);
    EXPECT_EQ(particles.GetCount(), 1);
}

TEST(BarBubbles, TenRunAlongTheBarCutAtBothEnds)
{
    EffectsFixture f;
    TestBoard& board = *f.board;
    board.Tick();
    EXPECT_EQ(board.GetBarBubbleCount(), 10);
    auto bubble = White(10, 10);
    f.services.images["IMAGE_BUBBLE_SMALL"] = bubble.get();
    MemoryImage target(nullptr);
    target.SetSize(300, 100);
    Graphics g(&target);
    board.DrawBubbles(&g, 100, 20, Rect(0, 0, 40, 10));
    EXPECT_EQ(LitPixels(target), 0); // all still left of the bar
    // Time for some bubbles to reach the bar. The first drawing left the target blank, so whatever
    // is lit afterwards comes from the second.
    for (int tick = 0; tick < 60; ++tick)
        board.Tick();
    board.DrawBubbles(&g, 100, 20, Rect(0, 0, 40, 10));
    EXPECT_GT(LitPixels(target), 0);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (target.GetPixels()[y * 300 + x] == 0)
                continue;
            // The bar covers x 100 to 140, with one pixel of slack at either end. An uncut bubble,
            // 10 wide, could stick out much further while it enters or leaves.
            EXPECT_GE(x, 99);
            EXPECT_LE(x, 141);
        }
    }
}

} // namespace
