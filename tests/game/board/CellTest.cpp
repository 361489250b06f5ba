// The cell: mirroring, kind changes, movement with the landing bounce, the
// per-tick effects, parts sinking off the board, animation frames and drawing.
#include "BoardTestSupport.h"

#include "framework/graphics/CelAnimation.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace boardtest;

namespace {

// Drives single cells by hand, outside a grid's own update, and checks where they are, what they
// report and what they draw. The fixture's manager serves only to look up kinds, while the fake
// services supply images and record sounds, and the test board holds the tick count and the
// credited parts. A cell moves only through Update, so the movement tests start a move, tick, then
// read the result. One tick is a hundredth of a second, places are 60 units apart and y grows
// downward.
std::unique_ptr<MemoryImage> SolidImage(int width, int height, uint32_t colour, int celColumns = 1)
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetSize(width, height);
    uint32_t* bits = image->GetPixels();
    for (int i = 0; i < width * height; ++i)
        bits[i] = colour;
    image->NoteBitsChanged();
    image->celColumns = celColumns;
    return image;
}

// Members are destroyed in reverse order, so the manager and the board go before the services they
// were given a pointer to. Keep that order when adding members.
struct CellFixture {
    KindFolder folder;
    FakeBoardServices services;
    std::unique_ptr<TestBoard> board;
    std::unique_ptr<CCellManager> manager;

    CellFixture()
    {
        const std::string level = folder.Write("level.xml", LevelXml(4, 4));
        board = std::make_unique<TestBoard>(&services, level);
        manager = std::make_unique<CCellManager>(&services, level, CCellManager::Build::EmptyGrid);
    }
    CCellConfig Kind(char symbol) { return manager->GetCellConfig(KindPath(symbol)); }
    std::unique_ptr<CCell> Make(char symbol)
    {
        auto cell = std::make_unique<CCell>(&services, Kind(symbol));
        // With this origin column c, row r lies at (100 + 60c, 100 + 60r), which is where the
        // positions expected below come from. A cell that is given no place starts at column 0,
        // row 0.
        cell->SetAreaOrigin(100, 100);
        return cell;
    }
    // Updates until the cell stops (at most a few seconds of ticks); the least y
    // seen once it has landed (the top of its bounce).
    float RunUntilStill(CCell& cell)
    {
        float least = 1e9f;
        bool landed = false;
        for (int tick = 0; tick < 1000 && cell.IsMoving(); ++tick) {
            cell.Update();
            // Latched, because the phase runs 1 while falling, 2 to 4 in the bounce, and is back
            // at 0 for the last stretch. A cell that never lands leaves the result at 1e9.
            landed = landed || cell.GetLandingPhase() >= 2;
            if (landed)
                least = std::min(least, cell.GetPosition().second);
        }
        return least;
    }
};

TEST(Cell, MirroringIsDrawnPerCellOnlyForKindsThatAllowIt)
{
    CellFixture f;
    auto plain = SolidImage(8, 8, 0xFF112233);
    f.services.images["IMAGE_CELL_MIRROR"] = plain.get();
    SeedRandom(77);
    int mirrored = 0;
    Image* shared = nullptr;
    for (int i = 0; i < 100; ++i) {
        auto cell = f.Make('M');
        if (cell->IsMirrored()) {
            ++mirrored;
            EXPECT_NE(cell->GetImage(), plain.get());
            if (!shared)
                shared = cell->GetImage();
            EXPECT_EQ(cell->GetImage(), shared); // one mirrored copy for the kind
        }
        EXPECT_FALSE(f.Make('a')->IsMirrored());
    }
    // The seed makes the draws repeatable; 36 to 62 mirrored out of 100 passes, a loose band
    // around one half.
    EXPECT_GT(mirrored, 35);
    EXPECT_LT(mirrored, 63);
    EXPECT_EQ(f.services.images["mirror_mirrored"], shared);
}

TEST(Cell, KindChangesKeepTheStartFrameAndPlace)
{
    CellFixture f;
    auto strip = SolidImage(40, 10, 0xFF00FF00, 4);
    f.services.images["IMAGE_CELL_MIRROR"] = strip.get();
    // Both kinds share one strip, so after the change the cell must show the strip itself again
    // and not its mirrored copy.
    f.services.images["IMAGE_CELL_A"] = strip.get();
    SeedRandom(5);
    std::unique_ptr<CCell> cell;
    // Mirroring is drawn when a cell is made, so cells are made anew until one comes out mirrored.
    // The null check covers the first pass, before there is a cell.
    for (int i = 0; i < 50 && !(cell && cell->IsMirrored()); ++i)
        cell = f.Make('M');
    ASSERT_TRUE(cell->IsMirrored());
    cell->SetGridPlace(2, 3);
    const int frame = cell->GetStartFrame();
    cell->SetConfig(f.Kind('a'));
    EXPECT_FALSE(cell->IsMirrored());
    EXPECT_EQ(cell->GetImage(), strip.get());
    EXPECT_EQ(cell->GetStartFrame(), frame);
    // Column 2 gives 100 + 2 x 60 = 220 and row 3 gives 100 + 3 x 60 = 280: the new kind leaves
    // the place alone.
    EXPECT_EQ(cell->GetPosition(), std::make_pair(220.0f, 280.0f));
}

struct FallCase {
    int fromRow, toRow;
    float bounce; // units above the grid place at the top of the bounce
};

class CellFall : public testing::TestWithParam<FallCase> { };

TEST_P(CellFall, BouncesByTheLengthOfTheFall)
{
    CellFixture f;
    auto cell = f.Make('a');
    cell->SetGridPlace(0, GetParam().fromRow);
    cell->MoveTo(0, GetParam().toRow, 500, false, true);
    const float least = f.RunUntilStill(*cell);
    const float place = 100.0f + 60.0f * static_cast<float>(GetParam().toRow);
    // Up is the smaller y, so the height of the bounce is the resting y minus the least y. For row
    // 3, resting at 280, a fall of one row peaks at 278 and a fall of three rows at 277.
    EXPECT_FLOAT_EQ(place - least, GetParam().bounce);
    EXPECT_EQ(cell->GetPosition().second, place);
    EXPECT_TRUE(cell->IsStill());
}

INSTANTIATE_TEST_SUITE_P(Rows, CellFall, testing::Values(FallCase { 2, 3, 2 }, FallCase { 0, 3, 3 }));

TEST(Cell, ABounceLegCountsAsStillExceptTheLast)
{
    CellFixture f;
    auto cell = f.Make('a');
    cell->MoveTo(0, 2, 500, false, true);
    std::vector<std::pair<int, bool>> seen; // landing phase and stillness on each change
    for (int tick = 0; tick < 1000 && cell->IsMoving(); ++tick) {
        cell->Update();
        const std::pair<int, bool> now { cell->GetLandingPhase(), cell->IsStill() };
        // Only changes are recorded, so the expectation holds whatever number of ticks a leg
        // takes.
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
    }
    // The fall (1) is not still, the bounce legs 2 to 4 are, the last leg reports phase 0 and is
    // not still, and the final entry is the cell at rest. Code that waits for stillness can
    // therefore act in the middle of a bounce.
    const std::vector<std::pair<int, bool>> expected { { 1, false }, { 2, true }, { 3, true }, { 4, true },
        { 0, false }, { 0, true } };
    EXPECT_EQ(seen, expected);
}

TEST(Cell, AMoveWithoutBounceStopsOnArrival)
{
    CellFixture f;
    auto cell = f.Make('a');
    cell->SlideTo(1, 0, 500);
    int ticks = 0;
    for (; ticks < 100 && cell->IsMoving(); ++ticks)
        cell->Update();
    EXPECT_EQ(ticks, 12); // 60 units at 500 a second, 5 a tick
    EXPECT_EQ(cell->GetPosition(), std::make_pair(160.0f, 100.0f));
    EXPECT_EQ(cell->GetLandingPhase(), 0);
}

TEST(Cell, NewbornsWaitUnseenThenSoundTheirBirth)
{
    CellFixture f;
    auto cell = f.Make('a');
    cell->SetGridPlace(1, 2);
    // A newborn ignores the place it was just given and enters from one place above the grid: y =
    // 100 - 60 = 40. From row -1 to row 2 it falls three rows.
    cell->MoveTo(1, 2, 500, true, true);
    cell->SetBirthDelay(0.05f);
    EXPECT_FALSE(cell->IsStill());
    const auto entry = cell->GetPosition();
    EXPECT_EQ(entry, std::make_pair(160.0f, 40.0f));
    EXPECT_EQ(cell->GetFallDistance(), 3);
    // The delay of 0.05 s is five ticks. The sound has been played by the fifth, with the cell
    // still at its entry point, and the sixth is the first to move it.
    for (int tick = 0; tick < 5; ++tick)
        cell->Update();
    EXPECT_EQ(cell->GetPosition(), entry);
    EXPECT_EQ(f.services.sounds, std::vector<std::string> { "SOUND_BIRTH/0" });
    cell->Update();
    EXPECT_GT(cell->GetPosition().second, entry.second);
}

TEST(Cell, HighlightShakeAndBubbles)
{
    CellFixture f;
    auto cell = f.Make('a');
    int ticks = 0;
    for (; cell->GetHighlightLevel() < 255; ++ticks) {
        // A request lasts for one update, so it is renewed before each. Full strength takes 11
        // ticks, and without requests the level is back at 0 after 11 more.
        cell->RequestHighlight();
        cell->Update();
    }
    EXPECT_EQ(ticks, 11);
    for (int tick = 0; tick < 11; ++tick)
        cell->Update();
    EXPECT_EQ(cell->GetHighlightLevel(), 0);

    SeedRandom(3);
    for (int tick = 0; tick < 20; ++tick) {
        cell->Shake();
        cell->Update();
        EXPECT_LE(std::fabs(cell->GetJitter().first), 2.0f);
        EXPECT_LE(std::fabs(cell->GetJitter().second), 2.0f);
    }
    // Shaking is also asked for tick by tick; one update without it puts the cell back exactly on
    // its place.
    cell->Update();
    EXPECT_EQ(cell->GetJitter(), std::make_pair(0.0f, 0.0f));

    // A kind that is no bubble reports a fixed 100, and popping it changes nothing. Becoming a
    // bubble starts the time at 6, which a pop cuts to 0.
    EXPECT_EQ(cell->BubbleTimeLeft(), 100);
    cell->PopBubble();
    EXPECT_EQ(cell->BubbleTimeLeft(), 100);
    // Kind returns a copy, so setting the flag here does not touch the manager's own entry.
    CCellConfig bubble = f.Kind('b');
    bubble.bubble = true;
    cell->SetConfig(bubble);
    EXPECT_FLOAT_EQ(cell->BubbleTimeLeft(), 6);
    cell->PopBubble();
    EXPECT_EQ(cell->BubbleTimeLeft(), 0);
}

// A part is credited when it has sunk out of sight; a part still in a grid that
// reaches below that line is not.
TEST(Cell, PartsAreCreditedOnlyWhenTheyLeaveTheGrid)
{
    CellFixture f;
    auto cell = f.Make('P');
    // The lower origin puts row 3 at 600 + 3 x 60 = 780, so the part can rest below 690 while it
    // still has a grid place.
    cell->SetAreaOrigin(100, 600);
    cell->SetGridPlace(0, 1);
    cell->MoveTo(0, 3, 500, false, true);
    f.RunUntilStill(*cell);
    EXPECT_GT(cell->GetPosition().second, 690);
    EXPECT_TRUE(f.board->killed.empty());
    cell->FlyOffBoard();
    EXPECT_EQ(cell->GetGridPlace(), std::make_pair(-1, -1));
    // The part is credited on its way down but keeps moving until it stops at y 1000.
    f.RunUntilStill(*cell);
    EXPECT_EQ(f.board->killed, std::vector<std::string> { "part" });
    EXPECT_EQ(cell->GetPosition().second, 1000);
}

TEST(Cell, SizeBelowOneIsTakenAsOne)
{
    CellFixture f;
    auto cell = f.Make('a');
    cell->SetSize(0);
    EXPECT_EQ(cell->GetSize(), 1);
    cell->MoveTo(0, 3, 500, true, true);
    // Four rows, from the row above the grid down to row 3, as for an ordinary cell of size one.
    EXPECT_EQ(cell->GetFallDistance(), 4);
}

TEST(Cell, AnimatedImagesWithoutAnAnimationStepEveryTick)
{
    CellFixture f;
    auto strip = SolidImage(40, 10, 0xFF0000FF, 4);
    f.services.images["IMAGE_CELL_A"] = strip.get();
    auto cell = f.Make('a');
    // Cels are 10 wide, so x / 10 is the cel number. The start frame may differ between cells, so
    // later frames are compared relative to it.
    const int start = cell->GetFrameRect().x / 10;
    f.board->tickCount = 1;
    EXPECT_EQ(cell->GetFrameRect().x / 10, (start + 1) % 4);
    // The cell already holds this image, so the animation has to be looked up on each call. At
    // tick 4 a delay of 2 gives 4 / 2 = 2 steps, where a step every tick would have come round to
    // the start frame.
    strip->animation = std::make_unique<CelAnimation>();
    strip->animation->defaultDelay = 2;
    f.board->tickCount = 4;
    EXPECT_EQ(cell->GetFrameRect().x / 10, (start + 2) % 4);
    EXPECT_EQ(cell->GetFrameRect().width, 10);
}

TEST(CellDrawing, DrawsItsImageOnItsPlaceAndNothingWithoutOne)
{
    CellFixture f;
    auto kindImage = SolidImage(30, 30, 0xFFAA0000);
    MemoryImage target(nullptr);
    target.SetSize(400, 400);
    Graphics g(&target);
    // No image is registered for this kind, and both draw calls must cope with that and leave the
    // target blank.
    auto missing = f.Make('b');
    missing->Draw(g, { 0, 0 });
    missing->DrawSelection(g, 0, 0);
    EXPECT_EQ(target.GetPixels()[130 * 400 + 130], 0u);

    f.services.images["IMAGE_CELL_A"] = kindImage.get();
    auto cell = f.Make('a');
    cell->SetBirthDelay(0.5f);
    cell->Draw(g, { 0, 0 });
    EXPECT_EQ(target.GetPixels()[130 * 400 + 130], 0u); // a waiting newborn is off screen
    cell->SetBirthDelay(0);
    // The offset moves the centre of the place from (130, 130) to (140, 130). Pixels are indexed
    // as row x 400 + column, so the one read next is that centre, and column 105 lies left of the
    // shifted place, which starts at 110.
    cell->Draw(g, { 10, 0 });
    const uint32_t drawn = target.GetPixels()[130 * 400 + 140];
    EXPECT_EQ(drawn >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((drawn >> 16) & 0xFF), 0xAA, 2);
    EXPECT_EQ(target.GetPixels()[130 * 400 + 105], 0u);
}

} // namespace
