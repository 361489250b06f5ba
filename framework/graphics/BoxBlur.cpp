// The box blur by running sums (see BoxBlur.h).
#include "framework/graphics/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

// Alpha, red, green, blue and the count of pixels summed.
using Sums = std::array<uint64_t, 5>;

void AddPixel(Sums& sums, uint32_t pixel, int sign)
{
    if ((pixel >> 24) == 0)
        return;
    const uint64_t values[5] = { pixel >> 24, pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF, 1 };
    for (size_t c = 0; c < 5; ++c)
        sums[c] = sign > 0 ? sums[c] + values[c] : sums[c] - values[c];
}

void AddSums(Sums& to, const Sums& from, int sign)
{
    for (size_t c = 0; c < 5; ++c)
        to[c] = sign > 0 ? to[c] + from[c] : to[c] - from[c];
}

// The window [first, last] of a radius around `at`, cut to [0, size), as the
// half-open [begin, end); wide arithmetic, so that no radius overflows.
std::pair<int, int> Window(int at, int64_t radius, int size)
{
    const int64_t begin = std::clamp<int64_t>(int64_t { at } - radius, 0, size);
    const int64_t end = std::clamp<int64_t>(int64_t { at } + radius + 1, 0, size);
    return { static_cast<int>(begin), static_cast<int>(std::max(begin, end)) };
}

} // namespace

bool BoxBlurPixels(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
    int destinationWidth, int destinationHeight, int radius, const std::function<bool()>& keepGoing, BoxBlurWork* work)
{
    if (!source || !destination || radius < 0 || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth < 2
        || destinationHeight < 2)
        return true;
    // Blurring in place would read rows already written: the blur reads a copy.
    std::vector<uint32_t> before;
    if (source == destination) {
        before.assign(source, source + static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight));
        source = before.data();
    }
    const auto sourceRow = [&](int y) { return source + static_cast<size_t>(y) * static_cast<size_t>(sourceWidth); };

    // The sums of each source column over the window's rows [top, bottom).
    std::vector<Sums> columns(static_cast<size_t>(sourceWidth));
    int top = 0, bottom = 0;
    for (int y = 0; y < destinationHeight - 1; ++y) {
        if (keepGoing && !keepGoing())
            return false;
        const auto [newTop, newBottom] = Window(y, radius, sourceHeight);
        // Both ends only move down, so each source row joins once and leaves once.
        for (; bottom < newBottom; ++bottom) {
            const uint32_t* row = sourceRow(bottom);
            for (int x = 0; x < sourceWidth; ++x)
                AddPixel(columns[static_cast<size_t>(x)], row[x], +1);
            if (work)
                work->sourceReads += static_cast<uint64_t>(sourceWidth);
        }
        for (; top < newTop; ++top) {
            const uint32_t* row = sourceRow(top);
            for (int x = 0; x < sourceWidth; ++x)
                AddPixel(columns[static_cast<size_t>(x)], row[x], -1);
            if (work)
                work->sourceReads += static_cast<uint64_t>(sourceWidth);
        }

        // The same along the row, over the column sums [left, right).
        uint32_t* out = destination + static_cast<size_t>(y) * static_cast<size_t>(destinationWidth);
        Sums window {};
        int left = 0, right = 0;
        for (int x = 0; x < destinationWidth - 1; ++x) {
            const auto [newLeft, newRight] = Window(x, radius, sourceWidth);
            for (; right < newRight; ++right)
                AddSums(window, columns[static_cast<size_t>(right)], +1);
            for (; left < newLeft; ++left)
                AddSums(window, columns[static_cast<size_t>(left)], -1);
            const uint64_t count = window[4];
            if (count == 0)
                continue;
            out[x] = static_cast<uint32_t>(
                (window[0] / count) << 24 | (window[1] / count) << 16 | (window[2] / count) << 8 | window[3] / count);
        }
        if (work)
            ++work->rowsWritten;
    }
    return true;
}
