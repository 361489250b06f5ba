// Registry settings on the settings store, and the settings' way from one run to the next.
#include "AppFixture.h"

#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/SettingsStore.h"

namespace {

using platform::MemorySettingsStore;
using platform::SettingValue;

// The full path in the store: the application puts "SOFTWARE\" in front of its registryKey. Tests
// use it to look at the store directly, past the application's own reading code.
const char* kKeyPath = "SOFTWARE\\Maker\\Game";

// Connects an application to a store in memory, so a test can write through one side and check the
// other.
class RegistryTest : public HeadlessAppTest {
protected:
    // The base class goes first, since MakeApp relies on what it prepares. The key and the store
    // are set before a test touches a setting.
    void SetUp() override
    {
        HeadlessAppTest::SetUp();
        app = MakeApp();
        app->registryKey = "Maker\\Game";
        app->SetSettingsStore(&store);
    }

    // Puts four bytes together with the lowest first: 85, 0, 0, 0 gives 85. Data of another length
    // gives a marker that no test expects, so the comparison fails.
    uint32_t Dword(const std::string& key, const std::string& name)
    {
        SettingValue value;
        EXPECT_TRUE(store.QueryValue(key, name, value)) << name;
        if (value.data.size() != 4)
            return 0xDEADBEEF;
        // The top byte is cast before the shift, because a byte of 128 or more moved up by 24 bits
        // would not fit a signed int.
        return value.data[0] | (value.data[1] << 8) | (value.data[2] << 16)
            | (static_cast<uint32_t>(value.data[3]) << 24);
    }

    // Declared before the application and so destroyed after it, as the application's destructor
    // may still use the store.
    MemorySettingsStore store;
    std::unique_ptr<VelaAppBase> app;
};

TEST_F(RegistryTest, VolumesAreWrittenAsTruncatedPercentAndReadBack)
{
    app->musicVolume = 0.85;
    app->sfxVolume = 0.999;
    app->WriteSettings();
    EXPECT_EQ(Dword(kKeyPath, "MusicVolume"), 85u);
    // The percentage is cut and not rounded: 0.999 becomes 99, not 100, and is read back as 0.99.
    EXPECT_EQ(Dword(kKeyPath, "SfxVolume"), 99u);
    // Overwritten first, so the 0.85 checked below can only come from the store.
    app->musicVolume = 0;
    app->ReadSettings();
    EXPECT_DOUBLE_EQ(app->musicVolume, 0.85);
    EXPECT_DOUBLE_EQ(app->sfxVolume, 0.99);
}

TEST_F(RegistryTest, ValueNameWithBackslashesNamesSubKeys)
{
    // Everything before the last backslash names a key below the application's own; only the last
    // part is the name of the value.
    EXPECT_TRUE(app->RegistryWriteString("Test3D\\RuntimeError", "lost"));
    SettingValue value;
    ASSERT_TRUE(store.QueryValue("SOFTWARE\\Maker\\Game\\Test3D", "RuntimeError", value));
    EXPECT_EQ(value.type, platform::kSettingString);
    // The stored text includes its closing zero, so "lost" takes five bytes.
    EXPECT_EQ(value.data, (std::vector<uint8_t> { 'l', 'o', 's', 't', 0 }));
}

TEST_F(RegistryTest, ReadIntegerOfAStringFailsAndLeavesTheInteger)
{
    app->RegistryWriteString("Name", "abc");
    // A failed read must not touch the variable. Callers can put a default in it first and ignore
    // the result.
    int32_t number = 77;
    EXPECT_FALSE(app->RegistryReadInteger("Name", number));
    EXPECT_EQ(number, 77);
    bool flag = true;
    EXPECT_FALSE(app->RegistryReadBool("Missing", flag));
    EXPECT_TRUE(flag);
}

TEST_F(RegistryTest, ReadIntoTooSmallABufferFails)
{
    app->RegistryWriteString("Name", "a long text");
    uint8_t buffer[4] = { 1, 2, 3, 4 };
    // On entry size is the room in the buffer, 4 bytes. The text needs 12 with its closing zero,
    // so the read fails, and the first byte shows that no part of it was copied.
    uint32_t type = 0, size = sizeof buffer;
    EXPECT_FALSE(app->RegistryRead("Name", type, buffer, size));
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(RegistryTest, RefusedValueWriteIsAFailure)
{
    ASSERT_TRUE(app->RegistryWriteInteger("MusicVolume", 10)); // the key exists now
    store.SetFailWrites(true);
    // The refusal has to reach the caller, and the value written before must survive it, so the
    // read below still finds 10.
    EXPECT_FALSE(app->RegistryWriteInteger("MusicVolume", 20));
    store.SetFailWrites(false);
    int32_t number = 0;
    ASSERT_TRUE(app->RegistryReadInteger("MusicVolume", number));
    EXPECT_EQ(number, 10);
}

TEST_F(RegistryTest, EmptyKeyTurnsRegistryAccessOff)
{
    // An empty key does not fall back to writing directly under "SOFTWARE": both calls fail, and
    // the store has no key at all afterwards.
    app->registryKey.clear();
    EXPECT_FALSE(app->RegistryWriteInteger("MusicVolume", 1));
    int32_t number = 0;
    EXPECT_FALSE(app->RegistryReadInteger("MusicVolume", number));
    EXPECT_TRUE(store.SubKeyNames("").empty());
}

TEST_F(RegistryTest, PlaybackLeavesTheStoreAlone)
{
    // With both flags set, a write and a file test report success and a read reports failure, all
    // without asking the store or the disk. Even the application's key is not created.
    app->playing = true;
    app->closedByUser = true;
    EXPECT_TRUE(app->RegistryWriteInteger("MusicVolume", 3));
    int32_t number = 0;
    EXPECT_FALSE(app->RegistryReadInteger("MusicVolume", number));
    EXPECT_TRUE(app->IsFileAvailable("no such file"));
    EXPECT_FALSE(store.OpenKey(kKeyPath));
}

TEST_F(RegistryTest, EraseValueRemovesIt)
{
    app->RegistryWriteBool("Is3D", true);
    // Erasing takes a wide name where reading and writing take a narrow one; both must reach the
    // same value.
    app->RegistryEraseValue(u"Is3D");
    bool flag = false;
    EXPECT_FALSE(app->RegistryReadBool("Is3D", flag));
}

TEST_F(RegistryTest, MutedOnlyByFocusLossIsStoredAsNotMuted)
{
    // A mute made with true comes from losing the focus and is stored as 0, so ending the program
    // in the background does not silence the next run. Once a manual mute is added, 1 is stored.
    app->Mute(true);
    app->WriteSettings();
    EXPECT_EQ(Dword(kKeyPath, "Muted"), 0u);
    app->Mute(false);
    app->WriteSettings();
    EXPECT_EQ(Dword(kKeyPath, "Muted"), 1u);
}

TEST_F(RegistryTest, InProgressMarksARunThatDidNotEndInOrder)
{
    // Reading sets the mark and writing clears it. A 1 found at the next start therefore means
    // that the last run never got as far as writing its settings.
    app->ReadSettings();
    EXPECT_EQ(Dword(kKeyPath, "InProgress"), 1u);
    app->WriteSettings();
    EXPECT_EQ(Dword(kKeyPath, "InProgress"), 0u);

    app->screenSaverMode = true;
    // Removes the value left from the first half, so that its absence below proves that a screen
    // saver run does not set the mark.
    store.DeleteValue(kKeyPath, "InProgress");
    app->ReadSettings();
    SettingValue value;
    EXPECT_FALSE(store.QueryValue(kKeyPath, "InProgress", value));
}

TEST_F(RegistryTest, StringTableCanReplaceTheRegistryKey)
{
    // The text takes effect inside ReadSettings, and the new key exists in the store when that
    // call returns.
    app->SetString("RegistryKey", u"Other\\Key");
    app->ReadSettings();
    EXPECT_EQ(app->registryKey, "Other\\Key");
    EXPECT_TRUE(store.OpenKey("SOFTWARE\\Other\\Key"));
}

TEST_F(RegistryTest, FileTestFindsFilesOnDisk)
{
    folder.Write("data/configs/level_1.xml", "<x/>");
    // The path mixes the folder's own slashes with backslashes, and the file must be found all the
    // same.
    EXPECT_TRUE(app->IsFileAvailable(folder.Path() + "\\data\\configs\\level_1.xml"));
    EXPECT_FALSE(app->IsFileAvailable(folder.Path() + "/data/nothing.xml"));
}

TEST_F(RegistryTest, LoadingProgress)
{
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.0);
    app->loadingStarted = true;
    app->loadingStepsTotal = 4;
    app->loadingStepsDone = 3;
    // Steps done over steps in total: 3 / 4 = 0.75.
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.75);
    // More steps than announced: 5 / 4 would be 1.25, but the result is capped at 1.
    app->loadingStepsDone = 5;
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 1.0);
    // A total of zero gives 0 and is never used as a divisor.
    app->loadingStepsTotal = 0;
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.0);
    // Once the loading has been handled, the answer is 1 whatever the counters say, even with the
    // total still at zero.
    app->loadingHandled = true;
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 1.0);
    app->loadingDone = true; // no thread ran: nothing to wait for
}

TEST_F(RegistryTest, RecordedAnswersArePlayedBackWithoutTheStore)
{
    app->recording = true;
    app->demoFileName = folder.Path() + "/recorded.dmo"; // written when the application ends
    // While recording, each call does its real work and its outcome also goes into the demo
    // stream. The order of these five calls is the order the player must repeat below.
    EXPECT_TRUE(app->RegistryWriteInteger("MusicVolume", 42));
    store.SetFailWrites(true);
    EXPECT_FALSE(app->RegistryWriteInteger("MusicVolume", 43)); // recorded as the failure it was
    store.SetFailWrites(false);
    int32_t number = 0;
    EXPECT_TRUE(app->RegistryReadInteger("MusicVolume", number));
    EXPECT_FALSE(app->RegistryReadInteger("Missing", number));
    EXPECT_FALSE(app->IsFileAvailable(folder.Path() + "/none.txt"));

    // Stays empty to the end, which proves that the answers come from the recording. It is
    // declared before the player so that it outlives it.
    platform::MemorySettingsStore emptyStore;
    auto player = MakeApp();
    player->registryKey = "Maker\\Game";
    player->SetSettingsStore(&emptyStore);
    player->playing = true;
    Buffer recorded;
    // Copies the recorded bytes straight from the running stream, so the demo file need not be
    // written and read first.
    recorded.PutBytes(app->demoStream.Bits().DataPointer(), app->demoStream.Bits().ByteLength());
    player->demoStream.StartPlayback(recorded);
    // The numbers written here differ from the recorded 42 and 43 on purpose: a played-back write
    // only returns the recorded outcome, first true and then false.
    EXPECT_TRUE(player->RegistryWriteInteger("MusicVolume", 1));
    EXPECT_FALSE(player->RegistryWriteInteger("MusicVolume", 2));
    int32_t played = 0;
    EXPECT_TRUE(player->RegistryReadInteger("MusicVolume", played));
    // The value itself was recorded too, since the store behind the player holds none.
    EXPECT_EQ(played, 42);
    EXPECT_FALSE(player->RegistryReadInteger("Missing", played));
    EXPECT_FALSE(player->IsFileAvailable("anything"));
    EXPECT_TRUE(emptyStore.SubKeyNames("").empty());
}

// A memory store that counts its saves.
class CountingStore : public MemorySettingsStore {
public:
    int saves = 0;

protected:
    // Reports success after counting, so the application sees a store whose saves work.
    bool Commit() override
    {
        ++saves;
        return true;
    }
};

TEST_F(HeadlessAppTest, AnOrderlyEndSavesTheSettingsOnce)
{
    CountingStore counting;
    auto app = MakeApp();
    app->registryKey = "Maker\\Game";
    app->autoStartLoading = false;
    app->SetSettingsStore(&counting);
    app->StartUp();
    // The saves made by the start alone, so that the check after the shutdown counts only what
    // came later.
    const int atStart = counting.saves;
    // "InProgress" 1 with the key made for it, saved at once and once.
    EXPECT_EQ(atStart, 1);
    app->musicVolume = 0.5;
    // The shutdown writes the table, and the end of the run once more.
    app->RequestShutdown();
    app->WriteSettings();
    // Two writes of the settings cost a single save, as the second changes nothing in the store.
    EXPECT_EQ(counting.saves, atStart + 1);
    SettingValue value;
    ASSERT_TRUE(counting.QueryValue(kKeyPath, "MusicVolume", value));
    // A volume of 0.5 is stored as 50 percent.
    EXPECT_EQ(value.data, platform::MakeDwordSetting(50).data);
    ASSERT_TRUE(counting.QueryValue(kKeyPath, "InProgress", value));
    EXPECT_EQ(value.data, platform::MakeDwordSetting(0).data);
    app.reset();
}

using SettingsFileTest = HeadlessAppTest;

// A settings file that cannot be saved (a folder in its place) is told to the
// player once, in a box at the next update, naming the file and why; the saves
// that fail after it say nothing more, and the program runs on.
TEST_F(SettingsFileTest, SettingsThatCannotBeSavedAreToldOnce)
{
    const std::string path = platform::UserConfigFolder() + "/Maker/Game/registry.ini";
    // Puts a folder where the settings file belongs, so it can be neither read nor written.
    ASSERT_TRUE(platform::CreateFolderPath(path));
    std::vector<std::string> said;
    // Set up before StartUp, because the first of the two expected lines is written while the
    // settings are read there.
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    auto app = MakeApp();
    app->registryKey = "Maker\\Game";
    app->autoStartLoading = false;
    app->StartUp();
    const size_t before = Boxes().ShownBoxes().size();
    for (int i = 0; i < 3; ++i) {
        // A different volume in each pass (0, 10 and 20 percent) gives the store something new to
        // save, so the write fails again each time.
        app->musicVolume = 0.1 * i;
        app->WriteSettings();
        // The write only notes the failure; the box comes up in the update that follows.
        app->UpdateOneFrame();
    }
    ASSERT_EQ(Boxes().ShownBoxes().size(), before + 1);
    const std::string text = WideToNarrow(Boxes().ShownBoxes().back().text);
    EXPECT_NE(text.find("Your settings cannot be saved"), std::string::npos) << text;
    EXPECT_NE(text.find(path + "\n(a folder has its name)"), std::string::npos) << text;
    // The shutdown tries to save once more and fails too, yet no second box may appear.
    app->RequestShutdown();
    app->UpdateOneFrame();
    EXPECT_EQ(Boxes().ShownBoxes().size(), before + 1);
    // On standard error too, once, by the file, in the box's words (after the
    // line of the read at the start, which found no file to read).
    ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0],
        "reefcast: " + path
            + ": the settings file is not a plain file (a pipe, a device or a folder has its name) and is not read; "
              "the default settings are used\n");
    EXPECT_EQ(said[1],
        "reefcast: " + path + ": Your settings cannot be saved: the game cannot write its settings file " + path
            + " (a folder has its name). The game runs on with the settings it has; changes made now are lost when it "
              "ends.\n");
}

TEST_F(SettingsFileTest, SettingsWrittenAtShutdownAreReadAtTheNextStart)
{
    {
        // The block destroys the first application before the second starts; with both alive, the
        // second would end as another instance. No store is set, so both use the settings file.
        auto first = MakeApp();
        first->registryKey = "Maker\\Game";
        first->autoStartLoading = false;
        first->StartUp();
        // Both volumes are whole percentages, 50 and 25, so the cut to a percentage loses nothing
        // and they come back unchanged.
        first->musicVolume = 0.5;
        first->sfxVolume = 0.25;
        first->preferredX = 120;
        first->preferredY = 80;
        first->waitForVSync = true;
        first->RequestShutdown();
    }
    EXPECT_TRUE(platform::FileExists(platform::UserConfigFolder() + "/Maker/Game/registry.ini"));

    auto second = MakeApp();
    second->registryKey = "Maker\\Game";
    second->StartUp();
    EXPECT_DOUBLE_EQ(second->musicVolume, 0.5);
    EXPECT_DOUBLE_EQ(second->sfxVolume, 0.25);
    EXPECT_EQ(second->preferredX, 120);
    EXPECT_EQ(second->preferredY, 80);
    EXPECT_TRUE(second->waitForVSync);
    // The stored position places the window, kept inside the work area.
    platform::WindowPlacement placement;
    ASSERT_TRUE(Windows().GetWindowPlacement(second->mainWindow, placement));
    EXPECT_EQ(placement.normalPosition.left, 120);
    EXPECT_EQ(placement.normalPosition.top, 80);
}

// Under a window manager the window's kept place is its frame's: each start
// opens the window where the last one was (the frame where it is asked to be,
// the client area below the title), and a kept place that would put the frame
// off the desktop is pulled back onto it.
TEST_F(SettingsFileTest, TheWindowOpensWhereItWasUnderAWindowManager)
{
    // Left, top, right, bottom. The frame adds 2 pixels to the width and 21 to the height, and the
    // client area starts 1 to the right of and 20 below the frame's corner.
    const platform::PixelRect frame { 1, 20, 1, 1 }; // an openbox-like frame
    // Each start is a new process: the window system knows no frame yet.
    auto restartPlatform = [&] {
        // No application may be alive at this point. The settings file stays on disk, so the next
        // start still finds the kept place.
        platform::StopPlatform();
        std::string error;
        ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error)) << error;
        // The fixture's pointer must follow to the new platform. The desktop size and the frame
        // are set again below, since the new platform does not know them.
        headless = platform::GetHeadlessPlatform();
        headless->HeadlessMessageBoxes().SetEcho(false);
        Windows().SetDesktopSize(1280, 1024);
        Windows().SetWindowManagerFrame(frame);
    };
    auto start = [&] {
        auto app = MakeApp();
        app->registryKey = "Maker\\Game";
        app->autoStartLoading = false;
        app->StartUp();
        // As the main loop shows it when it begins.
        Windows().ShowWindow(app->mainWindow, platform::SW_SHOW);
        return app;
    };
    struct Case {
        const char* name;
        int keptX, keptY; // -1: nothing kept yet
        int frameX, frameY; // where every start opens the 640 x 480 window's frame
    };
    // Centred: (1280 - 640) / 2 = 320 across and 0.382 * 544 = 207.8, cut to 207, down. A place
    // below the desktop is moved up until the frame's lower edge meets the bottom: 1024 - 480 - 21
    // = 523. One beyond the top left corner comes back to 4, 4 and not to 0, 0.
    const Case cases[] = {
        { "first start, centred", -1, -1, 320, 207 },
        { "a kept place", 100, 117, 100, 117 },
        { "kept below the desktop", 200, 900, 200, 1024 - 480 - 21 },
        { "kept left of and above the desktop", -300, -50, 4, 4 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The centred case writes no place of its own and relies on there being no settings file
        // yet, so it must stay first in the table.
        if (test.keptX != -1) {
            restartPlatform();
            auto app = start();
            app->preferredX = test.keptX, app->preferredY = test.keptY;
            app->RequestShutdown();
        }
        // Each run reads the place that the one before saved. Mixing up frame and client position
        // would move the window by the title's 20 pixels at every start, and ten runs would make
        // that plain.
        for (int run = 0; run < 10; ++run) {
            SCOPED_TRACE(run);
            restartPlatform();
            auto app = start();
            for (int step = 0; step < 5; ++step)
                app->AdvanceOneStep();
            platform::WindowPlacement placement;
            ASSERT_TRUE(Windows().GetWindowPlacement(app->mainWindow, placement));
            EXPECT_EQ(placement.normalPosition.left, test.frameX);
            EXPECT_EQ(placement.normalPosition.top, test.frameY);
            platform::PixelPoint client { 0, 0 };
            // Turns the client area's corner into a desktop position: for a frame at 100, 117 it
            // is 101, 137.
            ASSERT_TRUE(Windows().ClientToScreen(app->mainWindow, client));
            EXPECT_EQ(client.x, test.frameX + frame.left);
            EXPECT_EQ(client.y, test.frameY + frame.top);
            platform::PixelRect clientRect;
            ASSERT_TRUE(Windows().GetClientRect(app->mainWindow, clientRect));
            // The frame lies around the client area and takes nothing from its 640 x 480.
            EXPECT_EQ(clientRect.Width(), 640);
            EXPECT_EQ(clientRect.Height(), 480);
            // Saves the place for the next run, which opens the window from it.
            app->RequestShutdown();
        }
    }
}

} // namespace
