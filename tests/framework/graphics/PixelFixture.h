// What the pixel tests of the in-memory image share: packing and reading channels
// of 0xAARRGGBB words, and a fixture that makes small images from words and reads
// them back.
#pragma once

#include "framework/graphics/BlendMath.h"
#include "framework/graphics/MemoryImage.h"
#include "support/FakeGraphicsApp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t Word(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
using BlendMath::A;
using BlendMath::B;
using BlendMath::G;
using BlendMath::R;

class PixelTest : public ::testing::Test {
protected:
    FakeGraphicsApp app;

    std::unique_ptr<MemoryImage> Make(int width, int height, const std::vector<uint32_t>& words)
    {
        auto image = std::make_unique<MemoryImage>(&app);
        image->SetPixels(words.data(), width, height, true);
        return image;
    }
    std::unique_ptr<MemoryImage> Filled(int width, int height, uint32_t word)
    {
        return Make(width, height, std::vector<uint32_t>(size_t(width) * size_t(height), word));
    }
    static uint32_t At(MemoryImage& image, int x, int y) { return image.GetPixels()[y * image.width + x]; }
    static std::vector<uint32_t> Words(MemoryImage& image)
    {
        const uint32_t* p = image.GetPixels();
        return std::vector<uint32_t>(p, p + size_t(image.width) * size_t(image.height));
    }
};
