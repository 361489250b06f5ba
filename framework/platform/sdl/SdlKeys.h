// Key translation of the SDL back-end: SDL key codes to virtual-key numbers.
#pragma once

#include <cstdint>

namespace platform {

// The virtual-key number of an SDL key code, or 0 when the key has none.
uint32_t VirtualKeyFromSdl(int32_t sdlKeyCode);

}  // namespace platform
