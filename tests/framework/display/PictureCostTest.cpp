// What a picture is admitted to the picture budget for, against figures worked
// out by hand from the buffers a picture shown on the display keeps: an
// overcount would refuse pictures that fit, an undercount would let the budget
// be passed. The figures are not taken from the cost function, so a change of
// either shows here; the buffers are made one by one, as the drawing code makes
// them, and the picture's own count of them must reach the same figure.
#include "DisplayFixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Shown {
    const char* name;
    bool sixteenBits; // a window on a 5-6-5 desktop, else on a 32-bit one
    int width, height;
    uint64_t keeps; // worked out by hand below
};

// pixels: width × height 32-bit words and one guard word after them;
// display surface: its pitch (the row in the display's format, 4 bytes a pixel
//   on a 32-bit display and 2 on a 16-bit one, made up to whole 16 bytes) times
//   the height;
// native colours: one 32-bit word a pixel, on either display;
// alpha runs and additive runs: one byte a pixel each.
const Shown kShown[] = {
    // 5000 pixels: (5000 + 1) × 4 + 400 × 50 + 5000 × 4 + 5000 + 5000
    //   = 20004 + 20000 + 20000 + 10000
    { "100 x 50 on a 32-bit desktop", false, 100, 50, 70004 },
    // 5000 pixels: 20004 + 208 × 50 (200 bytes made up to 208) + 20000 + 10000
    { "100 x 50 on a 16-bit desktop", true, 100, 50, 60404 },
    // 101 × 37 = 3737 pixels: (3737 + 1) × 4 + 416 × 37 (404 made up to 416)
    //   + 3737 × 4 + 2 × 3737 = 14952 + 15392 + 14948 + 7474
    { "101 x 37 on a 32-bit desktop", false, 101, 37, 52766 },
    // 3737 pixels: 14952 + 208 × 37 (202 made up to 208) + 14948 + 7474
    { "101 x 37 on a 16-bit desktop", true, 101, 37, 45070 },
    // one pixel: 2 × 4 + 16 (4 or 2 bytes made up to 16) + 4 + 2
    { "1 x 1 on a 32-bit desktop", false, 1, 1, 30 },
    { "1 x 1 on a 16-bit desktop", true, 1, 1, 30 },
};

class PictureCostTest : public DisplayTest {
protected:
    void Start(const Shown& shown)
    {
        Facility().SetDesktopFormat(
            shown.sixteenBits ? platform::DisplayPixelFormat::Rgb565() : platform::DisplayPixelFormat::Rgb888());
        app = MakeApp();
        app->width = 16, app->height = 8, app->colorDepth = 32, app->windowed = true;
        app->StartUp();
        // Opaque, so that the picture is drawn from a display surface.
        app->pictureReader = [shown](const std::string&, std::vector<uint32_t>& pixels, int& width, int& height) {
            width = shown.width;
            height = shown.height;
            pixels.resize(size_t(width) * size_t(height));
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            return true;
        };
    }
};

} // namespace

TEST_F(PictureCostTest, APictureIsAdmittedForAllItKeepsOnceShownAndNoMore)
{
    for (const Shown& shown : kShown) {
        SCOPED_TRACE(shown.name);
        Start(shown);
        ASSERT_EQ(ImageAppServices::GetNativeDisplay(app.get())->pixelDepth, shown.sixteenBits ? 16 : 32)
            << "the display took the desktop's depth";
        EXPECT_EQ(app->PictureCost(shown.width, shown.height), shown.keeps);

        // The same figure from the picture itself, every buffer made.
        std::unique_ptr<DDImage> picture(app->LoadDisplayImage("reef.png", false));
        ASSERT_NE(picture, nullptr);
        const NativeDisplay display = *ImageAppServices::GetNativeDisplay(app.get());
        picture->GetNativeColors(display);
        picture->GetAlphaRuns();
        picture->GetAdditiveRuns(display);
        ASSERT_TRUE(picture->GenerateSurface());
        EXPECT_EQ(picture->kept.Bytes(), shown.keeps);
        EXPECT_EQ(app->pictureBudget.Held(), shown.keeps);
        picture.reset();
        app.reset();
    }
}
