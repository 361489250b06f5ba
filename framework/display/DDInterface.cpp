// The display object's geometry, results, present bookkeeping and cursor.
#include "framework/display/DDInterface.h"

#include "framework/core/VelaAppBase.h"

std::atomic<bool> gD3DFailed{false};

DDInterface::DDInterface(VelaAppBase* application) : application(application) {}

DDInterface::~DDInterface()
{
    ReleaseDisplay();
}

const char* DDInterface::ResultCodeName(int result)
{
    static const char* const kNames[] = {"RESULT_OK",           "RESULT_FAIL",          "RESULT_DD_CREATE_FAIL",
                                         "RESULT_SURFACE_FAIL", "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL",
                                         "RESULT_INVALID_COLORDEPTH"};
    return (result >= 0 && result <= 6) ? kNames[result] : "RESULT_UNKNOWN";
}

DisplayResult DDInterface::InitDisplay(platform::WindowHandle newWindow, bool newWindowed)
{
    ScopedSectionLock lock(displayLock);
    ReleaseDisplay();
    window = newWindow;
    windowed = newWindowed;
    if (!application)
        return RESULT_DD_CREATE_FAIL;
    drawWidth = displayWidth = application->width;
    drawHeight = displayHeight = application->height;
    colorDepth = application->colorDepth;
    presentationRect = DisplayRect{0, 0, drawWidth, drawHeight};
    // The frame is kept as 32-bit 8-8-8 pixels until the display facility
    // reports the real format.
    pixelDepth = 32;
    redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
    redWidth = greenWidth = blueWidth = 8;
    redShift = 16, greenShift = 8, blueShift = 0;
    refreshRate = 60;
    msPerRefresh = 1000 / refreshRate;
    initialised = true;
    errorText.clear();
    return RESULT_OK;
}

void DDInterface::ReleaseDisplay()
{
    ScopedSectionLock lock(displayLock);
    initialised = false;
}

void DDInterface::CreateScreenImage(bool inVideoMemory)
{
    drawInVideoMemory = inVideoMemory;
}

bool DDInterface::PresentFrame(const DisplayRect*)
{
    ScopedSectionLock lock(displayLock);
    if (!initialised)
        return false;
    presentInProgress = true;
    // The software cursor goes where the cursor thread last asked for.
    cursorX = pendingCursorX.load();
    cursorY = pendingCursorY.load();
    ++presentCount;
    presentInProgress = false;
    return true;
}

bool DDInterface::SetCursorImage(Image* image)
{
    ScopedSectionLock lock(displayLock);
    if (cursorImage == image)
        return false;
    cursorImage = image;
    return true;
}

void DDInterface::SetCursorPosition(int32_t x, int32_t y)
{
    pendingCursorX = x;
    pendingCursorY = y;
    if (presentInProgress)
        return;
    ScopedSectionLock lock(displayLock);
    cursorX = x;
    cursorY = y;
}
