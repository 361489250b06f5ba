// What the widget toolkit needs of the application object, gathered in one narrow
// seam: the cursor shown over the window, one step of the main loop (for a dialog
// that waits for its answer), the dialog map, the default dialog listener and
// button texts, the clipboard, the system fonts the controls make for themselves,
// whether drawing goes through Direct3D, and the lock around a paint of the
// display's screen image. The application implements it; tests hand a fake.
//
// The process-wide services (SetWidgetAppServices) are the narrow view of the one
// application object; they are set and read on the main thread only.
#pragma once

#include <string>

class DialogListener;
class Font;
class MemoryImage;

// The cursor numbers of the application.
enum CursorId : int {
    CURSOR_POINTER = 0,
    CURSOR_FINGER = 1,
    CURSOR_DRAGGING = 2,
    CURSOR_TEXT = 3,
    CURSOR_NOT_ALLOWED = 4,
    CURSOR_SIZE_ALL = 5,
    CURSOR_SIZE_NESW = 6,
    CURSOR_SIZE_NS = 7,
    CURSOR_SIZE_NWSE = 8,
    CURSOR_SIZE_WE = 9,
    CURSOR_WAIT = 10,
    CURSOR_NONE = 11,
    CURSOR_CUSTOM_IMAGE = 12,
    CURSOR_COUNT = 13,
};

// The process-wide labels of a dialog's standard buttons.
enum class DialogButtonText { Yes, No, Ok, Cancel };

// The character sets the toolkit asks its system fonts for.
constexpr int kWidgetAnsiCharSet = 0;
constexpr int kWidgetDefaultCharSet = 1;

class WidgetAppServices {
public:
    virtual ~WidgetAppServices() = default;

    // The cursor number becomes the application's current cursor.
    virtual void ChangeCursor(int cursorId) = 0;
    // Drawing goes through Direct3D.
    virtual bool Is3DAccelerated() = 0;
    // One step of the main loop (messages, demo, deferred input, frame pacing);
    // false once the application is shutting down.
    virtual bool StepStateMachine(bool* updated) = 0;
    // Removes the dialog registered under the id and hands it to deferred
    // deletion; false when there is none.
    virtual bool KillDialog(int dialogId) = 0;
    // The listener a new dialog reports its buttons to.
    virtual DialogListener* GetDialogListener() = 0;
    virtual std::u16string GetDialogButtonText(DialogButtonText which);
    // Narrow text (one byte a character) to and from the system's clipboard.
    virtual void CopyTextToClipboard(const std::string& text) = 0;
    virtual std::string ReadClipboardText() = 0;
    // A system font made for the application; the caller owns it.
    virtual Font* MakeSystemFont(const std::string& faceName, int pointSize, int charSet) = 0;
    // Around one paint pass over the screen image: a display-surface image is
    // locked once for the whole pass. LockScreenImage tells whether it locked.
    virtual bool LockScreenImage(MemoryImage*) { return false; }
    virtual void UnlockScreenImage(MemoryImage*) { }
};

// The labels used when no application says otherwise: "Yes", "No", "OK", "CANCEL".
std::u16string DefaultDialogButtonText(DialogButtonText which);

// A system font for a control: made by the given services, else by the
// process-wide ones; null when there are none (the control then draws no text).
Font* MakeWidgetFont(WidgetAppServices* services, const std::string& faceName, int pointSize, int charSet);

// The face of every font the controls make for themselves.
inline const std::string kWidgetFontFace = "Arial Unicode MS";

// The application's services, or null while there is no application.
WidgetAppServices* GetWidgetAppServices();
void SetWidgetAppServices(WidgetAppServices* services);
