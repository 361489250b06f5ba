// The one display object of the program: builds the display on the main window
// (windowed or full screen) through the platform's display facility, records its
// pixel format with per-channel lookup and clamp tables, holds the screen image
// every frame is drawn into, presents finished frames and keeps the software
// cursor's state. Its lock, the display lock, is re-entrant and shared with the
// application core (live and shared images), the surface images and the Direct3D
// bookkeeping.
#pragma once

#include "framework/core/Common.h"
#include "framework/core/LockSection.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/NativeDisplay.h"
#include "framework/graphics/Rect.h"
#include "framework/platform/Display.h"
#include "framework/platform/Messages.h"
#include "framework/platform/Window.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DisplayApp;
class DDImage;
class D3DInterface;
class D3DTester;
class Image;
class MemoryImage;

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

// Rectangles of the draw buffer (x, y, width, height).
using DisplayRect = Rect;

// Set when Direct3D failed to set its render target at the start of a frame,
// cleared when that succeeded; the application reads it at exit.
extern std::atomic<bool> gD3DFailed;

// Set by every surface creation: the display's blue mask lies below its green
// mask and the green mask below its red mask.
extern std::atomic<bool> RgbOrderFlag;

// The display's megabytes for the hardware test: the screen's bytes plus the
// card's video memory, summed in 64 bits so that large cards do not wrap.
uint64_t DisplayVideoMegabytes(int32_t width, int32_t height, int32_t bitsPerPixel, uint64_t videoMemoryBytes);

class DDInterface : public NativeDisplay, public ImageAppServices::DisplayLink {
public:
    explicit DDInterface(DisplayApp* application);
    ~DDInterface() override;
    DDInterface(const DDInterface&) = delete;
    DDInterface& operator=(const DDInterface&) = delete;

    // (Re)makes the whole display on the window.
    virtual DisplayResult InitDisplay(platform::WindowHandle window, bool windowed);
    // Releases every surface and the device (which gives the desktop its mode back).
    virtual void ReleaseDisplay();
    // Gives the desktop its own display mode back and leaves the exclusive level;
    // the display must be made again before it is used.
    void RestoreDisplayMode();
    static const char* ResultCodeName(int result);
    // Puts the frame on the screen; false when not initialised or when the copy
    // failed. The dirty rectangle is in draw-buffer pixels; null: all of it.
    virtual bool PresentFrame(const DisplayRect* dirtyRect);
    // Parts of one frame presented one after another are shown together, once.
    void HoldShows();
    void ReleaseShows();
    DDImage* GetScreenImage() { return screenImage; }
    // The screen image still holds the frame after it was presented (it is not a
    // back buffer that flips), so that the next frame may repaint only a part.
    bool KeepsPresentedFrame() const { return !(drawInVideoMemory && !windowed); }
    virtual void CreateScreenImage(bool inVideoMemory);
    // One surface with the primary's pixel format; DDERR_INVALIDPIXELFORMAT (and
    // no surface) on a display that is neither 16 nor 32 bits deep.
    platform::DisplayCode CreateDisplaySurface(
        const platform::SurfaceDescription& description, std::shared_ptr<platform::DisplaySurface>& out);
    // True (and the error text stored) for a failure code.
    bool CheckDisplayCall(const char* operation, platform::DisplayCode code);
    bool RunHardwareTest(platform::WindowHandle window);
    // When the application's first display will run the hardware test on a new
    // 3-D device, the display system begins making that device now, while the
    // program goes on starting up.
    static void PrepareHardwareTest(DisplayApp* application);
    void AddImage(DDImage* image);
    void RemoveImage(DDImage* image);
    void RemoveImageTextures(MemoryImage* image);
    // Software cursor. True when the cursor image changed.
    bool SetCursorImage(Image* image);
    void SetCursorPosition(int32_t x, int32_t y);
    // The pointer of the next presented frame goes to (x, y), without drawing now:
    // for a caller on the main thread that places the pointer of every frame
    // itself (the cursor thread then leaves it alone).
    void PlacePointer(int32_t x, int32_t y)
    {
        pendingCursorX = x;
        pendingCursorY = y;
    }
    // Saves the picture under the cursor area at the drawn position into the old
    // area and draws the pointer there; the target side is moved by the offset
    // (the window's client origin on a screen-wide surface, else 0, 0).
    void DrawSoftwareCursor(platform::DisplaySurface* surface, int32_t offsetX, int32_t offsetY);
    // Puts the saved picture back (no window offset) and clears the drawn flag.
    void RestoreUnderCursor(platform::DisplaySurface* surface);
    // Moves a drawn pointer to (x, y) on a screen-wide surface without flicker.
    void MoveSoftwareCursor(platform::DisplaySurface* surface, int32_t x, int32_t y);
    bool IsInitialised() const { return initialised; }
    uint32_t PresentCount() const { return presentCount; }

    // The images' view of the display.
    bool Is3DAccelerated() override { return is3D; }
    const NativeDisplay* GetNativeDisplay() override { return this; }
    void ReleaseImageFromDisplay(MemoryImage* image) override { RemoveImageTextures(image); }
    bool ReadBackTextures(MemoryImage* image) override;
    bool IsD3DTargetImage(Image* image) override;

    // Zeroes every row of the surface (pixel depth / 8 x width bytes each).
    void ClearSurface(platform::DisplaySurface* surface);

    DisplayApp* application;
    std::unique_ptr<D3DInterface> d3dInterface;
    // Made by the first hardware test; its verdict stays readable.
    std::unique_ptr<D3DTester> tester;
    // The hardware test ran on this display, and its result was not a stored one.
    bool testRan = false;
    bool testResultFresh = false;
    std::atomic<bool> is3D { false };
    LockSection displayLock;
    std::atomic<bool> presentInProgress { false };
    // The display device (the platform's stand-in for both DirectDraw interfaces),
    // and whether the facility to make one exists.
    std::unique_ptr<platform::DisplayDevice> device;
    bool createAvailable = false;
    std::shared_ptr<platform::DisplaySurface> primarySurface;
    std::shared_ptr<platform::DisplaySurface> backBuffer;
    std::shared_ptr<platform::DisplaySurface> drawSurface;
    int32_t drawWidth = 0, drawHeight = 0;
    AspectRatio appAspect;
    int32_t desktopWidth = 0, desktopHeight = 0;
    AspectRatio desktopAspect;
    bool letterbox = false;
    int32_t displayWidth = 0, displayHeight = 0;
    AspectRatio displayAspect;
    DisplayRect presentationRect;
    int32_t colorDepth = 0;
    int32_t refreshRate = 60;
    int32_t msPerRefresh = 16;
    std::vector<int32_t> redClamp, greenClamp, blueClamp;
    int32_t redTable[256] = {}, greenTable[256] = {}, blueTable[256] = {};
    platform::WindowHandle window = platform::kNoWindow;
    bool windowed = true;
    std::set<DDImage*> liveSurfaceImages;
    bool drawInVideoMemory = false;
    int32_t cursorAreaWidth = 256, cursorAreaHeight = 256;
    // Software cursor: where it was last drawn, where it should go next, its image.
    std::atomic<int32_t> cursorX { 0 }, cursorY { 0 };
    std::atomic<int32_t> pendingCursorX { 0 }, pendingCursorY { 0 };
    Image* cursorImage = nullptr;
    bool cursorDrawn = false;
    std::shared_ptr<platform::DisplaySurface> oldCursorSurface, newCursorSurface;
    DDImage* oldCursorImage = nullptr;
    DDImage* newCursorImage = nullptr;
    std::string errorText;

private:
    // The cursor area of a position, and the client origin of the window on the
    // screen.
    Rect CursorArea(int32_t x, int32_t y) const;
    // Where the pointer's picture lies when it is drawn at (x, y).
    Rect PointerRect(int32_t x, int32_t y) const;
    platform::PixelPoint WindowOrigin() const;
    void ReadPixelFormat();
    DDImage* MakeCursorArea(
        std::shared_ptr<platform::DisplaySurface>& surface, const char* operation, DisplayResult& result);

    DDImage* screenImage = nullptr;
    bool initialised = false;
    uint32_t presentCount = 0;
    // Where the last present put the frame (a part is shown only at the same place).
    const platform::DisplaySurface* lastPresentPrimary = nullptr;
    platform::PixelPoint lastPresentOrigin;
    // The pointer picture the last present drew.
    const Image* lastPresentPointer = nullptr;
};
