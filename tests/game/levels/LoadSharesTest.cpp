// What a load's total and its bar promise, seen through the game's own loads on
// the built data set, and on copies of it whose archive holds costly pictures
// (progressive JPEGs of many scans, each within what one picture may be): the
// picture that spends a share of the total is the one refused and named, and
// level 0 still plays with its kinds, cursors and helps; the load screen's
// pictures are read once a run; the kind files and the first menu load's
// pictures each move the bar; the names past a level's 256 pictures are refused
// by name. The bar is noted as the loading thread opens each file (the opener's
// observer), the decodes by the picture readers' watcher.
#include "DataSetGame.h"

#include "tests/framework/graphics/ImageLibFixtures.h"
#include "tools/pakwriter/PakWriter.h"

#include "framework/graphics/ImageLib.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "game/app/LevelPictures.h"
#include "game/screens/ScreenMenuFiles.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLevelZero = "data/configs/level_0.xml";

// The picture files a reader decoded (read bytes of), on any thread.
std::mutex gSharesLock;
std::vector<std::string> gSharesDecoded; // under gSharesLock
// Each open on the loading thread with the bar's count as it was made.
std::vector<std::pair<std::string, int>> gSharesOpens; // under gSharesLock
std::atomic<std::atomic<int>*> gSharesBar { nullptr };
std::atomic<std::thread::id> gSharesMainThread;

void NoteSharesDecode(const std::string& file, uint64_t bytes, uint64_t)
{
    if (bytes == 0)
        return;
    std::lock_guard<std::mutex> lock(gSharesLock);
    gSharesDecoded.push_back(file);
}

void NoteSharesOpen(const platform::FileRow&, std::string_view path, std::thread::id thread)
{
    std::atomic<int>* bar = gSharesBar.load();
    if (!bar || thread == gSharesMainThread.load())
        return;
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::lock_guard<std::mutex> lock(gSharesLock);
    gSharesOpens.emplace_back(std::move(name), bar->load());
}

// The game whose bar the opens note.
class BarNotingGame : public GameApp {
public:
    explicit BarNotingGame(std::unique_ptr<GameScreenFactory> screens)
        : GameApp(std::move(screens))
    {
        gSharesBar = &loadingStepsDone;
    }
    ~BarNotingGame() override
    {
        WaitForLoadingThread();
        gSharesBar = nullptr;
    }
};

// A grey progressive JPEG of side x side pixels of noise (told apart by `seed`)
// with `scans` scans: libjpeg's six, the first repeated.
Bytes CostlyJpeg(uint32_t side, size_t scans, uint32_t seed)
{
    std::vector<uint8_t> grey(size_t { side } * side);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t((i + seed * 7919u) * 2654435761u >> 24);
    return RepeatFirstJpegScan(MakeJPEG(side, side, 1, grey, 75, true), scans - 6);
}

std::string Stem(const std::string& name)
{
    std::string stem = name;
    std::replace(stem.begin(), stem.end(), '\\', '/');
    const size_t slash = stem.rfind('/');
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.erase(dot);
    return stem;
}

class LoadSharesTest : public DataSetGameTest {
protected:
    void SetUp() override
    {
        DataSetGameTest::SetUp();
        ImageLib::ForgetRefusedFiles();
        ClearNoted();
        gSharesMainThread = std::this_thread::get_id();
        ImageLib::SetReadWatcher(NoteSharesDecode);
        platform::SetOpenObserver(NoteSharesOpen);
    }
    void TearDown() override
    {
        app.reset();
        platform::SetOpenObserver(nullptr);
        ImageLib::SetReadWatcher(nullptr);
        ImageLib::ForgetRefusedFiles();
        DataSetGameTest::TearDown();
    }

    static void ClearNoted()
    {
        std::lock_guard<std::mutex> lock(gSharesLock);
        gSharesDecoded.clear();
        gSharesOpens.clear();
    }
    static std::vector<std::pair<std::string, int>> Opens()
    {
        std::lock_guard<std::mutex> lock(gSharesLock);
        return gSharesOpens;
    }
    static size_t DecodesOf(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(gSharesLock);
        return size_t(std::count_if(gSharesDecoded.begin(), gSharesDecoded.end(),
            [&](const std::string& file) { return file.find(part) != std::string::npos; }));
    }

    // The game on a copy of the built game folder whose archive holds the
    // pictures given in place of the data set's of the same name (whatever
    // their extension).
    void StartOnCopyWith(const std::map<std::string, Bytes>& pictures)
    {
        std::vector<PakWriterEntry> entries;
        std::string error;
        ASSERT_TRUE(CollectPakFolder(REEFCAST_GAMEDATA_FOLDER, entries, error)) << error;
        for (const auto& [name, bytes] : pictures) {
            std::erase_if(entries, [&](const PakWriterEntry& entry) { return Stem(entry.name) == Stem(name); });
            entries.push_back({ name, bytes, 0 });
        }
        std::vector<uint8_t> archive;
        ASSERT_TRUE(BuildPakArchive(entries, archive, error)) << error;
        const fs::path from(REEFCAST_GAME_FOLDER);
        const fs::path to(copy.Path());
        for (const char* part : { "data", "fonts", "music", "particles", "play.url", "vhwb.dat" })
            if (fs::exists(from / part))
                fs::copy(from / part, to / part, fs::copy_options::recursive);
        std::ofstream(to / "main.pak", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        platform::SetCurrentFolder(copy.Path());
        StartGame(copy.Path());
    }

    // Starts the level from the menu and waits for its board on screen.
    bool PlayLevel(const std::string& path)
    {
        StartLevel(path);
        return UpdateUntil(
            [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
            2000000);
    }

    // Level 0 on screen plays: its board made from its kinds, and frames drawn
    // and updated without the game giving up.
    void ExpectLevelZeroPlays(const std::vector<std::string>& refusals)
    {
        ASSERT_TRUE(PlayLevel(kLevelZero));
        for (int i = 0; i < 60 && !app->shutDown; ++i)
            app->UpdateOneFrame();
        EXPECT_FALSE(app->shutDown);
        for (const std::string& line : refusals) {
            EXPECT_EQ(line.find("cannot be loaded"), std::string::npos) << line;
            EXPECT_EQ(line.find("cannot be used"), std::string::npos) << line;
            // What every level shows (the boards' cursors, sparks, chests and
            // helps) is read before any picture a level names.
            for (const std::string& every : BoardPictureNames())
                EXPECT_EQ(line.find(Stem(every) + (every == Stem(every) ? ":" : ".")), std::string::npos) << line;
        }
    }

    TempFolder copy { false };
};

} // namespace

// A valid 2000 x 2000 progressive JPEG of 99 scans as the load screen's picture:
// 4 million pixels, within the start's pictures' own total, and 396 million of
// decoding, past the 256 million one load may. Read by the run's first load
// within that total of its own, once: the first menu load keeps its layout's
// and the menus' pictures, and level 0's load reads it not again and loads its
// kinds.
TEST_F(LoadSharesTest, ACostlyLoadScreenPictureIsReadOnceAndSpendsNoLoadsTotal)
{
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    StartOnCopyWith({ { "images/menu/loadscreenBackground.jpg", CostlyJpeg(2000, 99, 1) } });
    ASSERT_FALSE(HasFatalFailure()) << ::testing::PrintToString(refusals);
    ExpectLevelZeroPlays(refusals);
    EXPECT_EQ(DecodesOf("loadscreenBackground"), 1u);
    for (const std::string& line : refusals)
        EXPECT_EQ(line.find(" one load may"), std::string::npos) << line;
    EXPECT_TRUE(app->Images().Holds("images/menu/loadscreenBackground"));
}

// Sixteen of the level group's pictures (its cells) as 700 x 700 progressive
// JPEGs of 99 scans: 48 million pixels of decoding each, 776 million together.
// The group's pictures may spend half of the load's 256 million: the one whose
// decode passes that is stopped there and named, those after it (the group's
// other pictures among them) are refused by name before they are decoded, each
// left out of the group; level 0 plays without them, with its kinds, and with
// the cursors, sparks and helps every level shows, which the rest of the total
// pays for.
TEST_F(LoadSharesTest, TheGroupsCostlyPicturesAreRefusedByTheirOwnNamesAndLevelZeroPlays)
{
    const char* const cells[] = { "pearl", "coral", "sapphire", "emerald", "amber", "amethyst", "seahorse", "oxygen",
        "coin", "stone", "anchor", "compass", "urchin", "lock", "svitoc", "selection" };
    std::map<std::string, Bytes> pictures;
    uint32_t seed = 0;
    for (const char* cell : cells)
        pictures[std::string("images/cells/") + cell + ".jpg"] = CostlyJpeg(700, 99, ++seed);
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    StartOnCopyWith(pictures);
    ASSERT_FALSE(HasFatalFailure()) << ::testing::PrintToString(refusals);
    ClearNoted();
    refusals.clear();
    ExpectLevelZeroPlays(refusals);

    const auto refusalOf = [&](const std::string& cell) {
        for (const std::string& line : refusals)
            if (line.find("images/cells/" + cell) != std::string::npos)
                return line;
        return std::string();
    };
    // The first two fit in the group's 128 million; one passes it as it is
    // decoded, and is named for it; every cell after it is named too.
    EXPECT_EQ(refusalOf("pearl"), "");
    EXPECT_EQ(refusalOf("coral"), "");
    size_t stopped = 0, named = 0;
    for (const char* cell : cells) {
        const std::string line = refusalOf(cell);
        named += !line.empty();
        if (line.find("its load reached its total while it was decoded") != std::string::npos) {
            ++stopped;
            EXPECT_NE(line.find("the 128 million a group's resources may"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(stopped, 1u);
    EXPECT_EQ(named, 14u);
    size_t spentBefore = 0;
    for (const std::string& line : refusals)
        spentBefore += line.find("its load had reached its total before it was decoded") != std::string::npos;
    EXPECT_GE(spentBefore, 13u);
}

// The level's kind files each move the bar as they are read: noted at each
// kind file's first open on the loading thread, the bar is further on at every
// next one.
TEST_F(LoadSharesTest, TheKindFilesEachTakeAStepOfTheBar)
{
    StartGame<BarNotingGame>();
    ClearNoted();
    const std::string level = userFolders.Write("kinds_level.xml", FourKindLevel());
    ASSERT_TRUE(PlayLevel(level));
    std::vector<std::string> seen;
    std::vector<int> bar;
    for (const auto& [path, count] : Opens())
        if (path.find("data/cells/") != std::string::npos && std::find(seen.begin(), seen.end(), path) == seen.end()) {
            seen.push_back(path);
            bar.push_back(count);
        }
    ASSERT_GE(seen.size(), 4u) << ::testing::PrintToString(seen);
    for (size_t n = 1; n < bar.size(); ++n)
        EXPECT_GT(bar[n], bar[n - 1]) << seen[n - 1] << " then " << seen[n];
}

// The first menu load's pictures (the layout's and the menus' own) each move
// the bar: noted at each picture's first open after the layout is read, the
// bar is further on at every next one.
TEST_F(LoadSharesTest, TheFirstMenuLoadsPicturesEachTakeAStepOfTheBar)
{
    StartGame<BarNotingGame>();
    const ScreenMenuFiles* files = ScreenMenuFilesOf(app.get());
    ASSERT_NE(files, nullptr);
    const std::vector<std::string> kept = files->KeptPictureNames();
    const std::vector<std::pair<std::string, int>> opens = Opens();
    auto open = std::find_if(opens.begin(), opens.end(),
        [](const auto& noted) { return noted.first.find("data/mainMenu.xml") != std::string::npos; });
    ASSERT_NE(open, opens.end());
    std::vector<std::string> seen;
    std::vector<int> bar;
    for (; open != opens.end(); ++open) {
        const std::string stem = Stem(open->first);
        const bool keptName
            = std::any_of(kept.begin(), kept.end(), [&](const std::string& name) { return Stem(name) == stem; });
        if (keptName && std::find(seen.begin(), seen.end(), stem) == seen.end()) {
            seen.push_back(stem);
            bar.push_back(open->second);
        }
    }
    ASSERT_GE(seen.size(), 3u) << ::testing::PrintToString(seen);
    for (size_t n = 1; n < bar.size(); ++n)
        EXPECT_GT(bar[n], bar[n - 1]) << seen[n - 1] << " then " << seen[n];
}

// A level naming 300 pictures that are there: its load reads the first 256
// names (the helps' among them) and refuses each of the rest by name; the level
// plays without them.
TEST_F(LoadSharesTest, ALevelsPicturesPastTheFirst256AreRefusedByName)
{
    ImageLib::Image tiny;
    ASSERT_TRUE(tiny.Allocate(4, 4));
    for (size_t i = 0; i < 16; ++i)
        tiny.bits[i] = 0xFF204060u;
    const std::string original = userFolders / "pictures/p0.png";
    platform::CreateFolderPath(userFolders / "pictures");
    ASSERT_TRUE(ImageLib::WritePNGImage(original, tiny));
    std::vector<std::string> names { userFolders / "pictures/p0" };
    std::string objects;
    for (int n = 1; n < 300; ++n) {
        names.push_back(userFolders / ("pictures/p" + std::to_string(n)));
        fs::create_hard_link(original, names.back() + ".png");
    }
    for (const std::string& name : names)
        objects += "<BackgroundObject name=\"" + name + "\" pos=\"0 0\"/>";
    const std::string level = userFolders.Write(
        "many_level.xml", FourKindLevel("", "<BackgroundObjects>" + objects + "</BackgroundObjects>"));
    StartGame();
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    ASSERT_TRUE(PlayLevel(level));
    std::vector<bool> refused(names.size(), false);
    for (const std::string& line : refusals)
        for (size_t n = 0; n < names.size(); ++n)
            if (line.rfind(names[n] + ":", 0) != std::string::npos || line.find(names[n] + ": ") != std::string::npos)
                if (line.find("past the 256 pictures a level's load reads; the object shows without it")
                    != std::string::npos)
                    refused[n] = true;
    EXPECT_FALSE(refused.front());
    EXPECT_TRUE(refused.back());
    // At least the 44 past 256 of the level's own (the helps come first), and
    // only a run of the last ones.
    const size_t count = size_t(std::count(refused.begin(), refused.end(), true));
    EXPECT_GE(count, 44u);
    const auto first = std::find(refused.begin(), refused.end(), true);
    EXPECT_TRUE(std::all_of(first, refused.end(), [](bool past) { return past; }));
    for (int i = 0; i < 20 && !app->shutDown; ++i)
        Step();
    EXPECT_FALSE(app->shutDown);
}
