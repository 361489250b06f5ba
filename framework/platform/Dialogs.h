// The dialogs facility: the platform's message box, and the two small modal tools
// a person watching a demo playback uses (a list to pick a line from, a one-line
// text entry). Types and answers carry the numbers of the windowing system the
// framework was first written for (MB_*, ID*).
#pragma once

#include "framework/platform/Messages.h"

#include <cstdint>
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
};

// The answer of a box's first button (what Enter picks): IDOK, IDABORT, IDYES or IDRETRY.
int DefaultMessageBoxAnswer(uint32_t type);
// The answer codes of a box's buttons, in order.
int MessageBoxButtons(uint32_t type, int answers[3]);

// Writes "caption: text" to standard error: how a box is shown where nothing else can show it.
void WriteMessageBoxToStandardError(const std::u16string& text, const std::u16string& caption);

} // namespace platform
