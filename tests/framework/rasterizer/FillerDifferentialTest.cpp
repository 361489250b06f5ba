// Every table entry against the reference model: seeded random triangles,
// textures, colours and destinations must come out identical pixel for pixel,
// also inside a clip rectangle, and no filler may write outside its triangle's
// own rows and columns or outside the clip.
#include "ReferenceFiller.h"

#include "framework/rasterizer/TriangleFillerTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 29;
constexpr int kGuard = 3; // spare words at the end of each row

class Scene {
public:
    explicit Scene(uint32_t seed)
        : random(seed)
    {
    }

    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    template <typename T> T Pick(std::initializer_list<T> values)
    {
        return values.begin()[Between(0, int(values.size()) - 1)];
    }

    // A position in 16.16 inside [0, limit - 1] pixels: whole, half or any fraction.
    int32_t Coordinate(int limit)
    {
        int whole = Between(0, limit - 1);
        switch (Between(0, 3)) {
        case 0:
            return whole << 16;
        case 1:
            return std::min(whole << 16 | 0x8000, (limit - 1) << 16);
        default:
            return std::min(Between(0, 0xFFFF) + (whole << 16), (limit - 1) << 16);
        }
    }

    int32_t Channel()
    {
        return Pick<int32_t>({ 0, 8, 9, 128, 239, 240, 241, 255, Between(0, 255), Between(0, 255) }) << 16;
    }

    uint32_t TexelAlpha() { return uint32_t(Pick<int>({ 0, 8, 9, 239, 240, 255, 255, Between(0, 255) })); }

    void MakeTriangle(FillerVertex* v, int textureWidth, int textureHeight)
    {
        int shape = Between(0, 9);
        for (int i = 0; i < 3; ++i) {
            v[i].x = Coordinate(kWidth);
            v[i].y = Coordinate(kHeight);
        }
        if (shape == 0)
            v[1].y = v[0].y; // flat top or bottom
        if (shape == 1) { // a sliver: two vertices a few units apart
            v[1].x = std::max(0, v[0].x - Between(0, 3));
            v[1].y = std::max(0, v[0].y - Between(0, 3));
        }
        if (shape == 2) { // collinear
            v[2].x = v[0].x / 2 + v[1].x / 2;
            v[2].y = v[0].y / 2 + v[1].y / 2;
        }
        if (shape == 3) { // a very flat sliver across the whole width
            v[0].x = 0;
            v[1].x = (kWidth - 1) << 16;
            v[1].y = v[0].y + Between(1, 3);
            v[2].x = Between(0, kWidth - 1) << 16;
            v[2].y = v[0].y + Between(0, 2);
        }
        for (int i = 0; i < 3; ++i) {
            // Texture positions from a little before the texture to a little past it.
            v[i].u = Between(-textureWidth * 20000, textureWidth * 86000);
            v[i].v = Between(-textureHeight * 20000, textureHeight * 86000);
            v[i].a = Channel();
            v[i].r = Channel();
            v[i].g = Channel();
            v[i].b = Channel();
        }
    }

    std::mt19937 random;
};

struct Run {
    std::vector<uint8_t> fast, reference;
    uint32_t pitch;
};

uint32_t BytesPerPixel(int entry)
{
    return (entry >> 5) < 2 ? 4 : 2;
}

TEST(TriangleFillers, EveryEntryMatchesTheReferenceModel)
{
    InitTriangleFillerTable();
    for (int entry = 0; entry < kTriangleFillerCount; ++entry) {
        Scene scene(1000 + uint32_t(entry));
        int mismatches = 0;
        int changedPixels = 0;
        for (int trial = 0; trial < 150 && mismatches == 0; ++trial) {
            // Texture: small, with alphas at and around the thresholds.
            int tw = scene.Between(1, 9), th = scene.Between(1, 9);
            std::vector<uint32_t> texels(size_t(tw * th));
            for (uint32_t& t : texels)
                t = scene.TexelAlpha() << 24 | uint32_t(scene.Between(0, 0xFFFFFF));
            FillerTexture texture { texels.data(), uint32_t(tw), uint32_t(tw * th) };
            FillerColor tint { scene.Pick<int32_t>({ 255, 255, 0, 1, 240, 241, 254, scene.Between(0, 255) }),
                scene.Between(0, 255), scene.Pick<int32_t>({ 255, scene.Between(0, 255) }), scene.Between(0, 255) };

            FillerVertex vertices[3];
            scene.MakeTriangle(vertices, tw, th);

            const uint32_t bpp = BytesPerPixel(entry);
            // An odd pitch: the row step is rounded down to whole pixels.
            const uint32_t pitch = (kWidth + kGuard) * bpp + 1;
            std::vector<uint8_t> fast(pitch * kHeight + 4);
            for (size_t i = 0; i < fast.size(); i += 4) {
                uint32_t word = uint32_t(scene.random());
                uint32_t alpha = uint32_t(scene.Pick<int>({ 0, 255, scene.Between(0, 255) }));
                word = (word & 0x00FFFFFF) | alpha << 24;
                std::memcpy(&fast[i], &word, std::min<size_t>(4, fast.size() - i));
            }
            std::vector<uint8_t> reference = fast;
            const std::vector<uint8_t> before = fast;

            FillerVertex copy[3];
            std::memcpy(copy, vertices, sizeof copy);
            const RasterClipRect whole { 0, 0, kWidth + kGuard, kHeight };
            TriangleFillerTable[entry](vertices, fast.data(), pitch, texture, tint, whole);
            ReferenceFill(entry, vertices, reference.data(), pitch, texture, tint);
            ASSERT_EQ(0, std::memcmp(copy, vertices, sizeof copy)) << "entry " << entry << " changed its vertices";

            // Clipped to a part of the destination, the filler paints inside the
            // part what the model paints for the whole triangle, and nothing
            // outside it.
            {
                RasterClipRect clip;
                clip.x = scene.Between(0, kWidth - 1);
                clip.y = scene.Between(0, kHeight - 1);
                clip.width = scene.Between(1, kWidth + kGuard - clip.x);
                clip.height = scene.Between(1, kHeight - clip.y);
                std::vector<uint8_t> part = before;
                TriangleFillerTable[entry](vertices, part.data(), pitch, texture, tint, clip);
                const int64_t stride = pitch / bpp * bpp;
                for (size_t i = 0; i < part.size(); ++i) {
                    const int64_t row = int64_t(i) / stride, column = (int64_t(i) % stride) / int64_t(bpp);
                    const bool inClip = int64_t(i) < stride * kHeight && column >= clip.x
                        && column < clip.x + clip.width && row >= clip.y && row < clip.y + clip.height;
                    if (part[i] != (inClip ? reference[i] : before[i])) {
                        ADD_FAILURE() << "entry " << entry << " trial " << trial << " clipped to " << clip.x << ","
                                      << clip.y << " " << clip.width << "x" << clip.height << " differs at (" << column
                                      << ", " << row << ")";
                        ++mismatches;
                        break;
                    }
                }
            }

            for (size_t i = 0; i < fast.size(); ++i) {
                if (fast[i] != reference[i]) {
                    size_t row = i / (pitch / bpp * bpp), column = (i % (pitch / bpp * bpp)) / bpp;
                    ADD_FAILURE() << "entry " << entry << " trial " << trial << " differs at (" << column << ", " << row
                                  << ") byte " << i % bpp << ": " << int(fast[i]) << " vs " << int(reference[i]);
                    ++mismatches;
                    break;
                }
            }

            for (size_t i = 0; i + bpp <= fast.size(); i += bpp)
                changedPixels += std::memcmp(&fast[i], &before[i], bpp) != 0;

            // Nothing outside the triangle's own rows and columns changes.
            int32_t minX = std::min({ vertices[0].x, vertices[1].x, vertices[2].x });
            int32_t maxX = std::max({ vertices[0].x, vertices[1].x, vertices[2].x });
            int32_t minY = std::min({ vertices[0].y, vertices[1].y, vertices[2].y });
            int32_t maxY = std::max({ vertices[0].y, vertices[1].y, vertices[2].y });
            const int64_t stride = pitch / bpp * bpp;
            for (size_t i = 0; i < fast.size(); ++i) {
                int64_t row = int64_t(i) / stride, column = (int64_t(i) % stride) / int64_t(bpp);
                bool inside = row >= (int64_t(minY) + 0xFFFF) >> 16 && row < (int64_t(maxY) + 0xFFFF) >> 16
                    && column >= (int64_t(minX) + 0xFFFF) >> 16 && column < (int64_t(maxX) + 0xFFFF) >> 16
                    && int64_t(i) % stride < int64_t(kWidth + kGuard) * bpp;
                if (!inside && fast[i] != before[i]) {
                    ADD_FAILURE() << "entry " << entry << " wrote outside its triangle at (" << column << ", " << row
                                  << ")";
                    ++mismatches;
                    break;
                }
            }
        }
        // The untextured entries without vertex colour draw nothing; every other
        // entry must have drawn plenty for the comparison to mean anything (the
        // tinted ones draw nothing in the trials whose tint alpha is 0).
        bool drawsNothing = !(entry & TFB_TEXTURED) && !(entry & TFB_VERTEX_COLOR);
        if (drawsNothing)
            EXPECT_EQ(changedPixels, 0) << "entry " << entry;
        else
            EXPECT_GT(changedPixels, (entry & TFB_TINT) ? 2500 : 3000) << "entry " << entry;
    }
}

// Fillers called directly with triangles whose slopes do not fit 16.16: the
// values they compute are meaningless, but they still write only inside the
// vertices' own rows and columns and agree with the model.
TEST(TriangleFillers, SliversWithOverflowingSlopesStayInsideTheirBounds)
{
    InitTriangleFillerTable();
    Scene scene(77);
    for (int entry = 0; entry < kTriangleFillerCount; ++entry) {
        for (int trial = 0; trial < 20; ++trial) {
            FillerVertex v[3];
            // The top vertex sits just above row 5, so the first row is reached by
            // a sub-row step along the runaway slopes.
            v[0] = { 0, (5 << 16) - scene.Between(1, 3), 0, 0, 0, 0, 0, 0 };
            v[1] = { (kWidth - 1) << 16, (5 << 16) + scene.Between(1, 2), 255 << 16, 255 << 16, 0, 255 << 16,
                INT32_MAX - scene.Between(0, 100), INT32_MIN + scene.Between(0, 100) };
            v[2] = { scene.Between(0, (kWidth - 1) << 16), (5 << 16) + scene.Between(0, 3), -5 << 16, 300 << 16,
                128 << 16, 0, scene.Between(-1000000, 1000000), 0 };
            if (trial & 1) { // mirrored, so that either edge can be the one that runs away
                for (FillerVertex& vertex : v)
                    vertex.x = ((kWidth - 1) << 16) - vertex.x;
            }
            if (trial & 2)
                std::swap(v[0], v[2]);
            uint32_t texels[4] = { 0xFFFFFFFF, 0x80808080, 0x10FF0000, 0xFF00FF00 };
            FillerTexture texture { texels, 2, 4 };
            FillerColor tint { 200, 100, 50, 250 };
            const uint32_t bpp = BytesPerPixel(entry);
            const uint32_t pitch = kWidth * bpp;
            std::vector<uint8_t> fast(pitch * kHeight, 0x5A), reference(pitch * kHeight, 0x5A);
            TriangleFillerTable[entry](v, fast.data(), pitch, texture, tint, { 0, 0, kWidth, kHeight });
            ReferenceFill(entry, v, reference.data(), pitch, texture, tint);
            ASSERT_EQ(fast, reference) << "entry " << entry;
            for (size_t i = 0; i < fast.size(); ++i) {
                if (fast[i] != 0x5A) {
                    ASSERT_EQ(i / pitch, 5u) << "entry " << entry << " wrote row " << i / pitch;
                }
            }
        }
    }
}

} // namespace
