// SDL key codes to virtual-key numbers.
#include "framework/platform/sdl/SdlKeys.h"

#include "framework/platform/Messages.h"

#include <SDL.h>

namespace platform {

namespace {

// By position: the keys of the US layout that carry letters, digits and punctuation.
uint32_t VirtualKeyFromScanCode(int32_t scanCode)
{
    // Scan codes for A to Z are consecutive, as are the virtual-key numbers, which equal the
    // upper-case ASCII letters: SDL_SCANCODE_C lies 2 past SDL_SCANCODE_A and gives 'A' + 2, 'C'.
    if (scanCode >= SDL_SCANCODE_A && scanCode <= SDL_SCANCODE_Z)
        return 'A' + static_cast<uint32_t>(scanCode - SDL_SCANCODE_A);
    // The scan codes run 1 to 9 and then 0, as on the keyboard, so 0 can't join this range and has
    // its own case below.
    if (scanCode >= SDL_SCANCODE_1 && scanCode <= SDL_SCANCODE_9)
        return '1' + static_cast<uint32_t>(scanCode - SDL_SCANCODE_1);
    switch (scanCode) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
        return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    // The extra key of ISO keyboards, beside the left Shift.
    case SDL_SCANCODE_NONUSBACKSLASH:
        return VK_OEM_102;
    default:
        return 0;
    }
}

// Printable keys have their unshifted character as key code, so this goes by what the layout puts
// on a key, wherever it sits.
uint32_t VirtualKeyFromKeyCode(int32_t key)
{
    // SDL's letter codes are lower-case ASCII, virtual keys upper-case: 'c' is 99, 99 - 97 = 2,
    // which gives 'C'.
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + static_cast<uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + static_cast<uint32_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
    // The keypad's 0 comes after its 9 in SDL but before its 1 among the virtual keys, hence the +
    // 1 here and a separate case for 0: keypad 5 gives VK_NUMPAD0 + 1 + 4.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<uint32_t>(key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    // Both Enter keys give one number, as the left and right Shift, Ctrl and Alt do below; callers
    // can't tell them apart by it.
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_QUOTE:
        return VK_OEM_7;
    case SDLK_LESS:
        return VK_OEM_102;
    case SDLK_KP_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_LGUI:
        return VK_LWIN;
    case SDLK_RGUI:
        return VK_RWIN;
    case SDLK_APPLICATION:
        return VK_APPS;
    case SDLK_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
        return VK_SCROLL;
    // SDL's codes for F13 to F24 don't follow on from F12, so the range above can't cover them.
    // The virtual keys are consecutive: F24 is VK_F13 + 11.
    case SDLK_F13:
        return VK_F13;
    case SDLK_F14:
        return VK_F13 + 1;
    case SDLK_F15:
        return VK_F13 + 2;
    case SDLK_F16:
        return VK_F13 + 3;
    case SDLK_F17:
        return VK_F13 + 4;
    case SDLK_F18:
        return VK_F13 + 5;
    case SDLK_F19:
        return VK_F13 + 6;
    case SDLK_F20:
        return VK_F13 + 7;
    case SDLK_F21:
        return VK_F13 + 8;
    case SDLK_F22:
        return VK_F13 + 9;
    case SDLK_F23:
        return VK_F13 + 10;
    case SDLK_F24:
        return VK_F13 + 11;
    // Zero makes VirtualKeyFromSdl try the position instead.
    default:
        return 0;
    }
}

} // namespace

uint32_t VirtualKeyFromSdl(int32_t key, int32_t scanCode)
{
    // The key code goes first so that letters follow the layout: on a French keyboard the key at
    // the US Q position types 'a' and gives 'A'.
    uint32_t virtualKey = VirtualKeyFromKeyCode(key);
    // The Cyrillic letter at the US A position has no case above and so gives 'A'; the French '&'
    // key gives '1'.
    return virtualKey != 0 ? virtualKey : VirtualKeyFromScanCode(scanCode);
}

} // namespace platform
