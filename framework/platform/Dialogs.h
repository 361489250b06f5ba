// The dialogs facility: the platform's message box, and the two small modal tools
// a person watching a demo playback uses (a list to pick a line from, a one-line
// text entry). Types and answers carry the numbers of the windowing system the
// framework was first written for (MB_*, ID*).
#pragma once

#include "framework/platform/Messages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Buttons (low four bits of the type).
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x02;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_RETRYCANCEL = 0x05;
// Icons.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A window the program shows after a crash, drawn by the back-end itself (the
// program may be in no state to do more): a headline, a box of text below it (the
// report to read, or an entry for the player's words) and one or two buttons.
struct CrashWindowSpec {
    std::u16string caption;
    std::u16string headline;
    // The box's text; when editable, what the entry starts with.
    std::u16string text;
    bool editable = false;
    // An editable box keeps at most this many characters.
    size_t maxLength = 8192;
    // The second label empty: one button across the window.
    std::u16string buttons[2];
    bool enabled[2] = { true, true };
    // Where the window's frame goes: this far from the screen's top left corner.
    int offset = 64;
};

// How often a progress window asks whether it is done.
constexpr int kProgressPollMilliseconds = 20;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a modal message box and returns the answer. The owner may be kNoWindow.
    virtual int MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t type)
        = 0;
    // A modal window with the lines in a list. The answer is the index of the line
    // picked (a double click, or Enter on the selected line), or -1 when the window
    // was closed without a pick.
    virtual int ShowListDialog(
        WindowHandle owner, const std::u16string& caption, const std::vector<std::u16string>& lines)
        = 0;
    // A modal window with a one-line text entry and the buttons "Ok" (the default)
    // and "Cancel". The entry starts with `text`, all of it selected. "Ok" returns
    // true with the entry's text in `text`; "Cancel" or closing the window returns
    // false and leaves `text` alone.
    virtual bool ShowTextEntryDialog(WindowHandle owner, const std::u16string& caption, std::u16string& text) = 0;
    // Shows a crash window until a button is pressed and returns its index (0 or
    // 1), or -1 when the window was closed (its close box, Esc, a termination
    // signal). A disabled button cannot be pressed. An editable box's text comes
    // back in `text`.
    virtual int ShowCrashWindow(const CrashWindowSpec& spec, std::u16string& text) = 0;
    // Shows a small window with one line of text and an "Abort" button for as long
    // as `poll` returns true. `poll` runs every kProgressPollMilliseconds, is told
    // whether Abort was pressed (or the window closed) since its last run, and may
    // change the line.
    virtual void RunProgressWindow(
        const std::u16string& caption, const std::function<bool(bool abortPressed, std::u16string& line)>& poll)
        = 0;
};

// The answer of a box's first button (what Enter picks): IDOK, IDABORT, IDYES or IDRETRY.
int DefaultMessageBoxAnswer(uint32_t type);
// The answer codes of a box's buttons, in order.
int MessageBoxButtons(uint32_t type, int answers[3]);

// Writes "caption: text" to standard error: how a box is shown where nothing else can show it.
void WriteMessageBoxToStandardError(const std::u16string& text, const std::u16string& caption);

} // namespace platform
