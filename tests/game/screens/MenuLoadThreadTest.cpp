// Once the window shows, the start and the menus read no game data and decode
// no picture on the main thread: the particle folder, the menu layout, the level
// list with its levels' opponents, the credits and the menus' pictures are read
// on the loading thread with the menu group's load. Checked on what runs: the
// picture readers tell a watcher which thread decoded which file, and the data
// files are changed on disk once the menu shows, so that a screen reading them
// when it is made would show the change.
#include "MenuScreenFixture.h"
#include "game/app/ParticleFileFixtures.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "game/app/FadeOverlay.h"
#include "game/app/ParticleDefinitionCache.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/CreditsScroller.h"
#include "game/screens/LoadScreen.h"
#include "game/screens/ScreenMenuFiles.h"
#include "game/screens/SelectLevelScreen.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gametest;

std::atomic<std::thread::id> gMenuLoadMainThread;
std::atomic<bool> gMenuLoadWatching { false };
std::mutex gMenuLoadReadsLock;
std::vector<std::string> gMenuLoadMainReads; // under gMenuLoadReadsLock

// A picture whose decode the loading thread is held at, as a slow decode holds
// it, until the test lets it go.
std::mutex gSlowDecodeLock;
std::condition_variable gSlowDecodeWake;
std::string gSlowDecodeName; // under gSlowDecodeLock
bool gSlowDecodeHeld = false; // under gSlowDecodeLock
bool gSlowDecodeLetGo = true; // under gSlowDecodeLock

void HoldSlowDecode(const std::string& file)
{
    std::unique_lock<std::mutex> lock(gSlowDecodeLock);
    if (gSlowDecodeName.empty() || file.find(gSlowDecodeName) == std::string::npos)
        return;
    gSlowDecodeHeld = true;
    gSlowDecodeWake.wait(lock, [] { return gSlowDecodeLetGo; });
}

void LetSlowDecodeGo()
{
    std::lock_guard<std::mutex> lock(gSlowDecodeLock);
    gSlowDecodeLetGo = true;
    gSlowDecodeName.clear();
    gSlowDecodeWake.notify_all();
}

void WatchMenuLoadRead(const std::string& file, uint64_t, uint64_t)
{
    if (std::this_thread::get_id() != gMenuLoadMainThread.load())
        HoldSlowDecode(file);
    if (!gMenuLoadWatching.load() || std::this_thread::get_id() != gMenuLoadMainThread.load())
        return;
    std::lock_guard<std::mutex> lock(gMenuLoadReadsLock);
    gMenuLoadMainReads.push_back(file);
}

const char kMenuLoadLayout[] = R"(<MainMenu text_color="10 52 82"><BackgroundObjects>
  <Object name="images/menu/background" afterFish="0" pos="0 0"/>
  <Object name="images/menu/coral" afterFish="1" pos="600 500"/>
</BackgroundObjects></MainMenu>)";

class MenuLoadThreadTest : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        gMenuLoadMainThread = std::this_thread::get_id();
        ImageLib::SetReadWatcher(WatchMenuLoadRead);
        folder.Write("data/levels.xml", R"(<Root_Element>
  <Level config="data/configs/level_1.xml" x="200" y="100"/>
  <Level config="data/configs/level_2.xml" x="300" y="100"/>
  <Level config="data/configs/level_3.xml" x="400" y="100"/>
</Root_Element>)");
        for (int i = 1; i <= 3; ++i)
            folder.Write("data/configs/level_" + std::to_string(i) + ".xml",
                i == 2 ? "<Level><AiSettings/></Level>" : "<Level/>");
        folder.Write("data/mainMenu.xml", kMenuLoadLayout);
        WritePicture("images/menu/background.png", 1024, 768, 0xFF103050);
        WritePicture("images/menu/coral.png", 90, 60, 0xFFC06040);
        WritePicture("images/menu/podloshka.png", 300, 80, 0xFFE0D0A0);
        WritePicture("images/menu/star.png", 20, 20, 0xFFFFE000);
        WritePicture("images/menu/next_level/next_level_button_under.png", 120, 50, 0xFF406080);
        folder.Write("data/credits.txt", "\xEF\xBB\xBFReefcast\nThe makers\n");
    }

    void TearDown() override
    {
        LetSlowDecodeGo();
        gMenuLoadWatching = false;
        ImageLib::SetReadWatcher(nullptr);
        {
            std::lock_guard<std::mutex> lock(gMenuLoadReadsLock);
            gMenuLoadMainReads.clear();
        }
        MenuScreenTest::TearDown();
    }

    // The game from the moment its window shows (the start-up done) to its main
    // menu, the pictures decoded on the main thread watched from there on.
    std::unique_ptr<GameApp> StartWatched()
    {
        auto app = MakeApp(std::make_unique<RecordingScreens>(&opened));
        app->StartUp();
        gMenuLoadWatching = true;
        // A start after the first finds the player the first one saved: adding
        // it again would give the file two players of one name.
        CUserProfileManager* profiles = app->GetUserProfiles();
        if (profiles->FindUser(u"Tester"))
            profiles->SelectUser(u"Tester", true);
        else
            profiles->AddUser(u"Tester");
        EXPECT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) != nullptr; }));
        app->UpdateOneFrame();
        return app;
    }

    static std::vector<std::string> TakeMainThreadReads()
    {
        std::lock_guard<std::mutex> lock(gMenuLoadReadsLock);
        std::vector<std::string> reads;
        reads.swap(gMenuLoadMainReads);
        return reads;
    }

    static std::string Listed(const std::vector<std::string>& files)
    {
        std::string text;
        for (const std::string& file : files)
            text += "  " + file + "\n";
        return text;
    }
};

// The start and every menu screen, made and made again, from the level map to
// the credits: nothing decoded on the main thread, and each screen shows what
// the files held at the load, not what they hold when it is made.
TEST_F(MenuLoadThreadTest, TheMenusReadTheirFilesAndPicturesWithTheLoadNotWhenMade)
{
    ParticleDefinition bubble;
    bubble.emissionRate = 21;
    folder.Write("particles/bubble.psi", PsiBytes(bubble).Bytes({ 0, 1 }).String());

    auto app = StartWatched();
    auto* menu = OnScreen<CMainMenuScreen>(*app);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetBackgroundObjectCount(), 2u);

    // The files change on disk, and the pictures go: a screen that read them
    // now would show the change.
    folder.Write("data/levels.xml", "<Root_Element/>");
    folder.Write("data/mainMenu.xml", "<MainMenu/>");
    folder.Write("data/credits.txt", "\xEF\xBB\xBFSomeone else\n");
    for (const char* picture : { "images/menu/background.png", "images/menu/coral.png", "images/menu/podloshka.png",
             "images/menu/star.png", "images/menu/next_level/next_level_button_under.png" })
        ASSERT_TRUE(platform::DeleteFile(picture)) << picture;
    ASSERT_TRUE(platform::DeleteFile("particles/bubble.psi"));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        menu = OnScreen<CMainMenuScreen>(*app);
        ASSERT_NE(menu, nullptr);
        menu->RemoveFromScreen();
        app->ShowSelectLevelScreen();
        app->ProcessDeferredDeletes();
        auto* map = OnScreen<CSelectLevelScreen>(*app);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->GetLevels().size(), 3u);
        EXPECT_TRUE(map->GetLevels()[1].competition);
        LeaveForMenu(*app, map);

        menu = OnScreen<CMainMenuScreen>(*app);
        ASSERT_NE(menu, nullptr);
        menu->RemoveFromScreen();
        app->ShowCompetitionScreen();
        app->ProcessDeferredDeletes();
        auto* competitions = OnScreen<CCompetitionScreen>(*app);
        ASSERT_NE(competitions, nullptr);
        LeaveForMenu(*app, competitions);

        menu = OnScreen<CMainMenuScreen>(*app);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetBackgroundObjectCount(), 2u);
        EXPECT_NE(menu->GetPanel(), nullptr);

        CCreditsScroller credits(app.get());
        ASSERT_GE(credits.GetLines().size(), 2u);
        EXPECT_EQ(credits.GetLines()[0], u"Reefcast");
        EXPECT_EQ(credits.GetBackgroundObjectCount(), 2u);
        for (int i = 0; i < 5; ++i)
            app->UpdateOneFrame();
    }
    EXPECT_EQ(app->GetParticleDefinition("particles/bubble.psi").definition, bubble);
    const std::vector<std::string> reads = TakeMainThreadReads();
    EXPECT_TRUE(reads.empty()) << "decoded on the main thread after the window showed:\n" << Listed(reads);
    app->RequestShutdown();
}

// The first start's load screen shows the logos as soon as the loading thread
// has read them, while it still decodes the menu's backdrop (held here as a slow
// decode holds it); the main menu then takes them up where they stand, with its
// backdrop read on the loading thread all the same.
TEST_F(MenuLoadThreadTest, TheFirstLogoFrameIsShownWhileTheLoadStillDecodes)
{
    WritePicture("images/logos/logo1.png", 32, 24, 0xFF20C040);
    WritePicture("images/logos/logo2.png", 32, 24, 0xFFC02040);
    {
        std::lock_guard<std::mutex> lock(gSlowDecodeLock);
        gSlowDecodeName = "images/menu/background";
        gSlowDecodeHeld = false;
        gSlowDecodeLetGo = false;
    }
    auto app = MakeApp(std::make_unique<RecordingScreens>(&opened));
    struct LetGoFirst {
        ~LetGoFirst() { LetSlowDecodeGo(); } // before the game waits for its loading thread
    } letGoFirst;
    app->StartUp();
    gMenuLoadWatching = true;
    app->GetUserProfiles()->AddUser(u"Tester");
    auto held = [] {
        std::lock_guard<std::mutex> lock(gSlowDecodeLock);
        return gSlowDecodeHeld;
    };
    // Stepped as the frame loop steps, drawing and all; the load cannot end
    // while the backdrop is held, so a logo shown in these steps was shown
    // during the load.
    StepGameUntil(*app, [&] { return app->LogoFramePresented(); });
    ASSERT_TRUE(app->LogoFramePresented()) << "no logo shown while the menu's backdrop was being decoded";
    EXPECT_NE(app->GetLoadScreen(), nullptr);
    EXPECT_EQ(OnScreen<CMainMenuScreen>(*app), nullptr);
    // The logos move on while the loading thread is held in the decode.
    StepGameUntil(*app, held);
    ASSERT_TRUE(held());
    const float fadeBefore = app->Logos().fadeAlpha;
    const bool secondBefore = app->Logos().second;
    for (int step = 0; step < 10; ++step)
        app->StepStateMachine(nullptr);
    EXPECT_TRUE(app->Logos().fadeAlpha != fadeBefore || app->Logos().second != secondBefore);
    EXPECT_TRUE(gShowLogos);
    EXPECT_EQ(OnScreen<CMainMenuScreen>(*app), nullptr);

    LetSlowDecodeGo();
    ASSERT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) != nullptr; }));
    auto* menu = OnScreen<CMainMenuScreen>(*app);
    EXPECT_EQ(menu->GetBackgroundObjectCount(), 2u);
    // The menu went on with the sequence rather than beginning it again.
    EXPECT_TRUE(gShowLogos);
    EXPECT_TRUE(app->Logos().begun);
    const std::vector<std::string> reads = TakeMainThreadReads();
    EXPECT_TRUE(reads.empty()) << "decoded on the main thread after the window showed:\n" << Listed(reads);
    app->RequestShutdown();
}

// The first logo is read and shown before the load screen's pictures, and a
// slow picture before the group keeps the window from neither: while the first
// logo is being read the load screen shows its colour and a plain bar, and
// while its own backdrop is read the logo shows. The loading thread is held in
// each read as a slow decode holds it; the steps are update steps.
TEST_F(MenuLoadThreadTest, TheFirstLogoShowsFirstAndTheLoadScreenShowsWhatItHasMeanwhile)
{
    WritePicture("images/logos/logo1.png", 32, 24, 0xFF20C040);
    WritePicture("images/logos/logo2.png", 32, 24, 0xFFC02040);
    const auto held = [] {
        std::lock_guard<std::mutex> lock(gSlowDecodeLock);
        return gSlowDecodeHeld;
    };
    const auto holdAt = [](const std::string& name) {
        std::lock_guard<std::mutex> lock(gSlowDecodeLock);
        gSlowDecodeName = name;
        gSlowDecodeHeld = false;
        gSlowDecodeLetGo = false;
    };
    for (const char* slow : { "images/logos/logo1", "images/menu/loadscreenBackground" }) {
        SCOPED_TRACE(slow);
        gShowLogos = true;
        holdAt(slow);
        auto app = MakeApp(std::make_unique<RecordingScreens>(&opened));
        struct LetGoFirst {
            ~LetGoFirst() { LetSlowDecodeGo(); } // before the game waits for its loading thread
        } letGoFirst;
        app->StartUp();
        app->GetUserProfiles()->AddUser(u"Tester");
        StepGameUntil(*app, held);
        ASSERT_TRUE(held());
        // Two seconds of updates with the picture still being read.
        for (int step = 0; step < 200; ++step)
            app->StepStateMachine(nullptr);
        auto* screen = dynamic_cast<CLoadScreen*>(app->GetLoadScreen());
        ASSERT_NE(screen, nullptr);
        if (std::string(slow) == kFirstLogoPicture) {
            EXPECT_FALSE(app->LogoFramePresented());
            for (int i = 0; i < 200; ++i)
                CFadeOverlay::Instance()->Update(); // the veil has faded
            MemoryImage target(nullptr);
            target.SetSize(1024, 768);
            Graphics g(&target);
            screen->Paint(&g);
            // The load screen's colour, and the empty end of a plain bar.
            EXPECT_EQ(target.GetPixels()[5 * 1024 + 5] & 0xFFFFFF, kLoadScreenColor.ToARGB() & 0xFFFFFF);
            EXPECT_EQ(target.GetPixels()[660 * 1024 + 512 + 230] & 0xFFFFFF, kPlainBarColor.ToARGB() & 0xFFFFFF);
        } else {
            EXPECT_TRUE(app->LogoFramePresented()) << "no logo shown while the load screen's backdrop was read";
            EXPECT_TRUE(app->Logos().begun);
        }
        LetSlowDecodeGo();
        ASSERT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) != nullptr; }));
        app->RequestShutdown();
    }
}

// A picture before the group past what is left of their total is refused by its
// own name, before its pixels are decoded, and the start goes on to the main
// menu without it; the pictures before and after it keep their room.
TEST_F(MenuLoadThreadTest, AStartPicturePastItsTotalIsRefusedByItsOwnNameAndTheStartGoesOn)
{
    struct Picture {
        const char* path;
        int width;
        int height;
    };
    struct Case {
        std::vector<Picture> pictures;
        const char* refused; // the one line on standard error names it
        const char* words;
    };
    // The start's pictures may have 8 million (2^20) pixels and 16 MB of files
    // in all; 4096 x 2100 is 8.6 million, 3000 x 2000 and 2000 x 1300 are too
    // in all but not apart.
    const Case cases[] = {
        { { { "images/logos/logo1.png", 4096, 2100 } }, "images/logos/logo1",
            "4096 x 2100 is more than the 8 million pixels left of the 8 million pixels the pictures before a load's "
            "own may decode; the start goes on without it" },
        { { { "images/menu/loadscreenBackground.png", 4096, 2100 } }, "images/menu/loadscreenBackground",
            "4096 x 2100 is more than the 7 million pixels left of the 8 million pixels the pictures before a load's "
            "own may decode; the load screen shows its bar without it" },
        { { { "images/logos/logo1.png", 3000, 2000 }, { "images/logos/logo2.png", 2000, 1300 } }, "images/logos/logo2",
            "2000 x 1300 is more than the 2 million pixels left of the 8 million pixels the pictures before a load's "
            "own may decode; the start goes on without it" },
        // A file past the bytes, whatever it holds, is not read.
        { { { "images/logos/logo1.png", 0, 0 } }, "images/logos/logo1",
            "its files are 17 MB, more than the 16 MB left of the 16 MB the pictures before a load's own may read; the "
            "start goes on without it" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        gShowLogos = true;
        WritePicture("images/logos/logo1.png", 32, 24, 0xFF20C040);
        WritePicture("images/logos/logo2.png", 32, 24, 0xFFC02040);
        WritePicture("images/menu/loadscreenBackground.png", 64, 48, 0xFF003050);
        for (const Picture& picture : c.pictures) {
            if (picture.width == 0)
                folder.Write(picture.path, std::string(17u << 20, '\0'));
            else
                WritePicture(picture.path, picture.width, picture.height, 0xFF405060);
        }
        std::vector<std::string> said;
        platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
        auto app = StartWatched();
        ASSERT_NE(OnScreen<CMainMenuScreen>(*app), nullptr);
        ASSERT_EQ(said.size(), 1u) << Listed(said);
        EXPECT_EQ(said[0], std::string("reefcast: ") + c.refused + ": " + c.words + "\n");
        app->RequestShutdown();
        app.reset();
        TakeMainThreadReads();
    }
}

// A particle folder of more files than the bound (256, as the README gives it):
// the start reads the bound of them and names the first past it once; the rest
// show nothing.
TEST_F(MenuLoadThreadTest, AStartReadsAtMostTheBoundOfParticleFilesAndNamesTheRest)
{
    std::vector<std::string> said;
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    ParticleDefinition d;
    d.emissionRate = 7;
    const std::string bytes = PsiBytes(d).String();
    constexpr size_t kDocumentedBound = 256;
    constexpr size_t kWritten = kDocumentedBound + 40;
    for (size_t i = 0; i < kWritten; ++i)
        folder.Write("particles/p" + std::to_string(i) + ".psi", bytes);
    auto app = StartWatched();
    size_t read = 0;
    for (size_t i = 0; i < kWritten; ++i)
        if (app->GetParticleDefinition("particles/p" + std::to_string(i) + ".psi").definition.emissionRate == 7)
            ++read;
    EXPECT_EQ(read, kDocumentedBound);
    const auto named = std::count_if(said.begin(), said.end(), [](const std::string& line) {
        return line.find("more than 256 particle files or 4 MB of them") != std::string::npos;
    });
    EXPECT_EQ(named, 1) << Listed(said);
    app->RequestShutdown();
}

// The win pictures' list and the menu layout are read by the first menu load,
// and their items count in its total: the file whose reading passes the 65 536
// items one load may (one file within the tree's own bounds, or the two
// together) is the one refused by name, the data files after it too, and the
// menus show without them; the menus' pictures, which spend none of the data
// files' share, are read.
TEST_F(MenuLoadThreadTest, TheMenuFilesItemsCountInTheFirstLoadsTotal)
{
    // A root, an element, and `elements` elements of 35 attributes: 2 + 36 x
    // `elements` items.
    const auto manyItems = [](const std::string& root, const std::string& inside, int elements) {
        std::string text = "<" + root + ">" + inside + "<Extra>";
        for (int e = 0; e < elements; ++e) {
            text += "<e";
            for (int a = 0; a < 35; ++a)
                text += " a" + std::to_string(a) + "=\"1\"";
            text += "/>";
        }
        return text + "</Extra></" + root + ">";
    };
    const std::string objects = "<BackgroundObjects><Object name=\"images/menu/background\" pos=\"0 0\"/>"
                                "</BackgroundObjects>";
    const struct {
        const char* what;
        int winElements; // 0: no list
        int layoutElements;
        bool listRefused; // the list passed the total
    } cases[] = {
        { "the win pictures' list of 68 402 items", 1900, 0, true },
        { "the menu layout of 68 403 items", 0, 1900, false },
        { "the two of 34 202 and 34 203 items", 950, 950, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.winElements)
            folder.Write("data/win_images.xml", manyItems("Root_Element", "", c.winElements));
        else
            platform::DeleteFile("data/win_images.xml");
        folder.Write("data/mainMenu.xml", manyItems("MainMenu", objects, c.layoutElements));
        std::vector<std::string> said;
        platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
        auto app = StartWatched();
        auto* menu = OnScreen<CMainMenuScreen>(*app);
        ASSERT_NE(menu, nullptr);
        const auto saidOf = [&](const std::string& name) {
            for (const std::string& line : said)
                if (line.find(name + ":") != std::string::npos)
                    return line;
            return std::string();
        };
        EXPECT_EQ(saidOf("images/menu/podloshka"), "") << Listed(said);
        const std::string list = saidOf("data/win_images.xml");
        if (c.listRefused)
            EXPECT_NE(
                list.find(" XML items, the 65536 one load may; a won level shows no win pictures"), std::string::npos)
                << Listed(said);
        else
            EXPECT_EQ(list, "") << Listed(said);
        const std::string layout = saidOf("data/mainMenu.xml");
        EXPECT_NE(layout.find(" XML items, the 65536 one load may; the menus show no decoration"), std::string::npos)
            << Listed(said);
        EXPECT_EQ(menu->GetBackgroundObjectCount(), 0u);
        const std::vector<std::string> reads = TakeMainThreadReads();
        EXPECT_TRUE(reads.empty()) << "decoded on the main thread after the window showed:\n" << Listed(reads);
        app->RequestShutdown();
    }
}

} // namespace

// The memory the menu files' trees hold counts in the first menu load's total
// as allocated, not as their files' bytes: a layout of 1000 elements of 20
// one-digit attributes is some 150 KB of file, and its tree holds the 20 000
// attributes and the elements each in a block of its own. The load's spending,
// as its end notes it in the debug output, gives that memory.
TEST_F(MenuLoadThreadTest, TheMenuFilesXmlMemoryCountsAsAllocated)
{
    std::string layout = "<MainMenu><BackgroundObjects><Object name=\"images/menu/background\" pos=\"0 0\"/>"
                         "</BackgroundObjects><Extra>";
    for (int e = 0; e < 1000; ++e) {
        layout += "<e";
        for (int a = 0; a < 20; ++a)
            layout += " a" + std::to_string(a) + "=\"1\"";
        layout += "/>";
    }
    layout += "</Extra></MainMenu>";
    folder.Write("data/mainMenu.xml", layout);
    std::mutex spentLock;
    std::vector<std::string> spent; // under spentLock: the loads' notes, from the loading thread
    platform::DebugOutputCapture capture([&](std::string_view line) {
        if (line.find("Load spent ") != std::string_view::npos) {
            std::lock_guard<std::mutex> guard(spentLock);
            spent.emplace_back(line);
        }
    });
    auto app = StartWatched();
    ASSERT_NE(OnScreen<CMainMenuScreen>(*app), nullptr);
    app->RequestShutdown();
    std::lock_guard<std::mutex> guard(spentLock);
    ASSERT_FALSE(spent.empty());
    // "... 21004 XML items holding 2 MB": the first menu load's.
    const std::string& line = spent.front();
    const size_t holding = line.find("XML items holding ");
    ASSERT_NE(holding, std::string::npos) << line;
    const std::string amount = line.substr(holding + 18);
    const uint64_t number = std::stoull(amount);
    const uint64_t memory = amount.find(" MB") != std::string::npos ? number << 20
        : amount.find(" KB") != std::string::npos                   ? number << 10
                                                                    : number;
    EXPECT_GT(memory, 4 * layout.size()) << line;
}
