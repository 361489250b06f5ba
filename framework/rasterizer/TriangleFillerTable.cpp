// The process-wide filler table: filled once at start-up, rewritten only by
// registration, and read once per triangle by the dispatcher. All of it runs on
// the drawing thread, so it has no lock.
#include "framework/rasterizer/TriangleFillerTable.h"

// Maps a set of drawing flags and a destination layout to one slot number, then stores or calls
// the filler held there. Registration and dispatch both go through TriangleFillIndex, so a filler
// stored for a combination is the one that later draws it. Running InitTriangleFillerTable again
// puts the built-in fillers back over registered ones.
TriangleFiller TriangleFillerTable[kTriangleFillerCount] = {};

int32_t TriangleFillFormatBits(PixelFormatCode format)
{
    switch (format) {
    case PixelFormatCode::Rgb555:
        return TFB_FORMAT_555;
    case PixelFormatCode::Rgb565:
        return TFB_FORMAT_565;
    case PixelFormatCode::Rgb888:
        return TFB_FORMAT_888;
    default:
        return TFB_FORMAT_8888;
    }
}

int32_t TriangleFillIndex(
    uint8_t textured, uint8_t textureAlpha, uint8_t vertexColor, uint8_t tint, PixelFormatCode format, uint8_t bilinear)
{
    // A textured, tinted draw to Rgb565 with no other flag gives 16 | 2 | 0x40 = 82. Flags fill
    // bits 0 to 4 and the format bits 5 and 6, so the index stays within 0..127.
    return (textured ? TFB_TEXTURED : 0) | (textureAlpha ? TFB_TEXTURE_ALPHA : 0) | (vertexColor ? TFB_VERTEX_COLOR : 0)
        | (tint ? TFB_TINT : 0) | (bilinear ? TFB_BILINEAR : 0) | TriangleFillFormatBits(format);
}

void InitTriangleFillerTable()
{
    for (int32_t i = 0; i < kTriangleFillerCount; ++i)
        TriangleFillerTable[i] = DefaultTriangleFiller(i);
}

int32_t RegisterTriangleFiller(uint8_t textured, uint8_t textureAlpha, uint8_t vertexColor, uint8_t tint,
    PixelFormatCode format, uint8_t bilinear, TriangleFiller filler)
{
    int32_t index = TriangleFillIndex(textured, textureAlpha, vertexColor, tint, format, bilinear);
    TriangleFillerTable[index] = filler;
    return index;
}

void DispatchTriangleFill(uint8_t textured, uint8_t vertexColor, uint8_t tint, uint8_t textureAlpha,
    const FillerVertex* vertices, void* destination, uint32_t pitch, const FillerTexture& texture,
    const FillerColor& color, PixelFormatCode format, uint8_t bilinear, const RasterClipRect& clip)
{
    // The flags arrive here in another order than TriangleFillIndex takes them; as all are
    // uint8_t, the compiler would not notice a swap.
    TriangleFiller filler
        = TriangleFillerTable[TriangleFillIndex(textured, textureAlpha, vertexColor, tint, format, bilinear)];
    if (filler)
        filler(vertices, destination, pitch, texture, color, clip);
}
