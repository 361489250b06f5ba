// A level's load on the built data set: the load screen's bar moves through a
// long decode of the level's pictures, and a refused picture file that the level
// names twenty ways (spellings of its path, hard links) is decoded once in the
// load, the level playing without it. Checked on what runs: the bar's count is
// noted on the loading thread after every report of a decoder, the reads by the
// picture readers' watcher.
#include "DataSetGame.h"

#include "framework/graphics/ImageLib.h"
#include "framework/platform/Refusals.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A decoder's report with the bar's count after it, or the end of a file's read.
struct BarEvent {
    int bar = 0;
    std::string file; // the file read, for the end of a read
};
std::atomic<std::vector<BarEvent>*> gBarEvents { nullptr }; // the loading thread's, while it runs
std::atomic<std::thread::id> gBarThread;

std::mutex gBarReadsLock;
std::vector<std::pair<std::string, uint64_t>> gBarReads; // file, bytes read

void NoteBarRead(const std::string& file, uint64_t bytes, uint64_t)
{
    std::lock_guard<std::mutex> lock(gBarReadsLock);
    gBarReads.emplace_back(file, bytes);
    std::vector<BarEvent>* events = gBarEvents.load();
    if (events && std::this_thread::get_id() == gBarThread.load())
        events->push_back({ events->empty() ? 0 : events->back().bar, file });
}

// The game with the bar's count noted after each report of a decode on the
// loading thread, and the end of each file read there.
class BarWatchedGame : public GameApp {
public:
    using GameApp::GameApp;
    ~BarWatchedGame() override { WaitForLoadingThread(); }
    void LoadingThreadProc() override
    {
        // Outside the game's own reports: told after the bar has moved.
        ImageLib::ScopedDecodeLimits watch(nullptr, nullptr, [this](double) {
            seen.push_back({ loadingStepsDone.load(), {} });
        });
        gBarThread = std::this_thread::get_id();
        gBarEvents = &seen;
        GameApp::LoadingThreadProc();
        gBarEvents = nullptr;
    }
    // Written by the loading thread, read once it is done.
    std::vector<BarEvent> seen;
};

class LoadScreenBarTest : public DataSetGameTest {
protected:
    void SetUp() override
    {
        DataSetGameTest::SetUp();
        ImageLib::ForgetRefusedFiles();
        ImageLib::SetReadWatcher(NoteBarRead);
    }
    void TearDown() override
    {
        ImageLib::SetReadWatcher(nullptr);
        ImageLib::ForgetRefusedFiles();
        DataSetGameTest::TearDown();
    }

    BarWatchedGame& Game() { return static_cast<BarWatchedGame&>(*app); }

    // A match-three level of the data set's cells whose background objects are
    // the pictures named.
    std::string LevelOf(const std::string& name, const std::vector<std::string>& pictures)
    {
        std::string objects;
        for (const std::string& picture : pictures)
            objects += "<BackgroundObject name=\"" + picture + "\" pos=\"0 0\"/>";
        return userFolders.Write(name, FourKindLevel("", "<BackgroundObjects>" + objects + "</BackgroundObjects>"));
    }

    // Starts the level from the menu and waits until its board is on screen.
    void LoadLevel(const std::string& path)
    {
        StartGame<BarWatchedGame>();
        // The load screen's pictures were read by the menu's load and are kept:
        // the level's load reads them not again, whatever is left of the menu's
        // load screen.
        app->ProcessDeferredDeletes();
        for (const std::string& name : GameApp::LoadScreenPictureNames())
            ASSERT_TRUE(app->Images().Holds(name)) << name << " is not kept past its load screen";
        Game().seen.clear();
        {
            std::lock_guard<std::mutex> lock(gBarReadsLock);
            gBarReads.clear();
        }
        StartLevel(path);
        ASSERT_TRUE(UpdateUntil(
            [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
            2000000))
            << path;
    }
};

} // namespace

TEST_F(LoadScreenBarTest, TheBarMovesThroughALongDecodeOfTheLevelsPictures)
{
    // A backdrop of many bytes: its decode reports every few kilobytes.
    ImageLib::Image big;
    ASSERT_TRUE(big.Allocate(1600, 1600));
    for (size_t i = 0; i < size_t(1600) * 1600; ++i)
        big.bits[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ASSERT_TRUE(ImageLib::WriteJPEGImage(userFolders / "backdrop.jpg", big));
    LoadLevel(LevelOf("big_level.xml", { userFolders / "backdrop" }));

    // The reports of the backdrop's decode: those after the file read before it
    // ended.
    const std::vector<BarEvent>& seen = Game().seen;
    const auto backdrop = std::find_if(seen.begin(), seen.end(),
        [](const BarEvent& event) { return event.file.find("backdrop.jpg") != std::string::npos; });
    ASSERT_NE(backdrop, seen.end());
    auto first = backdrop;
    while (first != seen.begin() && (first - 1)->file.empty())
        --first;
    std::vector<int> bar;
    for (auto event = first; event != backdrop; ++event)
        if (bar.empty() || event->bar != bar.back())
            bar.push_back(event->bar);
    // The bar moved by small steps all through it, forward only, over much of
    // the bar, and was not full while it went on. The level's pictures share a
    // fifth of the bar (the load screen's pictures, the resources and the music
    // take the rest), and the backdrop's bytes are over a quarter of theirs.
    EXPECT_GT(bar.size(), 50u);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_LT(bar.back(), LoadProgress::kScale);
    EXPECT_GT(bar.back() - bar.front(), LoadProgress::kScale / 25);
    // Over the whole load, never back either.
    int most = 0;
    for (const BarEvent& event : seen) {
        ASSERT_GE(event.bar, most);
        most = event.bar;
    }
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 1.0);
}

TEST_F(LoadScreenBarTest, ARefusedPictureNamedTwentyWaysIsDecodedOnceAndTheLevelPlaysWithoutIt)
{
    // A JPEG whose header is followed by junk: refused as damaged once libjpeg
    // has read its first kilobytes.
    ImageLib::Image picture;
    ASSERT_TRUE(picture.Allocate(600, 600));
    for (size_t i = 0; i < size_t(600) * 600; ++i)
        picture.bits[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const std::string file = userFolders / "levels/s.jpg";
    platform::CreateFolderPath(userFolders / "levels");
    platform::CreateFolderPath(userFolders / "other");
    ASSERT_TRUE(ImageLib::WriteJPEGImage(file, picture));
    {
        std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
        damage.seekp(2);
        const std::string junk(64, '\x55');
        damage.write(junk.data(), junk.size());
    }
    std::vector<std::string> names;
    for (int copy = 0; copy < 4; ++copy) {
        const std::string link = userFolders / ("other/link" + std::to_string(copy) + ".jpg");
        std::filesystem::create_hard_link(file, link);
        names.push_back(link);
        // Each spelling once per copy, told apart by the blur the level asks for
        // (another name again: "<name>_blur<n>").
        names.push_back(userFolders / "levels/s.jpg");
        names.push_back(userFolders / "levels/s.JPG");
        names.push_back(userFolders / "levels/./s.jpg");
        names.push_back(userFolders / "other/../levels/s.jpg");
    }
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    LoadLevel(LevelOf("refused_level.xml", names));

    size_t decodes = 0, opens = 0;
    {
        std::lock_guard<std::mutex> lock(gBarReadsLock);
        for (const auto& [read, bytes] : gBarReads)
            if (read.find("/levels/s.") != std::string::npos || read.find("/other/") != std::string::npos) {
                ++opens;
                decodes += bytes > 0;
            }
    }
    EXPECT_EQ(decodes, 1u);
    EXPECT_GE(opens, 5u); // every distinct name opened the file
    // Each name is refused with the reason the file was refused for.
    size_t named = 0;
    for (const std::string& line : refusals)
        if (line.find("cannot be read as a picture") != std::string::npos)
            ++named;
    EXPECT_GE(named, 5u);
    ASSERT_NE(app->GetBoard(), nullptr);
    for (int i = 0; i < 100 && !app->shutDown; ++i)
        Step();
    EXPECT_FALSE(app->shutDown);
}
