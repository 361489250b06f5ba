// The contrast of colours as a generated picture holds them: each channel as the
// 8 bits it is written in, then the relative luminance and contrast ratio of the
// web's accessibility guidelines.
#pragma once

#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <cmath>

inline double WrittenLuminance(const datagen::Rgba& c)
{
    const auto linear = [](float channel) {
        const double v = std::round(datagen::Clamp01(channel) * 255.0) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

inline double ContrastOfLuminances(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
