// A level's blurred backdrops against levels built to hurt: each picture and
// radius is blurred once a run, the copies count in the picture budget and stop
// at it, a termination request in the middle of the blurs ends the load within
// a row of the blur and the run within a step, and boards still up or waiting
// for their deferred delete at exit let go of their pictures before the image
// cache goes (ASan watches the last).
#include "LevelTestSupport.h"

#include "framework/platform/DebugOutput.h"
#include "framework/platform/Termination.h"
#include "game/levels/LevelFile.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Counts the copies the game makes and the times long work asks whether to
// stop, and raises a termination request at one of those asks.
class WatchedGame : public GameApp {
public:
    using GameApp::GameApp;
    Image* DuplicateImage(Image* image) override
    {
        if (++duplicates == 1)
            askedBeforeTheCopies = asked;
        return GameApp::DuplicateImage(image);
    }
    bool LongWorkShouldStop() const override
    {
        ++asked;
        if (terminateAt > 0 && askedBeforeTheCopies >= 0 && AskedSinceTheCopies() == terminateAt)
            platform::RequestTermination();
        return GameApp::LongWorkShouldStop();
    }
    // The asks from the first copy on: the pictures' loads before it ask too.
    int AskedSinceTheCopies() const { return askedBeforeTheCopies < 0 ? 0 : asked - askedBeforeTheCopies; }
    int duplicates = 0;
    mutable int asked = 0;
    int askedBeforeTheCopies = -1;
    int terminateAt = 0; // counted from the first copy; 0: never
};

// A playable level of the test data set's cell kinds whose background objects
// show the picture with the "blur" values given ("" for none).
std::string Backdrops(const std::string& picture, std::initializer_list<const char*> radii)
{
    std::string level = R"(<Root_Element><CellManagerSettings x_cells_count="4" y_cells_count="4" cell_size="60" )"
                        R"(game_arey_x_start="300" game_arey_y_start="130"><CellsConfigs>)"
                        R"(<Cell config="data/cells/a.xml"/><Cell config="data/cells/b.xml"/>)"
                        R"(<Cell config="data/cells/c.xml"/></CellsConfigs></CellManagerSettings><BackgroundObjects>)";
    for (const char* radius : radii)
        level += "<BackgroundObject name=\"" + picture + "\"" + (*radius ? std::string(" blur=\"") + radius + "\"" : "")
            + "/>";
    return level + "</BackgroundObjects></Root_Element>";
}

class BlurredBackdropTest : public leveltest::LevelTest {
protected:
    void SetUp() override
    {
        platform::ClearTerminationRequest();
        LevelTest::SetUp();
        StartWatched();
    }

    void TearDown() override
    {
        LevelTest::TearDown();
        platform::ClearTerminationRequest();
    }

    void StartWatched()
    {
        app.reset();
        auto made = MakeApp<WatchedGame>(MakeScreens());
        game = made.get();
        app = std::move(made);
        app->StartUp();
        for (const char* kind : { "a", "b", "c" })
            folder.Write(std::string("data/cells/") + kind + ".xml",
                std::string(R"(<Root_Element name=")") + kind + R"(" scores="10"/>)");
        app->GetUserProfiles()->AddUser(u"diver");
        // The menu's load, begun at start-up, ends before a test measures: its
        // pictures count in the budget and its reads ask whether to stop.
        app->WaitForLoadingThread();
    }

    // The level written as the level map's level 9, the menu's load over and the
    // menu gone, as the level map leaves it when it starts a level.
    void BeforeTheLevelStarts(const std::string& level)
    {
        folder.Write(kLevelPath, level);
        gametest::StepGameUntil(
            *app, [&] { return app->GetScreenState() == STATE_MAIN_MENU_SHOWN && !app->GetLoadScreen(); });
        for (Widget* widget : app->widgetManager->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
                menu->RemoveFromScreen();
                break;
            }
    }

    static constexpr char kLevelPath[] = "data/configs/level_9.xml";

    std::vector<Image*> Copies(CSimpleBoard& board)
    {
        std::vector<Image*> copies;
        for (const BackgroundObject& object : board.backgroundObjects)
            copies.push_back(object.blurredImage);
        return copies;
    }

    WatchedGame* game = nullptr;
};

TEST_F(BlurredBackdropTest, EachPictureAndRadiusIsBlurredOnceARun)
{
    // Radius 2 three times (2.5 is 2) and 3 once: two copies, whether the copies
    // reach the disk cache or not (a file in the cache folder's place).
    for (const bool cacheWritable : { true, false }) {
        SCOPED_TRACE(cacheWritable ? "cache written" : "cache not written");
        const std::string picture = cacheWritable ? "images/once/a" : "images/once/b";
        WritePicture(picture + ".png", 20, 16, 0xFF305070);
        if (!cacheWritable) {
            const std::filesystem::path cached = std::filesystem::path(BlurCachePath(picture, 2)).parent_path();
            std::filesystem::remove_all(cached);
            std::ofstream(cached.string()) << "not a folder";
        }
        game->duplicates = 0;
        auto board = Board(Backdrops(picture, { "2", "2.5", "3", "2" }));
        const std::vector<Image*> copies = Copies(*board);
        ASSERT_EQ(copies.size(), 4u);
        ASSERT_NE(copies[0], nullptr);
        ASSERT_NE(copies[2], nullptr);
        EXPECT_EQ(copies[1], copies[0]);
        EXPECT_EQ(copies[3], copies[0]);
        EXPECT_NE(copies[2], copies[0]);
        EXPECT_EQ(game->duplicates, 2);
        EXPECT_EQ(std::filesystem::is_regular_file(BlurCachePath(picture, 2)), cacheWritable);
    }
}

// A level of more elements than the level files may have is refused before any
// of its pictures is read: no picture is loaded and no copy made, however many
// objects name them. One element fewer plays, with its copies.
TEST_F(BlurredBackdropTest, ALevelPastTheElementBoundReadsNoPicture)
{
    const std::string picture = "images/many/a";
    WritePicture(picture + ".png", 20, 16, 0xFF305070);
    // Seven elements besides the objects: the root, the grid's settings, its
    // list of kinds and three kinds, and the objects' section.
    const struct {
        int objects;
        bool refused;
    } cases[] = { { 2000 - 7, false }, { 2000 - 7 + 1, true }, { 3000, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects);
        // Every radius from 1 to 64, over and over.
        std::string objects;
        for (int i = 0; i < c.objects; ++i)
            objects += "<BackgroundObject name=\"" + picture + "\" blur=\"" + std::to_string(1 + i % 64) + "\"/>";
        std::string level = Backdrops(picture, {});
        level.insert(level.find("</BackgroundObjects>"), objects);
        game->duplicates = 0;
        auto board = Board(level, "data/configs/many_" + std::to_string(c.objects) + ".xml");
        if (c.refused) {
            EXPECT_EQ(board->GetLevelFileFault(),
                "The level data/configs/many_" + std::to_string(c.objects)
                    + ".xml cannot be loaded: the file has more than 2000 elements.");
            EXPECT_EQ(game->duplicates, 0);
            EXPECT_FALSE(game->Images().Holds(picture)) << "the picture was read";
            EXPECT_TRUE(board->backgroundObjects.empty());
        } else {
            EXPECT_EQ(board->GetLevelFileFault(), "");
            EXPECT_EQ(game->duplicates, 64);
            EXPECT_EQ(board->backgroundObjects.size(), size_t(c.objects));
        }
    }
}

TEST_F(BlurredBackdropTest, OneLargePictureBlurredSixTimesStaysInTheBudget)
{
    // The level that asked for six screens' worth of copies of one picture, at a
    // small scale: the budget has room beside what the level holds for three
    // copies. Three are made; the others are refused as a picture past the
    // budget is, and the level shows every object, the last three unblurred.
    constexpr int kSide = 128;
    const uint64_t kCopyBytes = app->PictureCost(kSide, kSide); // all a copy keeps once shown
    WritePicture("images/big/reef.png", kSide, kSide, 0xFF406080);
    auto plain = Board(Backdrops("images/big/reef", { "" }));
    ASSERT_NE(plain->backgroundObjects[0].image, nullptr);
    const uint64_t heldByTheLevel = app->pictureBudget.Held();
    app->pictureBudgetBytes = heldByTheLevel + 3 * kCopyBytes + kCopyBytes / 2;

    std::string debugOutput;
    platform::DebugOutputCapture capture([&](std::string_view text) { debugOutput += text; });
    auto board = Board(Backdrops("images/big/reef", { "1", "2", "3", "4", "5", "6" }));
    const std::vector<Image*> copies = Copies(*board);
    ASSERT_EQ(copies.size(), 6u);
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_NE(board->backgroundObjects[i].image, nullptr) << i;
        EXPECT_EQ(copies[i] != nullptr, i < 3) << i;
    }
    EXPECT_EQ(app->pictureBudget.Held(), heldByTheLevel + 3 * kCopyBytes);
    EXPECT_LE(app->pictureBudget.Held(), app->pictureBudgetBytes);
    EXPECT_NE(debugOutput.find("No blurred copy of images/big/reef: The game's pictures need more memory than the"),
        std::string::npos)
        << debugOutput;
    // The copies leave with the board that holds them.
    board.reset();
    EXPECT_EQ(app->pictureBudget.Held(), heldByTheLevel);
}

TEST_F(BlurredBackdropTest, ATerminationRequestDuringTheBlursEndsTheLoad)
{
    // Four radii of one picture 48 rows high: from the first copy on, a blur asks
    // as its copy is made and before each of its 47 rows, and the next one as it
    // looks for a copy the data set brings and before it copies. The request
    // comes at the tenth row of the second blur; that blur stops there, the later
    // ones do not begin, and the main loop ends the run at its next step.
    constexpr int kAsksABlur = 48;
    constexpr int kAsksBeforeABlur = 2;
    constexpr int kTerminateAt = kAsksABlur + kAsksBeforeABlur + 10;
    WritePicture("images/long/reef.png", 64, 48, 0xFF406080);
    const bool logos = gShowLogos;
    gShowLogos = true; // the load screens draw nothing
    BeforeTheLevelStarts(Backdrops("images/long/reef", { "1", "2", "3", "4" }));
    game->terminateAt = kTerminateAt;
    app->StartLevel(kLevelPath, true);
    int stepsAfterRequest = 0;
    gametest::StepGameUntil(
        *app, [&] { return app->shutDown.load(); }, INT_MAX,
        [&] {
            const bool requested = platform::TerminationRequested();
            app->StepStateMachine(nullptr);
            if (requested)
                ++stepsAfterRequest;
        });
    gShowLogos = logos;
    EXPECT_TRUE(platform::TerminationRequested());
    EXPECT_TRUE(app->shutDown);
    // The request is seen where the loop takes the window's messages: at the
    // latest the second step after the one that built the board.
    EXPECT_LE(stepsAfterRequest, 2);
    // The blur that was under way stopped at once; the two after it and the rest
    // of the load asked a few times in all (each load asks once and gives up),
    // fewer than the rows of one more blur.
    EXPECT_GE(game->AskedSinceTheCopies(), kTerminateAt + 2);
    EXPECT_LT(game->AskedSinceTheCopies(), kTerminateAt + kAsksABlur / 4);
    EXPECT_EQ(game->duplicates, 2);
    EXPECT_TRUE(std::filesystem::exists(BlurCachePath("images/long/reef", 1)));
    for (int radius : { 2, 3, 4 })
        EXPECT_FALSE(std::filesystem::exists(BlurCachePath("images/long/reef", radius))) << radius;
}

TEST_F(BlurredBackdropTest, BoardsLetGoOfTheirPicturesBeforeTheImageCacheGoes)
{
    // A level's backdrops are held by its board until the board goes. At exit the
    // board may still be up, waiting for its deferred delete after it left, or
    // made for a load that never handed over; in each case it goes before the
    // cache its pictures return to.
    WritePicture("images/held/reef.png", 32, 24, 0xFF406080);
    const std::string level = Backdrops("images/held/reef", { "", "3" });
    enum class AtExit { OnScreen, LeftWaitingForDelete, NotHandedOver };
    for (const AtExit atExit : { AtExit::OnScreen, AtExit::LeftWaitingForDelete, AtExit::NotHandedOver }) {
        SCOPED_TRACE(static_cast<int>(atExit));
        StartWatched();
        if (atExit == AtExit::NotHandedOver) {
            BeforeTheLevelStarts(level);
            app->StartLevel(kLevelPath, true);
            gametest::StepGameUntil(*app, [&] { return app->GetBoard() != nullptr; });
            ASSERT_NE(app->GetLoadScreen(), nullptr);
        } else {
            ASSERT_NE(Open<CSimpleBoard>(level), nullptr);
        }
        LevelBoardView* board = app->GetBoard();
        ASSERT_NE(board, nullptr);
        ASSERT_NE(board->AsBaseBoard()->backgroundObjects[1].blurredImage, nullptr);
        if (atExit == AtExit::LeftWaitingForDelete) {
            app->GoToSelectLevel();
            ASSERT_FALSE(app->widgetManager->HasChild(board));
        }
        app->RequestShutdown();
        app.reset(); // ASan reports a board that lets go of its pictures into a freed cache
    }
}

} // namespace
