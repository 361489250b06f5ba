// The puzzle pieces: hit tests on visible pixels only, snapping by distance,
// picking with any button, dropping raising the piece, the drawing order and
// reading the pieces from a level file.
#include "framework/graphics/TestDoubles.h"
#include "game/app/FakeEffectsHost.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Refusals.h"
#include "framework/widgets/Widget.h"
#include "game/app/ScreenScale.h"
#include "game/levels/PuzzlePiece.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A picture whose pixels are opaque except where `clear` says (column, row).
std::unique_ptr<MemoryImage> Picture(int width, int height, bool (*clear)(int, int) = nullptr)
{
    auto image = std::make_unique<MemoryImage>();
    image->SetSize(width, height);
    uint32_t* pixels = image->GetPixels();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels[row * width + column] = clear && clear(column, row) ? 0x00FFFFFFu : 0xFF808080u;
    image->NoteBitsChanged();
    return image;
}

class PuzzlePieceTest : public ::testing::Test {
protected:
    void TearDown() override { gScreenScale = 1.0f; }

    // A level whose puzzle holds the given piece elements.
    std::unique_ptr<CPuzzleManager> Puzzle(const std::string& pieces, const std::string& config = "")
    {
        const std::string path = folder.Write(
            "level.xml", "<Root_Element><PuzzleConfig " + config + ">" + pieces + "</PuzzleConfig></Root_Element>");
        return std::make_unique<CPuzzleManager>(&host, path);
    }

    FakeEffectsHost host;
    TempFolder folder;
};

TEST_F(PuzzlePieceTest, HitTestFindsOnlyVisiblePixelsInsideTheEdgeLines)
{
    // The left half of the picture is see-through.
    auto image = Picture(10, 8, [](int column, int) { return column < 5; });
    CPuzzlePiece piece(image.get(), 100, 50, 0, 0);
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {
        { 107, 53, true }, // visible
        { 105, 50, true }, // first visible column, top row
        { 109.9f, 57.9f, true }, // last pixel
        { 102, 53, false }, // see-through
        { 110, 53, false }, // right edge line
        { 107, 58, false }, // bottom edge line
        { 99.9f, 53, false }, // left of it
        { 107, 49.9f, false }, // above it
        { 111, 53, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(piece.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(PuzzlePieceTest, SnapsOnlyWhenCloserThanTheTolerance)
{
    auto image = Picture(4, 4);
    struct Case {
        float x, y;
        int tolerance;
        bool snaps;
    } cases[] = {
        { 205.9f, 300, 6, true },
        { 206.0f, 300, 6, false },
        { 200, 294.1f, 6, true },
        { 200, 306.0f, 6, false },
        { 200, 300, 0, false }, // tolerance 0: never, not even on the spot
        { 200, 300, -3, false },
        { 200, 300, 1, true },
    };
    for (const Case& c : cases) {
        CPuzzlePiece piece(image.get(), c.x, c.y, 200, 300);
        piece.SetTolerance(c.tolerance);
        piece.TrySnap();
        EXPECT_EQ(piece.IsPlaced(), c.snaps) << c.x << "," << c.y << " tolerance " << c.tolerance;
        EXPECT_FLOAT_EQ(piece.GetX(), c.snaps ? 200 : c.x);
        EXPECT_FLOAT_EQ(piece.GetY(), c.snaps ? 300 : c.y);
    }
}

TEST_F(PuzzlePieceTest, ClickOnASeeThroughPixelOfTheTopPiecePicksThePieceBelow)
{
    auto below = Picture(20, 20);
    auto above = Picture(20, 20, [](int column, int) { return column < 10; });
    host.images["below"] = below.get();
    host.images["above"] = above.get();
    auto puzzle = Puzzle(R"(<Piece image="below" pos="100 100" right_pos="400 400"/>)"
                         R"(<Piece image="above" pos="100 100" right_pos="500 500"/>)");
    ASSERT_EQ(puzzle->GetPieces().size(), 2u);
    puzzle->HandleClick(105, 105, 1); // see-through part of the top piece
    EXPECT_EQ(puzzle->GetHeld(), puzzle->GetPieces()[0].get());
    puzzle->HandleClick(105, 105, 1); // drop
    EXPECT_EQ(puzzle->GetHeld(), nullptr);
    // The dropped piece is now on top, and its visible pixel takes the next click.
    EXPECT_EQ(puzzle->GetPieces().back()->GetImage(), below.get());
    puzzle->HandleClick(115, 105, 1);
    EXPECT_EQ(puzzle->GetHeld()->GetImage(), below.get());
}

TEST_F(PuzzlePieceTest, AnyButtonPicksCarriesAndDropsAndEveryPressSounds)
{
    auto image = Picture(20, 20);
    host.images["piece"] = image.get();
    auto puzzle = Puzzle(R"(<Piece image="piece" pos="10 10" right_pos="110 60"/>)");
    CPuzzlePiece* piece = puzzle->GetPieces()[0].get();
    puzzle->HandleClick(500, 500, 1); // empty space
    EXPECT_EQ(puzzle->GetHeld(), nullptr);
    puzzle->HandleClick(15, 15, -1); // right button picks up
    ASSERT_EQ(puzzle->GetHeld(), piece);
    puzzle->MoveHeld(65, 40);
    puzzle->MoveHeld(113, 63);
    EXPECT_FLOAT_EQ(piece->GetX(), 108);
    EXPECT_FLOAT_EQ(piece->GetY(), 58);
    EXPECT_FALSE(puzzle->AllPlaced()); // held
    puzzle->HandleClick(113, 63, 3); // middle button drops: 2.8 units away, snaps
    EXPECT_TRUE(piece->IsPlaced());
    EXPECT_FLOAT_EQ(piece->GetX(), 110);
    EXPECT_TRUE(puzzle->AllPlaced());
    // A placed piece is never picked again.
    puzzle->HandleClick(115, 65, 2);
    EXPECT_EQ(puzzle->GetHeld(), nullptr);
    EXPECT_EQ(host.sounds, std::vector<std::string>(4, "SOUND_SELECTION/0"));
}

TEST_F(PuzzlePieceTest, PieceOnItsPlaceAtTheStartIsPlacedOnlyOnceDropped)
{
    auto image = Picture(20, 20);
    host.images["piece"] = image.get();
    auto puzzle = Puzzle(R"(<Piece image="piece" pos="30 40" right_pos="30 40"/>)");
    EXPECT_FALSE(puzzle->AllPlaced());
    puzzle->HandleClick(35, 45, 1);
    puzzle->HandleClick(35, 45, 1);
    EXPECT_TRUE(puzzle->AllPlaced());
}

TEST_F(PuzzlePieceTest, DrawsPlacedPiecesThenLooseOnesDarkenedThenTheHeldPiece)
{
    auto image = Picture(10, 10);
    host.images["piece"] = image.get();
    auto puzzle = Puzzle(R"(<A image="piece" pos="0 0" right_pos="0 0"/>)"
                         R"(<B image="piece" pos="100 0" right_pos="900 0"/>)"
                         R"(<C image="piece" pos="200 0" right_pos="900 0"/>)"
                         R"(<D image="piece" pos="300 0" right_pos="900 0"/>)");
    puzzle->HandleClick(5, 5, 1);
    puzzle->HandleClick(5, 5, 1); // A placed, moved to the end of the list
    puzzle->HandleClick(105, 5, 1); // B held
    gScreenScale = 0.5f;
    RecordingImage target(1024, 768);
    Graphics g(&target);
    puzzle->Draw(g);
    ASSERT_EQ(target.calls.size(), 4u);
    const std::string expected[] = { "0,0,5,5", "100,0,5,5", "150,0,5,5", "50,0,5,5" };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(target.calls[i].find("DrawImageStretched " + expected[i]), std::string::npos) << target.calls[i];
        const int grey = i == 0 ? 255 : 150;
        EXPECT_EQ(target.colors[i].red, grey) << i;
        EXPECT_EQ(target.colors[i].alpha, 255) << i;
    }
    EXPECT_FALSE(g.GetTintImages());
}

TEST_F(PuzzlePieceTest, ReadsDeviationPositionsAndLeavesOutPiecesWithoutPicture)
{
    auto image = Picture(8, 8);
    host.images["piece"] = image.get();
    auto puzzle = Puzzle(R"(<P image="piece" pos="12 34" right_pos="56 78"/>)"
                         R"(<P image="missing" pos="1 1"/>)"
                         R"(<P pos="1 1"/>)"
                         R"(<P image="piece" pos="5" right_pos="1 2 3"/>)"
                         R"(<P image="piece" pos="  7 9"/>)",
        R"(deviation="9")");
    EXPECT_EQ(puzzle->GetDeviation(), 9);
    const auto& pieces = puzzle->GetPieces();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0]->GetTolerance(), 9);
    EXPECT_FLOAT_EQ(pieces[0]->GetX(), 12);
    EXPECT_FLOAT_EQ(pieces[0]->GetY(), 34);
    EXPECT_FLOAT_EQ(pieces[0]->GetTargetX(), 56);
    EXPECT_FLOAT_EQ(pieces[0]->GetTargetY(), 78);
    // Values that are not two words keep (0, 0); a leading blank makes three words.
    EXPECT_FLOAT_EQ(pieces[1]->GetX(), 0);
    EXPECT_FLOAT_EQ(pieces[1]->GetTargetY(), 0);
    EXPECT_FLOAT_EQ(pieces[2]->GetX(), 0);
}

// A hostile level names a screen-sized picture for every piece: pieces are taken
// until their pictures hold four screens of pixels, and a file of 50 000 pieces,
// past the XML tree's element limit, is refused before any piece is made.
TEST_F(PuzzlePieceTest, PiecesAreBoundedByThePixelsOfTheirPictures)
{
    auto screen = Picture(1024, 768);
    auto small = Picture(2, 2);
    host.images["screen"] = screen.get();
    host.images["small"] = small.get();
    std::string pieces = R"(<P image="small"/>)";
    for (int i = 0; i < 1900; ++i)
        pieces += R"(<P image="screen"/>)";
    std::vector<std::string> told;
    std::unique_ptr<CPuzzleManager> puzzle;
    {
        platform::RefusalCapture capture([&](std::string_view line) { told.emplace_back(line); });
        puzzle = Puzzle(pieces);
    }
    // The small piece's four pixels leave room for three whole screens only.
    ASSERT_EQ(puzzle->GetPieces().size(), 4u);
    EXPECT_EQ(puzzle->GetPieces()[0]->GetImage(), small.get());
    EXPECT_EQ(puzzle->GetPieces()[3]->GetImage(), screen.get());
    // The picture left out is named once, with the level and the room that was left.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
        "reefcast: screen: a piece of the puzzle of " + folder / "level.xml"
            + ": its 1024 x 768 pixels are more than the 786428 left of the 3145728 the pieces of a puzzle may hold"
              " together; the puzzle goes on without the piece\n");

    std::string many;
    for (int i = 0; i < 50000; ++i)
        many += R"(<P image="small"/>)";
    EXPECT_TRUE(Puzzle(many)->GetPieces().empty());
}

TEST_F(PuzzlePieceTest, LevelWithoutPuzzleIsAnEmptySolvedPuzzle)
{
    CPuzzleManager missing(&host, folder / "none.xml");
    EXPECT_TRUE(missing.GetPieces().empty());
    EXPECT_TRUE(missing.AllPlaced());
    EXPECT_EQ(missing.GetDeviation(), 6);
    missing.HandleClick(1, 1, 1);
    EXPECT_EQ(missing.GetHeld(), nullptr);
}

} // namespace
