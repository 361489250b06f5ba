// The rules a back-end follows when it turns keyboard, text, mouse-button and
// wheel events into message records, kept apart from any back-end so that they
// read (and are tested) on their own: which key message a key makes, which
// control characters a key press also types, how text becomes WM_CHAR records of
// UTF-16 units, when a press is a double click, and how a wheel turn is packed.
#pragma once

#include "framework/platform/Messages.h"
#include "framework/platform/TextEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A key going down or up, with the modifiers held at that moment. `altGr` is the
// key that types a layout's third character; it counts as Ctrl and Alt together,
// as the windowing system the numbers come from treats it.
struct KeyEvent {
    uint32_t virtualKey = 0;
    bool down = false;
    bool repeat = false; // a key held down that repeats
    bool ctrl = false;
    bool alt = false;
    bool altGr = false;
};

// The records of one key event, in order. The key message is WM_SYSKEYDOWN /
// WM_SYSKEYUP while Alt is held without Ctrl (and for the Alt key itself),
// WM_KEYDOWN / WM_KEYUP otherwise. A press also types the control characters the
// text input does not deliver: Backspace 8, Tab 9, Enter 13 and Esc 27, and
// Ctrl+letter (letter - 64) when Alt is not held; with Alt and without Ctrl those
// keys and the letters and digits make WM_SYSCHAR records instead (lower-case
// letters), which is how Alt+Enter reaches the full-screen toggle.
std::vector<MessageRecord> KeyRecords(WindowHandle window, const KeyEvent& key);

// Text typed, as WM_CHAR records of its UTF-16 units (a character above U+FFFF
// gives its two surrogates). Nothing while Ctrl or Alt is held without AltGr:
// those presses type through KeyRecords. Malformed UTF-8 bytes are skipped.
std::vector<MessageRecord> TextRecords(WindowHandle window, std::string_view utf8, bool ctrl, bool alt, bool altGr);

enum class MouseButton { Left, Right, Middle };

// The message of a button going down or up. The platform counts clicks at one
// place in quick succession; the second press of each pair is a double click
// (click counts 2, 4, ...), the third a plain press again.
uint32_t MouseButtonMessage(MouseButton button, bool down, int clickCount);

// wParam of a mouse message: the held buttons and modifier keys (MK_*).
uintptr_t MouseKeyBits(bool left, bool right, bool middle, bool shift, bool ctrl);

// A wheel turn of `notches` (positive away from the user) at a screen point:
// WM_MOUSEWHEEL with notches x 120 in the high word of wParam (held to the
// word's range) and the key bits in its low word.
MessageRecord WheelRecord(WindowHandle window, int notches, uintptr_t keyBits, int screenX, int screenY);

} // namespace platform
