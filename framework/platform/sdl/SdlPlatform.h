// The SDL back-end: real windows, input events turned into message records, and
// message boxes, through SDL2. Only this folder includes SDL's headers.
#pragma once

#include "framework/platform/Platform.h"

#include <memory>
#include <string>

namespace platform {

// Starts SDL's video; null with the reason when no display can be opened.
std::unique_ptr<PlatformBackend> CreateSdlPlatform(std::string& reason);

} // namespace platform
