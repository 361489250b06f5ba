// The system-font facility: an installed font face found by name (a face that is
// not installed is replaced by the closest one the platform's font matching
// offers), sized by cell or character height, measured by whole-pixel advances and
// rendered as 8-bit coverage. It stands in for the operating system's font objects
// and their text output; both back-ends use the same implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr int32_t kFontWeightNormal = 400;
constexpr int32_t kFontWeightBold = 700;

// What a font is asked for. The height follows the old logical-font rule: a negative
// value is the character (em) height in pixels, a positive one the cell height
// (ascent plus descent), and 0 a default size.
struct SystemFontSpec {
    std::string faceName;
    int32_t height = 0;
    int32_t weight = kFontWeightNormal; // 100 to 900
    bool italic = false;
    bool underline = false;
};

// Whole-pixel metrics of the sized face: height = ascent + descent; the internal
// leading is the part of the cell above the em square.
struct SystemFontMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t height = 0;
    int32_t internalLeading = 0;
};

// number × numerator ÷ denominator computed in 64 bits and rounded half away from
// zero; -1 when the denominator is 0 or the result does not fit in 32 bits.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

// The vertical dots per inch of the display that fonts are sized for: 96 unless the
// display back-end reports another value.
int32_t DisplayDotsPerInch();
void SetDisplayDotsPerInch(int32_t dotsPerInch);

class SystemFont {
public:
    // Null only when no font at all can be found or opened.
    static std::unique_ptr<SystemFont> Create(const SystemFontSpec& spec);
    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    const SystemFontSpec& Spec() const;
    const SystemFontMetrics& Metrics() const;
    // The family of the face actually used ("DejaVu Sans" for a missing "Tahoma").
    std::string FamilyName() const;

    // Width of the text: the sum of its characters' whole-pixel advances; no kerning.
    int32_t MeasureText(std::u16string_view text);

    // Renders the text with its cell's top-left corner at (x, y) into a buffer of
    // 8-bit coverage (0 none, 255 full) of width × height bytes with rows `pitch`
    // bytes apart. Each touched pixel keeps the larger of its value and the text's
    // coverage; nothing outside the buffer is written. An underline spans the
    // measured width.
    void RenderCoverage(std::u16string_view text, int32_t x, int32_t y, uint8_t* coverage, int32_t width,
        int32_t height, ptrdiff_t pitch);

private:
    struct Face;
    explicit SystemFont(std::unique_ptr<Face> face);
    std::unique_ptr<Face> face;
};

} // namespace platform
