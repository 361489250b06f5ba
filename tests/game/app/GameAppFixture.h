// A headless game for tests: the headless platform with its fake clock, a
// temporary folder as the working folder (and as the user's data and settings),
// the small data set the application needs to start written into it, and a
// GameApp whose process exit becomes an exception.
#pragma once

#include "framework/core/PakInterface.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "game/app/FrameChecks.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "support/TempFolder.h"
#include "tests/support/CannotRunHere.h"
#include "tests/support/HangDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace gametest {

// A wait on another thread (a group's loading thread above all) fails only
// after kHangDeadline (tests/support/HangDeadline.h).
using testsupport::HangDeadline;
using testsupport::kHangDeadline;

// A group's loading thread runs: the steps the game takes meanwhile are as many
// as the thread's pace asks for, not a measure of the game's own work.
inline bool LoadingThreadRuns(const GameApp& app)
{
    return app.loadingStarted.load() && !app.loadingDone.load();
}

// Takes `step` (one step of the game's state machine when none is given) until
// `done` holds. The steps taken while a loading thread runs are not counted;
// `steps` bounds the others, the game's own work, which is the same on every
// run (the default bounds none of them). False when `done` did not hold within
// those, the game shut down, or kHangDeadline passed (a hang).
inline bool StepGameUntil(
    GameApp& app, const std::function<bool()>& done, int steps = INT_MAX, const std::function<void()>& step = nullptr)
{
    const HangDeadline hang;
    for (int counted = 0; counted < steps;) {
        if (done())
            return true;
        if (app.shutDown || hang.Passed())
            return false;
        if (!LoadingThreadRuns(app))
            ++counted;
        if (step)
            step();
        else
            app.StepStateMachine(nullptr);
    }
    return done();
}

// Waits for a running loading thread itself, without stepping the game (the
// calls it hands to the main thread, such as its message boxes, are run). False
// when it did not end within kHangDeadline (a hang).
inline bool WaitForLoadingThreadToEnd(GameApp& app)
{
    const HangDeadline hang;
    while (LoadingThreadRuns(app)) {
        if (hang.Passed())
            return false;
        app.RunHandedOverCall();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Steps the game's own loop until `done` holds, at most `steps` steps. A group
// that loads is waited for without stepping or counting: the loading thread runs
// at the machine's pace, the budget counts only the game's own steps, so a busy
// machine needs no more of them. False when the budget ran out, the game shut
// down, or a loading thread did not end within kHangDeadline (a hang).
inline bool StepUntilByProgress(GameApp& app, const std::function<bool()>& done, int steps)
{
    for (int step = 0; step < steps; ++step) {
        if (done())
            return true;
        if (app.shutDown || !WaitForLoadingThreadToEnd(app))
            return false;
        app.StepStateMachine(nullptr);
    }
    return done();
}

struct ProcessExit : std::runtime_error {
    explicit ProcessExit(int code)
        : std::runtime_error("ExitNow")
        , code(code)
    {
    }
    int code;
};

// The "Menu" and "Game" groups of a small manifest: a few pictures of the menu,
// none for the game.
inline const char kTestMenuManifest[] = R"(<?xml version="1.0"?>
<ResourceManifest>
  <Resources id="Menu">
    <SetDefaults path="images/" idprefix="IMAGE_"/>
    <Image id="MAINMENU_BUTTON" path="button.png"/>
    <Image id="MAINMENU_BUTTON_OVER" path="button_over.png"/>
    <Image id="MAINMENU_BUTTON_CLICKED" path="button_clicked.png"/>
    <Image id="EXIT_DIALOG" path="dialog.png"/>
    <Image id="CREATE_USER" path="dialog.png"/>
  </Resources>
</ResourceManifest>
)";

inline const char kTestGameManifest[] = R"(<?xml version="1.0"?>
<ResourceManifest>
  <Resources id="Game">
    <SetDefaults path="images/" idprefix="IMAGE_"/>
    <Image id="EXIT_DIALOG" path="dialog.png"/>
  </Resources>
</ResourceManifest>
)";

// The game's tests run in the display's checking mode: a frame is drawn and
// checked every tenth update, ten a second of the game's time, so that no
// animation passes unchecked (REEFCAST_CHECK_FRAMES sets how many, 0 switches it
// off); a shown frame that differs from a whole repaint of the same moment fails
// the test.
constexpr int kFrameCheckInterval = 10;
inline void FailOnFrameFault(VelaAppBase& app)
{
    app.frameCheckFailed = [](const std::string& fault) { ADD_FAILURE() << "Frame check: " << fault; };
}

// The game's tests draw through the software path, as their registrations ask
// (REEFCAST_HEADLESS_3D=0, or 1 for the few run on the 3-D path too): a test
// program started by hand takes the same path unless told otherwise.
inline void PreferSoftwareDrawing()
{
    setenv("REEFCAST_HEADLESS_3D", "0", 0);
}

// A desktop 16 bits deep (REEFCAST_HEADLESS_DEPTH=16, the .16bit reruns, or a
// test's own choice): a full-screen game draws at the 32 bits it asks for, and
// only a window takes the desktop's 5-6-5 pixels.
inline bool SixteenBitDesktop()
{
    platform::HeadlessPlatform* headless = platform::GetHeadlessPlatform();
    return headless && headless->HeadlessDisplay().DesktopFormat().bitCount == 16;
}

// On a 16-bit desktop the started game is switched to a window, as Alt+Enter
// does, so that what its tests check is drawn 16 bits deep, and stepped until
// the window has the focus (it comes through the window system's messages). A
// game that starts in a window (the settings an earlier game left ask for one)
// has it made again, brought to the front as a switch brings it.
inline void SwitchToTheDesktopsDepth(GameApp& app)
{
    if (!SixteenBitDesktop() || app.shutDown)
        return;
    app.SwitchScreenMode(true, app.Is3DAccelerated(), app.windowed);
    for (int step = 0; step < 10000 && !app.active && !app.shutDown; ++step)
        app.StepStateMachine(nullptr);
    EXPECT_TRUE(app.active) << "the game's window did not take the focus";
}

// On a 16-bit desktop the frames a test checked were 16 bits deep: frames were
// shown, and the last one in 5-6-5.
// The pictures read as a load reads them and handed to the game's image cache,
// which reads no file itself: for a test that shows a screen without the load
// that reads its pictures. A name no file answers to is handed over as read
// without a picture.
inline void ReadPicturesAhead(GameApp& app, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        app.Images().AddReadyImage(name, std::unique_ptr<Image>(app.LoadDisplayImage(name, true)));
}

inline void ExpectSixteenBitFramesOnASixteenBitDesktop()
{
    if (!SixteenBitDesktop() || ::testing::Test::IsSkipped())
        return;
    const platform::HeadlessDisplaySystem& display = platform::GetHeadlessPlatform()->HeadlessDisplay();
    EXPECT_GT(display.FrameCount(), 0) << "no frame was shown on the 16-bit desktop";
    EXPECT_EQ(display.LastFrame().format.bitCount, 16u) << "the frames on the 16-bit desktop were not drawn at 16 bits";
}

// On the built data set the game asks for no picture that its loads did not
// read: a refusal of that kind, in whatever flow a test takes (unless the test
// captures the refusals itself), is a fault the watch fails the test for at its
// end. Every line still goes to standard error.
class NotReadAheadWatch {
public:
    NotReadAheadWatch()
        : capture(std::make_unique<platform::RefusalCapture>([this](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            if (line.find("it was not read ahead") != std::string_view::npos)
                notReadAhead.emplace_back(line);
        }))
    {
    }

    // Ends the watch (the refusals go to standard error again) and fails the
    // test on each picture it saw refused so.
    void End()
    {
        capture.reset();
        EXPECT_TRUE(notReadAhead.empty()) << "asked for and not read ahead:\n"
                                          << ::testing::PrintToString(notReadAhead);
        notReadAhead.clear();
    }

private:
    std::vector<std::string> notReadAhead; // guarded by the refusals' own lock while the capture lives
    std::unique_ptr<platform::RefusalCapture> capture;
};

class GameAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        PreferSoftwareDrawing();
        ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error)) << error;
        headless = platform::GetHeadlessPlatform();
        headless->HeadlessMessageBoxes().SetEcho(false);
        headless->HeadlessDisplay().SetFrameCheckInterval(
            platform::HeadlessDisplaySystem::FrameCheckIntervalOr(kFrameCheckInterval));
        platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
        savedFolder = platform::CurrentFolder();
        platform::SetCurrentFolder(folder.Path());
        gScreenScale = 1.0f;
        gCoolThresholds[0] = 2.0f;
        gCoolThresholds[1] = 3.5f;
        gCoolThresholds[2] = 5.0f;
        gWinImages.clear();
    }

    void TearDown() override
    {
        ExpectSixteenBitFramesOnASixteenBitDesktop();
        platform::SetCurrentFolder(savedFolder);
        platform::StopPlatform();
        gScreenScale = 1.0f;
        gWinImages.clear();
    }

    void WritePicture(const std::string& path, int width, int height, uint32_t color)
    {
        ImageLib::Image picture;
        ASSERT_TRUE(picture.Allocate(static_cast<size_t>(width), static_cast<size_t>(height)));
        for (int i = 0; i < width * height; ++i)
            picture.bits[i] = color;
        ASSERT_TRUE(ImageLib::WritePNGImage(folder / path, picture)) << path;
    }

    // What the application needs to start and show its menu.
    void WriteStartData()
    {
        folder.Write("play.url", "[InternetShortcut]\nURL=https://example.org/\n");
        folder.Write("data/resourcemanifest/menu.xml", kTestMenuManifest);
        folder.Write("data/resourcemanifest/game.xml", kTestGameManifest);
        WritePicture("images/button.png", 200, 60, 0xFF2060A0);
        WritePicture("images/button_over.png", 200, 60, 0xFF3080C0);
        WritePicture("images/button_clicked.png", 200, 60, 0xFF104080);
        WritePicture("images/dialog.png", 400, 300, 0xFFE0D0A0);
        WritePicture("images/menu/loadscreenBackground.png", 64, 48, 0xFF003050);
        WritePicture("images/menu/loadProgres.png", 400, 20, 0xFF202020);
        WritePicture("images/menu/loadProgresFull.png", 400, 20, 0xFF20C0FF);
    }

    template <typename App = GameApp> std::unique_ptr<App> MakeApp(std::unique_ptr<GameScreenFactory> factory = nullptr)
    {
        auto app = std::make_unique<App>(std::move(factory));
        app->exitHandler = [](int code) { throw ProcessExit(code); };
        app->programFolder = folder.Path();
        FailOnFrameFault(*app);
        return app;
    }

    platform::FakeClock& Clock() { return headless->Clock(); }
    platform::HeadlessDialogs& Boxes() { return headless->HeadlessMessageBoxes(); }
    platform::HeadlessWindowSystem& Windows() { return headless->HeadlessWindows(); }

    TempFolder folder;
    std::string savedFolder;
    platform::HeadlessPlatform* headless = nullptr;
};

#ifdef REEFCAST_GAME_FOLDER
// A game on the data set the build lays out, started in its folder (the start-up
// reads "main.pak" into the pak file system it finds); skipped where none was built.
// A derived fixture deletes its game before this tear-down frees the pak.
class BuiltDataTest : public GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        if (!std::filesystem::exists(std::filesystem::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        platform::SetCurrentFolder(REEFCAST_GAME_FOLDER);
        pak = std::make_unique<PakInterface>();
        watch = std::make_unique<NotReadAheadWatch>();
    }

    void TearDown() override
    {
        pak.reset();
        if (watch)
            watch->End();
        GameAppTest::TearDown();
    }

    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<NotReadAheadWatch> watch;
};
#endif

} // namespace gametest
