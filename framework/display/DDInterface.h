// The one display object of the program: builds the display on the main window
// (windowed or full screen), records its pixel format, holds the screen image
// every frame is drawn into, presents finished frames and keeps the software
// cursor, all under the display lock. This first form keeps the display's
// geometry, results, lock, present bookkeeping and cursor state; surfaces, the
// screen image and putting pixels on the screen arrive with the display facility.
#pragma once

#include "framework/core/LockSection.h"
#include "framework/platform/Messages.h"

#include <atomic>
#include <cstdint>
#include <string>

class VelaAppBase;
class DDImage;
class Image;

// The display's pixel format; all zero until the display is made.
class NativeDisplay {
public:
    virtual ~NativeDisplay() = default;

    int32_t pixelDepth = 0;
    int32_t redMask = 0, greenMask = 0, blueMask = 0;
    int32_t redWidth = 0, greenWidth = 0, blueWidth = 0;
    int32_t redShift = 0, greenShift = 0, blueShift = 0;
};

enum DisplayResult : int {
    RESULT_OK = 0,
    RESULT_FAIL = 1,
    RESULT_DD_CREATE_FAIL = 2,
    RESULT_SURFACE_FAIL = 3,
    RESULT_EXCLUSIVE_FAIL = 4,
    RESULT_DISPCHANGE_FAIL = 5,
    RESULT_INVALID_COLORDEPTH = 6,
    RESULT_3D_FAIL = 7,
};

struct DisplayRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Set when Direct3D failed to set its render target at the start of a frame,
// cleared when that succeeded; the application reads it at exit.
extern std::atomic<bool> gD3DFailed;

class DDInterface : public NativeDisplay {
public:
    explicit DDInterface(VelaAppBase* application);
    ~DDInterface() override;

    virtual DisplayResult InitDisplay(platform::WindowHandle window, bool windowed);
    virtual void ReleaseDisplay();
    static const char* ResultCodeName(int result);
    // Puts the screen image on the screen; false when the display is not usable.
    virtual bool PresentFrame(const DisplayRect* dirtyRect);
    DDImage* GetScreenImage() { return screenImage; }
    virtual void CreateScreenImage(bool inVideoMemory);
    // True when the cursor image changed.
    bool SetCursorImage(Image* image);
    void SetCursorPosition(int32_t x, int32_t y);

    bool IsInitialised() const { return initialised; }
    uint32_t PresentCount() const { return presentCount; }

    VelaAppBase* application;
    std::atomic<bool> is3D{false};
    LockSection displayLock;
    std::atomic<bool> presentInProgress{false};
    int32_t drawWidth = 0, drawHeight = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    DisplayRect presentationRect;
    int32_t colorDepth = 0;
    int32_t refreshRate = 60;
    int32_t msPerRefresh = 16;
    platform::WindowHandle window = platform::kNoWindow;
    bool windowed = true;
    bool drawInVideoMemory = false;
    // Software cursor: where it was last drawn, where it should go next.
    std::atomic<int32_t> cursorX{0}, cursorY{0};
    std::atomic<int32_t> pendingCursorX{0}, pendingCursorY{0};
    Image* cursorImage = nullptr;
    std::string errorText;

private:
    DDImage* screenImage = nullptr;
    bool initialised = false;
    uint32_t presentCount = 0;
};
