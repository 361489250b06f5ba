// The colour value that every drawing operation passes around: four channels that
// are meant to lie in 0..255 (never clamped here), and its packed 0xAARRGGBB form.
#pragma once

#include <cstdint>

class Color {
public:
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t alpha = 255;

    // Opaque black.
    constexpr Color() = default;
    constexpr Color(int32_t red, int32_t green, int32_t blue, int32_t alpha = 255)
        : red(red)
        , green(green)
        , blue(blue)
        , alpha(alpha)
    {
    }

    // A packed word whose alpha byte is 0 is taken as opaque: a fully transparent
    // colour cannot be made this way, so 0xRRGGBB literals read as opaque colours.
    static constexpr Color ColorFromARGB(uint32_t packed)
    {
        int32_t a = static_cast<int32_t>((packed >> 24) & 0xFF);
        return Color(static_cast<int32_t>((packed >> 16) & 0xFF), static_cast<int32_t>((packed >> 8) & 0xFF),
            static_cast<int32_t>(packed & 0xFF), a == 0 ? 255 : a);
    }
    static constexpr Color ColorRGB(int32_t red, int32_t green, int32_t blue) { return Color(red, green, blue, 255); }
    static constexpr Color ColorRGBA(int32_t red, int32_t green, int32_t blue, int32_t alpha)
    {
        return Color(red, green, blue, alpha);
    }
    // A row of three integers (red, green, blue), as the widgets' colour tables hold them.
    static constexpr Color ColorFromTriple(const int32_t* triple)
    {
        return Color(triple[0], triple[1], triple[2], 255);
    }

    // Channels are shifted and combined without masking: a channel above 255 spills
    // into the next one up.
    constexpr uint32_t ToARGB() const
    {
        return ((((static_cast<uint32_t>(alpha) << 8 | static_cast<uint32_t>(red)) << 8) | static_cast<uint32_t>(green))
                   << 8)
            | static_cast<uint32_t>(blue);
    }

    constexpr int32_t GetRed() const { return red; }
    constexpr int32_t GetGreen() const { return green; }
    constexpr int32_t GetBlue() const { return blue; }
    constexpr int32_t GetAlpha() const { return alpha; }

    // Drawing with white means no colour modulation; the blitters take their
    // untinted paths on this test.
    constexpr bool IsWhite() const;
    constexpr bool NotEqual(const Color& other) const
    {
        return red != other.red || green != other.green || blue != other.blue || alpha != other.alpha;
    }
    constexpr bool operator==(const Color& other) const { return !NotEqual(other); }

    static const Color White;
    static const Color Black;
};

inline constexpr Color Color::White { 255, 255, 255, 255 };
inline constexpr Color Color::Black { 0, 0, 0, 255 };

constexpr bool Color::IsWhite() const
{
    return !NotEqual(White);
}
