// Key, text, button and wheel events as message records.
#include "framework/platform/InputRecords.h"

#include <algorithm>

namespace platform {

namespace {

// Key message lParam: repeat count 1, the context bit (Alt held), the previous
// key state and the transition state.
intptr_t KeyParam(const KeyEvent& key, bool altContext)
{
    uint32_t bits = 1;
    if (altContext)
        bits |= 1u << 29;
    // A release and a repeat both find the key already down. A first press gives 0x00000001, a
    // repeat 0x40000001 and a release 0xC0000001, with bit 29 added under Alt.
    if (!key.down || key.repeat)
        bits |= 1u << 30;
    if (!key.down)
        bits |= 1u << 31;
    return static_cast<intptr_t>(bits);
}

bool IsLetter(uint32_t key)
{
    // Virtual keys carry letters as upper-case codes whatever Shift does, so lower case needs no
    // test.
    return key >= 'A' && key <= 'Z';
}

bool IsDigit(uint32_t key)
{
    return key >= '0' && key <= '9';
}

} // namespace

std::vector<MessageRecord> KeyRecords(WindowHandle window, const KeyEvent& key)
{
    std::vector<MessageRecord> records;
    if (window == kNoWindow || key.virtualKey == 0)
        return records;
    bool ctrl = key.ctrl || key.altGr;
    // The Alt key counts as Alt by itself, so its release is WM_SYSKEYUP even if the modifier flag
    // is already clear.
    bool alt = key.alt || key.altGr || key.virtualKey == VK_MENU;
    bool system = alt && !ctrl;
    uint32_t message = system ? (key.down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (key.down ? WM_KEYDOWN : WM_KEYUP);
    intptr_t lParam = KeyParam(key, alt);
    records.push_back(MessageRecord { window, message, key.virtualKey, lParam });
    // Releases type nothing, and neither does Alt pressed alone.
    if (!key.down || key.virtualKey == VK_MENU)
        return records;

    uint32_t character = 0;
    uint32_t vk = key.virtualKey;
    // Zero stands for no character. Ctrl+A gives 65 - 64 = 1, while Alt+A gives 65 + 32 = 97.
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
        character = vk;
    else if (ctrl && !alt && IsLetter(vk))
        character = vk - 64;
    else if (system && IsLetter(vk))
        character = vk + 32;
    else if (system && IsDigit(vk))
        character = vk;
    // With Ctrl and Alt together, or AltGr, even Enter and Tab send only their key message.
    if (character == 0 || (ctrl && alt && !system))
        return records;
    records.push_back(MessageRecord { window, system ? WM_SYSCHAR : WM_CHAR, character, lParam });
    return records;
}

std::vector<MessageRecord> TextRecords(WindowHandle window, std::string_view utf8, bool ctrl, bool alt, bool altGr)
{
    std::vector<MessageRecord> records;
    // AltGr lets text through although it may arrive with Ctrl and Alt set.
    if (window == kNoWindow || ((ctrl || alt) && !altGr))
        return records;
    for (char16_t unit : Utf8ToUtf16(utf8))
        records.push_back(MessageRecord { window, WM_CHAR, unit, 1 });
    return records;
}

uint32_t MouseButtonMessage(MouseButton button, bool down, int clickCount)
{
    // A count of 2 or 4 is a double click, 1 or 3 a plain press; a release never is one.
    bool doubleClick = down && clickCount >= 2 && clickCount % 2 == 0;
    switch (button) {
    case MouseButton::Left:
        return down ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
    case MouseButton::Right:
        return down ? (doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
    default:
        return down ? (doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
    }
}

uintptr_t MouseKeyBits(bool left, bool right, bool middle, bool shift, bool ctrl)
{
    uintptr_t bits = 0;
    if (left)
        bits |= MK_LBUTTON;
    if (right)
        bits |= MK_RBUTTON;
    if (middle)
        bits |= MK_MBUTTON;
    if (shift)
        bits |= MK_SHIFT;
    if (ctrl)
        bits |= MK_CONTROL;
    return bits;
}

MessageRecord WheelRecord(WindowHandle window, int notches, uintptr_t keyBits, int screenX, int screenY)
{
    // Widened to 64 bits before multiplying, so a huge notch count cannot overflow. 273 notches
    // give 32760, and 274 would give 32880, which is held to 32767.
    int64_t delta = static_cast<int64_t>(notches) * WHEEL_DELTA;
    delta = std::clamp<int64_t>(delta, INT16_MIN, INT16_MAX);
    // Going through 16 unsigned bits keeps a negative delta from spilling past the high word: -1
    // notch is -120, or 0xFF88, giving 0xFF880000 before the key bits.
    uintptr_t wParam
        = (static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) | (keyBits & 0xFFFF);
    return MessageRecord { window, WM_MOUSEWHEEL, wParam, MakePointParam(screenX, screenY) };
}

} // namespace platform
