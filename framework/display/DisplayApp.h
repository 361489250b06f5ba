// What the display object needs of the application object, in one narrow
// interface that the application implements: the display it wants, whether page
// flipping may be used, and where the display reports what it made.
#pragma once

#include "framework/core/Common.h"
#include "framework/graphics/GraphicsApp.h"

#include <cstdint>
#include <string>

class DDInterface;
namespace platform {
class SettingsStore;
}

class DisplayApp : public GraphicsApp {
public:
    // The display wanted, read whenever the display is (re)made.
    struct DisplayRequest {
        int width = 0;
        int height = 0;
        int colorDepth = 0;
        // Run the hardware test; switch 3D on by its verdict.
        bool test3D = false;
        bool autoEnable3D = false;
        // The draw buffer takes the display's aspect; a window narrower than
        // aspectRatio is widened to it.
        bool widenToDisplay = false;
        bool forceWindowAspect = false;
        AspectRatio aspectRatio;
        // Video memory (MB) that 3-D needs at least, and that it is recommended with.
        uint32_t minVidMemory = 6;
        uint32_t recVidMemory = 14;
    };
    virtual DisplayRequest GetDisplayRequest() = 0;
    // Page flipping may be used (not on a tablet).
    virtual bool IsFlipAllowed() = 0;
    // A system dialog is open over the window (no flipping then).
    virtual bool IsSystemDialogActive() = 0;
    // The rectangle the display draws into, once it is made.
    virtual void SetDisplayRect(int left, int top, int right, int bottom) = 0;
    // The monitor's refresh rate was missing or outside 60..100 Hz.
    virtual void SetRefreshUnreliable() = 0;
    // The hardware test ran for a new display.
    virtual void OnDisplayDiagnostics() = 0;
    // The settings store and the application's key path under which the hardware
    // test keeps its "Test3D" key; null when there is none.
    virtual platform::SettingsStore* HardwareTestSettings(std::string& keyPath)
    {
        keyPath.clear();
        return nullptr;
    }
    // Stores the text of a failed Direct3D call as "Test3D\RuntimeError".
    virtual void RecordD3DRuntimeError(const std::string&) { }
    // The main window is minimised (kept from its size messages): the 3-D device
    // begins no scene then.
    virtual bool IsWindowMinimised() { return false; }
    // A demo is being played back: the hardware test touches nothing.
    virtual bool IsPlayingDemo() { return false; }
    // Passes the hardware test's verdict through the demo stream: a recorded demo
    // keeps it, a played one gives back the recorded verdict.
    virtual void DemoSyncTestResult(std::string&, std::string&, bool&) { }
    // The application's display object, or null before it is made.
    virtual DDInterface* GetDDInterface() = 0;
};
