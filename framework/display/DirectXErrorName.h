// The names of the display facility's failure codes, for the error texts of the
// display, the Direct3D interface and the hardware test, which players see.
#pragma once

#include <cstdint>
#include <string>

// The code's name, or the code in lower-case hexadecimal (no prefix, no leading
// zeros) when it has none; success codes have none. Safe on any thread.
std::string DirectXErrorName(int32_t code);
