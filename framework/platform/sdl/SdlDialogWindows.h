// The SDL back-end's own modal windows for the dialogs facility: the message box,
// a list to pick a line from, a one-line text entry with "Ok" and "Cancel", and the
// crash windows (a report or an entry for the player's words with one or two
// buttons, and a progress line with "Abort"). They are drawn with SDL's
// software renderer (on X11 into the program's own pixels of the window) and a
// small built-in bitmap font (characters outside printable ASCII show as a
// box), and run their own event loop
// until answered. Meanwhile input for the program's other windows is dropped (they
// are disabled, as the owner of a modal dialog is) and their other events are
// handed back to SDL's queue afterwards. A termination signal closes any of them
// as its close box does.
#pragma once

#include "framework/platform/Dialogs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The answer of the button picked (Enter picks the first); Esc, the close box and
// a termination signal answer with Cancel, No of Yes/No, or the only button.
// `shown` is false when no window could be opened (then nothing was asked).
int RunSdlMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t type, bool& shown);

// The index of the line picked (double click, or Enter on the selected line), or
// -1 when the window was closed (Esc, the close box, a quit request).
int RunSdlListDialog(const std::u16string& caption, const std::vector<std::u16string>& lines);

// True with the entry's text on "Ok" (or Enter); false on "Cancel", Esc or close.
bool RunSdlTextEntryDialog(const std::u16string& caption, std::u16string& text);

// A crash window: the index of the button pressed, or -1 when closed (Esc, the
// close box, a termination signal). `shown` is false when no window could be opened.
int RunSdlCrashWindow(const CrashWindowSpec& spec, std::u16string& text, bool& shown);

// A progress window, polled every kProgressPollMilliseconds until the poll lets
// it go. Abort, Enter, Esc, the close box and a termination signal all press
// Abort, which the next poll (run at once) hears of. False when no window could
// be opened (then nothing was polled).
bool RunSdlProgressWindow(
    const std::u16string& caption, const std::function<bool(bool abortPressed, std::u16string& line)>& poll);

} // namespace platform
