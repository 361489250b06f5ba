// The display object: making and releasing the display, its pixel format and
// tables, the screen image, presenting, and the cursor's state.
#include "framework/display/DDInterface.h"

#include "framework/diagnostics/LeakTracker.h"
#include "framework/display/D3DInterface.h"
#include "framework/display/D3DTester.h"
#include "framework/display/DDImage.h"
#include "framework/display/DirectXErrorName.h"
#include "framework/display/DisplayApp.h"
#include "framework/platform/Platform.h"

#include <numeric>

using namespace platform;

// Builds the chain of display surfaces for a window or full screen, then copies finished frames
// from a memory or video-memory draw buffer to the shown surface. InitDisplay tears down the old
// display, creates the device, runs the hardware test that may switch is3D, and then makes the
// primary, draw and cursor surfaces, the channel tables and the screen image. PresentFrame refuses
// to work until that sequence has set initialised. It keeps the last position, primary and pointer
// picture so that a later call can copy just the changed part. The surface and present paths share
// displayLock.
std::atomic<bool> gD3DFailed { false };
std::atomic<bool> RgbOrderFlag { false };

namespace {

// A narrower than B, both reduced: B.d x A.n / A.d < B.n, or A.n < B.n x A.d /
// B.d, in integer arithmetic (a zero denominator never divides).
bool Narrower(const AspectRatio& a, const AspectRatio& b)
{
    // For positive terms this test is exact, because rounding down cannot change whether a
    // quotient lies below a whole number. With 4:3 against 16:9 it is 9 x 4 / 3 = 12 < 16, so 4:3
    // is narrower. Equal ratios give false.
    if (a.denominator != 0 && int64_t(b.denominator) * a.numerator / a.denominator < b.numerator)
        return true;
    if (b.denominator != 0 && a.numerator < int64_t(b.numerator) * a.denominator / b.denominator)
        return true;
    return false;
}

// One start-up trace line: a size and its aspect ratio.
void TraceSize(const char16_t* label, int32_t width, int32_t height, const AspectRatio& aspect)
{
    PrintDebugText(u"%s%4lu x %4lu [%2d:%2d]\n", label, static_cast<unsigned long>(width),
        static_cast<unsigned long>(height), aspect.numerator, aspect.denominator);
}

// The table is indexed by the sum of two channel values and caps it at the channel's top. A 5-bit
// channel has top 31 and 63 entries, so the largest sum, 31 + 31 = 62, is the last index and reads
// 31.
std::vector<int32_t> ClampTable(int32_t width)
{
    // A width outside 1 to 16 gives one zero entry instead of an empty table. OpenSurface takes an
    // empty table as a reason to refuse the surface.
    if (width <= 0 || width > 16)
        return std::vector<int32_t>(1, 0);
    int32_t top = (1 << width) - 1;
    std::vector<int32_t> table(static_cast<size_t>((1 << (width + 1)) - 1));
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::min<int32_t>(static_cast<int32_t>(i), top);
    return table;
}

} // namespace

// Adds the bytes of one screen to the given video memory and rounds down to whole megabytes. 800 x
// 600 at 32 bits is 1,920,000 bytes; with 6,291,456 more the sum is 8,211,456, which gives 7.
// Negative sizes count as zero, and the 64-bit product keeps large modes from overflowing.
uint64_t DisplayVideoMegabytes(int32_t width, int32_t height, int32_t bitsPerPixel, uint64_t videoMemoryBytes)
{
    uint64_t screen = static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(bitsPerPixel, 0) / 8)
        * static_cast<uint64_t>(std::max(height, 0));
    return (screen + videoMemoryBytes) >> 20;
}

// No device or surface is made here; that waits for InitDisplay, which reads createAvailable to
// decide whether it may ask for a device.
DDInterface::DDInterface(DisplayApp* application)
    : application(application)
    , d3dInterface(std::make_unique<D3DInterface>(this))
{
    // The facility that makes devices is there when the platform runs.
    createAvailable = IsPlatformStarted();
}

DDInterface::~DDInterface()
{
    // Has to come before d3dInterface goes, since ReleaseDisplay asks it to drop its textures.
    ReleaseDisplay();
    d3dInterface.reset();
    // Images that outlive the display keep their pictures in memory from now on.
    ScopedSectionLock lock(displayLock);
    // The set does not own these images, so they are detached and not deleted. Clearing display
    // makes OpenSurface refuse them, and taking surfaceBytes off kept before zeroing it keeps that
    // tally in balance.
    for (DDImage* image : liveSurfaceImages) {
        image->surface.reset();
        image->kept.Remove(image->surfaceBytes);
        image->surfaceBytes = 0;
        image->lockCount = 0;
        image->display = nullptr;
    }
    liveSurfaceImages.clear();
}

// The name is looked up by the result's number, so the order of this table must follow the
// numbering of the results. Numbers outside 0 to 6 get the fallback name.
const char* DDInterface::ResultCodeName(int result)
{
    static const char* const kNames[] = { "RESULT_OK", "RESULT_FAIL", "RESULT_DD_CREATE_FAIL", "RESULT_SURFACE_FAIL",
        "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL", "RESULT_INVALID_COLORDEPTH" };
    return (result >= 0 && result <= 6) ? kNames[result] : "RESULT_UNKNOWN";
}

// True means the call failed, so callers return their error code inside the if. On success
// errorText is left alone and may still hold an earlier failure.
bool DDInterface::CheckDisplayCall(const char* operation, DisplayCode code)
{
    if (!DisplayFailed(code))
        return false;
    errorText = FormatText("%s: %s", operation, DirectXErrorName(code).c_str());
    return true;
}

DisplayCode DDInterface::CreateDisplaySurface(
    const SurfaceDescription& description, std::shared_ptr<DisplaySurface>& out)
{
    ScopedSectionLock lock(displayLock);
    // Emptied first so that a failed call cannot leave the caller with the surface it held before.
    out.reset();
    if (!device)
        return DDERR_NOTINITIALIZED;
    DisplayCode code = device->CreateSurface(description, out);
    if (DisplayFailed(code))
        return code;
    // The format checked is that of the primary, not of the new surface. When InitDisplay passes
    // primarySurface itself as out, the first branch already sees the new primary. The second
    // serves a primary made into some other pointer, and the device's current format stands in
    // when there is no primary yet.
    SurfaceDescription primary;
    if (primarySurface)
        primarySurface->GetDescription(primary);
    else if (description.caps & CAPS_PRIMARYSURFACE)
        out->GetDescription(primary);
    else
        primary.format = device->CurrentFormat();
    const DisplayPixelFormat& f = primary.format;
    // True when blue sits in the lowest bits and red in the highest. Masks 0x001F, 0x07E0 and
    // 0xF800 for blue, green and red give true; with red and blue swapped the result is false.
    RgbOrderFlag = f.blueMask < f.greenMask && f.greenMask < f.redMask;
    // The surface was created, but it is dropped again because the software routines handle just
    // 16 and 32 bits. InitDisplay tells this code apart from other failures when it makes the
    // windowed primary.
    if (f.bitCount != 16 && f.bitCount != 32) {
        out.reset();
        return DDERR_INVALIDPIXELFORMAT;
    }
    return DD_OK;
}

// Uses the member pixelDepth and not the surface's own depth, so pixelDepth must be set before the
// call. A null surface or a failed lock is passed over quietly.
void DDInterface::ClearSurface(DisplaySurface* surface)
{
    if (!surface)
        return;
    SurfaceDescription locked;
    if (DisplayFailed(surface->Lock(LOCK_WAIT | LOCK_WRITEONLY, locked)))
        return;
    auto* row = static_cast<uint8_t*>(locked.pixels);
    // Covers the visible pixels of a row, while the loop steps by pitch, which may be larger. At
    // 32 bits a row 1920 pixels wide is 4 x 1920 = 7680 bytes.
    size_t bytes = static_cast<size_t>(pixelDepth / 8) * static_cast<size_t>(locked.width);
    for (int32_t y = 0; y < locked.height; ++y, row += locked.pitch)
        std::fill(row, row + bytes, uint8_t { 0 });
    surface->Unlock();
}

namespace {

// The verdict an earlier hardware test kept in the store, when it keeps 3-D off
// by itself: made under the same video-memory limits, a pass with a warning.
// Its display identity is not compared, as reading it needs the 3-D device
// itself.
bool ReadKeptWarning(SettingsStore* store, const std::string& keyPath, uint32_t minVidMemory, uint32_t recVidMemory,
    std::string& failure, std::string& warning)
{
    if (!store)
        return false;
    const std::string key = keyPath.empty() ? std::string("Test3D") : keyPath + "\\Test3D";
    if (!store->OpenKey(key))
        return false;
    SettingValue value;
    // Reads a four-byte value with the lowest byte first, so the bytes 02 00 00 00 match an
    // expected 2. A missing value or one of another length counts as a mismatch.
    auto dword = [&](const char* name, uint32_t expected) {
        return store->QueryValue(key, name, value) && value.data.size() == 4
            && (value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24)
            == expected;
    };
    // Cuts the text at its first zero byte, or keeps it whole if there is none. An empty value is
    // accepted, which matters because a pass is stored with an empty failure text.
    auto text = [&](const char* name, std::string& out) {
        if (!store->QueryValue(key, name, value) || value.data.size() > 4096)
            return false;
        out.assign(value.data.begin(), value.data.end());
        out = out.substr(0, out.find('\0'));
        return true;
    };
    // Both texts are read into locals so that the caller's strings stay untouched unless the whole
    // record is accepted.
    std::string keptFailure, keptWarning;
    if (!dword("Version", 2) || !dword("MinVidMemory", minVidMemory) || !dword("RecVidMemory", recVidMemory)
        || !store->QueryValue(key, "DisplayGUID", value) || value.data.size() != 16
        || !text("FailureReason", keptFailure) || !text("Warning", keptWarning))
        return false;
    // A failure is tested again at every start (the device may work now); a
    // pass with a warning stands as the test itself would take it.
    if (!keptFailure.empty() || keptWarning.empty())
        return false;
    // Always empty at this point, so the copy clears whatever failure text the caller's string
    // held before.
    failure = keptFailure;
    warning = keptWarning;
    return true;
}

// The hardware test for a new display (3-D on or off as given) takes an earlier
// test's verdict (filled in) and needs no 3-D device.
bool KeptVerdictStands(DisplayApp& application, bool is3D, std::string& failure, std::string& warning)
{
    const DisplayApp::DisplayRequest request = application.GetDisplayRequest();
    std::string keyPath;
    // Fills keyPath as well as returning the store, so it has to run before the path is used
    // below. The store is not read when 3-D is already on or a demo is playing, as those cases
    // call for a real test.
    SettingsStore* store = application.HardwareTestSettings(keyPath);
    return !is3D && !application.IsPlayingDemo()
        && ReadKeptWarning(store, keyPath, request.minVidMemory, request.recVidMemory, failure, warning);
}

} // namespace

// Asks the display system to get a 3-D device ready when the coming test is likely to need one.
// The conditions mirror those of RunHardwareTest and should change together with them. The two
// texts are discarded here, because RunHardwareTest reads the kept verdict again.
void DDInterface::PrepareHardwareTest(DisplayApp* application)
{
    if (!application || !IsPlatformStarted())
        return;
    DisplayApp::DisplayRequest request = application->GetDisplayRequest();
    std::string failure, warning;
    if ((request.test3D || request.autoEnable3D) && !KeptVerdictStands(*application, false, failure, warning))
        GetDisplaySystem().Prepare3DDevice();
}

// Returns whether a test took place in this call, not whether it passed; the outcome is in is3D
// and testResultFresh. The testRan flag limits it to one run, so a later InitDisplay keeps the
// is3D value it finds.
bool DDInterface::RunHardwareTest(WindowHandle)
{
    if (testRan || !application)
        return false;
    DisplayApp::DisplayRequest request = application->GetDisplayRequest();
    if (!request.test3D && !request.autoEnable3D)
        return false;
    testRan = true;
    if (!tester)
        tester = std::make_unique<D3DTester>();
    tester->SetVideoMemoryLimits(request.minVidMemory, request.recVidMemory);
    if (KeptVerdictStands(*application, is3D, tester->failureReason, tester->warning)) {
        // An earlier test warned against 3-D under the same limits: the
        // verdict stands without a new 3-D device (which would load the 3-D
        // libraries and their threads for nothing).
        tester->freshResult = false;
    } else {
        // Lives just for this block, so the probe is gone before InitDisplay sets up the real 3-D
        // side. Without a device it stays null and RunTest is handed null pointers.
        std::unique_ptr<Device3D> probe;
        if (device)
            device->Create3DDevice(probe, true);
        std::string keyPath;
        SettingsStore* store = application->HardwareTestSettings(keyPath);
        tester->RunTest(device.get(), probe.get(), store, keyPath, application->IsPlayingDemo());
    }
    // Must stay ahead of the lines below, which decide from the tester's fields as this call
    // leaves them.
    application->DemoSyncTestResult(tester->failureReason, tester->warning, tester->freshResult);
    testResultFresh = tester->freshResult;
    bool failed = !tester->failureReason.empty(), warned = !tester->warning.empty();
    // Automatic switching on needs a result with neither failure nor warning. Switching off is
    // less strict: a failure does it in any case, a warning just when the result is fresh, so an
    // old warning does not override 3-D that is already on.
    if (request.autoEnable3D && !failed && !warned)
        is3D = true;
    if (failed || (testResultFresh && warned))
        is3D = false;
    return true;
}

// Makes a system-memory surface of the cursor area's size and an image attached to it. The caller
// keeps both: ReleaseDisplay deletes the image and then drops the surface. On failure the return
// is null and result holds the reason.
DDImage* DDInterface::MakeCursorArea(
    std::shared_ptr<DisplaySurface>& surface, const char* operation, DisplayResult& result)
{
    SurfaceDescription description;
    description.fields = FIELD_CAPS | FIELD_HEIGHT | FIELD_WIDTH;
    description.caps = CAPS_OFFSCREENPLAIN | CAPS_SYSTEMMEMORY;
    description.width = cursorAreaWidth;
    description.height = cursorAreaHeight;
    if (CheckDisplayCall(operation, CreateDisplaySurface(description, surface))) {
        result = RESULT_SURFACE_FAIL;
        return nullptr;
    }
    auto* image = new DDImage(this);
    image->AttachSurface(surface);
    image->ForceAlphaFlags(false, false);
    result = RESULT_OK;
    return image;
}

// Needs an existing primary surface, which it reads without a check.
void DDInterface::ReadPixelFormat()
{
    SurfaceDescription description;
    primarySurface->GetDescription(description);
    const DisplayPixelFormat& f = description.format;
    NativeDisplay format
        = NativeDisplay::FromMasks(static_cast<int32_t>(f.bitCount), f.redMask, f.greenMask, f.blueMask);
    // Replaces just the NativeDisplay part of this object. It must come before the clamp tables,
    // which are sized from the new channel widths.
    static_cast<NativeDisplay&>(*this) = format;
    // Assigning a new table frees the old one's storage, so a SurfacePixels filled earlier holds
    // dangling clamp pointers after this.
    redClamp = ClampTable(redBits);
    greenClamp = ClampTable(greenBits);
    blueClamp = ClampTable(blueBits);
    // Maps an 8-bit level straight to its bits in the pixel. For green mask 0x07E0 and level 128,
    // 128 x 2016 / 255 is 1011, and the mask cuts that to 0x03E0, or 31 of 63. Level 255 gives the
    // full mask. With a mask of 0x00FF0000 the product still fits in 32 bits.
    for (uint32_t v = 0; v < 256; ++v) {
        redTable[v] = static_cast<int32_t>(((v * f.redMask) / 255) & f.redMask);
        greenTable[v] = static_cast<int32_t>(((v * f.greenMask) / 255) & f.greenMask);
        blueTable[v] = static_cast<int32_t>(((v * f.blueMask) / 255) & f.blueMask);
    }
}

// Each failing step returns at once and leaves what was already made in place, with initialised
// false. The next InitDisplay or the destructor clears it away through ReleaseDisplay.
DisplayResult DDInterface::InitDisplay(WindowHandle newWindow, bool newWindowed)
{
    // The lock is taken again inside ReleaseDisplay, CreateDisplaySurface and CreateScreenImage,
    // so displayLock has to allow re-entry on the same thread.
    ScopedSectionLock lock(displayLock);
    initialised = false;
    // Runs while window still names the old window, as that is the one whose cooperative level is
    // set back.
    ReleaseDisplay();

    // The device.
    DisplayCode createResult = DD_OK;
    if (createAvailable) {
        if (CheckDisplayCall("DirectDrawCreateEx", GetDisplaySystem().CreateDevice(device)))
            return RESULT_DD_CREATE_FAIL;
    } else {
        // The failure is held back until the sizes and aspects below are filled in and traced; the
        // check after the trace then returns before the null device is used.
        createResult = DDERR_NODIRECTDRAWSUPPORT;
    }

    // The test needs the device and may change is3D, which selects the surface types further down,
    // so it sits between the two. It must also stay the first operand, since it sets
    // testResultFresh.
    if (RunHardwareTest(newWindow) && testResultFresh && application)
        application->OnDisplayDiagnostics();

    // Without an application: no draw size, 32 bits, a 1:1 aspect, nothing forced.
    DisplayApp::DisplayRequest request;
    request.colorDepth = 32;
    if (application)
        request = application->GetDisplayRequest();
    window = newWindow;
    drawWidth = request.width;
    drawHeight = request.height;
    appAspect.Assign(drawWidth, drawHeight);
    if (createAvailable) {
        desktopWidth = GetDisplaySystem().DesktopWidth();
        desktopHeight = GetDisplaySystem().DesktopHeight();
    }
    desktopAspect.Assign(desktopWidth, desktopHeight);
    displayWidth = drawWidth;
    displayHeight = drawHeight;
    displayAspect = appAspect;
    letterbox = false;
    presentationRect = DisplayRect(0, 0, drawWidth, drawHeight);
    if (application)
        application->SetDisplayRect(0, 0, drawWidth, drawHeight);
    colorDepth = request.colorDepth;
    windowed = newWindowed;
    cursorDrawn = false;

    TraceSize(u"Application requests ", drawWidth, drawHeight, appAspect);

    if (!createAvailable && CheckDisplayCall("DirectDrawCreate", createResult))
        return RESULT_DD_CREATE_FAIL;

    SurfaceDescription drawDescription;
    drawDescription.fields = FIELD_CAPS | FIELD_HEIGHT | FIELD_WIDTH;
    // With 3-D the draw surface is a render target in video memory; without it the surface lies in
    // system memory, where the software routines can read and write it directly.
    drawDescription.caps
        = is3D ? (CAPS_OFFSCREENPLAIN | CAPS_VIDEOMEMORY | CAPS_3DDEVICE) : (CAPS_OFFSCREENPLAIN | CAPS_SYSTEMMEMORY);

    std::shared_ptr<DisplayClipper> clipper;
    if (!windowed) {
        TraceSize(u"Desktop is           ", desktopWidth, desktopHeight, desktopAspect);
        // A 640 x 480 application on a 1920 x 1080 desktop is narrower, 4:3 against 16:9. Widened,
        // its draw width becomes 16 x 480 / 9 = 853 and fills the screen. Otherwise the picture is
        // scaled to 640 x 1080 / 480 = 1440 wide and starts at x = (1920 - 1440) / 2 = 240.
        if (is3D && Narrower(appAspect, desktopAspect)) {
            displayWidth = desktopWidth;
            displayHeight = desktopHeight;
            displayAspect = desktopAspect;
            letterbox = true;
            if (request.widenToDisplay) {
                appAspect = desktopAspect;
                if (desktopAspect.denominator != 0)
                    drawWidth = desktopAspect.numerator * drawHeight / desktopAspect.denominator;
                presentationRect = DisplayRect(0, 0, desktopWidth, desktopHeight);
            } else {
                int32_t w = drawHeight != 0 ? drawWidth * desktopHeight / drawHeight : 0;
                presentationRect = DisplayRect((desktopWidth - w) / 2, 0, w, desktopHeight);
            }
        }
        TraceSize(u"Display is           ", displayWidth, displayHeight, displayAspect);
        // DirectDraw ties a full-screen mode change to exclusive access, so this comes before
        // SetDisplayMode.
        if (CheckDisplayCall("SetCooperativeLevel FullScreen",
                device->SetCooperativeLevel(window, COOP_EXCLUSIVE | COOP_FULLSCREEN)))
            return RESULT_EXCLUSIVE_FAIL;
        if (CheckDisplayCall(
                "SetDisplayMode FullScreen", device->SetDisplayMode(displayWidth, displayHeight, colorDepth)))
            return RESULT_DISPCHANGE_FAIL;
        SurfaceDescription primary;
        primary.fields = FIELD_CAPS | FIELD_BACKBUFFERCOUNT;
        primary.backBufferCount = 1;
        primary.caps = CAPS_PRIMARYSURFACE | CAPS_FLIP | CAPS_COMPLEX | (is3D ? uint32_t { CAPS_3DDEVICE } : 0u);
        if (CheckDisplayCall("CreateSurface FullScreen Primary", CreateDisplaySurface(primary, primarySurface)))
            return RESULT_SURFACE_FAIL;
        // The back buffer belongs to the flip chain, so it is fetched and not created. As it then
        // exists, CreateScreenImage makes none of its own in full screen.
        if (CheckDisplayCall("GetAttachedSurface", primarySurface->GetAttachedSurface(CAPS_BACKBUFFER, backBuffer)))
            return RESULT_SURFACE_FAIL;
        if (letterbox) {
            // The depth is read from the primary further on; the bars need it now.
            pixelDepth = static_cast<int32_t>(primarySurface->Format().bitCount);
            // Both buffers are cleared because flipping shows them in turn, and a present writes
            // just inside presentationRect, so leftovers in the bars would stay visible.
            ClearSurface(primarySurface.get());
            ClearSurface(backBuffer.get());
        }
        drawDescription.width = drawWidth;
        drawDescription.height = drawHeight;
        if (CheckDisplayCall(
                "CreateSurface FullScreen DrawSurface", CreateDisplaySurface(drawDescription, drawSurface)))
            return RESULT_SURFACE_FAIL;
        if (CheckDisplayCall("CreateClipper FullScreen", device->CreateClipper(clipper)))
            return RESULT_FAIL;
        // A clipper that cannot take the window is not treated as an error; the primary then
        // simply goes without one.
        if (!DisplayFailed(clipper->SetWindow(window)))
            primarySurface->SetClipper(clipper);
        clipper.reset();
        // Brings the surface that GDI draws on to the front, so that windows drawn by the system
        // can be seen when flipping is not allowed.
        if (application && !application->IsFlipAllowed())
            device->FlipToGDISurface();
    } else {
        AspectRatio forced = request.aspectRatio;
        PrintDebugText(u"Hack aspect is                   [%2d:%2d]\n", forced.numerator, forced.denominator);
        // Keeps the draw height and widens the window. At 640 x 480 with a forced 16:9 the display
        // becomes 853 x 480, and an unwidened picture starts at x = (853 - 640) / 2 = 106.
        if (request.forceWindowAspect && Narrower(appAspect, forced) && forced.denominator != 0) {
            letterbox = true;
            displayWidth = forced.numerator * drawHeight / forced.denominator;
            displayHeight = drawHeight;
            displayAspect = forced;
            if (IsPlatformStarted() && window != kNoWindow) {
                // The client area grows to the display size around its old centre.
                WindowSystem& windows = GetWindowSystem();
                PixelRect client;
                PixelPoint origin;
                windows.GetClientRect(window, client);
                windows.ClientToScreen(window, origin);
                // Half of the growth goes to each side. A client area 640 wide at x = 100 that
                // grows to 853 gets left = 100 - 213 / 2 = -6.
                int32_t left = origin.x - (displayWidth - client.Width()) / 2;
                int32_t top = origin.y - (displayHeight - client.Height()) / 2;
                PixelRect outer
                    = windows.AdjustWindowRect(PixelRect { left, top, left + displayWidth, top + displayHeight },
                        WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0);
                // The position is held at zero or more so that the window's top left corner, with
                // its caption, is not pushed off the screen. The size is not limited.
                windows.MoveWindow(
                    window, std::max(outer.left, 0), std::max(outer.top, 0), outer.Width(), outer.Height());
            }
            if (request.widenToDisplay) {
                drawWidth = displayWidth;
                drawHeight = displayHeight;
                appAspect = displayAspect;
                presentationRect = DisplayRect(0, 0, displayWidth, displayHeight);
            } else {
                presentationRect = DisplayRect((displayWidth - drawWidth) / 2, 0, drawWidth, drawHeight);
            }
        }
        TraceSize(u"Window is            ", displayWidth, displayHeight, displayAspect);
        device->SetCooperativeLevel(window, COOP_NORMAL);
        SurfaceDescription primary;
        primary.fields = FIELD_CAPS;
        primary.caps = CAPS_PRIMARYSURFACE | (is3D ? uint32_t { CAPS_3DDEVICE } : 0u);
        DisplayCode code = CreateDisplaySurface(primary, primarySurface);
        // Tested ahead of the general check so that a desktop of the wrong depth gets its own
        // result; errorText is not written in this case.
        if (code == DDERR_INVALIDPIXELFORMAT)
            return RESULT_INVALID_COLORDEPTH;
        if (CheckDisplayCall("CreateSurface Windowed Primary", code))
            return RESULT_SURFACE_FAIL;
        drawDescription.width = drawWidth;
        drawDescription.height = drawHeight;
        if (CheckDisplayCall("CreateSurface Windowed DrawSurface", CreateDisplaySurface(drawDescription, drawSurface)))
            return RESULT_SURFACE_FAIL;
        if (CheckDisplayCall("CreateClipper Windowed", device->CreateClipper(clipper)))
            return RESULT_FAIL;
        if (!DisplayFailed(clipper->SetWindow(window)))
            primarySurface->SetClipper(clipper);
        clipper.reset();
    }

    TraceSize(u"Draw buffer is       ", drawWidth, drawHeight, appAspect);

    uint32_t hertz = 0;
    DisplayCode frequency = device->GetMonitorFrequency(hertz);
    refreshRate = static_cast<int32_t>(hertz);
    // Holds the rate between 60 and 100, so the division below never meets zero. A failed query or
    // a low rate becomes 60, giving 16 ms; a rate of 144 becomes 100, giving 10 ms. In these cases
    // the application is told that the rate is not reliable.
    if (DisplayFailed(frequency) || hertz < 60 || hertz > 100) {
        refreshRate = DisplayFailed(frequency) || hertz < 60 ? 60 : 100;
        if (application)
            application->SetRefreshUnreliable();
    }
    msPerRefresh = 1000 / refreshRate;

    DisplayResult areaResult = RESULT_OK;
    oldCursorImage = MakeCursorArea(oldCursorSurface, "CreateSurface OldCursorArea", areaResult);
    if (areaResult != RESULT_OK)
        return areaResult;
    newCursorImage = MakeCursorArea(newCursorSurface, "CreateSurface NewCursorArea", areaResult);
    if (areaResult != RESULT_OK)
        return areaResult;

    SurfaceDescription primaryFormat;
    primarySurface->GetDescription(primaryFormat);
    if (primaryFormat.format.bitCount != 16 && primaryFormat.format.bitCount != 32)
        return RESULT_INVALID_COLORDEPTH;
    // From here on OpenSurface can succeed on this display's images, since it refuses them while
    // the clamp tables are empty.
    ReadPixelFormat();

    CreateScreenImage(drawInVideoMemory);

    if (is3D && !d3dInterface->InitD3D(this)) {
        errorText = "3D init error: " + D3DErrorText;
        return RESULT_3D_FAIL;
    }
    initialised = true;
    return RESULT_OK;
}

// Picks the surface that the application draws on: the back buffer for video memory, else the draw
// surface. In a window the back buffer is made here on first need, and if that fails the choice
// falls back to the draw surface and drawInVideoMemory is cleared to match. Without a target
// screenImage stays null.
void DDInterface::CreateScreenImage(bool inVideoMemory)
{
    ScopedSectionLock lock(displayLock);
    drawInVideoMemory = inVideoMemory;
    if (drawInVideoMemory && !backBuffer) {
        SurfaceDescription description;
        description.fields = FIELD_CAPS | FIELD_HEIGHT | FIELD_WIDTH;
        description.caps = CAPS_VIDEOMEMORY;
        description.width = drawWidth;
        description.height = drawHeight;
        if (DisplayFailed(CreateDisplaySurface(description, backBuffer)))
            drawInVideoMemory = false;
    }
    delete screenImage;
    screenImage = nullptr;
    std::shared_ptr<DisplaySurface> target = drawInVideoMemory ? backBuffer : drawSurface;
    if (!target)
        return;
    screenImage = new DDImage(this);
    screenImage->AttachSurface(target);
    screenImage->noReadBack = drawInVideoMemory;
    screenImage->wantsVideoMemory = drawInVideoMemory;
    screenImage->ForceAlphaFlags(false, false);
}

void DDInterface::RestoreDisplayMode()
{
    ScopedSectionLock lock(displayLock);
    if (!device)
        return;
    // Makes PresentFrame refuse until InitDisplay has run again. The surfaces and the device are
    // kept.
    initialised = false;
    device->SetCooperativeLevel(window, COOP_NORMAL);
    device->RestoreDisplayMode();
}

// Works from the users down to the device: textures, images, surfaces, then the device itself.
// Calling it again, or after a half-finished InitDisplay, does no harm, since empty members are
// passed over.
void DDInterface::ReleaseDisplay()
{
    ScopedSectionLock lock(displayLock);
    initialised = false;
    if (d3dInterface)
        d3dInterface->ReleaseTextures();
    delete oldCursorImage;
    oldCursorImage = nullptr;
    delete newCursorImage;
    newCursorImage = nullptr;
    oldCursorSurface.reset();
    newCursorSurface.reset();
    delete screenImage;
    screenImage = nullptr;
    // A new primary could be given the old one's address, and PresentFrame would then believe that
    // the screen still shows its last frame.
    lastPresentPrimary = nullptr;
    drawSurface.reset();
    backBuffer.reset();
    primarySurface.reset();
    if (device) {
        device->SetCooperativeLevel(window, COOP_NORMAL);
        device->RestoreDisplayMode();
        device.reset();
    }
}

// A null dirtyRect presents the whole frame. False means that the display is not ready, that 3-D
// has just been turned off or that the final copy or flip failed.
bool DDInterface::PresentFrame(const DisplayRect* dirtyRect)
{
    ScopedSectionLock lock(displayLock);
    if (!initialised)
        return false;
    presentInProgress = true;
    if (is3D) {
        // A Direct3D failure during the frame turns 3-D off; the text is cleared
        // only here, once the present has seen it.
        if (!D3DErrorText.empty()) {
            D3DErrorText.clear();
            presentInProgress = false;
            is3D = false;
            return false;
        }
        d3dInterface->EndDraw();
        D3DErrorText.clear();
    }

    PixelPoint origin;
    if (IsPlatformStarted() && window != kNoWindow)
        GetWindowSystem().ClientToScreen(window, origin);
    // A part of the frame is enough only where the screen shows the rest of it as
    // the last present left it: a window that has not moved, on the same primary,
    // from a frame drawn in memory (not in a back buffer that flips) and not
    // letterboxed. In full screen that part is copied onto the shown surface,
    // which holds the last frame whole.
    const bool samePlace = lastPresentPrimary == primarySurface.get() && lastPresentOrigin.x == origin.x
        && lastPresentOrigin.y == origin.y;
    // The size comparison is needed because a part is copied pixel for pixel, while a scaled
    // presentation would need its edges scaled as well.
    if (dirtyRect
        && (drawInVideoMemory || letterbox || !samePlace || presentationRect.width != drawWidth
            || presentationRect.height != drawHeight))
        dirtyRect = nullptr;
    // Stored after samePlace is worked out, as that compares against the previous present.
    lastPresentPrimary = primarySurface.get();
    lastPresentOrigin = origin;

    // Where the screen shows the pointer now, and where it goes.
    const bool pointerShown = cursorDrawn;
    // Taken before cursorX and cursorY are overwritten below, because it describes the place where
    // the pointer is now.
    const Rect shownPointerArea = CursorArea(cursorX, cursorY);
    // The pointer's own pixels on the screen (its whole area when its picture
    // changed since the last present).
    const bool samePointer = cursorImage == lastPresentPointer;
    const Rect shownPointer = cursorImage && samePointer ? PointerRect(cursorX, cursorY) : shownPointerArea;
    lastPresentPointer = cursorImage;
    cursorX = pendingCursorX.load();
    cursorY = pendingCursorY.load();

    Rect source(0, 0, drawWidth, drawHeight);
    Rect dest = presentationRect;
    // A pointer that stays where the screen shows it with the same picture,
    // away from the changed part, is left alone there.
    bool pointerLeft = false;
    if (dirtyRect) {
        Rect part = *dirtyRect;
        pointerLeft = cursorImage && samePointer && pointerShown && shownPointerArea == CursorArea(cursorX, cursorY)
            && Rect::Intersection(part, shownPointerArea).IsEmpty();
        if (cursorImage && !pointerLeft) {
            // The pointer is drawn into the frame: its old place is cleaned and
            // its new place drawn with the changed part.
            auto grow = [&part](const Rect& more) {
                // An empty part is replaced and not merged, or its corner would stretch the
                // result. Otherwise the result encloses both: a part at (10, 10) of 20 x 20 and a
                // pointer at (50, 5) of 16 x 16 give (10, 5) with size 56 x 25.
                if (part.IsEmpty()) {
                    part = more;
                    return;
                }
                int32_t left = std::min(part.x, more.x), top = std::min(part.y, more.y);
                int32_t right = std::max(part.x + part.width, more.x + more.width);
                int32_t bottom = std::max(part.y + part.height, more.y + more.height);
                part = Rect(left, top, right - left, bottom - top);
            };
            if (pointerShown)
                grow(shownPointer);
            grow(PointerRect(cursorX, cursorY));
        }
        source = Rect::Intersection(part, Rect(0, 0, drawWidth, drawHeight));
        // A plain offset is enough, as a partial present is allowed just when the presentation has
        // the same size as the frame.
        dest = Rect(source.x + presentationRect.x, source.y + presentationRect.y, source.width, source.height);
        // A change that lies wholly outside the frame needs no copy, yet counts as a successful
        // present.
        if (source.IsEmpty()) {
            presentInProgress = false;
            ++presentCount;
            return true;
        }
    }
    PixelRect from { source.x, source.y, source.x + source.width, source.y + source.height };
    // In a window the primary is the whole desktop, so the target moves by the client area's
    // screen position. In full screen the surface and screen coordinates agree.
    const PixelPoint shift = windowed ? origin : PixelPoint {};
    PixelRect to { dest.x + shift.x, dest.y + shift.y, dest.x + dest.width + shift.x, dest.y + dest.height + shift.y };

    // Everything queued on the draw surface has finished.
    SurfaceDescription unused;
    if (!DisplayFailed(drawSurface->Lock(LOCK_WAIT | LOCK_READONLY, unused)))
        drawSurface->Unlock();

    DisplayCode code = DD_OK;
    const char* step;
    // Flipping is avoided while a system dialog is up; a full-screen frame is then copied onto the
    // shown surface instead.
    bool flipping = application && !application->IsSystemDialogActive() && application->IsFlipAllowed();
    if (windowed || dirtyRect) {
        // A part goes straight onto the shown surface, the pointer with it.
        step = windowed ? "Redraw Windowed" : "Redraw FullScreen Part";
        if (pointerLeft) {
            code = primarySurface->Blt(&to, drawSurface.get(), &from, BLT_WAIT);
        } else if (drawInVideoMemory) {
            DrawSoftwareCursor(backBuffer.get(), origin.x, origin.y);
            code = primarySurface->Blt(&to, backBuffer.get(), &from, BLT_WAIT);
        } else {
            DrawSoftwareCursor(drawSurface.get(), 0, 0);
            code = primarySurface->Blt(&to, drawSurface.get(), &from, BLT_WAIT);
            if (cursorDrawn) {
                // The frame keeps no pointer; the primary does, and the old area
                // still holds the picture under it there.
                RestoreUnderCursor(drawSurface.get());
                // Set again because the next present reads it as pointerShown, to know whether an
                // old pointer has to be cleaned off the screen.
                cursorDrawn = true;
            }
        }
    } else if (flipping && !dirtyRect) {
        step = "Redraw FullScreen Flip";
        PixelRect toBack { dest.x, dest.y, dest.x + dest.width, dest.y + dest.height };
        // Skipped when drawing in video memory, because the screen image then already draws on the
        // back buffer.
        if (!drawInVideoMemory)
            backBuffer->Blt(&toBack, drawSurface.get(), &from, BLT_WAIT);
        DrawSoftwareCursor(backBuffer.get(), origin.x, origin.y);
        code = primarySurface->Flip(FLIP_WAIT);
    } else {
        step = "Redraw FullScreen Blt";
        PixelRect toPrimary { dest.x, dest.y, dest.x + dest.width, dest.y + dest.height };
        code = primarySurface->Blt(&toPrimary, drawSurface.get(), &from, BLT_WAIT);
    }
    presentInProgress = false;
    if (CheckDisplayCall(step, code))
        return false;
    ++presentCount;
    return true;
}

void DDInterface::HoldShows()
{
    if (IsPlatformStarted())
        GetDisplaySystem().HoldShows();
}

void DDInterface::ReleaseShows()
{
    if (IsPlatformStarted())
        GetDisplaySystem().ReleaseShows();
}

// The set holds plain pointers for the destructor to detach. An image must therefore be taken out
// through RemoveImage before it is destroyed, or the destructor would write to freed memory.
void DDInterface::AddImage(DDImage* image)
{
    ScopedSectionLock lock(displayLock);
    liveSurfaceImages.insert(image);
}

void DDInterface::RemoveImage(DDImage* image)
{
    ScopedSectionLock lock(displayLock);
    liveSurfaceImages.erase(image);
}

void DDInterface::RemoveImageTextures(MemoryImage* image)
{
    if (d3dInterface)
        d3dInterface->RemoveImageTextures(image);
}

// False also covers the case where there is no 3-D interface to read from.
bool DDInterface::ReadBackTextures(MemoryImage* image)
{
    return d3dInterface && d3dInterface->ReadBackTextures(image);
}

// A null image or one of another type fails the cast and gives false, as does an image that
// belongs to another display.
bool DDInterface::IsD3DTargetImage(Image* image)
{
    auto* surfaceImage = dynamic_cast<DDImage*>(image);
    return surfaceImage && surfaceImage->display == this && surfaceImage->IsD3DTarget();
}

// Returns whether the picture changed, judged by the pointer alone, so redrawing the same image in
// place does not count. PresentFrame compares in the same way when it decides whether the shown
// pointer may be left alone. The image is not owned here.
bool DDInterface::SetCursorImage(Image* image)
{
    ScopedSectionLock lock(displayLock);
    if (cursorImage == image)
        return false;
    cursorImage = image;
    return true;
}
