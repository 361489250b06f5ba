// What the display object needs of the application object, in one narrow
// interface that the application implements: the display it wants, whether page
// flipping may be used, and where the display reports what it made.
#pragma once

#include "framework/core/Common.h"
#include "framework/graphics/GraphicsApp.h"

class DDInterface;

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
    // The application's display object, or null before it is made.
    virtual DDInterface* GetDDInterface() = 0;
};
