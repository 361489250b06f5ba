// The box blur by running sums (see BoxBlur.h). The column sums are kept in arrays
// of their own, so that adding a source row to them is a plain loop the compiler
// turns into vector code. While a square holds fewer than kBoxBlurCountLimit
// pixels every channel sum fits 31 bits: two channels then share one 64-bit
// word (alpha and red, green and blue), so a pixel's step along the row is three
// additions and three subtractions, and the mean is a multiply per channel.
#include "framework/graphics/BoxBlur.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// The window [first, last] of a radius around `at`, cut to [0, size), as the
// half-open [begin, end); wide arithmetic, so that no radius overflows.
std::pair<int, int> Window(int at, int64_t radius, int size)
{
    const int64_t begin = std::clamp<int64_t>(int64_t { at } - radius, 0, size);
    const int64_t end = std::clamp<int64_t>(int64_t { at } + radius + 1, 0, size);
    return { static_cast<int>(begin), static_cast<int>(std::max(begin, end)) };
}

// Column sums with two channels to a word: each channel's sum stays below 2^31
// and never goes below 0, so neither half carries or borrows into the other.
struct PackedColumns {
    explicit PackedColumns(int width)
        : alphaRed(static_cast<size_t>(width))
        , greenBlue(alphaRed.size())
        , count(alphaRed.size())
    {
    }

    // Adds the pixels of `joining` and takes those of `leaving` off (either may be
    // null). A pixel of alpha 0 adds nothing: its alpha is 0 already and its colour
    // and count are masked away, so the loop has no branch. The words wrap, which
    // leaves each exact once both rows are in or out.
    void MoveRows(const uint32_t* joining, const uint32_t* leaving, int width)
    {
        uint64_t* __restrict ar = alphaRed.data();
        uint64_t* __restrict gb = greenBlue.data();
        uint32_t* __restrict n = count.data();
        const auto split = [](uint32_t pixel, uint64_t& high, uint64_t& low, uint32_t& shown) {
            shown = (pixel >> 24) != 0;
            const uint32_t mask = 0u - shown;
            high = uint64_t { pixel >> 24 } << 32 | ((pixel >> 16 & 0xFF) & mask);
            low = uint64_t { (pixel >> 8 & 0xFF) & mask } << 32 | ((pixel & 0xFF) & mask);
        };
        if (joining && leaving) {
            for (int x = 0; x < width; ++x) {
                uint64_t inHigh, inLow, outHigh, outLow;
                uint32_t inShown, outShown;
                split(joining[x], inHigh, inLow, inShown);
                split(leaving[x], outHigh, outLow, outShown);
                ar[x] += inHigh - outHigh, gb[x] += inLow - outLow, n[x] += inShown - outShown;
            }
        } else if (joining) {
            for (int x = 0; x < width; ++x) {
                uint64_t high, low;
                uint32_t shown;
                split(joining[x], high, low, shown);
                ar[x] += high, gb[x] += low, n[x] += shown;
            }
        } else if (leaving) {
            for (int x = 0; x < width; ++x) {
                uint64_t high, low;
                uint32_t shown;
                split(leaving[x], high, low, shown);
                ar[x] -= high, gb[x] -= low, n[x] -= shown;
            }
        }
    }

    // One destination row from the column sums. The window's right end takes in
    // column x + radius at x, its left end lets go of column x - radius - 1; where
    // both lie inside the picture (the most of a wide row) the step is the plain
    // difference of the two columns.
    void WriteRow(uint32_t* out, int outWidth, int64_t radius, int width) const
    {
        const uint64_t* ar = alphaRed.data();
        const uint64_t* gb = greenBlue.data();
        const uint32_t* n = count.data();
        uint64_t alphaRedSum = 0, greenBlueSum = 0;
        uint32_t countSum = 0;
        const int firstIn = static_cast<int>(std::min<int64_t>(radius, width));
        for (int column = 0; column < firstIn; ++column)
            alphaRedSum += ar[column], greenBlueSum += gb[column], countSum += n[column];
        uint32_t divisor = 0;
        uint64_t multiplier = 0;
        const auto write = [&](int x) {
            if (countSum == 0)
                return;
            // The count changes only near the edges and around transparent pixels.
            if (countSum != divisor) {
                divisor = countSum;
                multiplier = BoxBlurMultiplier(countSum);
            }
            const auto mean
                = [multiplier](uint64_t sum) { return BoxBlurQuotient(static_cast<uint32_t>(sum), multiplier); };
            out[x] = mean(alphaRedSum >> 32) << 24 | mean(alphaRedSum & 0xFFFFFFFFu) << 16
                | mean(greenBlueSum >> 32) << 8 | mean(greenBlueSum & 0xFFFFFFFFu);
        };
        // [middleBegin, middleEnd): the pixels whose window both takes a column in
        // and lets one go.
        const int middleBegin = static_cast<int>(std::min<int64_t>(radius + 1, outWidth));
        const int middleEnd = std::max(middleBegin, static_cast<int>(std::clamp<int64_t>(width - radius, 0, outWidth)));
        const auto step = [&](int x) {
            const int64_t joins = x + radius, leaves = x - radius - 1;
            if (joins < width)
                alphaRedSum += ar[joins], greenBlueSum += gb[joins], countSum += n[joins];
            if (leaves >= 0 && leaves < width)
                alphaRedSum -= ar[leaves], greenBlueSum -= gb[leaves], countSum -= n[leaves];
            write(x);
        };
        int x = 0;
        for (; x < middleBegin; ++x)
            step(x);
        const size_t reach = static_cast<size_t>(radius);
        for (; x < middleEnd; ++x) {
            const size_t joins = static_cast<size_t>(x) + reach, leaves = static_cast<size_t>(x) - reach - 1;
            alphaRedSum += ar[joins] - ar[leaves];
            greenBlueSum += gb[joins] - gb[leaves];
            countSum += n[joins] - n[leaves];
            write(x);
        }
        for (; x < outWidth; ++x)
            step(x);
    }

    std::vector<uint64_t> alphaRed, greenBlue;
    std::vector<uint32_t> count;
};

// Column sums in 64 bits, a channel to an array, for squares too large for the
// packed words.
struct WideColumns {
    explicit WideColumns(int width)
        : alpha(static_cast<size_t>(width))
        , red(alpha.size())
        , green(alpha.size())
        , blue(alpha.size())
        , count(alpha.size())
    {
    }

    void MoveRows(const uint32_t* joining, const uint32_t* leaving, int width)
    {
        const auto move = [&](const uint32_t* row, uint64_t sign) {
            for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
                const uint32_t pixel = row[x];
                const uint64_t shown = (pixel >> 24) != 0, mask = 0 - shown;
                alpha[x] += sign * (pixel >> 24);
                red[x] += sign * ((pixel >> 16 & 0xFF) & mask);
                green[x] += sign * ((pixel >> 8 & 0xFF) & mask);
                blue[x] += sign * ((pixel & 0xFF) & mask);
                count[x] += sign * shown;
            }
        };
        // A multiply by 2^64 - 1 negates: the leaving row is taken off.
        if (joining)
            move(joining, 1);
        if (leaving)
            move(leaving, ~uint64_t { 0 });
    }

    void WriteRow(uint32_t* out, int outWidth, int64_t radius, int width) const
    {
        uint64_t sums[5] = {};
        const std::vector<uint64_t>* columns[5] = { &alpha, &red, &green, &blue, &count };
        int left = 0, right = 0;
        for (int x = 0; x < outWidth; ++x) {
            const auto [newLeft, newRight] = Window(x, radius, width);
            for (; right < newRight; ++right)
                for (size_t c = 0; c < 5; ++c)
                    sums[c] += (*columns[c])[static_cast<size_t>(right)];
            for (; left < newLeft; ++left)
                for (size_t c = 0; c < 5; ++c)
                    sums[c] -= (*columns[c])[static_cast<size_t>(left)];
            const uint64_t n = sums[4];
            if (n == 0)
                continue;
            out[x]
                = static_cast<uint32_t>((sums[0] / n) << 24 | (sums[1] / n) << 16 | (sums[2] / n) << 8 | sums[3] / n);
        }
    }

    std::vector<uint64_t> alpha, red, green, blue, count;
};

template <typename Columns>
bool Blur(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination, int destinationWidth,
    int destinationHeight, int radius, const std::function<bool()>& keepGoing, BoxBlurWork* work)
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
    Columns columns(sourceWidth);
    int top = 0, bottom = 0;
    for (int y = 0; y < destinationHeight - 1; ++y) {
        if (keepGoing && !keepGoing())
            return false;
        const auto [newTop, newBottom] = Window(y, radius, sourceHeight);
        // Both ends only move down, so each source row joins once and leaves once;
        // a row joining and one leaving are done in one pass.
        while (bottom < newBottom || top < newTop) {
            const uint32_t* joining = bottom < newBottom ? sourceRow(bottom++) : nullptr;
            const uint32_t* leaving = top < newTop ? sourceRow(top++) : nullptr;
            columns.MoveRows(joining, leaving, sourceWidth);
            if (work)
                work->sourceReads += static_cast<uint64_t>(sourceWidth) * ((joining != nullptr) + (leaving != nullptr));
        }
        columns.WriteRow(destination + static_cast<size_t>(y) * static_cast<size_t>(destinationWidth),
            destinationWidth - 1, radius, sourceWidth);
        if (work)
            ++work->rowsWritten;
    }
    return true;
}

} // namespace

bool BoxBlurPixels(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
    int destinationWidth, int destinationHeight, int radius, const std::function<bool()>& keepGoing, BoxBlurWork* work)
{
    // The most pixels one square can hold: below the limit every channel sum fits
    // 31 bits (255 per pixel) and the multiply divides exactly.
    const int64_t side = int64_t { radius } * 2 + 1;
    const int64_t most = std::min<int64_t>(side, sourceWidth) * std::min<int64_t>(side, sourceHeight);
    if (most >= kBoxBlurCountLimit)
        return Blur<WideColumns>(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight,
            radius, keepGoing, work);
    return Blur<PackedColumns>(
        source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight, radius, keepGoing, work);
}

bool BoxBlurPixelsWide(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
    int destinationWidth, int destinationHeight, int radius, const std::function<bool()>& keepGoing, BoxBlurWork* work)
{
    return Blur<WideColumns>(
        source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight, radius, keepGoing, work);
}
