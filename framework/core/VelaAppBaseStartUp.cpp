// The three phases of the application object's life after construction:
// StartUp (platform check, settings, command line, files, single-instance guard,
// window classes, display and audio services), RunApplication (threads, window,
// main loop, run statistics) and RequestShutdown (the orderly end, callable from
// anywhere).
#include "framework/core/VelaAppBase.h"

#include "framework/platform/Termination.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/audio/DSoundManager.h"
#include "framework/core/DemoFile.h"
#include "framework/core/PakInterface.h"
#include "framework/core/RandomGenerator.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/FaultHandler.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Termination.h"
#include "framework/platform/Threads.h"
#include "framework/widgets/WidgetManager.h"

#include <cstdlib>

namespace {

uint32_t Now()
{
    return platform::GetClock().Milliseconds();
}

} // namespace

void VelaAppBase::StartUp()
{
    primaryThreadId = platform::CurrentThreadId();
    if (shutDown)
        return;

    if (!displayLibraryLoaded || !soundLibraryLoaded) {
        std::u16string caption = GetString("YOU_NEED_DIRECTX", u"You need DirectX");
        std::u16string text = GetString("APP_REQUIRES_DIRECTX",
            u"This application requires DirectX to run.  You can get DirectX at "
            u"http://www.microsoft.com/directx");
        if (platform::IsPlatformStarted())
            platform::GetDialogs().MessageBox(platform::kNoWindow, text, caption, platform::MB_ICONERROR);
        else
            platform::WriteMessageBoxToStandardError(text, caption);
        ExitNow(1);
    }

    OnBeforeStartUp();
    ReadSettings();

    // Only the path is set; writers create the folder when they first write there.
    std::string folder = RemoveTrailingSlash(platform::UserDataFolder()) + "/" + companyName + "/" + productName;
    SetAppDataFolder(folder + "/");
    if (!IsAbsoluteDemoPath(demoFileName))
        demoFileName = GetAppDataFolder() + demoFileName;

    if (!skipCommandLine)
        ReadCommandLine();
    if (screenSaverMode)
        singleInstance = false;

    if (!ChangeDirectoryHook(programFolder))
        platform::SetCurrentFolder(programFolder);
    if (crashOnStart)
        platform::RaiseAccessFault();
    if (crashOnLoadingThread) {
        // The loading thread started as a load starts it, before any data is
        // needed; its first step exhausts its stack.
        StartLoadingThread();
        WaitForLoadingThread();
    }

    // A missing or unreadable archive is no error: files then come from the disk.
    if (PakInterface* pak = FindPakInterface())
        pak->LoadPakFile("main.pak");
    if (!CheckRequiredFiles())
        return;

    platform::WindowSystem& windows = platform::GetWindowSystem();
    notifyMessage = windows.RegisterWindowMessage(u"Notify" + NarrowToWide(productName));

    if (!instanceMutex.Acquire(productName + "Mutex") && instanceMutex.AlreadyExisted())
        OnAlreadyRunning();

    randomSeed = Now();
    SeedRandom(randomSeed);

    if (playing) {
        DemoFileContents contents;
        std::string error;
        if (!ReadDemoFile(demoFileName, productVersion, contents, error)) {
            playing = false;
            ShowError(error);
            ExitNow(1);
        }
        randomSeed = contents.randomSeed;
        SeedRandom(randomSeed);
        demoMarkers = contents.markers;
        demoEndUpdate = contents.demoLength;
        demoStream.StartPlayback(contents.commands);
    }
    // The settings were read before the command line said whether a demo runs:
    // a demo reads them once more through its hooks, so that a playback starts
    // from the recording's settings and not from what the recording's own end
    // (or anything since) left in the store.
    if (recording || playing)
        ReadSettings();
    // A first start tests the 3-D hardware with the first display; the device
    // for that test is begun now, beside the rest of the start.
    if (!ddInterface)
        DDInterface::PrepareHardwareTest(this);

    std::srand(Now());

    unicodeWindow = true;
    windows.RegisterWindowClass("MainWindow", &VelaAppBase::WindowProc, platform::CS_DBLCLKS);
    windows.RegisterWindowClass("InvisWindow", &VelaAppBase::WindowProc, 0);
    invisibleWindow = windows.CreateWindow(0, "InvisWindow", title, 0, 0, 0, 0, 0);
    windows.SetWindowUserData(invisibleWindow, this);

    // The program's own cursors (pointing hand, open hand) are shown through the
    // platform's cursors when the display facility draws them.
    fingerCursor = true;
    dragCursor = true;

    OnBeforeDisplay();

    if (widgetManager)
        widgetManager->SetScreenMapping(WidgetRect { 0, 0, width, height }, WidgetRect { 0, 0, width, height });

    if (width >= windows.GetSystemMetric(platform::SM_CXFULLSCREEN)
        || height >= windows.GetSystemMetric(platform::SM_CYFULLSCREEN)) {
        windowed = false;
        fullScreenForced = true;
    }

    CreateMainWindow();

    if (playing) {
        // Every recording begins with the display mode its display was made in.
        demoStream.PeekCommand(updateCount);
        bool recordedWindowed = windowed;
        int32_t recordedRate = refreshRate;
        demoStream.TakeDisplayMode(recordedWindowed, recordedRate);
        demoStream.ConsumeCommand();
        windowed = recordedWindowed;
        refreshRate = recordedRate;
    }

    if (!soundManager)
        soundManager = std::make_unique<DSoundManager>(mainWindow, false);
    // A sound's decode ends with the run, as the pictures' do.
    if (auto* sounds = dynamic_cast<DSoundManager*>(soundManager.get()))
        sounds->SetStopCheck([this] { return LongWorkShouldStop(); });
    SetSfxVolume(sfxVolume);
    musicInterface.reset(CreateMusicInterface(invisibleWindow));
    SetMusicVolume(musicVolume);

    if (screenSaverMode)
        ChangeCursor(CURSOR_NONE);

    OnStartUpDone();
    started = true;
}

void VelaAppBase::RequestShutdownAfterError()
{
    exitStatus = 1;
    RequestShutdown();
}

bool VelaAppBase::LongWorkShouldStop() const
{
    return shutDown.load() || shutdownRequestedElsewhere.load() || platform::TerminationRequested();
}

void VelaAppBase::OnAlreadyRunning()
{
    if (!singleInstance)
        return;
    // The broadcast reaches this program's windows; the running instance hears of
    // it through the signal of its lock, which it turns into the same message.
    if (notifyMessage != 0 && platform::IsPlatformStarted())
        platform::GetWindowSystem().PostMessage(platform::HWND_BROADCAST, notifyMessage, 0, 0);
    instanceMutex.SignalHolder();
    handingOver = true;
    ExitNow(0);
}

MusicInterface* VelaAppBase::CreateMusicInterface(platform::WindowHandle)
{
    return new AudiereMusicInterface();
}

void VelaAppBase::RunApplication()
{
    if (shutDown)
        return;

    StartCursorThread();
    if (autoStartLoading)
        StartLoadingThread();

    if (platform::IsPlatformStarted() && mainWindow != platform::kNoWindow) {
        platform::WindowSystem& windows = platform::GetWindowSystem();
        windows.ShowWindow(mainWindow, platform::SW_SHOW);
        windows.SetFocus(mainWindow);
    }

    platform::GetClock().SetHighResolution(true);
    uint32_t t0 = Now();
    running = true;
    lastDisplayResetTime = t0;
    lastInputTime = t0;
    lastTimerTick = t0;

    LoopUntilShutdown();

    ProcessDeferredDeletes();
    running = false;
    WaitForLoadingThread();
    if (workerExitCode >= 0)
        ExitNow(workerExitCode);

    platform::DebugOutput(FormatText("Seconds       = %g\r\n", (Now() - t0) / 1000.0));
    platform::DebugOutput(FormatText("Sleep Count   = %d\r\n", sleepCount));
    platform::DebugOutput(FormatText("Update Count  = %d\r\n", updateCount.load()));
    platform::DebugOutput(FormatText("Draw Count    = %d\r\n", drawCount.load()));
    platform::DebugOutput(FormatText("Draw Time     = %d\r\n", totalDrawTime));
    platform::DebugOutput(FormatText("Screen Blt    = %d\r\n", lastPresentTime));
    if (totalDrawTime + lastPresentTime > 0)
        platform::DebugOutput(
            FormatText("Avg FPS       = %d\r\n", drawCount.load() * 1000 / (totalDrawTime + lastPresentTime)));

    platform::GetClock().SetHighResolution(false);
    OnBeforeExit();
    WriteSettings();
}

void VelaAppBase::RequestShutdown()
{
    if (primaryThreadId != 0 && platform::CurrentThreadId() != primaryThreadId) {
        // Another thread only asks; the main loop's next pacing pass shuts down.
        shutdownRequestedElsewhere = true;
        return;
    }
    if (shutDown)
        return;
    leaveStep = true;
    shutDown = true;

    OnShutdownBegin();

    if (playing) {
        SetMusicVolume(savedMusicVolume);
        SetSfxVolume(savedSfxVolume);
    }

    // The cursor thread sees shutDown and ends within one of its 10 ms passes
    // (at once when it sleeps).
    StopCursorThread();

    if (musicInterface)
        musicInterface->StopAllMusic();

    if (!windowedNow && ddInterface)
        ddInterface->RestoreDisplayMode(); // gives the desktop its own display mode back

    if (mainWindow != platform::kNoWindow && platform::IsPlatformStarted())
        platform::GetWindowSystem().ShowWindow(mainWindow, platform::SW_HIDE);

    if (settingsRead)
        WriteSettings();
}
