// The command line, the dialog map and popups, the string table, the browser
// launch, start-up checks, the destructor's questions and the crash summary.
#include "AppFixture.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/audio/DSoundManager.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/Files.h"
#include "framework/platform/SettingsStore.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"

namespace {

// Records the options handed to it instead of acting on them.
class OptionApp : public VelaAppBase {
public:
    // Takes the place of the base version without calling it, so an option such as -play only ends
    // up in the list below and changes no mode.
    void HandleCommandOption(const std::string& name, const std::string& value) override
    {
        options.emplace_back(name, value);
    }
    // Pairs in the order they were parsed. An option without "=" is kept with an empty value, and
    // the list only grows.
    std::vector<std::pair<std::string, std::string>> options;
};

using Options = std::vector<std::pair<std::string, std::string>>;

using CommandLineTest = HeadlessAppTest;

TEST_F(CommandLineTest, SplitsOptionsAtBlanksWithQuotesGrouping)
{
    struct Case {
        std::string text;
        Options expected;
    };
    // In the first case the quotes keep the blank in "My Demos" from ending the option, and they
    // are dropped from the value. Text that is empty or all blanks gives no option at all, not one
    // with an empty name.
    const Case cases[] = {
        { "-play -demofile=\"C:\\My Demos\\a.dmo\"", { { "-play", "" }, { "-demofile", "C:\\My Demos\\a.dmo" } } },
        { "-recnum=3 -screensaver", { { "-recnum", "3" }, { "-screensaver", "" } } }, { "    ", {} }, { "", {} },
        { "-play=1", { { "-play", "1" } } },
        { "\"-a b\"-c", { { "-a b", "" }, { "-c", "" } } }, // a closing quote ends the option
        { "=5 -x", {} }, // an empty name keeps after-equals, so "-x" joins the value
    };
    for (const Case& c : cases) {
        // A new object for each case, because the list would otherwise carry over the pairs of the
        // case before.
        OptionApp app;
        app.ParseCommandLine(c.text);
        EXPECT_EQ(app.options, c.expected) << c.text;
    }
}

TEST_F(CommandLineTest, ProgramNameIsSkipped)
{
    // The second path has a blank inside. The program name has to be skipped as one whole
    // argument; cutting at the first blank would leave "cast/reefcast" behind as an option.
    for (const char* program : { "reefcast", "/opt/reef cast/reefcast" }) {
        platform::SetCommandLineArguments(std::vector<std::string> { program });
        OptionApp app;
        app.ReadCommandLine();
        EXPECT_TRUE(app.options.empty());
        // The flag is set even when there was nothing to parse.
        EXPECT_TRUE(app.skipCommandLine);
    }
}

TEST_F(CommandLineTest, ArgumentsFromTheProcessReachTheOptions)
{
    // The last argument holds a blank but no quotes, which is how a process receives it once the
    // shell has removed them. It must still arrive as a single value and not break at "my".
    platform::SetCommandLineArguments(
        std::vector<std::string> { "/opt/reef cast/reefcast", "-play", "-demofile=/tmp/my demo.dmo" });
    OptionApp app;
    app.ReadCommandLine();
    EXPECT_TRUE(app.skipCommandLine);
    EXPECT_EQ(app.options, (Options { { "-play", "" }, { "-demofile", "/tmp/my demo.dmo" } }));
}

TEST_F(CommandLineTest, OptionsSetTheDemoModeAndFiles)
{
    auto app = MakeApp();
    // Set before parsing, because a bare -demofile name is joined to this folder while the option
    // is handled: "run.dmo" is expected as the folder followed by "run.dmo" right after the parse.
    SetAppDataFolder(folder.Path() + "/appdata/");
    app->ParseCommandLine("-record -demofile=run.dmo -screensaver -changedir=/tmp/elsewhere");
    EXPECT_TRUE(app->recording);
    EXPECT_FALSE(app->playing);
    EXPECT_EQ(app->demoFileName, folder.Path() + "/appdata/run.dmo");
    EXPECT_TRUE(app->screenSaverMode);
    EXPECT_EQ(app->programFolder, "/tmp/elsewhere");
    // A second parse on the same object. The later option wins: -play turns recording off again,
    // so the two modes exclude each other. The name with a drive is kept as given and gets no
    // folder in front.
    app->ParseCommandLine("-play -demofile=C:\\x.dmo");
    EXPECT_TRUE(app->playing);
    EXPECT_FALSE(app->recording);
    EXPECT_EQ(app->demoFileName, "C:\\x.dmo");
}

TEST_F(CommandLineTest, UnknownOptionShowsTheErrorAndEnds)
{
    // "-Play" differs from the known "-play" only in its case, so option names are matched
    // case-sensitively.
    for (const char* option : { "-bogus", "-Play" }) {
        // Forgets the box of the pass before, or the count of one below would fail for the second
        // option.
        Boxes().Clear();
        platform::SetCommandLineArguments(std::vector<std::string> { "reefcast", option });
        auto app = MakeApp();
        // Under this fixture the end of the program arrives as an ExitCalled exception, so the
        // test can catch it and look at the exit code. If StartUp returns normally, FAIL reports
        // it.
        try {
            app->StartUp();
            FAIL() << "the program did not end";
        } catch (const ExitCalled& exit) {
            EXPECT_EQ(exit.code, 1); // a failure, for the shell that started it
        }
        ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
        EXPECT_EQ(Boxes().ShownBoxes()[0].text, u"Invalid command line parameter: " + NarrowToWide(option));
        EXPECT_EQ(Boxes().ShownBoxes()[0].caption, u"FATAL ERROR");
        EXPECT_FALSE(app->started);
    }
}

using StartUpTest = HeadlessAppTest;

TEST_F(StartUpTest, BareDemoNameGetsTheApplicationDataFolder)
{
    auto app = MakeApp();
    app->StartUp();
    // The data folder ends with a slash, so a file name can be appended to it directly, as the
    // next check does.
    EXPECT_EQ(GetAppDataFolder(), platform::UserDataFolder() + "/Maker/Game/");
    EXPECT_EQ(app->demoFileName, GetAppDataFolder() + "velaapp.dmo");
    EXPECT_FALSE(platform::FileExists(GetAppDataFolder())); // made when first written to

    // A drive, a relative folder and an absolute path: a name with a folder part in one of these
    // forms is left as it is, and only a bare name is completed.
    for (const char* name : { "C:\\demo.dmo", "ab\\demo.dmo", "/tmp/demo.dmo" }) {
        auto other = MakeApp();
        other->demoFileName = name;
        // The application before must be gone before this one starts. Otherwise StartUp would find
        // a running instance and end the program, as SecondInstanceEnds shows.
        app.reset();
        other->StartUp();
        EXPECT_EQ(other->demoFileName, name);
        app = std::move(other);
    }
}

TEST_F(StartUpTest, TooLargeForTheDesktopRunsFullScreen)
{
    // The desktop is exactly as large as the game, 1024 x 768. An equal size already counts as too
    // large for a window, so the limit itself belongs to the full-screen side.
    Windows().SetDesktopSize(1024, 768);
    auto app = MakeApp();
    app->width = 1024;
    app->height = 768;
    app->StartUp();
    EXPECT_FALSE(app->windowed);
    EXPECT_FALSE(app->windowedNow);
    EXPECT_TRUE(app->fullScreenForced);
}

TEST_F(StartUpTest, WindowIsCentredAndMadeWithItsServices)
{
    Windows().SetDesktopSize(1920, 1080);
    auto app = MakeApp();
    app->StartUp();
    EXPECT_TRUE(app->started);
    // ASSERT and not EXPECT, because the placement and title queries further down need a real
    // window.
    ASSERT_NE(app->mainWindow, platform::kNoWindow);
    ASSERT_NE(app->invisibleWindow, platform::kNoWindow);
    EXPECT_NE(app->ddInterface, nullptr);
    EXPECT_NE(app->soundManager, nullptr);
    EXPECT_NE(app->musicInterface, nullptr);
    EXPECT_NE(app->notifyMessage, 0u);
    platform::WindowPlacement placement;
    ASSERT_TRUE(Windows().GetWindowPlacement(app->mainWindow, placement));
    // Across, the window is centred: (1920 - 640) / 2 = 640. Down, it sits above the middle: 0.382
    // * 600 = 229.2, cut to 229, where the exact middle would be 300.
    EXPECT_EQ(placement.normalPosition.left, (1920 - 640) / 2);
    EXPECT_EQ(placement.normalPosition.top, static_cast<int>(0.382 * (1080 - 480)));
    EXPECT_EQ(Windows().GetWindowTitle(app->mainWindow), u"VelaApp");
}

TEST_F(StartUpTest, SecondInstanceEnds)
{
    // Stays alive to the end of the test, since the second start is refused only while the first
    // instance is running.
    auto first = MakeApp();
    first->StartUp();
    auto second = MakeApp();
    EXPECT_THROW(second->StartUp(), ExitCalled);

    auto screenSaver = MakeApp();
    // StartUp reads the process's arguments itself, so they can still be set after the object is
    // made.
    platform::SetCommandLineArguments(std::vector<std::string> { "reefcast", "-screensaver" });
    screenSaver->StartUp(); // a screen saver runs beside the program
    EXPECT_TRUE(screenSaver->started);
}

TEST_F(StartUpTest, MissingPlatformFacilitiesEndTheStart)
{
    auto app = MakeApp();
    // Cleared before StartUp, which checks the flag and ends with one box and exit code 1 when the
    // library is not there.
    app->displayLibraryLoaded = false;
    try {
        app->StartUp();
        FAIL();
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(Boxes().ShownBoxes()[0].caption, u"You need DirectX");
}

// Counts the application's own button events.
class ButtonApp : public VelaAppBase {
public:
    // These overrides only record the ids and do not forward them to the base class.
    void OnButtonPress(int id) override { pressed.push_back(id); }
    void OnButtonClick(int id) override { clicked.push_back(id); }
    // Notes how many modal layers exist while the hook runs, which tells whether it is called
    // before or after the layer is popped.
    void OnModalDialogClosed() override { layersAtClose = widgetManager->modalLayers.size(); }
    std::vector<int> pressed, clicked;
    // Starts at a count that no test expects, so a hook that never ran cannot pass for one that
    // saw a layer.
    size_t layersAtClose = 99;
};

using DialogMapTest = HeadlessAppTest;

TEST_F(DialogMapTest, UnsizedDialogIsPlacedInTheUpperMiddle)
{
    ButtonApp app;
    app.width = 1024;
    app.height = 768;
    Dialog* dialog = app.ShowDialog(3, false, u"Header", u"Lines", u"", BUTTONS_OK_CANCEL);
    // The dialog takes half of the application's width, 1024 / 2 = 512, and is centred across:
    // (1024 - 512) / 2 = 256.
    EXPECT_EQ(dialog->x, 256);
    EXPECT_EQ(dialog->y, 153);
    EXPECT_EQ(dialog->width, 512);
    EXPECT_EQ(app.GetDialog(3), dialog);
    EXPECT_TRUE(app.widgetManager->HasChild(dialog));
    // Its buttons join the manager, along the bottom.
    ASSERT_NE(dialog->yesButton, nullptr);
    EXPECT_TRUE(app.widgetManager->HasChild(dialog->yesButton.get()));
    EXPECT_EQ(dialog->yesButton->label, u"OK");
    EXPECT_EQ(dialog->noButton->label, u"CANCEL");
}

TEST_F(DialogMapTest, SameIdReplacesTheOldDialog)
{
    ButtonApp app;
    Dialog* first = app.ShowDialog(1, false, u"A", u"", u"", 0);
    Dialog* second = app.ShowDialog(1, false, u"B", u"", u"", 0);
    EXPECT_EQ(app.GetDialogCount(), 1);
    EXPECT_EQ(app.GetDialog(1), second);
    // The old dialog leaves the screen at once but is not deleted yet. It waits in safeDeleteList,
    // so a pointer to it stays valid until that list is emptied.
    EXPECT_FALSE(app.widgetManager->HasChild(first));
    ASSERT_EQ(app.safeDeleteList.size(), 1u);
    EXPECT_EQ(app.safeDeleteList.front().second, first);
}

TEST_F(DialogMapTest, KillingAModalDialogPopsItsLayerAfterTheHook)
{
    ButtonApp app;
    Dialog* dialog = app.ShowDialog(2, true, u"", u"", u"", 0);
    EXPECT_EQ(app.widgetManager->modalWidget, dialog);
    EXPECT_TRUE(app.KillDialog(2));
    EXPECT_EQ(app.layersAtClose, 1u); // the hook ran before the pop
    EXPECT_EQ(app.widgetManager->modalWidget, nullptr);
    // The id left the map with the first call, so a second kill finds nothing and reports false.
    EXPECT_FALSE(app.KillDialog(2));
}

TEST_F(DialogMapTest, RemoveWithoutFlagsKeepsTheDialogOnScreen)
{
    ButtonApp app;
    Dialog* dialog = app.ShowDialog(4, true, u"", u"", u"", 0);
    // With both flags false only the map entry and the modal layer go. The dialog stays a child of
    // the manager and is not queued for deletion, so from here on the caller owns it.
    EXPECT_TRUE(app.RemoveDialog(4, false, false));
    EXPECT_EQ(app.GetDialog(4), nullptr);
    EXPECT_TRUE(app.widgetManager->HasChild(dialog));
    EXPECT_EQ(app.widgetManager->modalWidget, nullptr);
    EXPECT_TRUE(app.safeDeleteList.empty());
    // Taken out of the manager before the delete, so that the manager is not left holding a
    // pointer to freed memory.
    app.widgetManager->RemoveChild(dialog);
    delete dialog;
}

TEST_F(DialogMapTest, DialogButtonsBecomeApplicationButtons)
{
    ButtonApp app;
    Dialog* dialog = app.ShowDialog(7, false, u"", u"", u"", BUTTONS_YES_NO);
    // The application's button id carries the dialog's id, here 7: pressing 1000 arrives as 2007
    // and clicking 1001 arrives as 3007.
    dialog->OnButtonPress(1000);
    dialog->OnButtonClick(1001);
    dialog->OnButtonClick(1002); // not a dialog button: nothing
    EXPECT_EQ(app.pressed, std::vector<int> { 2007 });
    EXPECT_EQ(app.clicked, std::vector<int> { 3007 });
    // The later click on 1002 has not overwritten the answer: result keeps the id of the last real
    // dialog button clicked.
    EXPECT_EQ(dialog->result, 1001);
}

TEST_F(DialogMapTest, ClickingNoThroughTheWidgetTree)
{
    ButtonApp app;
    Dialog* dialog = app.ShowDialog(4, true, u"", u"", u"", BUTTONS_YES_NO);
    DialogButton* no = dialog->noButton.get();
    // A point two pixels inside the button's top left corner. Its position can be given to the
    // manager unchanged, because the button is a child of the manager and not of the dialog.
    int x = no->x + 2, y = no->y + 2;
    // The events go in the order a mouse makes them: move, press, release. The dialog is modal, so
    // this also shows that its buttons still get the mouse while a modal layer is up.
    app.widgetManager->OnMouseMove(x, y);
    app.widgetManager->OnMouseDown(x, y, CLICK_LEFT);
    app.widgetManager->OnMouseUp(x, y, CLICK_LEFT);
    EXPECT_EQ(dialog->result, 1001);
    EXPECT_EQ(app.clicked, std::vector<int> { 3004 });
}

TEST_F(DialogMapTest, WaitForResultRunsStepsUntilAnswered)
{
    struct App : ButtonApp {
        // WaitForResult drives the application through this method. On the third step the answer
        // is given from inside the wait, as a player's click would be, and the base class then
        // does its normal step.
        bool StepStateMachine(bool* updated) override
        {
            if (++steps == 3)
                GetDialog(5)->OnButtonClick(1000);
            return VelaAppBase::StepStateMachine(updated);
        }
        int steps = 0;
    } app;
    Dialog* dialog = app.ShowDialog(5, true, u"", u"", u"", BUTTONS_YES_NO);
    // Returns the id of the clicked button. With true passed, the dialog is also gone afterwards,
    // which is why the lookup below gives null.
    EXPECT_EQ(dialog->WaitForResult(true), 1000);
    // No further step is run once the answer is there.
    EXPECT_EQ(app.steps, 3);
    EXPECT_EQ(app.GetDialog(5), nullptr);
}

using PopupTest = HeadlessAppTest;

TEST_F(PopupTest, ScreenSaverModeLogsInsteadOfShowing)
{
    auto app = MakeApp();
    // The log has a bare file name and lands in the current folder, so the test's own folder is
    // made current first.
    ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
    // A log left from an earlier run: the first message must replace it, while the second is added
    // after the first.
    folder.Write("ScrError.txt", "old contents\n");
    app->screenSaverMode = true;
    // Nobody can answer here, so the result is IDOK even for a yes/no box. A caller must be ready
    // for a value that is neither IDYES nor IDNO.
    EXPECT_EQ(app->ShowMessageBox("first", "caption", platform::MB_YESNO), platform::IDOK);
    app->ShowError("second");
    EXPECT_TRUE(Boxes().ShownBoxes().empty());
    std::string log = folder.Read("ScrError.txt");
    EXPECT_EQ(log.find("old contents"), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the log begins with the first message.
    EXPECT_EQ(log.rfind("first ", 0), 0u);
    EXPECT_NE(log.find("\nsecond "), std::string::npos);
}

TEST_F(PopupTest, ErrorAfterShutdownShowsNothing)
{
    auto app = MakeApp();
    app->ShowError("before");
    // From this call on errors are swallowed, so only the earlier message is found in the list of
    // boxes.
    app->RequestShutdown();
    app->ShowError("after");
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(Boxes().ShownBoxes()[0].text, u"before");
}

TEST_F(PopupTest, MessageBoxReturnsTheAnswer)
{
    auto app = MakeApp();
    // A scripted answer serves one box only. The second, identical call falls back to the default
    // for a yes/no box, IDYES.
    Boxes().ScriptAnswer(platform::IDNO);
    EXPECT_EQ(app->ShowMessageBoxWide(u"Keep?", u"Question", platform::MB_YESNO), platform::IDNO);
    EXPECT_EQ(app->ShowMessageBoxWide(u"Keep?", u"Question", platform::MB_YESNO), platform::IDYES);
}

using StringTableTest = HeadlessAppTest;

TEST_F(StringTableTest, LookupsAreCaseSensitiveAndTheLastTextWins)
{
    VelaAppBase app;
    EXPECT_EQ(app.GetString("DIALOG_BUTTON_OK", u"x"), u"OK");
    EXPECT_EQ(app.GetString("dialog_button_ok", u"default"), u"default");
    app.SetString("MINE", u"one");
    app.SetString("MINE", u"two");
    EXPECT_EQ(app.GetString("MINE", u""), u"two");
    // Eight texts that the application brings along, plus "MINE". Setting a name twice keeps one
    // entry, and a lookup that fails adds none.
    EXPECT_EQ(app.stringTable.size(), 9u);
}

TEST_F(StringTableTest, ProductVersionOfTheProgramIsTheBuildVersion)
{
    VelaAppBase app;
    EXPECT_EQ(app.GetProductVersion(platform::ProgramFolder() + "/reefcast"), "1.0");
    // A file that carries no version gives an empty string and not an error.
    EXPECT_EQ(app.GetProductVersion("/etc/hostname"), "");
}

using BrowserTest = HeadlessAppTest;

TEST_F(BrowserTest, SameAddressTwiceOpensOnce)
{
    auto app = MakeApp();
    EXPECT_TRUE(app->LaunchBrowser("play.url", false));
    // The repeated request still reports success, although nothing more is opened, because the
    // same address is already pending.
    EXPECT_TRUE(app->LaunchBrowser("play.url", false));
    EXPECT_EQ(headless->HeadlessLauncher().Opened().size(), 1u);
    EXPECT_TRUE(app->browserLaunchPending);
}

TEST_F(BrowserTest, RefusedLaunchLeavesNothingPending)
{
    auto app = MakeApp();
    // The launcher must be told to refuse before the launch. The false result and the cleared
    // pending flag then leave nothing for WatchBrowserLaunch to judge.
    headless->HeadlessLauncher().SetResult(platform::kShellFileNotFound);
    EXPECT_FALSE(app->LaunchBrowser("nowhere", false));
    EXPECT_FALSE(app->browserLaunchPending);
}

TEST_F(BrowserTest, WatchJudgesTheLaunchByTheFocus)
{
    for (bool userLeft : { true, false }) {
        auto app = MakeApp();
        app->StartUp();
        Windows().SetFocus(app->mainWindow);
        // Both times start at the present clock value, so the ticks below are measured from here.
        app->lastTimerTick = Clock().Milliseconds();
        app->timerResumeTime = app->lastTimerTick;
        // Passing true asks the application to shut down once the player has really gone over to
        // the browser.
        ASSERT_TRUE(app->LaunchBrowser("http://example.invalid/", true));
        if (userLeft)
            Windows().SetActiveWindowFromOutside(platform::kNoWindow);
        // Timer ticks every 100 ms for 13 s.
        for (int i = 0; i < 130 && app->browserLaunchPending; ++i) {
            // The test clock is moved by hand, so 13 seconds go by without waiting for them.
            Clock().Advance(100);
            app->WatchBrowserLaunch();
        }
        EXPECT_FALSE(app->browserLaunchPending);
        // Losing the focus counts as a browser that opened, and the application shuts down. If the
        // focus stays, the launch is given up and the application runs on.
        EXPECT_EQ(app->shutDown.load(), userLeft) << userLeft;
        app.reset();
    }
}

using DestructorTest = HeadlessAppTest;

TEST_F(DestructorTest, HardwareAccelerationQuestionOnlyWhen3DChanged)
{
    for (int answer : { platform::IDYES, platform::IDNO }) {
        platform::MemorySettingsStore store;
        Boxes().Clear();
        {
            // The question is asked by the destructor at the end of this block. The answer must
            // therefore be scripted inside it and the results checked after it; the store is
            // declared outside so that it outlives the application.
            auto app = MakeApp();
            app->registryKey = "Maker\\Game";
            app->SetSettingsStore(&store);
            // Made by hand in place of a full StartUp, as the destructor looks only for an
            // interface and its 3D flag here.
            app->ddInterface = std::make_unique<DDInterface>(app.get());
            app->ddInterface->is3D = true;
            app->hwAccelChangedThisRun = true;
            Boxes().ScriptAnswer(answer);
        }
        ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
        EXPECT_EQ(Boxes().ShownBoxes()[0].caption, u" Hardware Acceleration Confirmation");
        platform::SettingValue value;
        bool stored = store.QueryValue("SOFTWARE\\Maker\\Game", "Is3D", value);
        // Yes stores the setting, while no leaves the value absent instead of writing a false.
        EXPECT_EQ(stored, answer == platform::IDYES);
    }
    // "Is3D" already stored: no question, the current flag is written.
    platform::MemorySettingsStore store;
    Boxes().Clear();
    {
        auto app = MakeApp();
        app->registryKey = "Maker\\Game";
        app->SetSettingsStore(&store);
        app->RegistryWriteBool("Is3D", true);
        app->ddInterface = std::make_unique<DDInterface>(app.get());
        app->hwAccelChangedThisRun = true;
    }
    EXPECT_TRUE(Boxes().ShownBoxes().empty());
    platform::SettingValue value;
    ASSERT_TRUE(store.QueryValue("SOFTWARE\\Maker\\Game", "Is3D", value));
    // The low byte of the stored number. The true written above has been replaced by the new
    // interface's flag, which is false unless set.
    EXPECT_EQ(value.data[0], 0);
}

TEST_F(DestructorTest, NoDirect3DQuestionInScreenSaverMode)
{
    // A global that outlives the application objects, so one setting serves both blocks: silent in
    // screen saver mode, one box without it.
    gD3DFailed = true;
    {
        auto app = MakeApp();
        app->screenSaverMode = true;
    }
    EXPECT_TRUE(Boxes().ShownBoxes().empty());
    {
        auto app = MakeApp();
    }
    EXPECT_EQ(Boxes().ShownBoxes().size(), 1u);
    // Put back, or the destructors in later tests would ask the question as well.
    gD3DFailed = false;
}

TEST_F(DestructorTest, ObjectWithoutStartUpTearsDownCleanly)
{
    {
        auto app = MakeApp();
        // The constructor registers the object in the global pointer and the destructor clears it,
        // even when StartUp was never called.
        EXPECT_EQ(gVelaApp, app.get());
    }
    EXPECT_EQ(gVelaApp, nullptr);
    EXPECT_TRUE(Windows().Windows().empty());
}

TEST_F(DestructorTest, CrashSummaryShowsTheTimeLoaded)
{
    auto app = MakeApp();
    app->productName = "Game";
    app->productVersion = "1.0";
    // Printed in hexadecimal without a prefix, so the summary shows BEEF.
    app->primaryThreadId = 0xBEEF;
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, shown as 01:02:05. The time
    // counts from the making of the application above.
    Clock().Advance(3725 * 1000);
    std::string summary = app->GetCrashSummary();
    EXPECT_EQ(summary,
        "Product: Game\r\nVersion: 1.0\r\nTime Loaded: 01:02:05\r\nFullscreen: No\r\n"
        "Primary ThreadId: BEEF\r\n");
}

TEST_F(DestructorTest, TabletPCDisallowsFlipping)
{
    // Set before the object is made, because the constructor already asks for it; StartUp is not
    // called here.
    Windows().SetTabletPC(true);
    auto app = MakeApp();
    EXPECT_TRUE(app->tabletPC);
    EXPECT_FALSE(app->flipAllowed);
}

using VolumeTest = HeadlessAppTest;

TEST_F(VolumeTest, MutesNestAndKeepTheStoredVolumes)
{
    auto app = MakeApp();
    // The application takes ownership of both objects below. The plain pointers are kept only to
    // read the volumes that really reach the devices.
    auto* sound = new DSoundManager(platform::kNoWindow, false);
    auto* music = new AudiereMusicInterface();
    app->soundManager.reset(sound);
    app->musicInterface.reset(music);
    app->SetSfxVolume(0.8);
    app->SetMusicVolume(0.6);
    // One manual mute and one automatic mute, then the automatic one is lifted. The manual mute is
    // still in force, so the sound stays off.
    app->Mute(false);
    app->Mute(true);
    app->Unmute(true);
    EXPECT_TRUE(app->IsMuted());
    EXPECT_DOUBLE_EQ(sound->GetEffectsVolume(), 0.0);
    app->SetMusicVolume(0.5); // stored, but the music stays silent
    EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.5);
    EXPECT_DOUBLE_EQ(music->GetMasterMusicVolume(), 0.0);
    app->Unmute(false);
    EXPECT_FALSE(app->IsMuted());
    // Muting never touched the application's own value, so the effects return at 0.8, while the
    // music comes back at the 0.5 set during the mute.
    EXPECT_DOUBLE_EQ(sound->GetEffectsVolume(), 0.8);
    EXPECT_DOUBLE_EQ(music->GetMasterMusicVolume(), 0.5);
    app->Unmute(false); // at 0: no counter changes, the volumes are applied again
    // The counters stop at 0. If they went negative, the next mute would only bring them back to 0
    // and silence nothing.
    EXPECT_EQ(app->muteCount, 0);
    EXPECT_EQ(app->autoMuteCount, 0);
}

} // namespace
