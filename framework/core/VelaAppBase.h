// The framework's application object: one per process, made by the program's
// entry (the game makes its own subclass). It owns the window, the long-lived
// services, the settings, the main-loop counters, the deferred input queue, the
// dialog map, the safe-delete list, the set of live images and the demo state;
// its virtual operations are the hooks the game customises. The program's entry
// constructs it, calls StartUp, then RunApplication, then deletes it.
//
// Its sources are split by theme: construction and destruction
// (VelaAppBase.cpp), start-up, run and shutdown (VelaAppBaseStartUp.cpp), the
// main loop (VelaAppBaseLoop.cpp), the worker threads (VelaAppBaseThreads.cpp),
// the window procedure and repaint (VelaAppBaseWindow.cpp), deferred input
// (VelaAppBaseInput.cpp), demo recording and playback (VelaAppBaseDemo.cpp), window creation,
// display modes and cursors (VelaAppBaseDisplay.cpp), live and shared images,
// display images and the clipboard (VelaAppBaseImages.cpp), settings
// (VelaAppBaseSettings.cpp), the command line (VelaAppBaseCommandLine.cpp),
// dialogs and popups (VelaAppBaseDialogs.cpp), strings, browser launch and
// version (VelaAppBaseStrings.cpp), sound and volume (VelaAppBaseSound.cpp), and
// what resource managers need of it (VelaAppBaseResources.cpp).
#pragma once

#include "framework/core/Buffer.h"
#include "framework/core/Common.h"
#include "framework/core/DemoStream.h"
#include "framework/core/LockSection.h"
#include "framework/core/PictureBudget.h"
#include "framework/diagnostics/CrashReporter.h"
#include "framework/display/DisplayApp.h"
#include "framework/graphics/Rect.h"
#include "framework/graphics/SharedImageHandle.h"
#include "framework/platform/InstanceGuard.h"
#include "framework/platform/Messages.h"
#include "framework/platform/SettingsStore.h"
#include "framework/platform/Window.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/DialogListener.h"
#include "framework/widgets/WidgetAppServices.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class WidgetManager;
class Widget;
class Dialog;
class ResourceManager;
class ResourceAppServices;
class DDInterface;
class MusicInterface;
class SoundManager;
class MemoryImage;
class Font;
class Image;
class DDImage;
struct Rect;
namespace ImageAppServices {
class DisplayLink;
}

// Besides the listeners, it is the application that the graphics, the display, the
// crash catcher and the widget toolkit know through their own interfaces.
class VelaAppBase : public ButtonListener,
                    public DialogListener,
                    public DisplayApp,
                    public CrashApplication,
                    public WidgetAppServices {
public:
    VelaAppBase();
    ~VelaAppBase() override;
    VelaAppBase(const VelaAppBase&) = delete;
    VelaAppBase& operator=(const VelaAppBase&) = delete;

    // Main loop and frame pacing.
    virtual bool PaceFrame(bool allowSleep);
    virtual void UpdateOneFrame();
    virtual bool RunFrameUpdate();
    virtual void UpdateFraction(float) { }
    // Window, display and cursor.
    virtual void CreateMainWindow();
    virtual void RefreshCursor();
    virtual void RestoreAllImages();
    virtual void FreeAllImageCaches();
    virtual void ReleaseAllImageSurfaces();
    // Runs on the main thread once after the loading thread ended.
    virtual void LoadingThreadCompleted() { }
    virtual MusicInterface* CreateMusicInterface(platform::WindowHandle window);
    virtual void OnStartUpDone() { }
    virtual void OnShutdownBegin() { }
    virtual void OnBeforeExit() { }
    // The body of the loading thread.
    virtual void LoadingThreadProc() { }
    virtual void WriteSettings();
    virtual void ReadSettings();
    virtual Dialog* MakeDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
        const std::u16string& footer, int buttonMode);
    virtual void OnBeforeDisplay() { }
    virtual void BeginSystemDialog();
    virtual void EndSystemDialog();
    virtual int ShowMessageBoxWide(const std::u16string& text, const std::u16string& caption, uint32_t type);
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type);
    virtual void ShowErrorWide(const std::u16string& text);
    void ShowError(const std::string& text) override;
    virtual void LogScreenSaverError(const std::string& text);
    virtual void DeferWidgetDelete(Widget* widget);
    virtual void OnBrowserLaunchFailed(const std::string& address);
    virtual void OnBrowserLaunched(const std::string& address);
    virtual bool LaunchBrowser(const std::string& address, bool shutDownAfter);
    virtual std::string GetProductVersion(const std::string& path);
    void PrepareForCrash() override;
    std::string GetCrashSummary() override;
    // The rest of the crash catcher's and the report upload's hooks (VelaAppBaseCrash.cpp).
    bool FinishDemoForCrash(std::string& demoFile) override;
    std::string GetCrashProductName() override { return productName; }
    std::string GetCrashProductVersion() override { return productVersion; }
    std::string LoadCrashDemoAttachment() override;
    bool IsPlayingDemo() override { return playing; }
    bool IsWindowMinimised() override { return minimized; }
    void DemoSyncTestResult(std::string& failureReason, std::string& warning, bool& fresh) override
    {
        DemoSyncString(failureReason);
        DemoSyncString(warning);
        DemoSyncBool(fresh);
    }
    void RecordTransferResult(uint32_t transferId, int result, const std::string& content) override;
    bool TakeTransferResult(uint32_t transferId, int& result, std::string& content) override;
    virtual void ReservedHook(int) { }
    virtual void RequestShutdown();
    virtual void ReadCommandLine();
    virtual void ParseCommandLine(const std::string& text);
    virtual void HandleCommandOption(const std::string& name, const std::string& value);
    virtual void OnNotifyBroadcast(uintptr_t wParam, intptr_t lParam);
    virtual void OnAlreadyRunning();
    virtual void RunApplication();
    virtual void StartUp();
    virtual void OnBeforeDisplayReset() { }
    virtual void OnAfterDisplayReset() { }
    // False: start-up changes the working directory itself.
    virtual bool ChangeDirectoryHook(const std::string&) { return false; }
    // Called by start-up once the working directory is the program's folder and
    // the archive is open, before any window exists: false ends the start-up
    // (the override says why and asks for the shutdown).
    virtual bool CheckRequiredFiles() { return true; }
    virtual void PlaySampleWithPan(int soundId, int pan);
    virtual void PlaySample(int soundId);
    virtual double GetSystemWaveVolume();
    virtual double GetMusicVolume() { return musicVolume; }
    virtual double GetSfxVolume() { return sfxVolume; }
    virtual bool IsMuted() { return muteCount > 0; }
    virtual void SetSystemWaveVolume(double volume);
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    virtual void Mute(bool focusLoss);
    virtual void Unmute(bool focusLoss);
    virtual double GetLoadingProgress();
    virtual void SwitchScreenMode(bool wantWindowed, bool want3D, bool force);
    virtual void SetWindowed(bool wantWindowed);
    virtual void RecreateDisplay();
    virtual void SetVideoMemoryDrawing(bool inVideoMemory);
    virtual Dialog* ShowDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
        const std::u16string& footer, int buttonMode);
    virtual Dialog* GetDialog(int id);
    virtual void AddDialogObject(Dialog* dialog);
    virtual void AddDialog(int id, Dialog* dialog);
    virtual bool KillDialogObject(Dialog* dialog);
    bool KillDialog(int id) override;
    virtual bool RemoveDialog(int id, bool removeWidget, bool deleteDialog);
    virtual int GetDialogCount() { return static_cast<int>(dialogMap.size()); }
    virtual void OnModalDialogOpened() { }
    virtual void OnModalDialogClosed() { }
    virtual void OnFocusGained() { }
    virtual void OnFocusLost() { }
    virtual bool IsScreenToggleKey(uint32_t character);
    // The developer keys, reached only while a demo plays back; true when the key
    // is consumed.
    virtual bool HandleDebugKey(uint32_t key);
    // Developer tools: the frame as the next numbered PNG in "_screenshots", the
    // HTML list of all live images with their pictures in "_dump", and the video
    // statistics box.
    void TakeScreenshot();
    void DumpImages();
    void ShowVideoStats();
    // True consumes a key-down before it is queued.
    virtual bool FilterKeyDown(uint32_t, bool, bool) { return false; }
    // Asked before a close request shuts down.
    virtual bool CanCloseNow() { return true; }
    void OnDisplayDiagnostics() override { }
    platform::SettingsStore* HardwareTestSettings(std::string& keyPath) override;
    void RecordD3DRuntimeError(const std::string& text) override { RegistryWriteString("Test3D\\RuntimeError", text); }
    virtual std::string GetCrashDemoFileName() { return std::string(); }
    virtual bool ReservedCheck(int, int) { return false; }
    virtual bool DrawFrame();
    // The display's checking mode (tests): at every update it checks, the frame
    // the window shows, painted in parts or left as it was because nothing
    // changed, is painted and shown whole once more at the same moment; the first
    // difference is reported through frameCheckFailed (or the debug output) with
    // the update, the screen, the widget and the rectangle, and kept in
    // frameCheckFault. Main thread.
    std::function<void(const std::string&)> frameCheckFailed;
    std::string frameCheckFault;
    // What the checking mode did at the updates it checks: frames compared with a
    // whole repaint (among them the frames left as they were), frames the widgets
    // painted whole (the repaint itself: nothing to compare), frames held back
    // while loading (the window is behind on purpose), and frames it could not
    // check (the screen saver's quiet, a lost display, the overlays, nothing
    // shown yet).
    struct FrameChecks {
        int compared = 0;
        int leftAsTheyWere = 0;
        int paintedWhole = 0;
        int heldBack = 0;
        int unchecked = 0;
        int Checked() const { return compared + paintedWhole; }
    };
    FrameChecks frameChecks;
    // The same summed over every application of the process, for the test
    // programs' reports.
    static FrameChecks& ProcessFrameChecks();
    virtual void RepaintWindow(const platform::PixelRect* rect);
    virtual void OnBeforeStartUp() { }
    virtual void LoopUntilShutdown();
    bool StepStateMachine(bool* updated) override;
    virtual bool AdvanceOneStep();
    virtual bool CanRestoreWindow() { return !windowDisabled; }

    // DialogListener: buttons 1000 and 1001 of a dialog become the application's
    // button ids dialog id + 2000 and dialog id + 3000.
    void OnDialogButtonPress(int dialogId, int buttonId) override;
    void OnDialogButtonClick(int dialogId, int buttonId) override;

    // WidgetAppServices: what the widget toolkit asks of the application.
    DialogListener* GetDialogListener() override { return this; }
    std::u16string GetDialogButtonText(DialogButtonText which) override;
    Font* MakeSystemFont(const std::string& faceName, int pointSize, int charSet) override;
    bool LockScreenImage(MemoryImage* image) override;
    void UnlockScreenImage(MemoryImage* image) override;

    // The window procedure of both window classes.
    static intptr_t WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Small operations.
    bool Is3DAccelerated() override;
    bool Is3DSupported();
    bool Is3DRecommended();
    bool IsScreenSaverMode() const { return screenSaverMode; }
    void Set3DAcceleration(bool on, bool resetNow);
    void ChangeCursor(int cursor) override;
    void SetCustomCursorImage(int index, Image* image);
    void SetCustomCursorsEnabled(bool enabled);
    void ClearKeyStates();
    void UpdateFocusState();
    int ResetDisplay();

    // Main-loop pieces.
    void ProcessDeferredDeletes();
    void AccumulateBacklog();
    void ResetFrameBacklog();
    void ScreenSaverWatch(uint32_t now);
    bool ProcessDeferredMessages();
    void PlayDemoInput();

    // Screen-saver mode: the window procedure's first look at every message.
    // True when the filter handled the message, with its result.
    bool ScreenSaverFilter(
        platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);

    // Demo playback tools: the characters typed while a demo plays (speed, pause,
    // single step, jumps, the two dialogs, sound), the sound key, and the two
    // modal dialogs.
    void HandleDemoPlaybackKey(uint32_t character);
    void ToggleDemoSound();
    void ShowDemoMarkerList();
    void ShowDemoJumpDialog();
    // Values from the outside world that pass through the demo stream: unchanged
    // when recording (which writes them) or idle, the recorded ones when playing.
    void DemoSyncBuffer(Buffer& buffer);
    void DemoSyncString(std::string& text);
    void DemoSyncBool(bool& value);
    void DemoSyncInt(int32_t& value);
    // Whenever the display is (re)made: refreshRate from the display, and when
    // recording the DisplayMode command with the window mode and that rate.
    void RecordScreenMode();

    // Demo file and stream.
    void WriteDemoFile();
    void RecordLoadingDone();
    // A load's end taken up outside the update's own check (a load that another
    // overtakes, waited for at once): a recording writes LoadingDone here, and a
    // playback takes the recorded one here, so that it cannot stand for the end
    // of the load that follows.
    void DemoLoadingEndTakenUp();
    // The highest n of the demo files prefix + n + ".dmo"; may delete the lowest.
    int ListNumberedDemos(const std::string& prefix, int keepCount, bool deleteOldest);

    // Live and shared images (VelaAppBaseImages.cpp). The display lock guards the
    // live-image set and the shared-image map; before the display exists a lock
    // of the application's own stands in for it.
    LockSection& DisplayLock();
    ImageAppServices::DisplayLink* GetDisplayLink() override;
    void RegisterMemoryImage(MemoryImage* image) override;
    void NoteKeptBytes(MemoryImage* image, uint64_t bytes) override;
    void UnregisterMemoryImage(MemoryImage* image) override;
    const uint8_t* GetSaturationTable() override { return saturationTable; }
    // DisplayApp: the display settings below, read by the display object.
    DisplayRequest GetDisplayRequest() override;
    bool IsFlipAllowed() override { return flipAllowed; }
    bool IsSystemDialogActive() override { return systemDialogActive; }
    void SetDisplayRect(int left, int top, int right, int bottom) override;
    void SetRefreshUnreliable() override { refreshUnreliable = true; }
    DDInterface* GetDDInterface() override { return ddInterface.get(); }
    void ReleaseImageFromDisplay(MemoryImage* image);
    // A handle on the shared image of (file name, variant), both compared without
    // regard to case; a new entry's image is loaded (or, for a name beginning with
    // "!", made empty) outside the lock. `created` tells whether the entry is new.
    // A picture that exists only as an alpha mask gets `alphaOnlyColor` (0xRRGGBB)
    // as its colour.
    virtual SharedImageHandle ObtainSharedImage(const std::string& fileName, const std::string& variant,
        bool* created = nullptr, uint32_t alphaOnlyColor = 0xFFFFFF);
    // The clean-up pass once per update: entries without handles go with their images.
    void ReleaseUnusedSharedImages();
    // Display images: loaded from a picture file, copied from a region of an image,
    // duplicated; and an image mirrored left to right in place.
    // A picture that does not fit in the picture budget beside those held is
    // refused (null); PictureRefusal then says why.
    virtual DDImage* LoadDisplayImage(const std::string& path, bool rescan, uint32_t alphaOnlyColor = 0xFFFFFF);
    // Every picture the program holds at once: those read from files (font
    // layers' among them), the copies made of them, fonts' scaled layers, dialogs'
    // renderings and cursor frames, each admitted for and counted by all the
    // buffers it keeps (pixels, display surface, textures, native colours, run
    // maps: some 14 bytes a pixel once shown), and every other image (the screen,
    // drawing surfaces) by what its buffers hold. A data set of many large
    // pictures is refused when the next would not fit, instead of growing until
    // memory runs out.
    static constexpr uint64_t kPictureBudgetBytes = uint64_t { 256 } << 20;
    uint64_t pictureBudgetBytes = kPictureBudgetBytes; // tests lower it
    // Why LoadDisplayImage last refused the picture at the path, naming it and the
    // largest pictures held; empty when it was not refused for the budget.
    std::string PictureRefusal(const std::string& path) override;
    // Under the display lock: whether a picture of the size fits beside those held;
    // when not, the refusal is recorded for PictureRefusal (path) and named on
    // standard error (NameRefusal).
    // An image whose buffers already count (a copy made whole) is `counting`: what
    // it counts now is part of the picture, not beside it.
    bool PictureFits(
        const std::string& path, int pictureWidth, int pictureHeight, const MemoryImage* counting = nullptr);
    // Admits a picture made in memory (a font's scaled layer, a dialog's
    // rendering, a cursor's frame) as LoadDisplayImage admits one read from a file.
    bool AdmitPicture(MemoryImage* image, const std::string& name, int pictureWidth, int pictureHeight) override;
    // Names a data file or picture the program refuses, with the reason, in one
    // line on standard error (platform::TellRefused), whatever the debug switch:
    // once per name in the run, however often it is asked for again.
    void NameRefusal(const std::string& name, const std::string& reason);
    // What a picture of the size is admitted for: all it keeps once shown on this
    // display (MemoryImage::ShownBytes). Once held it counts at least that, and
    // more if its buffers ever hold more.
    uint64_t PictureCost(int64_t pictureWidth, int64_t pictureHeight);
    // A font layer's picture: LoadDisplayImage (path, true), within the budget.
    Image* LoadPictureImage(const std::string& path) override;
    // What resource managers need of the application (made on first use).
    ResourceAppServices* GetResourceServices();
    // The copies count in the picture budget as a picture of their size read from
    // a file does, and are refused (null) the same way, PictureRefusal giving the
    // reason under CopyName of the image copied.
    DDImage* CopyImageRegion(const Rect& rect, Image* image);
    DDImage* DuplicateImage(Image* image);
    static std::string CopyName(Image* image);
    void MirrorImage(Image* image);
    // The clipboard's text; nothing happens while a demo plays back.
    void CopyTextToClipboard(const std::string& text) override;
    std::string ReadClipboardText() override;
    // Reads a picture file into 32-bit ARGB pixels in place of the picture readers
    // (ImageLib::GetImage with its alpha companions) when set; tests use it.
    std::function<bool(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height)> pictureReader;

    // Threads.
    void StartLoadingThread();
    void StartCursorThread();
    // One poll of the cursor thread: moves the pointer on the screen when the frame
    // is late, else only hands the position to the next present. True when the
    // pointer then stands where the screen shows it: nothing is left to do until
    // the pointer moves.
    bool CursorThreadStep(int32_t& drawnX, int32_t& drawnY);
    void WaitForLoadingThread();
    // Wakes the cursor thread (which ends once shutDown is set) and joins it.
    void StopCursorThread();
    // Main thread, once per step: publishes what the cursor thread works from,
    // and wakes it when the display starts or stops drawing the pointer itself.
    void PublishCursorView();
    // Main thread: a mouse message for the main window arrived at this point.
    void NoteMousePoint(int32_t x, int32_t y);
    // Runs the call on the main thread: at once when called there, else handed
    // to the main thread (its next step, or its wait for the loading thread) and
    // waited for. Message boxes asked for on the loading thread go this way, so
    // that the window system is used from the main thread only.
    void RunOnMainThread(const std::function<void()>& call);
    // Main thread: runs a call handed over by another thread, if one waits.
    void RunHandedOverCall();
    bool OnMainThread() const;

    // Registry settings, through the platform's settings store.
    bool RegistryWrite(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size);
    bool RegistryWriteString(const std::string& name, const std::string& text);
    bool RegistryWriteInteger(const std::string& name, int32_t value);
    bool RegistryWriteBool(const std::string& name, bool value);
    bool RegistryRead(const std::string& name, uint32_t& type, uint8_t* data, uint32_t& size);
    bool RegistryReadInteger(const std::string& name, int32_t& value);
    bool RegistryReadBool(const std::string& name, bool& value);
    void RegistryEraseValue(const std::u16string& name);
    bool IsFileAvailable(const std::string& path);
    // The store the registry operations use: the one given, or the settings file
    // of the company and product, opened on first use.
    platform::SettingsStore& Settings();
    void SetSettingsStore(platform::SettingsStore* store) { settingsStore = store; }
    // Shows, once, the box saying that the settings file's save failed, when one
    // did since the last time (each update asks).
    void TellUnsavedSettings();

    // String table, resource errors, browser watch.
    std::u16string GetString(const std::string& id, const std::u16string& defaultText);
    void SetString(const std::string& id, const std::u16string& text);
    void ShowResourceError(bool exitAfter);
    void WatchBrowserLaunch();

    // Ends the process with the code. Every fatal error ends here. Before the
    // process ends the cursor and loading threads are stopped and joined, the
    // display is released and the "running" mark is cleared (except when handing
    // over to a running instance, whose mark it is). On the loading thread it
    // ends that thread (throwing WorkerThreadExit) and the main thread exits with
    // the code at its next step. Tests replace the exit with exitHandler; it must
    // not return (it throws).
    [[noreturn]] void ExitNow(int exitCode);
    std::function<void(int)> exitHandler;
    // An orderly shutdown after an error the run cannot go on from (the error
    // is shown already): the program then ends with exitStatus 1.
    void RequestShutdownAfterError();
    // Whether long work on the main thread (a level's blurred backdrops) should
    // stop at its next step: the run is ending, or a termination signal waits
    // for the main loop, which answers it as soon as that work returns.
    bool LongWorkShouldStop() const override;
    // What the program's entry returns after an orderly end: 0, or 1 after a
    // fatal error.
    int exitStatus = 0;
    struct WorkerThreadExit { };
    // The code ExitNow was called with on the loading thread; -1 for none.
    std::atomic<int> workerExitCode { -1 };
    // Set when this instance hands over to one that runs already.
    bool handingOver = false;

    // Fields, in declaration order.
    uint32_t randomSeed = 0;
    std::string hwAccelCaptionPrefix;
    std::string companyName;
    std::string productName = "Product";
    std::u16string title = u"VelaApp";
    std::string registryKey;
    std::string programFolder;
    bool crashOnStart = false; // -crash: an access fault once in the program's folder
    bool crashOnLoadingThread = false; // -crash=loading: the loading thread exhausts its stack
    int preferredX = -1;
    int preferredY = -1;
    int width = 640;
    int height = 480;
    int colorDepth = 16;
    double musicVolume = 0.85;
    double sfxVolume = 0.85;
    double savedMusicVolume = 0;
    double savedSfxVolume = 0;
    bool skipCommandLine = false;
    bool singleInstance = true;
    // The platform's display and sound facilities were there when the object was
    // made (they stand for the display and sound libraries of the first platform).
    bool displayLibraryLoaded = false;
    bool soundLibraryLoaded = false;
    platform::InstanceGuard instanceMutex;
    uint32_t notifyMessage = 0;
    // Additive-blend clamp: entry i is min(i, 255), so the sum of two 8-bit
    // channels indexes its saturated value.
    uint8_t saturationTable[512];
    std::unique_ptr<WidgetManager> widgetManager;
    std::map<int, Dialog*> dialogMap;
    std::list<Dialog*> dialogList;
    uint32_t primaryThreadId = 0;
    std::atomic<bool> crashHookRan { false };
    std::atomic<bool> shutDown { false };
    std::atomic<bool> leaveStep { false };
    bool windowed = true;
    bool windowedNow = true;
    bool fullScreenForced = false;
    bool windowFallback = false;
    bool started = false;
    uint32_t loadedTick = 0;
    // When the current load's thread was started (its loading time counts from here).
    uint32_t loadingStartTick = 0;
    platform::WindowHandle mainWindow = platform::kNoWindow;
    platform::WindowHandle invisibleWindow = platform::kNoWindow;
    bool screenSaverMode = false;
    bool allowMonitorPowerOff = true;
    std::list<platform::MessageRecord> messageQueue;
    bool systemDialogActive = false;
    bool flipAllowed = true;
    bool tabletPC = false;
    std::unique_ptr<DDInterface> ddInterface;
    bool drawInVideoMemory = false;
    std::unique_ptr<MusicInterface> musicInterface;
    bool settingsRead = false;
    std::string productVersion;
    Image* customCursorImages[CURSOR_COUNT] = {};
    int cursorId = CURSOR_POINTER;
    // Browser watch.
    bool browserLaunchPending = false;
    bool shutDownAfterBrowserLaunch = false;
    std::string pendingBrowserAddress;
    uint32_t browserLaunchTime = 0;
    uint32_t lastTimerTick = 0;
    uint32_t timerResumeTime = 0;
    int muteCount = 0;
    int autoMuteCount = 0;
    bool muteForFastForward = false;
    bool muteOnFocusLoss = true;
    std::set<MemoryImage*> liveImages; // guarded by the display lock
    // The pictures read from files that the live images hold; guarded by the
    // display lock.
    PictureBudget pictureBudget;
    // The picture last refused for the budget and why; guarded by the display lock.
    std::string refusedPicturePath;
    std::string pictureRefusal;
    // Shared images by (upper-cased file name, upper-cased variant); guarded by the
    // display lock.
    std::map<std::pair<std::string, std::string>, SharedImageEntry> sharedImages;
    // Main-loop counters and timing.
    int updatesSinceDraw = 0;
    int frameTimeMs = 10;
    bool inPaint = false;
    bool updateSinceDraw = true;
    double backlogMs = 0;
    uint32_t lastBacklogTick = 0;
    uint32_t lastDisplayResetTime = 0;
    uint32_t lastInputTime = 0;
    int sleepCount = 0;
    std::atomic<int> drawCount { 0 };
    std::atomic<int> updateCount { 0 };
    int paceState = 0;
    int stepDepth = 0;
    double demoSpeed = 1.0;
    bool paused = false;
    int jumpTarget = 0;
    bool fastForward = false;
    bool drawNowInFastForward = false;
    std::atomic<uint32_t> lastDrawTime { 0 };
    std::atomic<uint32_t> nextDrawTime { 0 };
    int stepMode = 0;
    std::unique_ptr<SoundManager> soundManager;
    bool fingerCursor = false; // the two cursors of the program's own, made at start-up
    bool dragCursor = false;
    std::list<std::pair<int, Widget*>> safeDeleteList;
    bool mouseInWindow = false;
    bool running = false;
    bool active = true;
    bool minimized = false;
    bool minimizedNow = false;
    bool windowDisabled = false;
    bool hasFocus = true;
    int totalDrawTime = 0;
    int fpsDrawTime = 0;
    int fpsDrawCount = 0;
    bool overlayOn = false;
    int overlayMode = 0;
    // The developer overlays: the corner image (frame rate or mouse position), the
    // demo-time image and a font for each of the three; made on first use, deleted
    // with the application.
    Font* overlayFonts[3] = {};
    MemoryImage* overlayCornerImage = nullptr;
    MemoryImage* overlayDemoTimeImage = nullptr;
    int overlayFrameCount = 0;
    int overlayFrameRate = 0;
    bool overlayReset = false;
    uint32_t overlayDemoTimeDrawn = 0;
    void UpdateFpsOverlay();
    void UpdateMouseOverlay(int x, int y);
    void UpdateDemoTimeOverlay();
    void DrawOverlays();
    // At a checked update (REEFCAST_CHECK_FRAMES): the frame shown now, painted in
    // the parts given or, with `unpainted`, not painted at all, against a whole
    // repaint of the same moment.
    bool FrameCheckDue() const;
    void CheckShownFrame(const std::vector<Rect>& paintedAreas, bool unpainted);
    void CountFrameCheck(int FrameChecks::*counter);
    bool checkingFrame = false;
    // The frame shown and its whole repaint, kept between checks so that a
    // check reuses their storage.
    std::vector<uint32_t> checkedShown, checkedWhole;
    bool frameDrawnSinceUpdate = false;
    int lastPresentTime = 0;
    bool autoStartLoading = true;
    std::atomic<bool> loadingStarted { false };
    std::atomic<bool> loadingDone { false };
    std::atomic<bool> loadingHandled { false };
    std::atomic<bool> yieldToLoader { false };
    std::atomic<bool> shutdownRequestedElsewhere { false };
    std::atomic<bool> cursorThreadRunning { false };
    bool customCursorsEnabled = false;
    bool forceDraw = false;
    // A painted frame was not presented (or none was yet): the next present
    // shows the whole frame, not only the part painted last. Main thread.
    bool wholeFrameDue = true;
    // The pacing held back a painted frame: it is presented at the first draw
    // pass once its moment has come, whether anything else was painted or not.
    // Main thread.
    bool frameHeldBack = false;
    bool unicodeWindow = true;
    bool recording = false;
    bool saidScreenshotUnwritable = false; // main thread
    std::atomic<bool> playing { false };
    bool closedByUser = false;
    std::string demoBaseName = "velaapp";
    std::string demoFileName = "velaapp.dmo";
    // The demo bit stream (its Bits() are the demo buffer) with its header state.
    DemoStream demoStream;
    // Demo playback state.
    int demoEndUpdate = 0;
    std::vector<DemoMarker> demoMarkers;
    // The last recorded (recording) or played (playback) mouse point, in the
    // window's client coordinates; the cursor thread follows it while playing.
    std::atomic<int> demoMouseX { 0 }, demoMouseY { 0 };
    // The cursor thread's view, written by the main thread only: the display, its
    // milliseconds per refresh, the last mouse point the main window received
    // (client coordinates) and whether the display draws the pointer itself.
    std::atomic<DDInterface*> cursorViewDisplay { nullptr };
    std::atomic<int32_t> cursorViewRefreshMs { 16 };
    std::atomic<int32_t> mouseSeenX { 0 }, mouseSeenY { 0 };
    std::atomic<bool> cursorViewActive { false };
    // The cursor thread sleeps until the pointer moves.
    std::atomic<bool> cursorThreadResting { false };
    // Playback: the LoadingDone command has been played.
    bool demoLoadingDone = false;
    // The point of the last mouse message dispatched, as the demo stream holds it.
    int32_t lastMouseMessageX = 0, lastMouseMessageY = 0;
    bool ctrlDown = false;
    bool altDown = false;
    int refreshRate = 100;
    bool waitForVSync = false;
    bool hwAccelChangedThisRun = false;
    bool autoEnable3D = false;
    bool test3D = false;
    int minVideoMemoryMB = 6;
    int recVideoMemoryMB = 14;
    AspectRatio aspectRatio { 4, 3 };
    // Display settings the display object reads: the draw buffer takes the
    // display's aspect; a window is widened to the aspect ratio above when the
    // game area is narrower. The display reports a monitor frequency it could not
    // trust (missing or outside 60..100 Hz).
    bool widenToDisplay = false;
    bool forceWindowAspect = false;
    bool refreshUnreliable = false;
    int displayRect[4] = { 0, 0, 0, 0 };
    int screenRect[4] = { 0, 0, 0, 0 };
    // Declared before the manager, which reaches the application through it.
    std::unique_ptr<ResourceAppServices> resourceServices;
    std::unique_ptr<ResourceManager> resourceManager;
    std::map<std::string, std::u16string> stringTable;
    // Set by the game's loading code (the done count on the loading thread); read
    // by GetLoadingProgress on the main thread.
    std::atomic<int> loadingStepsTotal { 0 };
    std::atomic<int> loadingStepsDone { 0 };
    // The done count as the game saw it at its last update, for a recording or a
    // playback: the loading thread's pace differs from run to run, so the
    // progress shown is taken once an update and passes through the demo (main
    // thread only).
    int shownLoadingSteps = 0;

    // Process-wide state of the main loop: the user is idle and the screen saver
    // may start (no updates, no drawing), and the idle test's times.
    bool quiet = false;
    uint32_t screenSaverThresholdMs = 0;
    bool screenSaverActive = false;
    // The desktop's screen saver may start now (window mode, loading done).
    bool screenSaverAllowed = false;
    uint32_t lastThresholdRefresh = 0;
    uint32_t lastIdleTest = 0;
    bool displayLost = false;
    uint32_t lastDisplayRecovery = 0;
    uint32_t fastForwardRedrawTime = 0;
    bool fastForwardRedrawTimeSet = false;
    // The screen-saver filter's state: closing (everything passes), the create
    // message seen, the cursor point it compares with and the moves counted; and
    // the time of the last monitor-power command.
    bool screenSaverClosing = false;
    bool screenSaverCreateSeen = false;
    int32_t screenSaverCursorX = 0, screenSaverCursorY = 0;
    int screenSaverMoveCount = 0;
    bool monitorPowerSeen = false;
    uint32_t lastMonitorPowerTime = 0;

private:
    void CursorThreadBody();
    void LoadingThreadBody();
    // Deferred input: the recording of a record taken off the queue, the mouse
    // messages' dispatch, the window timer's mouse-in-window test.
    void RecordInputMessage(const platform::MessageRecord& record);
    void DispatchMouseMessage(const platform::MessageRecord& record);
    void WatchMouseInWindow(platform::WindowHandle window);
    // Demo playback: plays the waiting command; false when it belongs to a hook
    // and stays in the stream for it. DemoCommandDueNow reads the next header
    // when none is waiting and tells whether its command is due at this update.
    bool PlayDemoCommand();
    bool DemoCommandDueNow();
    // The demo stream's side of the registry and file hooks. Recording writes
    // the answer; playing takes it (the caller has checked closedByUser).
    void RecordRegistryWrite(bool result);
    bool PlayRegistryWrite();
    void RecordRegistryRead(bool result, uint32_t type, const uint8_t* data, uint32_t size);
    bool PlayRegistryRead(uint32_t& type, uint8_t* data, uint32_t& size);
    void RecordFileExists(bool result);
    bool PlayFileExists();
    std::string SettingsKeyPath(const std::string& name, std::string& valueName) const;
    std::string MakeDemoPathAbsolute(const std::string& name) const;

    std::thread loadingThread;
    std::thread cursorThread;
    // The cursor thread sleeps on this while the display draws no pointer, and
    // while the pointer rests where the screen shows it.
    std::mutex cursorWakeMutex;
    std::condition_variable cursorWake;
    // Mouse points that differed from the one before (guarded by cursorWakeMutex).
    uint64_t pointerMoves = 0;

    // A call another thread hands to the main thread (RunOnMainThread), guarded
    // by handOverMutex; the count tells a waiting thread that its call ran.
    std::mutex handOverMutex;
    std::condition_variable handOverChanged;
    const std::function<void()>* handedOverCall = nullptr;
    uint64_t handedOverCallsRun = 0;
    std::atomic<bool> handOverWaiting { false };
    // The display lock's stand-in until the display exists.
    LockSection imageLock;
    platform::SettingsStore* settingsStore = nullptr;
    std::unique_ptr<platform::SettingsStore> ownedSettingsStore;
    // The settings file's save failed: told in a box at the next update, on the
    // main thread (the save may have been on another).
    std::mutex settingsNoticeLock;
    std::u16string settingsUnsavedText; // guarded by settingsNoticeLock; empty: nothing to tell
    bool screenSaverLogFirstWrite = true;
};

// The global application pointer: the one VelaAppBase while it exists.
extern VelaAppBase* gVelaApp;

// A demo or file name counts as absolute when its second character is a colon,
// its third a backslash, or (on this system) it begins with a slash.
bool IsAbsoluteDemoPath(const std::string& name);

// Reads the crash reporter's demo file (crashDemoFileName) into the buffer;
// false when it cannot be read.
bool LoadDemoAttachment(Buffer& buffer);
