// Fixtures shared by the game service tests: a font in which every character is
// the same width and which records what it draws, and small in-memory images
// made from pixel lists.
#pragma once

#include "framework/graphics/Font.h"
#include "framework/graphics/MemoryImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gametest {

class FixedAdvanceFont : public Font {
public:
    explicit FixedAdvanceFont(int advance)
        : advance(advance)
    {
    }

    struct DrawnText {
        std::u16string text;
        int x = 0;
        int y = 0;
        bool operator==(const DrawnText&) const = default;
    };

    int MeasureString(const std::u16string& text) override { return advance * static_cast<int>(text.size()); }
    void DrawTextAt(Graphics*, int x, int y, const std::u16string& text, const Color&, const Rect&) override
    {
        drawn.push_back(DrawnText { text, x, y });
    }
    Font* Clone() override { return new FixedAdvanceFont(advance); }

    int advance;
    std::vector<DrawnText> drawn;
};

// A width x height image whose pixels are the list, row by row (the rest 0).
inline std::unique_ptr<MemoryImage> MakeImage(int width, int height, const std::vector<uint32_t>& pixels = {})
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetSize(width, height);
    uint32_t* bits = image->GetPixels();
    for (size_t i = 0; i < static_cast<size_t>(width * height); ++i)
        bits[i] = i < pixels.size() ? pixels[i] : 0;
    image->NoteBitsChanged();
    return image;
}

inline std::vector<uint32_t> PixelsOf(MemoryImage& image)
{
    const uint32_t* bits = image.GetPixels();
    return std::vector<uint32_t>(bits, bits + image.GetWidth() * image.GetHeight());
}

} // namespace gametest
