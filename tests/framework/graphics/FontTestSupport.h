// Fixtures shared by the font tests: an application that records its error popups,
// descriptor and widths files written on the fly (8-bit or UTF-16 either way
// round), small TGA layer images, and an image that records what is drawn on it.
#pragma once

#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "support/FakeGraphicsApp.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fonttest {

// An application whose error popups are kept instead of shown.
using RecordingApp = FakeGraphicsApp;

enum class Encoding { Narrow, Utf16LittleEndian, Utf16BigEndian };

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A descriptor file: 8-bit bytes (each UTF-16 unit below 256 written as one byte),
// or UTF-16 behind its byte-order mark.
inline void WriteDescriptor(const std::string& path, const std::u16string& text, Encoding encoding = Encoding::Narrow)
{
    std::vector<uint8_t> bytes;
    if (encoding == Encoding::Utf16LittleEndian)
        bytes = { 0xFF, 0xFE };
    else if (encoding == Encoding::Utf16BigEndian)
        bytes = { 0xFE, 0xFF };
    for (char16_t c : text) {
        if (encoding == Encoding::Narrow) {
            bytes.push_back(static_cast<uint8_t>(c));
        } else if (encoding == Encoding::Utf16LittleEndian) {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        } else {
            bytes.push_back(static_cast<uint8_t>(c >> 8));
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        }
    }
    WriteBytes(path, bytes);
}

// A 32-bit TGA (top-left origin) whose pixels come from a function of (x, y) giving
// 0xAARRGGBB.
template <typename PixelAt> void WriteTga(const std::string& path, int width, int height, PixelAt pixelAt)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<uint8_t>(width & 0xFF);
    bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height & 0xFF);
    bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = pixelAt(x, y);
            bytes.push_back(static_cast<uint8_t>(pixel));
            bytes.push_back(static_cast<uint8_t>(pixel >> 8));
            bytes.push_back(static_cast<uint8_t>(pixel >> 16));
            bytes.push_back(static_cast<uint8_t>(pixel >> 24));
        }
    }
    WriteBytes(path, bytes);
}

inline void WriteSolidTga(const std::string& path, int width, int height, uint32_t pixel = 0xFFFFFFFF)
{
    WriteTga(path, width, height, [pixel](int, int) { return pixel; });
}

// One image drawing call that reached the target.
struct DrawCall {
    Image* source;
    float x;
    float y;
    Rect sourceRect;
    Color color;
    DrawMode mode;
    bool atFloat;
    std::vector<uint32_t> pixels; // the source rectangle's pixels, when the source is in memory
};

// A target that records every image drawn onto it instead of drawing.
class FontRecordingImage : public Image {
public:
    FontRecordingImage(int w, int h)
    {
        width = w;
        height = h;
    }

    void DrawImageAt(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode) override
    {
        Record(source, float(x), float(y), sourceRect, color, mode, false);
    }
    void DrawImageAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect&, const Color& color,
        DrawMode mode) override
    {
        Record(source, x, y, sourceRect, color, mode, true);
    }

    std::vector<DrawCall> calls;

private:
    void Record(
        Image* source, float x, float y, const Rect& sourceRect, const Color& color, DrawMode mode, bool atFloat)
    {
        DrawCall call { source, x, y, sourceRect, color, mode, atFloat, {} };
        if (auto* memory = dynamic_cast<MemoryImage*>(source)) {
            const uint32_t* pixels = memory->GetPixels();
            for (int row = 0; pixels && row < sourceRect.height; ++row)
                for (int column = 0; column < sourceRect.width; ++column)
                    call.pixels.push_back(pixels[size_t(sourceRect.y + row) * memory->width + sourceRect.x + column]);
        }
        calls.push_back(std::move(call));
    }
};

} // namespace fonttest
