// What a picture counts in the picture budget is what its buffers really take
// from the allocator: after each step that makes or drops a buffer (pixels,
// native colours, run maps, palette form, display surface, a copy), the bytes
// the heap gained since the picture was made match the picture's own count
// within a few small objects, and the budget holds at least that count. An
// image that kept a buffer outside its count would show here as heap the
// count does not have. A font's scaled layers and their copies are held to
// the same test.
#include "DisplayFixture.h"

#include "framework/graphics/ImageFont.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Under AddressSanitizer and ThreadSanitizer the sanitizer's own allocator
// serves the program, and the C library's counts stay at zero. The thread
// sanitizer's allocator counts whole size classes, more than a buffer asks
// for: there the heap is not compared (the address sanitizer's run does).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define REEFCAST_SANITIZER_HEAP 1
#endif
#if __has_feature(thread_sanitizer)
#define REEFCAST_TSAN_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REEFCAST_SANITIZER_HEAP 1
#endif
#if defined(__SANITIZE_THREAD__)
#define REEFCAST_TSAN_HEAP 1
#endif
#ifdef REEFCAST_TSAN_HEAP
constexpr bool kHeapCompared = false;
#else
constexpr bool kHeapCompared = true;
#endif

#ifdef REEFCAST_SANITIZER_HEAP
// The sanitizer's allocator reports the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the program holds from the allocator now.
uint64_t HeapInUse()
{
#ifdef REEFCAST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks + mallinfo2().hblkhd;
#endif
}

// The allowance for the small objects a step makes beside the buffers (a
// surface's record, shared-pointer blocks): far below the smallest buffer of
// the picture below (a run map, 128 x 96 bytes).
constexpr int64_t kSmallObjects = 2048;

class ImageKeptBytesTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        app = MakeApp();
        app->width = 16, app->height = 8, app->colorDepth = 32, app->windowed = true;
        app->StartUp();
        // Opaque, in four colours: every cache and the palette form can be made.
        app->pictureReader = [](const std::string&, std::vector<uint32_t>& pixels, int& width, int& height) {
            width = 128;
            height = 96;
            pixels.resize(size_t(width) * size_t(height));
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = 0xFF000000u | uint32_t(i % 4) * 0x3F2F1Fu;
            return true;
        };
    }
};

} // namespace

TEST_F(ImageKeptBytesTest, ThePictureCountsTheBuffersItReallyHolds)
{
    const uint64_t before = HeapInUse();
    std::unique_ptr<DDImage> picture(app->LoadDisplayImage("reef.png", false));
    ASSERT_NE(picture, nullptr);
    const NativeDisplay display = *ImageAppServices::GetNativeDisplay(app.get());
    std::unique_ptr<DDImage> copy;

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "loaded", [] {} },
        { "native colours", [&] { picture->GetNativeColors(display); } },
        { "alpha runs", [&] { picture->GetAlphaRuns(); } },
        { "additive runs", [&] { picture->GetAdditiveRuns(display); } },
        { "surface", [&] { ASSERT_TRUE(picture->GenerateSurface()); } },
        { "memory bits dropped", [&] { picture->DiscardMemoryBits(); } },
        { "pixels read back", [&] { ASSERT_NE(picture->GetPixels(), nullptr); } },
        { "palette form", [&] { ASSERT_TRUE(picture->ConvertToPalette()); } },
        { "surface deleted", [&] { picture->DeleteSurface(); } },
        { "caches discarded", [&] { picture->DiscardAllCaches(); } },
        { "copied", [&] { copy.reset(app->DuplicateImage(picture.get())); } },
        { "copy drawn on",
            [&] {
                copy->GetPixels();
                copy->NoteBitsChanged();
                copy->GetAlphaRuns();
            } },
        { "copy freed", [&] { copy.reset(); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        const uint64_t counted = picture->kept.Bytes() + (copy ? copy->kept.Bytes() : 0);
        const int64_t heap = int64_t(HeapInUse() - before);
        if (kHeapCompared) {
            EXPECT_LE(heap, int64_t(counted) + kSmallObjects) << "heap the pictures hold outside their count";
            EXPECT_GE(heap, int64_t(counted) - kSmallObjects) << "a count of buffers the pictures do not hold";
        }
        // The budget counts at least what the buffers hold, and what a picture
        // was admitted for covers all it holds here.
        EXPECT_GE(app->pictureBudget.Held(), counted);
        EXPECT_LE(picture->kept.Bytes(), app->PictureCost(128, 96));
    }
    picture.reset();
    EXPECT_EQ(app->pictureBudget.Held(), 0u);
}

TEST_F(ImageKeptBytesTest, ABufferPastTheAdmissionHoldsBackTheNextLoad)
{
    // Room for exactly two pictures as admitted. When the first holds more than
    // it was admitted for (here a palette form beside its pixels, native colours
    // and both run maps), the budget counts the more, and the second is refused.
    app->pictureBudgetBytes = 2 * app->PictureCost(128, 96);
    std::unique_ptr<DDImage> first(app->LoadDisplayImage("a.png", false));
    ASSERT_NE(first, nullptr);
    const NativeDisplay display = *ImageAppServices::GetNativeDisplay(app.get());
    ASSERT_TRUE(first->GenerateSurface());
    first->GetNativeColors(display);
    first->GetAlphaRuns();
    first->GetAdditiveRuns(display);
    first->colorIndices.Allocate(first->PixelCount());
    ASSERT_GT(first->kept.Bytes(), app->PictureCost(128, 96));
    EXPECT_EQ(app->pictureBudget.Held(), first->kept.Bytes());
    EXPECT_EQ(std::unique_ptr<DDImage>(app->LoadDisplayImage("b.png", false)), nullptr);
    first->colorIndices.reset();
    EXPECT_NE(std::unique_ptr<DDImage>(app->LoadDisplayImage("b.png", false)), nullptr);
}

TEST_F(ImageKeptBytesTest, AFontsScaledLayerAndItsCopyCountWhatTheyReallyHold)
{
    // One glyph, the whole 128 x 96 picture, at 10 points asked at 30: the
    // layer is packed into a 384 x 288 picture of the font's own (made in 32
    // bits, kept as a palette form), and a clone of the font copies it. The
    // heap gained after each step is what those pictures' buffers count, within
    // the font's own small objects (rectangle tables, layer records), and the
    // budget holds at least that.
    std::ofstream(folder / "font.txt") << "CreateLayer A; LayerSetImage A 'glyphs.png';\n"
                                          "LayerSetImageMap A (\"A\") ((0, 0, 128, 96));\n"
                                          "LayerSetCharWidths A (\"A\") (128); LayerSetPointSize A 10;\n";
    auto font = std::make_unique<ImageFont>(app.get(), folder / "font.txt");
    ASSERT_TRUE(font->fontData->loaded);
    constexpr int64_t kFontObjects = 16384; // far below the layer's 110 592 palette bytes
    const uint64_t before = HeapInUse();
    const uint64_t heldBefore = app->pictureBudget.Held();
    std::unique_ptr<Font> clone;
    auto keptBy = [](Font* owner) -> uint64_t {
        auto* imageFont = static_cast<ImageFont*>(owner);
        if (!owner || imageFont->activeLayers.empty() || !imageFont->activeLayers.front().ownsImage)
            return 0;
        return static_cast<MemoryImage*>(imageFont->activeLayers.front().image)->kept.Bytes();
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "layer packed",
            [&] {
                font->SetPointSize(30);
                font->EnsureLayersPrepared();
            } },
        { "font cloned", [&] { clone.reset(font->Clone()); } },
        { "clone freed", [&] { clone.reset(); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        const uint64_t counted = keptBy(font.get()) + keptBy(clone.get());
        EXPECT_GE(counted, uint64_t { 384 } * 288);
        const int64_t heap = int64_t(HeapInUse() - before);
        if (kHeapCompared) {
            EXPECT_LE(heap, int64_t(counted) + kFontObjects) << "heap the layers hold outside their count";
            EXPECT_GE(heap, int64_t(counted) - kFontObjects) << "a count of buffers the layers do not hold";
        }
        EXPECT_GE(app->pictureBudget.Held() - heldBefore, counted);
    }
}
