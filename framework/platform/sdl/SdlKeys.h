// Key translation of the SDL back-end: SDL key codes to virtual-key numbers.
#pragma once

#include <cstdint>

namespace platform {

// The virtual-key number of an SDL key, or 0 when the key has none. The key code
// decides; a key whose code has no number (a letter of another alphabet, a key
// of a national layout) is taken by its position on the keyboard.
uint32_t VirtualKeyFromSdl(int32_t sdlKeyCode, int32_t sdlScanCode);

} // namespace platform
