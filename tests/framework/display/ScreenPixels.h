// The X server's screen as the tests read it, through a connection of their
// own; kept apart because the X headers define names (Font, Window, None) that
// clash with the framework's.
#pragma once

#include <cstdint>
#include <vector>

// The screen's default depth, or 0 when no server can be reached.
int ScreenDepth();
// The 8-8-8 pixels of the screen's top-left `width` by `height` pixels, row by
// row; empty when they cannot be read.
std::vector<uint32_t> ScreenPixels(int width, int height);
