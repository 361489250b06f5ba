/*
 * Checks how an in-memory image moves between its forms: 32-bit pixel words, a palette with
 * indices, native display colours and textures, plus the run maps cached beside them. The fixture
 * owns the application that images register with and builds small images from literal words. A
 * test that needs a display puts a fake one on the stack, which links itself in for its own
 * lifetime. Many checks read the image's fields directly, because getters such as GetPixels
 * rebuild a missing form and would hide whether it had been dropped.
 */
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/ImageAppServices.h"
#include "support/FakeGraphicsApp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A display for the images: its format, whether it draws in 3-D, and the
// textures it would read back.
class FakeDisplay : public ImageAppServices::DisplayLink {
public:
    NativeDisplay format = NativeDisplay::Argb8888();
    bool threeD = false;
    // When false, a read-back reports failure and leaves the pixel array as it was.
    bool readBackResult = false;
    uint32_t readBackWord = 0;
    std::vector<MemoryImage*> released;

    // The link is one shared static pointer, so two of these must not be alive at once: the first
    // to be destroyed would unlink the other. Images made before the display in a test outlive it
    // and are destroyed with no link set.
    FakeDisplay() { ImageAppServices::SetDisplayLink(this); }
    ~FakeDisplay() override { ImageAppServices::SetDisplayLink(nullptr); }

    bool Is3DAccelerated() override { return threeD; }
    const NativeDisplay* GetNativeDisplay() override { return &format; }
    void ReleaseImageFromDisplay(MemoryImage* image) override { released.push_back(image); }
    // Writes straight into the image's pixel array, so the caller must have allocated at least
    // PixelCount() words before asking. The guard word behind them is not touched.
    bool ReadBackTextures(MemoryImage* image) override
    {
        if (readBackResult)
            for (size_t i = 0; i < image->PixelCount(); ++i)
                image->pixels[i] = readBackWord;
        return readBackResult;
    }
    bool IsD3DTargetImage(Image*) override { return false; }
};

class MemoryImageTest : public ::testing::Test {
protected:
    // A fixture member, so it outlives the images local to a test body, which unregister from it
    // as they are destroyed.
    FakeGraphicsApp app;

    // An image holding the given words in one row per `width` words.
    std::unique_ptr<MemoryImage> Make(int width, int height, const std::vector<uint32_t>& words)
    {
        auto image = std::make_unique<MemoryImage>(&app);
        // The last argument asks for the alpha flags to be brought up to date within the call.
        // Tests can therefore read hasAlpha and hasTransparency at once and find pixelsChanged
        // false.
        image->SetPixels(words.data(), width, height, true);
        return image;
    }
    // Copies the map out, one byte per pixel, so that it can be compared whole with an expected
    // list.
    static std::vector<uint8_t> Runs(MemoryImage& image)
    {
        const uint8_t* runs = image.GetAlphaRuns();
        return std::vector<uint8_t>(runs, runs + image.PixelCount());
    }
};

TEST_F(MemoryImageTest, NewImagesHaveNoPixelsUntilAsked)
{
    MemoryImage image(&app);
    EXPECT_FALSE(image.pixels);
    EXPECT_EQ(image.changeCount, 0);
    uint32_t* pixels = image.GetPixels();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels[0], MemoryImage::kGuardWord); // 0 x 0: just the guard word

    image.SetSize(10, 5);
    EXPECT_TRUE(image.hasTransparency);
    EXPECT_TRUE(image.hasAlpha);
    // The pointer must be fetched again after SetSize: the earlier buffer belonged to a 0 x 0
    // image and had room for the guard word alone.
    pixels = image.GetPixels();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(pixels[i], 0u);
    // The guard sits at index width x height, here 10 x 5 = 50. Spelling out the number pins the
    // constant's value as well as its place.
    EXPECT_EQ(pixels[50], 0x4BEEFADEu);
}

TEST_F(MemoryImageTest, ImagesRegisterWhileTheyLive)
{
    EXPECT_TRUE(app.liveImages.empty());
    {
        MemoryImage a(&app);
        MemoryImage b(a);
        EXPECT_EQ(app.liveImages.size(), 2u);
        EXPECT_TRUE(app.liveImages.count(&a));
        MemoryImage global; // the global application is the one constructed last
        EXPECT_EQ(global.app, &app);
    }
    EXPECT_TRUE(app.liveImages.empty());

    FakeDisplay display;
    {
        // Made and destroyed while the display is linked, so its release is recorded. The images
        // above died with no display and left no trace here.
        MemoryImage gone(&app);
    }
    EXPECT_EQ(display.released.size(), 1u); // unregistering drops its textures
}

TEST_F(MemoryImageTest, AlphaFlagsScanOnlyChangedUnfixedPixels)
{
    struct Case {
        uint32_t odd;
        bool transparency, alpha;
    };
    for (Case c :
        { Case { 0xFF123456, false, false }, Case { 0x00123456, true, false }, Case { 0x80123456, false, true } }) {
        // The neighbours are opaque, so the middle word alone decides both flags: alpha 0 sets
        // only transparency, and an alpha between 0 and 255 sets only hasAlpha.
        auto image = Make(3, 1, { 0xFF000000, c.odd, 0xFFFFFFFF });
        EXPECT_EQ(image->hasTransparency, c.transparency) << std::hex << c.odd;
        EXPECT_EQ(image->hasAlpha, c.alpha) << std::hex << c.odd;
        EXPECT_FALSE(image->pixelsChanged);
    }

    auto fixed = Make(1, 1, { 0x80FFFFFF });
    // The pixel has alpha 0x80, which a scan would report as hasAlpha. Marking the bits changed
    // and updating must still leave the forced values alone.
    fixed->ForceAlphaFlags(false, false);
    fixed->NoteBitsChanged();
    fixed->UpdateAlphaFlags();
    EXPECT_FALSE(fixed->hasAlpha);
    EXPECT_TRUE(fixed->fixedAlphaFlags);

    MemoryImage empty(&app);
    empty.SetSize(4, 4);
    empty.hasAlpha = true;
    empty.UpdateAlphaFlags(); // no pixels and no colour table
    EXPECT_TRUE(empty.hasTransparency);
    EXPECT_FALSE(empty.hasAlpha);
}

TEST_F(MemoryImageTest, AlphaRunsCountPixelsLeftInEachRunCappedAt255)
{
    // Pixels group by alpha class (zero, full or partial), not by exact alpha or colour. The last
    // three, with alphas 0x80, 0x80 and 0x01, thus form one run counted 3, 2, 1.
    auto row = Make(6, 1, { 0x00000000, 0x00FFFFFF, 0xFF000000, 0x80000000, 0x80FFFFFF, 0x01000000 });
    EXPECT_EQ(Runs(*row), (std::vector<uint8_t> { 2, 1, 1, 3, 2, 1 }));

    for (int length : { 300, 600 }) {
        std::vector<uint32_t> opaque(size_t(length), 0xFF102030);
        auto image = Make(length, 1, opaque);
        std::vector<uint8_t> runs = Runs(*image);
        // The number of leading pixels with at least 255 left in the run. For 300 pixels it is 46:
        // pixel 45 still has 255 left, while pixel 46 has 254 and starts the countdown.
        int capped = length - 254;
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(runs[size_t(i)], i < capped ? 255 : length - i) << length << " at " << i;
    }

    // Runs never cross rows.
    auto twoRows = Make(2, 2, { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000 });
    EXPECT_EQ(Runs(*twoRows), (std::vector<uint8_t> { 2, 1, 2, 1 }));
    auto column = Make(1, 3, { 0xFF000000, 0xFF000000, 0x00000000 });
    EXPECT_EQ(Runs(*column), (std::vector<uint8_t> { 1, 1, 1 }));
    MemoryImage empty(&app);
    EXPECT_NE(empty.GetAlphaRuns(), nullptr);
}

TEST_F(MemoryImageTest, PaletteSlotsFollowFirstAppearance)
{
    const uint32_t a = 0xFF0000FF, b = 0x80FF0000, c = 0x00000000;
    // The translucent colour comes first and so takes slot 0, although the opaque one is declared
    // before it. Its second appearance reuses that slot.
    auto image = Make(4, 1, { b, a, b, c });
    ASSERT_TRUE(image->ConvertToPalette());
    EXPECT_FALSE(image->pixels);
    EXPECT_TRUE(image->paletteWish);
    EXPECT_EQ(image->colorTable[0], b);
    EXPECT_EQ(image->colorTable[1], a);
    EXPECT_EQ(image->colorTable[2], c);
    EXPECT_EQ(std::vector<uint8_t>(image->colorIndices.get(), image->colorIndices.get() + 4),
        (std::vector<uint8_t> { 0, 1, 0, 2 }));
    EXPECT_TRUE(image->ConvertToPalette()); // already palettised
}

TEST_F(MemoryImageTest, PaletteConversionFailsAtThe257thColourAndKeepsThePixels)
{
    std::vector<uint32_t> words;
    // Gives 256 different colours. For i = 255 the product is 0x010100FD, whose carry lands in a
    // bit the opaque alpha already sets, leaving 0xFF0100FD, which no other step produces.
    for (uint32_t i = 0; i < 256; ++i)
        words.push_back(0xFF000000 | (i * 0x010203));
    auto exact = Make(16, 16, words);
    EXPECT_TRUE(exact->ConvertToPalette());

    // Colour number 257, the one that no longer fits in a byte index.
    words.push_back(0x12345678);
    // Pads to 12 x 22 = 264 words with the colour of the first word, so the padding adds no new
    // colour.
    words.resize(264, 0xFF000000);
    auto tooMany = Make(12, 22, words);
    const uint32_t* before = tooMany->pixels.get();
    // Set beforehand so that the last check shows a failed conversion clearing it, not merely
    // leaving it false.
    tooMany->paletteWish = true;
    EXPECT_FALSE(tooMany->ConvertToPalette());
    EXPECT_EQ(tooMany->pixels.get(), before);
    EXPECT_EQ(std::memcmp(before, words.data(), words.size() * 4), 0);
    EXPECT_FALSE(tooMany->colorTable);
    EXPECT_FALSE(tooMany->colorIndices);
    EXPECT_FALSE(tooMany->paletteWish);
}

TEST_F(MemoryImageTest, LeavingPaletteFormKeepsColoursAndRunMapsUntilTheNextChange)
{
    std::vector<uint32_t> words = { 0xFF112233, 0x80445566, 0x00000000, 0xFF112233 };
    auto image = Make(2, 2, words);
    // Built before the conversion. Comparing addresses later shows that the same map is kept, not
    // an equal one rebuilt: changing form does not alter any pixel's alpha.
    const uint8_t* runs = image->GetAlphaRuns();
    ASSERT_TRUE(image->ConvertToPalette());
    EXPECT_EQ(image->GetAlphaRuns(), runs);
    const uint32_t* pixels = image->GetPixels();
    EXPECT_FALSE(image->colorTable);
    EXPECT_EQ(std::memcmp(pixels, words.data(), 16), 0);
    EXPECT_EQ(image->alphaRuns.get(), runs);

    // Drawing changes the content, so the map must go, or it would go on describing the old
    // pixels.
    image->FillRect(Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    EXPECT_FALSE(image->alphaRuns);
}

TEST_F(MemoryImageTest, NativeColoursPremultiplyIntoTheDisplayLayout)
{
    auto image = Make(3, 1, { 0xFFFF0000, 0x80FF0000, 0xFF00FF00 });
    const uint32_t* native = image->GetNativeColors(NativeDisplay::Rgb565());
    EXPECT_EQ(native[0], 0xFF00F800u); // all five red bits
    // The five-bit red field keeps the top bits of 128: 128 >> 3 = 16. Alpha stays in the top
    // byte, above the 16-bit colour.
    EXPECT_EQ(native[1], 0x80000000u | (16u << 11)); // red 255 at alpha 128 premultiplies to 128
    EXPECT_EQ(native[2], 0xFF0007E0u);
    // Once built, the cache is returned whatever display is passed.
    EXPECT_EQ(image->GetNativeColors(NativeDisplay::Argb8888()), native);

    auto argb = Make(2, 1, { 0xFF102030, 0x80FF8040 });
    const uint32_t* premultiplied = argb->GetNativeColors(NativeDisplay::Argb8888());
    EXPECT_EQ(premultiplied[0], 0xFF102030u);
    // At alpha 128 the channels 255, 128 and 64 are halved to 128, 64 and 32.
    EXPECT_EQ(premultiplied[1], 0x80000000u | (128u << 16) | (64u << 8) | 32u);
}

TEST_F(MemoryImageTest, AdditiveRunsSeparateBlackFromColour)
{
    // Here alpha matters only through premultiplying: opaque black and transparent white share a
    // run, as do the faint red and the half-transparent white.
    auto image = Make(5, 1, { 0xFF000000, 0x00FFFFFF, 0xFF010000, 0x80FFFFFF, 0xFF000000 });
    const uint8_t* runs = image->GetAdditiveRuns(NativeDisplay::Argb8888());
    // Transparent white premultiplies to black.
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 5), (std::vector<uint8_t> { 2, 1, 2, 1, 1 }));
    image->DiscardColorCaches();
    EXPECT_FALSE(image->additiveRuns);
    EXPECT_FALSE(image->nativeColors);
    // Built again here so that the discard below has an alpha map it could wrongly remove.
    image->GetAlphaRuns();
    image->DiscardColorCaches();
    EXPECT_TRUE(image->alphaRuns); // alpha runs do not depend on the display
    image->DiscardAllCaches();
    EXPECT_FALSE(image->alphaRuns);
}

TEST_F(MemoryImageTest, DroppedPixelsComeBackFromTheNativeColours)
{
    // The alphas are 255 or 0, and the one transparent word is also black. A transparent word with
    // colour could not come back, since premultiplying by 0 erases the colour.
    std::vector<uint32_t> words = { 0xFF102030, 0xFFFFFFFF, 0x00000000, 0xFF000001 };
    auto image = Make(2, 2, words);
    image->DropPixelBuffer(); // no display made yet: the pixels stay
    EXPECT_TRUE(image->pixels);
    EXPECT_TRUE(image->dropPixelsRequested);

    FakeDisplay display;
    // Carries out the drop that was only remembered above, now that there is a display whose
    // format the native colours can take.
    image->ApplyPendingOptions();
    EXPECT_FALSE(image->pixels);
    ASSERT_TRUE(image->nativeColors);
    const uint32_t* rebuilt = image->GetPixels();
    EXPECT_EQ(std::memcmp(rebuilt, words.data(), 16), 0); // opaque colours survive exactly
    EXPECT_EQ(rebuilt[4], MemoryImage::kGuardWord);

    // Partial alpha loses precision through the premultiplied form.
    auto faint = Make(1, 1, { 0x40C08040 });
    faint->DropPixelBuffer();
    // 192, 128, 64 at alpha 64 premultiply to 48, 32, 16 and divide back to 189, 126, 63.
    EXPECT_EQ(faint->GetPixels()[0], 0x40BD7E3Fu);

    // The format has to change before the drop, which is when the native colours are built from
    // it.
    display.format = NativeDisplay::Rgb565();
    auto narrow = Make(1, 1, { 0xFFFFFFFF });
    narrow->DropPixelBuffer();
    // Five bits give 31 << 3 = 0xF8 and green's six bits give 63 << 2 = 0xFC, so white does not
    // return as 0xFF.
    EXPECT_EQ(narrow->GetPixels()[0], 0xFFF8FCF8u); // low bits of narrow fields are zero
}

TEST_F(MemoryImageTest, ThreeDimensionalDisplaysDropPixelsOnlyOnceTexturesExist)
{
    FakeDisplay display;
    display.threeD = true;
    auto image = Make(2, 1, { 0xFF000001, 0xFF000002 });
    image->DropPixelBuffer();
    EXPECT_TRUE(image->pixels);

    int textures = 0;
    // A non-null pointer is enough to mark the image as having textures. It refers to a local, so
    // it is cleared before the test ends and the image is destroyed.
    image->textureData = &textures;
    // Puts the content in palette form first, so the drop is seen to discard the table and not
    // just a pixel array.
    image->ConvertToPalette();
    image->DropPixelBuffer();
    EXPECT_FALSE(image->pixels);
    EXPECT_FALSE(image->colorTable); // the textures hold the content

    display.readBackResult = true;
    display.readBackWord = 0xFF0A0B0C;
    EXPECT_EQ(image->GetPixels()[1], 0xFF0A0B0Cu);
    // Without this GetPixels would return the array filled by the first read-back and never ask
    // the display again.
    image->pixels.reset();
    display.readBackResult = false;
    EXPECT_EQ(image->GetPixels()[0], 0u); // textures that no longer match: transparent black
    image->textureData = nullptr;
}

TEST_F(MemoryImageTest, SetPixelsAndClearPixels)
{
    auto image = Make(2, 1, { 1, 2 });
    int count = image->changeCount;
    image->SetPixels(image->pixels.get(), 2, 1, true); // its own array: nothing
    EXPECT_EQ(image->changeCount, count);

    const uint32_t bigger[] = { 5, 6, 7, 8, 9, 10 };
    // Passing false leaves the alpha flags unscanned, which is why pixelsChanged stays set. The
    // new size and the new content together count as one change.
    image->SetPixels(bigger, 3, 2, false);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->pixels[5], 10u);
    EXPECT_EQ(image->pixels[6], MemoryImage::kGuardWord);
    EXPECT_EQ(image->changeCount, count + 1);
    EXPECT_TRUE(image->pixelsChanged);

    image->ClearPixels();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image->pixels[i], 0u);
    // Clearing must zero exactly width x height words or put the guard back afterwards.
    EXPECT_EQ(image->pixels[6], MemoryImage::kGuardWord);
}

TEST_F(MemoryImageTest, SizesThatCannotBeAllocatedAreRefused)
{
    // These sizes used to wrap in a 32-bit byte count and allocate a small block
    // that drawing then overran.
    MemoryImage image(&app);
    image.SetSize(4, 4);
    // In 32 bits, INT_MAX x INT_MAX x 4 wraps round to just 4 bytes.
    EXPECT_THROW(image.SetSize(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_THROW(image.SetSize(-1, 10), std::bad_alloc);
    uint32_t word = 0;
    // The source holds a single word, so the size has to be refused before anything is read from
    // it.
    EXPECT_THROW(image.SetPixels(&word, INT_MAX, INT_MAX, false), std::bad_alloc);
    EXPECT_EQ(image.width, 4); // the image is left as it was
    EXPECT_EQ(image.height, 4);
    // The product is 4295032832, which needs 33 bits; cut to 32 it would be 65536.
    EXPECT_EQ(MemoryImage::CheckedPixelCount(65536, 65537), size_t(65536) * 65537);
}

TEST_F(MemoryImageTest, CopiesTakeEveryFormAndCacheButNoTextures)
{
    auto palettised = Make(2, 1, { 0xFF0000FF, 0x80FF0000 });
    palettised->GetAlphaRuns();
    palettised->ConvertToPalette();
    // Asked for in palette form, the native colours hold one word per palette slot, which is why
    // 256 x 4 = 1024 bytes are compared below, as for the table.
    palettised->GetNativeColors(NativeDisplay::Argb8888());
    int textures = 0;
    palettised->textureData = &textures;
    palettised->SetFastBlitHint(true);

    MemoryImage copy(*palettised);
    EXPECT_EQ(copy.textureData, nullptr);
    EXPECT_TRUE(copy.fastBlitHint);
    EXPECT_TRUE(copy.paletteWish);
    ASSERT_TRUE(copy.colorTable);
    EXPECT_FALSE(copy.pixels);
    EXPECT_EQ(std::memcmp(copy.colorTable.get(), palettised->colorTable.get(), 1024), 0);
    EXPECT_EQ(copy.colorIndices[1], 1);
    EXPECT_EQ(std::memcmp(copy.nativeColors.get(), palettised->nativeColors.get(), 1024), 0);
    EXPECT_EQ(copy.alphaRuns[0], 1);
    EXPECT_EQ(copy.changeCount, palettised->changeCount);
    palettised->textureData = nullptr;

    // A source holding only native colours is copied as pixels and keeps its form.
    FakeDisplay display;
    auto dropped = Make(1, 1, { 0xFF445566 });
    dropped->DropPixelBuffer();
    MemoryImage fromNative(*dropped);
    // Copying must not rebuild pixels in the source as a side effect, which would undo the drop.
    EXPECT_FALSE(dropped->pixels);
    ASSERT_TRUE(fromNative.pixels);
    EXPECT_EQ(fromNative.pixels[0], 0xFF445566u);
}

} // namespace
