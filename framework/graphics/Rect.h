// Integer and double rectangles (x, y, width, height) and the intersection that
// all clipping uses. A rectangle covers columns x .. x + width - 1 and rows
// y .. y + height - 1; a width or height of 0 or less covers nothing.
#pragma once

#include <algorithm>
#include <cstdint>

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t x, int32_t y, int32_t width, int32_t height)
        : x(x)
        , y(y)
        , width(width)
        , height(height)
    {
    }

    constexpr bool operator==(const Rect&) const = default;
    constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }

    // Rectangles that only touch give an empty rectangle on the shared edge (a
    // width or height of exactly 0 is kept); disjoint ones give all zeros.
    static constexpr Rect Intersection(const Rect& a, const Rect& b)
    {
        // 64-bit edges so that extreme rectangles cannot overflow.
        int64_t left = std::max<int64_t>(a.x, b.x);
        int64_t top = std::max<int64_t>(a.y, b.y);
        int64_t right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
        int64_t bottom = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
        int64_t w = right - left;
        int64_t h = bottom - top;
        if (w < 0 || h < 0)
            return Rect();
        return Rect(int32_t(left), int32_t(top), int32_t(w), int32_t(h));
    }
    constexpr Rect Intersect(const Rect& other) const { return Intersection(*this, other); }
};

struct RectD {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr RectD() = default;
    constexpr RectD(double x, double y, double width, double height)
        : x(x)
        , y(y)
        , width(width)
        , height(height)
    {
    }
    constexpr explicit RectD(const Rect& r)
        : x(r.x)
        , y(r.y)
        , width(r.width)
        , height(r.height)
    {
    }

    constexpr bool operator==(const RectD&) const = default;

    static constexpr RectD Intersection(const RectD& a, const RectD& b)
    {
        double left = std::max(a.x, b.x);
        double top = std::max(a.y, b.y);
        double right = std::min(a.x + a.width, b.x + b.width);
        double bottom = std::min(a.y + a.height, b.y + b.height);
        double w = right - left;
        double h = bottom - top;
        if (w < 0 || h < 0)
            return RectD();
        return RectD(left, top, w, h);
    }
};
