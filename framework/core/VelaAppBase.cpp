// Construction and destruction of the application object, the crash hooks and
// the small queries.
#include "framework/core/VelaAppBase.h"

#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/core/ProcessObjects.h"
#include "framework/diagnostics/CrashReporter.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Threads.h"
#include "framework/resources/ResourceAppServices.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"

#include <cstdlib>

// Sets up the application object and takes it apart again in a fixed order, and ends the process
// early when a run cannot go on. The constructor publishes the object through several global
// pointers, which the destructor clears at the end if they still point to it. Without a started
// platform the object still works: window calls are skipped and the questions at exit are not
// shown. ExitNow bypasses the destructor, so it does its own shorter clean-up.
VelaAppBase* gVelaApp = nullptr;

namespace {

uint32_t Now()
{
    return platform::GetClock().Milliseconds();
}

// Null when the platform has not been started, so callers test the result before they touch a
// window.
platform::WindowSystem* Windows()
{
    return platform::IsPlatformStarted() ? &platform::GetWindowSystem() : nullptr;
}

} // namespace

VelaAppBase::VelaAppBase()
{
    // Makes the process-wide objects now if a static initialiser constructs the application before
    // they exist; otherwise the call changes nothing.
    GetProcessObjects();
    gVelaApp = this;
    gGraphicsApp = this;
    SetWidgetAppServices(this);

    // The display and sound facilities come with the platform back-end.
    displayLibraryLoaded = platform::IsPlatformStarted();
    soundLibraryLoaded = platform::IsPlatformStarted();
    ImageLib::LoadJPEG2000Codec();

    programFolder = platform::ProgramFolder();
    // Needs programFolder from the line above. GetProductVersion is virtual, but during
    // construction the call reaches this class's version, not a subclass's override.
    productVersion = GetProductVersion(programFolder + "/" + "reefcast");

    // One clock reading serves all three times, so they start out equal.
    loadedTick = Now();
    lastDrawTime = loadedTick;
    nextDrawTime = loadedTick;

    // Two 8-bit channels add up to at most 510, so 512 entries cover every sum: 200 + 100 reads
    // entry 300, which holds 255.
    for (int i = 0; i < 512; ++i)
        saturationTable[i] = static_cast<uint8_t>(i < 256 ? i : 255);
    SetString("DIALOG_BUTTON_OK", u"OK");
    SetString("DIALOG_BUTTON_CANCEL", u"CANCEL");
    SetString("UPDATE_CHECK_TITLE", u"Update Check");
    SetString("UPDATE_CHECK_BODY", u"Checking if there are any updates available for this product ...");
    SetString("UP_TO_DATE_TITLE", u"Up to Date");
    SetString("UP_TO_DATE_BODY", u"There are no updates available for this product at this time.");
    SetString("NEW_VERSION_TITLE", u"New Version");
    SetString("NEW_VERSION_BODY",
        u"There is an update available for this product.  Would you like to visit the "
        u"web site to download it?");

    demoBaseName = "velaapp";
    demoFileName = demoBaseName + ".dmo";

    widgetManager = std::make_unique<WidgetManager>(this);
    resourceManager = std::make_unique<ResourceManager>(GetResourceServices());

    // While this is 0, ExitNow treats whichever thread calls it as the main thread.
    primaryThreadId = 0;
    gCrashApplication = this;
    if (platform::WindowSystem* windows = Windows()) {
        tabletPC = windows->GetSystemMetric(platform::SM_TABLETPC) != 0;
        if (tabletPC)
            flipAllowed = false;
    }
}

VelaAppBase::~VelaAppBase()
{
    // RequestShutdown is virtual, but the subclass part is already destroyed here, so this class's
    // version runs.
    RequestShutdown();

    // The hardware-acceleration question, only when 3D was switched this run.
    std::u16string caption = NarrowToWide(hwAccelCaptionPrefix) + u" "
        + GetString("HARDWARE_ACCEL_CONFIRMATION", u"Hardware Acceleration Confirmation");
    bool skipSecond = false;
    if (hwAccelChangedThisRun) {
        bool stored = false;
        bool exists = RegistryReadBool("Is3D", stored);
        // A value already in the settings is updated without asking. The question below comes only
        // when none is stored and 3D is on.
        bool writeIt = exists || Is3DRecommended();
        if (!writeIt && Is3DAccelerated()) {
            int answer = platform::IsPlatformStarted() ? platform::GetDialogs().MessageBox(platform::kNoWindow,
                             GetString("HARDWARE_ACCEL_SWITCHED_ON",
                                 u"Hardware Acceleration was switched on during this session.\r\n"
                                 u"If this resulted in slower performance, it should be switched off.\r\n"
                                 u"Would you like to keep Hardware Acceleration switched on?"),
                             caption, platform::MB_ICONQUESTION | platform::MB_YESNO)
                                                       : platform::IDYES;
            // Set before the write below, which stores what Is3DAccelerated then reads from the
            // display. After a No, writeIt stays false and nothing is stored.
            if (ddInterface)
                ddInterface->is3D = (answer == platform::IDYES);
            writeIt = answer == platform::IDYES;
            // At most one of the two questions is put to the user at exit.
            skipSecond = true;
        }
        if (writeIt)
            RegistryWriteBool("Is3D", Is3DAccelerated());
    }
    if (!skipSecond && gD3DFailed && !screenSaverMode && platform::IsPlatformStarted()) {
        int answer = platform::GetDialogs().MessageBox(platform::kNoWindow,
            GetString("HARDWARE_ACCEL_NOT_WORKING",
                u"Hardware Acceleration may not have been working correctly during this session.\r\n"
                u"If you noticed graphics problems, you may want to turn off Hardware Acceleration.\r\n"
                u"Would you like to keep Hardware Acceleration switched on?"),
            caption, platform::MB_ICONQUESTION | platform::MB_YESNO);
        if (answer == platform::IDNO)
            RegistryWriteBool("Is3D", false);
    }

    // The dialogs still in the map go at once, in id order.
    for (auto& entry : dialogMap) {
        // Taken out of the widget manager first, so it is not left holding a pointer to a deleted
        // dialog.
        if (widgetManager)
            widgetManager->RemoveChild(entry.second);
        delete entry.second;
    }
    dialogMap.clear();
    dialogList.clear();
    // Widgets still waiting for their deferred deletion go with them.
    stepDepth = 0;
    ProcessDeferredDeletes();

    platform::WindowSystem* windows = Windows();
    if (windows && invisibleWindow != platform::kNoWindow) {
        // Cleared before the window is destroyed, so that nothing can reach this half-destroyed
        // object through it.
        windows->SetWindowUserData(invisibleWindow, nullptr);
        windows->DestroyWindow(invisibleWindow);
    }
    invisibleWindow = platform::kNoWindow;

    widgetManager.reset();
    resourceManager.reset();
    delete overlayCornerImage;
    overlayCornerImage = nullptr;
    delete overlayDemoTimeImage;
    overlayDemoTimeImage = nullptr;
    for (Font*& font : overlayFonts) {
        delete font;
        font = nullptr;
    }

    // The shared images still in the map go before the display they live on.
    {
        // The inner block releases the lock before ddInterface is reset below, since the lock may
        // belong to the display.
        ScopedSectionLock lock(DisplayLock());
        for (auto& entry : sharedImages)
            delete entry.second.image.load();
        sharedImages.clear();
    }

    ddInterface.reset();
    musicInterface.reset();
    soundManager.reset();

    if (windows && mainWindow != platform::kNoWindow) {
        platform::WindowHandle window = mainWindow;
        // The member is emptied before the window goes, so code that runs during the destruction
        // finds no main window to use.
        mainWindow = platform::kNoWindow;
        windows->SetWindowUserData(window, nullptr);
        windows->DestroyWindow(window);
    }

    WaitForLoadingThread();
    fingerCursor = dragCursor = false;
    // The globals are cleared only if they still name this object; one that has since taken them
    // over stays connected.
    if (gVelaApp == this)
        gVelaApp = nullptr;
    if (gGraphicsApp == this)
        gGraphicsApp = nullptr;
    if (GetWidgetAppServices() == this)
        SetWidgetAppServices(nullptr);

    WriteDemoFile();
    // Held until the windows are closed and the demo file has been dealt with.
    instanceMutex.Release();
    ImageLib::UnloadJPEG2000Codec();
}

void VelaAppBase::ExitNow(int exitCode)
{
    if (primaryThreadId != 0 && platform::CurrentThreadId() != primaryThreadId) {
        // Only the main thread may end the process: it joins this thread first.
        workerExitCode = exitCode;
        // Set after the exit code, so a main thread that sees this flag also finds the code. The
        // throw then unwinds the worker's stack and ends its work.
        shutdownRequestedElsewhere = true;
        throw WorkerThreadExit {};
    }
    // Nothing of the program may run on while static destruction frees the
    // platform beneath it.
    leaveStep = true;
    // Must be set before StopCursorThread, which joins a thread that ends only once shutDown is
    // true.
    shutDown = true;
    StopCursorThread();
    WaitForLoadingThread();
    if (settingsRead && !handingOver && !screenSaverMode)
        RegistryWriteInteger("InProgress", 0);
    if (ddInterface) {
        // The mode actually in use decides, not the windowed setting, and it is restored while the
        // display is still held.
        if (!windowedNow)
            ddInterface->RestoreDisplayMode();
        ddInterface->ReleaseDisplay();
    }
    if (exitHandler)
        exitHandler(exitCode);
    // std::exit runs static destructors but does not unwind the stack, so the program's entry
    // never gets to delete this object. Clean-up that must happen belongs above.
    std::exit(exitCode);
}

void VelaAppBase::PrepareForCrash()
{
    SetMusicVolume(0);
    if (platform::WindowSystem* windows = Windows(); windows && mainWindow != platform::kNoWindow)
        windows->ShowWindow(mainWindow, platform::SW_HIDE);
    // Set before RefreshCursor, so the refresh already sees that the crash hook ran.
    crashHookRan = true;
    RefreshCursor();
}

std::string VelaAppBase::GetCrashSummary()
{
    // Unsigned subtraction stays right when the 32-bit millisecond count wraps once. For example,
    // 3725 seconds print as 01:02:05.
    uint32_t seconds = (Now() - loadedTick) / 1000;
    std::string summary = "Product: " + productName + "\r\n";
    summary += "Version: " + productVersion + "\r\n";
    summary += "Time Loaded: "
        + FormatText("%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60));
    summary += std::string("\r\nFullscreen: ") + (windowed ? "No" : "Yes");
    summary += "\r\nPrimary ThreadId: " + FormatText("%X", primaryThreadId) + "\r\n";
    return summary;
}

bool VelaAppBase::Is3DAccelerated()
{
    // False as well while there is no display object.
    return ddInterface && ddInterface->is3D;
}

bool VelaAppBase::Is3DSupported()
{
    // The hardware test arrives with the display back-end; until then there is
    // no test object, so 3D is neither supported nor recommended.
    return false;
}

bool VelaAppBase::Is3DRecommended()
{
    // With this constant, the destructor writes Is3D without asking only when a value is already
    // stored.
    return false;
}

// Dialog 5 gives 2005 for button 1000 and 3005 for button 1001; other buttons are ignored. Dialog
// ids must span less than 1000 to stay distinct: dialog 1005 with button 1000 would also give
// 3005.
void VelaAppBase::OnDialogButtonPress(int dialogId, int buttonId)
{
    if (buttonId == 1000)
        OnButtonPress(dialogId + 2000);
    else if (buttonId == 1001)
        OnButtonPress(dialogId + 3000);
}

// Uses the same id mapping as the press, but reports through OnButtonClick.
void VelaAppBase::OnDialogButtonClick(int dialogId, int buttonId)
{
    if (buttonId == 1000)
        OnButtonClick(dialogId + 2000);
    else if (buttonId == 1001)
        OnButtonClick(dialogId + 3000);
}

bool IsAbsoluteDemoPath(const std::string& name)
{
    // Each size test guards the index after it, so short names are never read past their end and
    // an empty name is relative. "C:demo" counts as absolute through its colon alone.
    return (name.size() >= 2 && name[1] == ':') || (name.size() >= 3 && name[2] == '\\')
        || (!name.empty() && name[0] == '/');
}
