// While a level starts and plays the window keeps drawing: the work whose length
// a data file decides - reading a level's pictures, opening music - is done on
// the loading thread before the board is made, never on the main thread. Checked
// on what runs: the picture readers tell a watcher which thread read how much of
// which file, and the music player's opener which thread opens a track; every
// level kind of the data set is started from the main menu and played, and a
// level whose backdrop is a large JPEG.
#include "support/MainThreadReads.h"
#include "DataSetGame.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/core/PakInterface.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "game/app/KindFiles.h"
#include "game/board/CellManager.h"
#include "game/levels/SimpleBoard.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<std::thread::id> gMainThread;
std::mutex gReadsLock;
// The picture files the main thread read, with what was read of each.
struct MainThreadRead {
    std::string file;
    uint64_t bytes = 0;
    uint64_t pixels = 0;
};
std::vector<MainThreadRead> gMainThreadReads;
std::atomic<uint64_t> gPixelsElsewhere { 0 };

void WatchRead(const std::string& file, uint64_t bytes, uint64_t pixels)
{
    if (std::this_thread::get_id() != gMainThread.load()) {
        gPixelsElsewhere += pixels;
        return;
    }
    std::lock_guard<std::mutex> lock(gReadsLock);
    gMainThreadReads.push_back({ file, bytes, pixels });
}

class SilentTrack : public MusicTrackStream {
public:
    void Play() override { playing = true; }
    void Stop() override { playing = false; }
    bool IsPlaying() override { return playing; }
    void SetRepeat(bool) override { }
    void SetVolume(float) override { }
    void SetPosition(int) override { }
    int GetPosition() override { return 0; }

private:
    bool playing = false;
};

// The game with a music player whose opener notes the thread of every opening.
class WatchedGame : public GameApp {
public:
    using GameApp::GameApp;
    MusicInterface* CreateMusicInterface(platform::WindowHandle) override
    {
        return new AudiereMusicInterface([this](const std::string& file) -> std::shared_ptr<MusicTrackStream> {
            ++opens;
            if (std::this_thread::get_id() == gMainThread.load()) {
                std::lock_guard<std::mutex> lock(gReadsLock);
                mainThreadOpens.push_back(file);
            }
            return std::make_shared<SilentTrack>();
        });
    }
    std::atomic<int> opens { 0 };
    std::vector<std::string> mainThreadOpens; // under gReadsLock
};

class MainThreadReadsTest : public DataSetGameTest {
protected:
    void SetUp() override
    {
        DataSetGameTest::SetUp();
        gMainThread = std::this_thread::get_id();
        ImageLib::SetReadWatcher(WatchRead);
    }
    void TearDown() override
    {
        ImageLib::SetReadWatcher(nullptr);
        DataSetGameTest::TearDown();
    }

    WatchedGame& Game() { return static_cast<WatchedGame&>(*app); }

    std::vector<MainThreadRead> TakeReads()
    {
        std::lock_guard<std::mutex> lock(gReadsLock);
        std::vector<MainThreadRead> reads;
        reads.swap(gMainThreadReads);
        return reads;
    }

    std::string Describe(const std::vector<MainThreadRead>& reads)
    {
        std::string text;
        for (const MainThreadRead& read : reads)
            text += "  " + read.file + ": " + std::to_string(read.bytes) + " bytes, " + std::to_string(read.pixels)
                + " pixels\n";
        return text;
    }

    // A game of its own for the level, its menu loaded; then the level as the
    // level map starts it, its board on screen and played for a while.
    void StartAndPlay(const std::string& path)
    {
        StartGame<WatchedGame>();
        // Helps and comics on: they show pictures as the level plays.
        app->GetUserProfiles()->SetFlag("disable_tips", 0);
        TakeReads();
        StartLevel(path);
        ASSERT_TRUE(UpdateUntil(
            [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
            2000000))
            << path << " state " << app->GetScreenState() << " shut " << app->shutDown.load() << " boxes "
            << headless->HeadlessMessageBoxes().ShownBoxes().size();
        // Play: the timed helps, the comics and the first moves come in these.
        for (int i = 0; i < 800 && !app->shutDown; ++i)
            Step();
    }

    // The level's continuation started as the board starts it when its level is
    // done, its board on screen.
    void ContinueInto(const std::string& continuation, const std::string& previous)
    {
        LevelBoardView* first = app->GetBoard();
        app->StartLevelWithComics(continuation, false, previous);
        ASSERT_TRUE(UpdateUntil(
            [&] {
                return app->GetBoard() && app->GetBoard() != first && app->widgetManager->HasChild(app->GetBoard());
            },
            1000));
    }
};

TEST_F(MainThreadReadsTest, LevelsOfEveryKindReadNoPictureAndOpenNoMusicOnTheMainThread)
{
    // A level whose backdrop (and its blurred copy's source) is a large JPEG
    // beside the data set's own kinds.
    {
        ImageLib::Image big;
        ASSERT_TRUE(big.Allocate(2000, 2000));
        for (size_t i = 0; i < size_t(2000) * 2000; ++i)
            big.bits[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        ASSERT_TRUE(ImageLib::WriteJPEGImage(userFolders / "backdrop.jpg", big));
    }
    const std::string bigLevel = userFolders.Write("big_level.xml",
        FourKindLevel(" find_image=\"" + userFolders / "backdrop" + "\"",
            "<BackgroundObjects><BackgroundObject name=\"" + userFolders / "backdrop"
                + "\" pos=\"0 0\" blur=\"6\"/></BackgroundObjects>"));

    const struct {
        const char* kind;
        std::string path;
        std::string continuation; // the level it continues into, opened without a load
    } levels[] = {
        { "match-three", "data/configs/level_3.xml", "data/configs/level_3_pairs.xml" },
        { "pairs", "data/configs/level_12_pairs.xml", "" },
        { "puzzle", "data/configs/level_10.xml", "" },
        { "race", "data/configs/competition/1.xml", "" },
        { "large backdrop", bigLevel, "" },
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.kind);
        const uint64_t elsewhereBefore = gPixelsElsewhere.load();
        StartAndPlay(level.path);
        if (!level.continuation.empty()) {
            ASSERT_NO_FATAL_FAILURE(ContinueInto(level.continuation, level.path));
            EXPECT_EQ(app->GetBoard()->GetLevelPath(), level.continuation);
            for (int i = 0; i < 800 && !app->shutDown; ++i)
                Step();
        }
        // The level's kind files (and its continuation's) were read with its load.
        ASSERT_NE(app->GetPreparedKinds(), nullptr);
        EXPECT_TRUE(app->GetPreparedKinds()->HoldsLevel(level.path));
        if (!level.continuation.empty()) {
            EXPECT_TRUE(app->GetPreparedKinds()->HoldsLevel(level.continuation));
        }
        const std::vector<MainThreadRead> reads = TakeReads();
        // Blurred copies the game made itself may be read back from its own
        // cache folder (at most 2048 x 2048 pixels each); nothing else.
        std::vector<MainThreadRead> dataReads;
        for (const MainThreadRead& read : reads)
            if (read.file.rfind(userFolders.Path(), 0) != 0 || read.file.find("/cached/") == std::string::npos)
                dataReads.push_back(read);
        EXPECT_TRUE(dataReads.empty()) << "read on the main thread:\n" << Describe(dataReads);
        // The pictures were read all the same, on the loading thread.
        EXPECT_GT(gPixelsElsewhere.load(), elsewhereBefore);
        ASSERT_NE(app->GetBoard(), nullptr);
        std::lock_guard<std::mutex> lock(gReadsLock);
        EXPECT_TRUE(Game().mainThreadOpens.empty()) << Game().mainThreadOpens.front();
        // The menu's track and the two a level may play were opened, each once.
        EXPECT_EQ(Game().opens.load(), 3);
    }
    ASSERT_NE(dynamic_cast<CSimpleBoard*>(app->GetBoard()), nullptr);
    EXPECT_EQ(app->GetBoard()->AsBaseBoard()->backgroundObjects.front().image->GetWidth(), 2000);
}

// A level whose data files pass the look-ahead's walk: thirty attributes naming
// missing XML files before its picture comics' page, which is the 33rd data
// file, naming pictures. The load read the page, but the walk for pictures
// ended before it: the main thread decodes none of them (it has no way to), each
// is named once as not read ahead, and the story goes on without them.
TEST_F(MainThreadReadsTest, ALevelWhosePicturesPassTheWalkPlaysWithNothingDecodedOnTheMainThread)
{
    std::string page = "<Page>";
    std::vector<std::string> pictures;
    for (int n = 0; n < 15; ++n) {
        pictures.push_back(userFolders / ("story_" + std::to_string(n)));
        ImageLib::Image picture;
        ASSERT_TRUE(picture.Allocate(64, 48));
        for (size_t i = 0; i < size_t(64) * 48; ++i)
            picture.bits[i] = 0xFF000000u | uint32_t(n * 40503u + i);
        ASSERT_TRUE(ImageLib::WritePNGImage(pictures.back() + ".png", picture));
        page += "<image image=\"" + pictures.back() + "\" pos=\"10 20\"/>";
    }
    const std::string pagePath = userFolders.Write("page.xml", page + "</Page>");
    std::string missing;
    for (int n = 0; n < 30; ++n)
        missing += " a" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "=\""
            + userFolders / ("missing_" + std::to_string(n) + ".xml") + "\"";
    const std::string level
        = userFolders.Write("long_level.xml", FourKindLevel(missing + " game_comics=\"" + pagePath + "\""));
    std::mutex linesLock;
    std::vector<std::string> lines;
    platform::RefusalCapture capture([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(linesLock);
        lines.emplace_back(line);
    });
    StartGame<WatchedGame>();
    testsupport::MainThreadReadWatch watch;
    watch.SetStep(level);
    StartLevel(level);
    ASSERT_TRUE(UpdateUntil(
        [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
        2000000));
    auto* board = dynamic_cast<CSimpleBoard*>(app->GetBoard());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetLevelFileFault(), "");
    for (int i = 0; i < 100 && !app->shutDown; ++i)
        Step();
    // The story of pictures that did not come is over at once.
    EXPECT_EQ(board->GetStartComicsPager(), nullptr);
    EXPECT_TRUE(watch.Reads().empty()) << watch.Describe();
    // The test's own decode on the main thread shows that the watch is watching.
    watch.SetStep("the test's own decode");
    std::unique_ptr<ImageLib::Image> own(ImageLib::GetImage(pictures.front() + ".png", false));
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(watch.Reads().empty());
    EXPECT_EQ(watch.Reads().front().step, "the test's own decode");
    std::lock_guard<std::mutex> lock(linesLock);
    for (const std::string& picture : pictures) {
        const std::string expected = "reefcast: " + picture + ": it was not read ahead; the object shows without it\n";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << picture;
    }
}

// The level a level continues into opens without a load, its board made from
// the kind files read with the first level's load.
TEST_F(MainThreadReadsTest, ALevelContinuedIntoIsReadWithTheFirst)
{
    StartGame<WatchedGame>();
    StartLevel("data/configs/level_3.xml");
    ASSERT_TRUE(UpdateUntil(
        [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
        1000000));
    LevelBoardView* first = app->GetBoard();
    ASSERT_TRUE(app->GetPreparedKinds()->HoldsLevel("data/configs/level_3_pairs.xml"));
    app->StartLevelWithComics("data/configs/level_3_pairs.xml", false, "data/configs/level_3.xml");
    EXPECT_EQ(app->GetLoadScreen(), nullptr);
    ASSERT_TRUE(UpdateUntil(
        [&] { return app->GetBoard() && app->GetBoard() != first && app->widgetManager->HasChild(app->GetBoard()); },
        1000));
    EXPECT_EQ(app->GetBoard()->GetLevelPath(), "data/configs/level_3_pairs.xml");
    EXPECT_TRUE(app->GetPreparedKinds()->HoldsLevel("data/configs/level_3_pairs.xml"));
}

// The data files a level's board and screens read - the level file, the level
// it continues into, the previous level's, the per-cell helps, comics and end
// pages - are read with the level's load; the main thread opens none of them,
// nor looks for the thinking cursor's frame that no file answers to.
TEST_F(MainThreadReadsTest, LevelsOfEveryKindOpenNoDataFileOnTheMainThread)
{
    const struct {
        const char* kind;
        std::string path;
        std::string continuation;
    } levels[] = {
        { "match-three", "data/configs/level_3.xml", "data/configs/level_3_pairs.xml" },
        { "pairs", "data/configs/level_12_pairs.xml", "" },
        { "puzzle", "data/configs/level_10.xml", "" },
        { "race", "data/configs/competition/1.xml", "" },
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.kind);
        StartGame<WatchedGame>();
        app->GetUserProfiles()->SetFlag("disable_tips", 0);
        testsupport::MainThreadReadWatch watch;
        watch.SetStep(level.path);
        StartLevel(level.path);
        ASSERT_TRUE(UpdateUntil(
            [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
            100000));
        for (int i = 0; i < 800 && !app->shutDown; ++i)
            Step();
        if (!level.continuation.empty()) {
            watch.SetStep(level.continuation);
            ASSERT_NO_FATAL_FAILURE(ContinueInto(level.continuation, level.path));
            for (int i = 0; i < 800 && !app->shutDown; ++i)
                Step();
        }
        // The test's own open of the level, on the main thread, shows that the
        // watch is watching; every other read is a fault.
        const std::string ownStep = "the test's own open";
        watch.SetStep(ownStep);
        PakFileClose(PakFileOpen(level.path, "rb", platform::files::kXml));
        bool ownSeen = false;
        std::string faults;
        for (const testsupport::MainThreadRead& read : watch.Reads()) {
            if (read.step == ownStep) {
                ownSeen = true;
                continue;
            }
            faults += "  [" + read.step + "] " + read.row + " " + read.path + "\n";
        }
        EXPECT_TRUE(ownSeen) << "the watch saw nothing";
        EXPECT_TRUE(faults.empty()) << "read on the main thread:\n" << faults;
        app.reset();
    }
}

// The board reads its level from the bytes read with the load: the level's
// files gone after the load, the level it continues into is still made whole.
TEST_F(MainThreadReadsTest, ALevelsFilesGoneAfterItsLoadAreReadFromWhatTheLoadRead)
{
    const std::string second = userFolders.Write("second.xml", FourKindLevel("", "", 7, 6));
    const std::string first = userFolders.Write("first.xml", FourKindLevel(" include_level=\"" + second + "\""));
    StartGame<WatchedGame>();
    StartLevel(first);
    ASSERT_TRUE(UpdateUntil(
        [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
        100000));
    ASSERT_EQ(std::remove(first.c_str()), 0);
    ASSERT_EQ(std::remove(second.c_str()), 0);
    LevelBoardView* board = app->GetBoard();
    app->StartLevelWithComics(second, false, first);
    ASSERT_TRUE(UpdateUntil(
        [&] { return app->GetBoard() && app->GetBoard() != board && app->widgetManager->HasChild(app->GetBoard()); },
        1000));
    auto* made = dynamic_cast<CSimpleBoard*>(app->GetBoard());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLevelPath(), second);
    EXPECT_EQ(made->GetLevelFileFault(), "");
    ASSERT_NE(made->GetCellManager(), nullptr);
    EXPECT_EQ(made->GetCellManager()->GetColumns(), 7);
    EXPECT_EQ(made->GetCellManager()->GetRows(), 6);
}

} // namespace
