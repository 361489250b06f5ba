// A level of each kind is painted and shown only where it changed: the fish,
// the cells or cards or pieces that move, the bar's bubbles, the clock, the
// labels and particles after a move. Frame after frame, while the player clicks
// about the field and while the level rests, what the screen shows is what
// painting and showing the whole frame shows, and at rest the painted parts are
// a small share of the screen.
#include "tests/game/screens/RepaintFixture.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "game/app/SwimmingSprite.h"
#include "game/board/BaseBoard.h"
#include "game/board/CellManager.h"
#include "game/board/PaintedPieces.h"
#include "game/levels/PairBoard.h"
#include "game/levels/PairManager.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/GameDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Pixels darker than 16 in every channel, in percent of all.
bool Dark(uint32_t argb)
{
    return (argb >> 16 & 0xFF) < 16 && (argb >> 8 & 0xFF) < 16 && (argb & 0xFF) < 16;
}

double DarkShare(const platform::HeadlessFrame& frame)
{
    int64_t dark = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            dark += Dark(frame.Argb(x, y)) ? 1 : 0;
    return 100.0 * double(dark) / double(std::max<int64_t>(int64_t(frame.width) * frame.height, 1));
}

double DarkShare(Image* picture)
{
    auto* memory = dynamic_cast<MemoryImage*>(picture);
    const uint32_t* pixels = memory ? memory->GetPixels() : nullptr;
    if (!pixels)
        return 100.0;
    const int64_t count = int64_t(memory->GetWidth()) * memory->GetHeight();
    const int64_t dark = std::count_if(pixels, pixels + count, Dark);
    return 100.0 * double(dark) / double(std::max<int64_t>(count, 1));
}

// The light of a frame's pixels, 0..255.
struct Lights {
    explicit Lights(const platform::HeadlessFrame& frame)
        : width(frame.width)
        , height(frame.height)
        , light(size_t(std::max(width, 0)) * size_t(std::max(height, 0)))
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t argb = frame.Argb(x, y);
                light[size_t(y) * size_t(width) + size_t(x)] = float(
                    0.299 * double(argb >> 16 & 0xFF) + 0.587 * double(argb >> 8 & 0xFF) + 0.114 * double(argb & 0xFF));
            }
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    double At(int x, int y) const { return light[size_t(y) * size_t(width) + size_t(x)]; }

    int width, height;
    std::vector<float> light;
};

// A rectangle of the 1024 x 768 design space.
struct Area {
    int x, y, width, height;
};

enum Sides { LEFT = 1, RIGHT = 2, TOP = 4, BOTTOM = 8, ALL_SIDES = 15 };

// How plainly a frame shows a line or an edge that runs along a rectangle, as a
// panel's or a well's rim does: at each distance t from a side (negative
// outside) the step in light from t to t + 1, inwards, is taken at every point
// of the side but its rounded ends, and the median of those steps is what a line
// along the whole side leaves. The reef's sand, kelp and light follow no side,
// so their steps fall at other distances at most points and leave next to
// nothing. The largest median over the chosen sides and the distances
// `from` to `to` (excluded).
double RimStrength(const Lights& frame, const Area& area, int from, int to, int sides = ALL_SIDES)
{
    const double s = double(frame.width) / 1024.0;
    const int left = int(area.x * s), top = int(area.y * s);
    const int right = int((area.x + area.width) * s) - 1, bottom = int((area.y + area.height) * s) - 1;
    const int end = 12;
    double strongest = 0;
    std::vector<double> steps;
    for (int side : { LEFT, RIGHT, TOP, BOTTOM }) {
        if (!(sides & side))
            continue;
        const bool upright = side == LEFT || side == RIGHT;
        const int first = upright ? top : left, last = upright ? bottom : right;
        for (int t = from; t < to; ++t) {
            steps.clear();
            for (int u = first + end; u <= last - end; ++u) {
                int x0 = u, y0 = u, x1 = u, y1 = u;
                if (side == LEFT)
                    x1 = (x0 = left + t) + 1;
                else if (side == RIGHT)
                    x1 = (x0 = right - t) - 1;
                else if (side == TOP)
                    y1 = (y0 = top + t) + 1;
                else
                    y1 = (y0 = bottom - t) - 1;
                if (frame.Inside(x0, y0) && frame.Inside(x1, y1))
                    steps.push_back(frame.At(x1, y1) - frame.At(x0, y0));
            }
            if (steps.size() < 8)
                continue;
            const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
            std::nth_element(steps.begin(), middle, steps.end());
            strongest = std::max(strongest, std::fabs(*middle));
        }
    }
    return strongest;
}

// How plainly a frame shows a checker over a grid of cells: the mean light of
// each cell's inside, and the mean of the differences between neighbouring
// cells taken with the checker's sign (from the cell whose column and row add
// up to an even number). Light that changes smoothly over the grid gives about
// 0, a checker its contrast.
double CheckerStrength(const Lights& frame, const Area& grid, int columns, int rows)
{
    if (columns < 2 || rows < 2)
        return 0;
    const double s = double(frame.width) / 1024.0;
    const double cellWidth = grid.width * s / columns, cellHeight = grid.height * s / rows;
    std::vector<double> means(size_t(columns) * size_t(rows));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int x0 = int(grid.x * s + column * cellWidth), y0 = int(grid.y * s + row * cellHeight);
            const int inset = int(cellWidth / 6);
            double sum = 0;
            int count = 0;
            for (int y = y0 + inset; y < int(y0 + cellHeight) - inset; ++y)
                for (int x = x0 + inset; x < int(x0 + cellWidth) - inset; ++x)
                    if (frame.Inside(x, y)) {
                        sum += frame.At(x, y);
                        ++count;
                    }
            means[size_t(row) * size_t(columns) + size_t(column)] = count ? sum / count : 0;
        }
    double total = 0;
    int pairs = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const double sign = (row + column) % 2 == 0 ? 1 : -1;
            const double here = means[size_t(row) * size_t(columns) + size_t(column)];
            if (column + 1 < columns) {
                total += sign * (here - means[size_t(row) * size_t(columns) + size_t(column) + 1]);
                ++pairs;
            }
            if (row + 1 < rows) {
                total += sign * (here - means[size_t(row + 1) * size_t(columns) + size_t(column)]);
                ++pairs;
            }
        }
    return std::fabs(total / pairs);
}

// The places of the field's furniture: the grid or the cards, the player's HUD
// column (as high as the goals and the air bar, or with the shot buttons as
// well) and a race's rival. The slots on the panels are left out: their short
// sides meet the reef's kelp and sand along their whole length.
struct Furniture {
    Area field {};
    int columns = 0, rows = 0;
    bool cards = false; // a pairs level: the cards lie in a frame, no checker
    std::vector<Area> panels; // where the HUD's panels lie
    Area column {}; // the HUD column, whose sides every level kind has
};

// Where a picture of the board's furniture is opaque (alpha of half or more),
// in design units: the panel the board draws with it. Empty when its pixels
// cannot be read.
Area OpaqueArea(const BackgroundObject& object)
{
    auto* memory = dynamic_cast<MemoryImage*>(object.image);
    const uint32_t* pixels = memory ? memory->GetPixels() : nullptr;
    if (!pixels)
        return {};
    const int width = memory->GetWidth(), height = memory->GetHeight();
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[size_t(y) * size_t(width) + size_t(x)] >> 24) >= 0x80) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return { int(object.x) + left, int(object.y) + top, right - left + 1, bottom - top + 1 };
}

Furniture FurnitureOf(CBaseBoard* board)
{
    Furniture furniture;
    if (auto* simple = dynamic_cast<CSimpleBoard*>(board)) {
        const CCellManager* grid = simple->GetCellManager();
        furniture.columns = grid->GetColumns();
        furniture.rows = grid->GetRows();
        furniture.field = { grid->GetAreaX(), grid->GetAreaY(), grid->GetColumns() * grid->GetCellSize(),
            grid->GetRows() * grid->GetCellSize() };
        furniture.column = { 10, 140, 252, 390 };
        furniture.panels = { furniture.column, { 10, 140, 252, 618 } };
        // The rival's panel (a rival that plays for goals, not for air alone)
        // is the furniture right of the field, where its picture is opaque.
        if (simple->HasRealOpponent())
            for (const BackgroundObject& object : board->backgroundObjects)
                if (object.image && !object.blurredImage
                    && object.x >= float(furniture.field.x + furniture.field.width))
                    furniture.panels.push_back(OpaqueArea(object));
    } else if (auto* pairs = dynamic_cast<CPairBoard*>(board)) {
        const CPairManager* cards = pairs->GetCards();
        furniture.cards = true;
        furniture.field = { cards->GetOriginX(), cards->GetOriginY(), cards->GetWidth() * cards->GetCellSize(),
            cards->GetHeight() * cards->GetCellSize() };
        furniture.column = { 18, 130, 250, 400 };
        furniture.panels = { furniture.column };
    }
    return furniture;
}

Area Moved(const Area& area, float dx, float dy)
{
    return { area.x + int(dx), area.y + int(dy), area.width, area.height };
}

// The level files of the data set whose boards have the eye button: the
// match-three and pairs levels and the races.
std::vector<std::string> LevelsWithTheEye()
{
    std::vector<std::string> paths;
    const std::filesystem::path source(REEFCAST_SOURCE_FOLDER);
    for (const char* folder : { "data/configs", "data/configs/competition" })
        for (const auto& entry : std::filesystem::directory_iterator(source / folder))
            if (entry.path().extension() == ".xml") {
                const std::string path = std::string(folder) + "/" + entry.path().filename().string();
                if (GetLevelBoardKind(path) != BOARD_PUZZLE)
                    paths.push_back(path);
            }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A rim's step in light, in levels: at least this where a frame or a panel is
// shown (blurred in play, so its steps are soft), under this where none is.
constexpr double kRimShown = 4;
constexpr double kRimAbsent = 10;

class LevelRepaintTest : public gametest::FrameRepaintTest {
protected:
    Widget* EyeButton()
    {
        if (auto* simple = dynamic_cast<CSimpleBoard*>(Board()))
            return simple->GetEyeButton();
        if (auto* pairs = dynamic_cast<CPairBoard*>(Board()))
            return pairs->GetEyeButton();
        return nullptr;
    }

    // Presses hurry the comics along until the field is in place. With `look`,
    // a frame is painted whole once while the field slides in over a good part
    // of the screen, and its share of dark pixels returned (else, or when it
    // never did, -1).
    double SlideIn(bool look)
    {
        double slidingDark = -1;
        for (int i = 0; i < 6000 && !InPlace(); ++i) {
            if (i % 40 == 39)
                ClickAt(512, 700);
            RunUpdates(1);
            CBaseBoard* board = Board();
            if (look && slidingDark < 0 && board && !app->GetLoadScreen() && !board->GetComicsPlayer()
                && board->slideOffset > 200 && board->slideOffset < 700) {
                WholeFrame();
                slidingDark = DarkShare(headless->HeadlessDisplay().LastFrame());
            }
        }
        return slidingDark;
    }

    // The share of dark pixels of the level's reef picture, the widest of its
    // background pictures.
    double ReefDark()
    {
        Image* reef = nullptr;
        for (const BackgroundObject& object : Board()->backgroundObjects)
            if (object.image && (!reef || object.image->GetWidth() > reef->GetWidth()))
                reef = object.image;
        return DarkShare(reef);
    }

    // The last frame, written into the folder named by REEFCAST_LOOK_FOLDER when
    // that is set (for looking at it by eye), as LEVEL_MOMENT.png.
    void SaveLook(const std::string& path, const char* moment)
    {
        const char* folder = std::getenv("REEFCAST_LOOK_FOLDER");
        if (!folder)
            return;
        std::string name = std::filesystem::path(path).stem().string();
        if (path.find("competition") != std::string::npos)
            name = "competition_" + name;
        EXPECT_TRUE(
            headless->HeadlessDisplay().WriteLastFramePng(std::string(folder) + "/" + name + "_" + moment + ".png"));
    }

    // A look at the reef and the field back in place: from then on the fish
    // swim on the match-three grids.
    void LookAndBack()
    {
        ASSERT_NE(EyeButton(), nullptr);
        RunUpdates(1);
        Click(EyeButton());
        ASSERT_TRUE(StepUntil([&] { return Board()->slideOffset == 1024; }, 4000));
        RunUpdates(100);
        ClickAt(app->GetWindowWidth() / 2, app->GetWindowHeight() / 2);
        ASSERT_TRUE(StepUntil([&] { return Board()->slideOffset == 0; }, 4000));
    }

    // A swimming fish overlaps a picture of the field's furniture.
    bool FishOverFurniture()
    {
        CBaseBoard* board = Board();
        const float s = float(app->GetWindowWidth()) / 1024.0f;
        for (const auto& sprite : board->GetFish()) {
            const Image* picture = sprite->IsSwimming() ? sprite->GetImageCopy() : nullptr;
            if (!picture)
                continue;
            const WidgetRect area = TurnedPictureArea(double(sprite->DrawnX()), double(sprite->DrawnY()),
                picture->GetCelWidth(), picture->GetCelHeight(), double(sprite->GetScale() * s));
            for (const BackgroundObject& object : board->backgroundObjects) {
                if (!object.image || object.blurredImage)
                    continue;
                const WidgetRect piece { int(object.x * s), int(object.y * s), int(float(object.image->GetWidth()) * s),
                    int(float(object.image->GetHeight()) * s) };
                if (!area.Intersect(piece).IsEmpty())
                    return true;
            }
        }
        return false;
    }

    // Alt+Enter pressed in the game's window, and the game stepped until its
    // window mode switched.
    void AltEnter()
    {
        const bool windowed = app->windowed;
        Windows().PushMessage(
            platform::MessageRecord { app->mainWindow, platform::WM_SYSKEYDOWN, platform::VK_RETURN, 0 });
        ASSERT_TRUE(StepUntil([&] { return app->windowed != windowed; }, 1000)) << "Alt+Enter did not switch";
        ASSERT_TRUE(StepUntil([&] { return app->active; }, 10000));
    }

    // The level rests with its fish swimming: the frames drawn in parts are
    // compared with whole repaints now and then, and often while a fish is over
    // the furniture, until enough such moments were seen (when fish swim: on a
    // pairs level they stay where they are). Each compared frame is `bits` deep.
    void RestingFramesAreWhole(bool fishSwim, uint32_t bits)
    {
        // The fish's next paths drawn from a known sequence, whatever the tests
        // before this one drew: the start seeds the generator from the clock.
        SeedRandom(11);
        // Each fish starts a new crossing from it too: where they were depended on
        // how long the load and the look took, and back from the look the fish
        // finish their crossings without starting new ones, so that a level whose
        // fish had all passed the furniture by then showed none crossing it.
        if (fishSwim)
            for (const auto& sprite : Board()->GetFish())
                sprite->Respawn();
        WholeFrame();
        int compared = 0, fishOverFurniture = 0;
        bool wasOver = false;
        const auto goOn = [&](int step) {
            if (!fishSwim)
                return step < 600;
            return fishOverFurniture < 15 && step < 4000;
        };
        for (int step = 0; goOn(step); ++step) {
            RunUpdates(1);
            Draw();
            const bool over = FishOverFurniture();
            // Every crossing is compared as it begins, and every fifth update of it.
            const bool crossingBegins = over && !wasOver;
            wasOver = over;
            if (!(over ? step % 5 == 0 || crossingBegins : step % 60 == 0))
                continue;
            fishOverFurniture += over ? 1 : 0;
            const std::vector<uint32_t> shown = Shown();
            EXPECT_EQ(headless->HeadlessDisplay().LastFrame().format.bitCount, bits);
            const std::vector<uint32_t> whole = WholeFrame();
            ASSERT_EQ(shown.size(), whole.size());
            int differing = 0, first = -1;
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i] != whole[i]) {
                    first = first < 0 ? int(i) : first;
                    ++differing;
                }
            const int width = headless->HeadlessDisplay().LastFrame().width;
            ASSERT_EQ(differing, 0) << "at update " << step << (over ? ", a fish over the furniture" : "")
                                    << ": the first at " << first % width << ", " << first / width << " (shown 0x"
                                    << std::hex << shown[size_t(first)] << ", whole 0x" << whole[size_t(first)] << ")";
            ++compared;
        }
        EXPECT_GE(compared, 8);
        if (fishSwim) {
            EXPECT_GT(fishOverFurniture, 0) << "no fish swam over the furniture";
        }
    }

    // The board tells its picture piece by piece now (a level in play, not won
    // with its banner): then it may be painted in parts.
    bool Told()
    {
        PaintedPieces pieces;
        return Board() && Board()->DescribePaint(pieces);
    }
};

struct LevelCase {
    const char* path;
    // Where the player clicks: the field's corner and size in design units.
    int fieldX, fieldY, fieldWidth, fieldHeight;
};

TEST_F(LevelRepaintTest, LevelsPaintedInPartsAreTheWholeFrames)
{
    const LevelCase cases[] = {
        { "data/configs/level_1.xml", 300, 150, 480, 480 }, // match-three
        { "data/configs/level_3_pairs.xml", 300, 150, 480, 480 }, // pairs
        { "data/configs/level_7.xml", 100, 100, 800, 560 }, // picture puzzle
        { "data/configs/competition/1.xml", 300, 150, 480, 480 }, // race against the computer
    };
    int levelsToldAtRest = 0;
    for (const LevelCase& level : cases) {
        SCOPED_TRACE(level.path);
        app.reset();
        ASSERT_NO_FATAL_FAILURE(StartInPlace(level.path));
        WholeFrame();

        WidgetManager& widgets = *app->widgetManager;
        std::mt19937 random(11);
        int clickX = 0, clickY = 0;
        int checks = 0, restFrames = 0, restParts = 0, restSkipped = 0;
        int64_t restPixels = 0;
        for (int step = 0; step < 1300; ++step) {
            // The player clicks pairs of neighbouring places and moves the
            // pointer about for a while, then leaves the level to rest.
            if (step < 500 && step % 100 == 10) {
                clickX = level.fieldX + int(random() % uint32_t(level.fieldWidth));
                clickY = level.fieldY + int(random() % uint32_t(level.fieldHeight));
                ClickAt(clickX, clickY);
            }
            if (step < 500 && step % 100 == 25)
                ClickAt(clickX + (random() % 2 ? 60 : -60), clickY);
            if (step < 500 && step % 100 > 25 && step % 100 < 60 && step % 3 == 0)
                widgets.OnMouseMove(clickX + int(random() % 80) - 40, clickY + int(random() % 80) - 40);
            RunUpdates(1);
            Draw();
            std::vector<WidgetRect> areas;
            const bool inParts = widgets.PaintedAreas(areas);
            // The clicks may win a level: its banner is painted whole.
            if (step >= 1000 && Told()) {
                ++restFrames;
                if (inParts || widgets.SkippedUnchangedPaint())
                    ++restParts;
                if (widgets.SkippedUnchangedPaint())
                    ++restSkipped;
                for (const WidgetRect& area : areas)
                    restPixels += int64_t(area.width) * area.height;
            }
            if (step % 9 == 0 || step % 50 == 1) {
                const std::vector<uint32_t> shown = Shown();
                ASSERT_EQ(shown, WholeFrame()) << "at update " << step;
                ++checks;
            }
        }
        EXPECT_GT(checks, 150);
        // At rest nearly every frame is painted in parts, far smaller than the screen.
        if (restFrames > 0) {
            ++levelsToldAtRest;
            EXPECT_GE(restParts, restFrames * 9 / 10);
        }
        EXPECT_LT(restPixels / std::max(restParts, 1), 1024 * 768 / 6);
        std::printf("%s: %d of %d resting frames in parts (%d with nothing moved by a pixel), %lld pixels a frame\n",
            level.path, restParts, restFrames, restSkipped,
            static_cast<long long>(restPixels / std::max(restParts, 1)));
    }
    EXPECT_GE(levelsToldAtRest, 3);
}

// Levels on which fish swim over the furniture after a look at the reef, and
// whether they do.
const std::pair<const char*, bool> kRestingLevels[] = {
    { "data/configs/level_1.xml", true }, // match-three
    { "data/configs/level_3_pairs.xml", false }, // pairs: the fish stay where they are
    { "data/configs/competition/1.xml", true }, // race against the computer
};

// On a desktop smaller than the game the frame is drawn at the smaller size,
// every picture scaled: the reef, the furniture and the fish. The parts painted
// round each fish join the rest of the picture as a whole repaint draws it.
TEST_F(LevelRepaintTest, OnASmallerDesktopTheScaledFramesPaintedInPartsAreTheWholeFrames)
{
    for (const auto& [width, height] : { std::pair { 800, 600 }, std::pair { 640, 480 } })
        for (const auto& [path, fishSwim] : kRestingLevels) {
            SCOPED_TRACE(std::string(path) + " on " + std::to_string(width) + " x " + std::to_string(height));
            app.reset();
            Windows().SetDesktopSize(width, height);
            ASSERT_NO_FATAL_FAILURE(StartInPlace(path));
            ASSERT_EQ(app->GetWindowWidth(), width);
            ASSERT_EQ(headless->HeadlessDisplay().LastFrame().width, width);
            ASSERT_NO_FATAL_FAILURE(LookAndBack());
            ASSERT_NO_FATAL_FAILURE(RestingFramesAreWhole(fishSwim, 32));
        }
}

// On a 16-bit desktop a window shows 5-6-5 frames and full screen the 32 bits
// the game asks for. Switched by Alt+Enter from a window to full screen and back
// (the display and every picture on it made again each time), each mode's frames
// painted in parts are the whole frames.
TEST_F(LevelRepaintTest, OnASixteenBitDesktopAltEnterBothWaysKeepsTheFramesPaintedInPartsWhole)
{
    headless->HeadlessDisplay().SetDesktopFormat(platform::DisplayPixelFormat::Rgb565());
    for (const auto& [path, fishSwim] : kRestingLevels) {
        SCOPED_TRACE(path);
        app.reset();
        ASSERT_NO_FATAL_FAILURE(StartInPlace(path));
        ASSERT_TRUE(app->windowed);
        ASSERT_NO_FATAL_FAILURE(LookAndBack());
        ASSERT_NO_FATAL_FAILURE(RestingFramesAreWhole(fishSwim, 16));
        ASSERT_NO_FATAL_FAILURE(AltEnter());
        ASSERT_FALSE(app->windowed);
        ASSERT_NO_FATAL_FAILURE(RestingFramesAreWhole(fishSwim, 32));
        ASSERT_NO_FATAL_FAILURE(AltEnter());
        ASSERT_TRUE(app->windowed);
        ASSERT_NO_FATAL_FAILURE(RestingFramesAreWhole(fishSwim, 16));
    }
}

// The hint to click anywhere to return shows within two seconds of the look at
// the reef, however long the level was played before it: here thirty seconds,
// on a level of each kind with the look.
TEST_F(LevelRepaintTest, TheReturnHintShowsSoonAfterTheLookHoweverLongTheLevelWasPlayed)
{
    for (const auto& [path, fishSwim] : kRestingLevels) {
        SCOPED_TRACE(path);
        app.reset();
        ASSERT_NO_FATAL_FAILURE(StartInPlace(path));
        CBaseBoard* board = Board();
        // Thirty seconds of the game's time, the air kept up so that the level
        // is not lost meanwhile.
        for (int i = 0; i < 3000; ++i) {
            board->oxygen = float(board->oxygenLimit);
            RunUpdates(1);
        }
        ASSERT_EQ(Board(), board);
        ASSERT_NE(EyeButton(), nullptr);
        Click(EyeButton());
        ASSERT_TRUE(RunUntil([&] { return board->slideOffset == 1024; }, 4000));
        // The hint is drawn with the blink level as its alpha.
        int hidden = 0;
        for (; hidden < 1000 && board->blinkLevel <= 0; ++hidden)
            RunUpdates(1);
        EXPECT_LE(hidden, 210) << "updates of the look without the hint";
        // Shown, it blinks on and off.
        int shownFor = 0;
        for (; shownFor < 2000 && board->blinkLevel > 0; ++shownFor)
            RunUpdates(1);
        EXPECT_GT(shownFor, 100);
        EXPECT_LT(shownFor, 2000);
    }
}

TEST_F(LevelRepaintTest, TheLookAtTheReefAndTheFieldSlidingBackShowTheWholeFrames)
{
    // A frame drawn every few updates is compared with a whole repaint of the
    // same moment while the field slides away, now and then while the fish swim
    // over the reef, and again every few while the field comes back. The reef
    // stays in place and turns from blurred to sharp under the sliding field,
    // whatever was shown there before (the menu button's edge, the pieces and
    // the fish).
    ASSERT_NO_FATAL_FAILURE(StartInPlace("data/configs/level_2.xml"));
    auto* board = dynamic_cast<CSimpleBoard*>(Board());
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->GetEyeButton(), nullptr);
    WholeFrame();
    Click(board->GetEyeButton());
    int away = 0, checks = 0;
    for (int step = 0; step < 900 || board->slideOffset != 0; ++step) {
        ASSERT_LT(step, 4000) << "the field did not come back";
        if (step == 600)
            ClickAt(512, 400);
        RunUpdates(1);
        if (board->slideOffset == 1024)
            ++away;
        if (step % (board->slideOffset != 1024 ? 3 : 20) == 0) {
            Draw();
            const std::vector<uint32_t> shown = Shown();
            ASSERT_EQ(shown, WholeFrame())
                << "at update " << step << " after the click, the field slid by " << board->slideOffset;
            ++checks;
        }
    }
    EXPECT_GT(away, 100);
    EXPECT_GT(checks, 120);
    RunUpdates(1);
    Draw();
    const std::vector<uint32_t> shown = Shown();
    EXPECT_EQ(shown, WholeFrame());
}

// Every level and race with the eye button keeps its reef in place: the look at
// the reef shows it, and no frame is darker than the reef's own picture, give or
// take 5 points; nor while the field slides in, from the map and after a loss,
// on a level of each kind and a race. The blurred copies come with the data set:
// nothing is blurred while the levels open. Frames are painted only where they
// are measured (a software frame costs far more than an update).
TEST_F(LevelRepaintTest, EveryLookAtTheReefAndEverySlideShowTheReef)
{
    StartOnMenu(u"Marina");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    Menu()->RemoveFromScreen();
    const std::vector<std::string> levels = LevelsWithTheEye();
    EXPECT_GE(levels.size(), 30u);
    const auto watched = [](const std::string& path) {
        for (const char* one : { "data/configs/level_3.xml", "data/configs/level_17.xml", "data/configs/level_18.xml",
                 "data/configs/competition/5.xml" })
            if (path == one)
                return true;
        return false;
    };
    const auto start = [&](const std::string& path) {
        app->StartLevel(path, true);
        return StepUntil([&] { return Board() && Board()->GetLevelPath() == path && !app->GetLoadScreen(); }, 100000);
    };
    // On a 16-bit desktop the same paint runs into other pixels: the watched
    // levels of each kind suffice there.
    const bool sixteenBits = gametest::SixteenBitDesktop();
    for (const std::string& path : levels) {
        if (sixteenBits && !watched(path))
            continue;
        SCOPED_TRACE(path);
        ASSERT_TRUE(start(path));
        const double sliding = SlideIn(watched(path));
        ASSERT_TRUE(InPlace());
        const double reef = ReefDark();
        const bool blurred = std::any_of(Board()->backgroundObjects.begin(), Board()->backgroundObjects.end(),
            [](const BackgroundObject& object) { return object.blurredImage != nullptr; });
        EXPECT_TRUE(blurred) << "no backdrop with a blurred copy";
        if (watched(path)) {
            EXPECT_GE(sliding, 0.0);
            EXPECT_LE(sliding, reef + 5) << "the field sliding in";
        }

        // In play the field lies in its frame and the HUD on its panel, and a
        // race's rival on its own.
        const Furniture furniture = FurnitureOf(Board());
        const auto* simple = dynamic_cast<CSimpleBoard*>(Board());
        const bool race = simple && simple->HasRealOpponent();
        WholeFrame();
        SaveLook(path, "play");
        double shown[4] = {};
        {
            const Lights inPlay(headless->HeadlessDisplay().LastFrame());
            shown[0] = RimStrength(inPlay, furniture.field, -30, -2);
            shown[1] = RimStrength(inPlay, furniture.column, -30, 30, LEFT | RIGHT);
            EXPECT_GT(shown[0], kRimShown) << "the field's frame in play";
            EXPECT_GT(shown[1], kRimShown) << "the HUD's panel in play";
            if (race) {
                ASSERT_EQ(furniture.panels.size(), 3u) << "the rival's panel was not found";
                EXPECT_GT(RimStrength(inPlay, furniture.panels.back(), -30, 30, LEFT | RIGHT), kRimShown)
                    << "the rival's panel in play";
            }
        }

        ASSERT_NE(EyeButton(), nullptr);
        RunUpdates(1);
        Click(EyeButton());
        bool measuredSliding = false;
        for (int i = 0; i < 400 && Board()->slideOffset != 1024; ++i) {
            RunUpdates(1);
            const float away = Board()->slideOffset;
            if (measuredSliding || away < 40 || away >= 1024)
                continue;
            // On the way out the frame and the panel travel with the field
            // they hold, the frame's sides across the way it goes. Early on,
            // while a panel gone the wrong way would lie far from where it
            // should.
            measuredSliding = true;
            WholeFrame();
            SaveLook(path, "sliding");
            const Lights frame(headless->HeadlessDisplay().LastFrame());
            const auto [dx, dy] = Board()->GetSlideOffset(float(furniture.field.x), float(furniture.field.y));
            shown[2]
                = RimStrength(frame, Moved(furniture.field, dx, dy), -30, -2, dy != 0 ? TOP | BOTTOM : LEFT | RIGHT);
            shown[3] = RimStrength(frame, Moved(furniture.column, -away, 0), -30, 30, LEFT | RIGHT);
            EXPECT_GT(shown[2], kRimShown) << "the field's frame sliding by " << away;
            EXPECT_GT(shown[3], kRimShown) << "the HUD's panel sliding by " << away;
        }
        EXPECT_TRUE(measuredSliding);
        ASSERT_EQ(Board()->slideOffset, 1024);
        WholeFrame();
        const double looked = DarkShare(headless->HeadlessDisplay().LastFrame());
        EXPECT_LE(looked, reef + 5) << "the look at the reef";

        // The look shows the reef alone: no checker and no frame where the
        // field lay, no panel, slot or well where the HUD was. The fish are
        // parked for the measure, which is of the pictures under them.
        for (const auto& fish : Board()->GetFish())
            fish->SetTarget(fish->GetX(), fish->GetY());
        WholeFrame();
        SaveLook(path, "look");
        const Lights frame(headless->HeadlessDisplay().LastFrame());
        const double fieldRim = RimStrength(frame, furniture.field, -30, 30);
        EXPECT_LT(fieldRim, kRimAbsent) << "a frame round the field in the look";
        const double checker
            = furniture.cards ? 0 : CheckerStrength(frame, furniture.field, furniture.columns, furniture.rows);
        EXPECT_LT(checker, 1.5) << "the grid's checker in the look";
        double panelRim = 0;
        for (const Area& panel : furniture.panels) {
            const double rim = RimStrength(frame, panel, -30, 30);
            EXPECT_LT(rim, kRimAbsent) << "a panel at " << panel.x << "," << panel.y << " in the look";
            panelRim = std::max(panelRim, rim);
        }
        std::printf("%s: reef %.1f %% dark, the look %.1f %% (the field's rim %.1f, checker %.2f, panels' rims %.1f); "
                    "the field's and the panel's rims in play %.1f, %.1f, sliding %.1f, %.1f",
            path.c_str(), reef, looked, fieldRim, checker, panelRim, shown[0], shown[1], shown[2], shown[3]);
        if (sliding >= 0)
            std::printf(", the field sliding in %.1f %%", sliding);
        std::printf("\n");
    }
    // Nothing was blurred: every copy came with the data set.
    const std::filesystem::path cached = std::filesystem::path(GetAppDataFolder()) / "cached";
    EXPECT_FALSE(std::filesystem::exists(cached) && !std::filesystem::is_empty(cached));

    // A match-three level and a pairs level lost: the field slides in again.
    for (const char* path : { "data/configs/level_3.xml", "data/configs/level_17.xml" }) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(start(path));
        SlideIn(false);
        ASSERT_TRUE(InPlace());
        Board()->oxygen = 0;
        CGameDialog* lose = nullptr;
        for (int i = 0; i < 2000 && !lose; ++i) {
            RunUpdates(1);
            lose = dynamic_cast<CGameDialog*>(app->GetDialog(DIALOG_LOSE));
        }
        ASSERT_NE(lose, nullptr);
        RunUpdates(100);
        WholeFrame();
        Click(lose->GetOkButton());
        for (int i = 0; i < 300 && Board()->slideOffset < 700; ++i)
            RunUpdates(1);
        ASSERT_GT(Board()->slideOffset, 700);
        const double sliding = SlideIn(true);
        EXPECT_GE(sliding, 0.0);
        EXPECT_LE(sliding, ReefDark() + 5) << "the field sliding in after the loss";
        std::printf("%s lost: the field sliding in again %.1f %% dark\n", path, sliding);
    }
}

} // namespace

// A level's own pictures (its backdrops and their blurred copies, a puzzle's
// pieces and end pictures, a level's find picture) go with its board: a player
// who plays one level after another in one run finds the picture budget back
// where it was each time the menu is up, whatever the levels showed.
using LevelPicturesLeaveTest = gametest::FrameRepaintTest;

TEST_F(LevelPicturesLeaveTest, EachLevelsPicturesGoWhenItIsLeft)
{
    ASSERT_NO_FATAL_FAILURE(StartInPlace("data/configs/level_1.xml"));
    // Back on the main menu as the game leaves a level, its board deleted.
    const auto heldOnTheMenu = [&] {
        if (CBaseBoard* board = Board())
            board->RemoveFromScreen();
        app->GoToMainMenu();
        EXPECT_TRUE(StepUntil([&] { return Menu() && !app->GetLoadScreen(); }, 100000));
        RunUpdates(2);
        const uint64_t held = app->pictureBudget.Held();
        if (Menu())
            Menu()->RemoveFromScreen();
        return held;
    };
    // A level of each kind first: the pictures every level of a kind shares
    // (cursors, helps, particles) are kept for the run once read.
    for (const char* path : { "data/configs/level_3_pairs.xml", "data/configs/level_6_puzzle.xml" })
        ASSERT_NO_FATAL_FAILURE(MoveInPlace(path));
    const uint64_t before = heldOnTheMenu();
    for (const char* path : { "data/configs/level_7.xml", "data/configs/level_2.xml", "data/configs/level_10.xml",
             "data/configs/level_12_pairs.xml", "data/configs/level_13.xml", "data/configs/level_28.xml" }) {
        SCOPED_TRACE(path);
        ASSERT_NO_FATAL_FAILURE(MoveInPlace(path));
        EXPECT_GT(app->pictureBudget.Held(), before);
        EXPECT_EQ(heldOnTheMenu(), before);
    }
}
