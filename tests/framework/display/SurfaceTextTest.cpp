// System-font text on surface images: drawn straight onto the surface, each
// pixel moved toward the text colour by the glyph coverage, the cell's top one
// pixel below where an in-memory target gets it, within the clip, and with the
// copy of the pixels in memory dropped.
#include "DisplayFixture.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/SysFont.h"
#include "framework/platform/SystemFonts.h"

namespace {

constexpr int kW = 48, kH = 24;

class SurfaceTextTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(OpenLayout(0, kW, kH), RESULT_OK); // 32-bit window
        font = std::make_unique<SysFont>("DejaVu Sans", app.get(), 9, 0);
        platform::SystemFontSpec spec;
        spec.faceName = "DejaVu Sans";
        spec.height = font->RequestedHeight();
        glyphs = platform::SystemFont::Create(spec);
        ASSERT_NE(glyphs, nullptr);
    }

    // The coverage of the text with its cell's top-left at (0, 0).
    std::vector<uint8_t> Coverage(const std::u16string& text, int& width, int& height)
    {
        width = glyphs->MeasureText(text) + 2;
        height = font->GetHeight() + 1;
        std::vector<uint8_t> cell(size_t(width) * height);
        glyphs->RenderCoverage(text, 0, 0, cell.data(), width, height, width);
        return cell;
    }

    // The first row with a pixel other than black, or -1.
    template <typename Pixel> static int FirstInkedRow(Pixel pixel)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((pixel(x, y) & 0xFFFFFF) != 0)
                    return y;
        return -1;
    }

    std::unique_ptr<SysFont> font;
    std::unique_ptr<platform::SystemFont> glyphs;
};

TEST_F(SurfaceTextTest, TextBlendsOntoTheSurfaceByCoverageWithinTheClip)
{
    DDImage target(dd);
    target.SetSize(kW, kH);
    Graphics g(&target);
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, 0, kW, kH);
    g.Translate(3, 2);
    g.NarrowClipRect(0, 0, 30, kH); // target columns 3 to 32
    g.SetFont(font.get());
    g.SetColor(Color(200, 100, 50));
    g.DrawText(u"Hi", 1, font->GetAscent());

    int width = 0, height = 0;
    const std::vector<uint8_t> cell = Coverage(u"Hi", width, height);
    const int left = 1 + 3, top = 1 + 2; // the baseline's ascent above, one pixel lower, translated
    int inked = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint32_t c = 0;
            if (x >= left && x < left + width && y >= top && y < top + height && x >= 3 && x < 33)
                c = cell[size_t(y - top) * width + (x - left)];
            const uint32_t expected = (200 * c + 127) / 255 << 16 | (100 * c + 127) / 255 << 8 | (50 * c + 127) / 255;
            ASSERT_EQ(RawPixel(&target, x, y) & 0xFFFFFF, expected) << x << "," << y;
            inked += c != 0;
        }
    }
    EXPECT_GT(inked, 10);
}

TEST_F(SurfaceTextTest, SurfaceTextSitsOnePixelBelowMemoryText)
{
    DDImage surfaceTarget(dd);
    surfaceTarget.SetSize(kW, kH);
    MemoryImage memoryTarget(app.get());
    memoryTarget.SetSize(kW, kH);
    for (Image* target : { static_cast<Image*>(&surfaceTarget), static_cast<Image*>(&memoryTarget) }) {
        Graphics g(target);
        g.SetColor(Color(0, 0, 0));
        g.FillRect(0, 0, kW, kH);
        g.SetFont(font.get());
        g.SetColor(Color(255, 255, 255));
        g.DrawText(u"Tk", 2, font->GetAscent() + 4);
    }
    const int surfaceRow = FirstInkedRow([&](int x, int y) { return RawPixel(&surfaceTarget, x, y); });
    const uint32_t* memory = memoryTarget.GetPixels();
    const int memoryRow = FirstInkedRow([&](int x, int y) { return memory[y * kW + x]; });
    ASSERT_GE(memoryRow, 0);
    EXPECT_EQ(surfaceRow, memoryRow + 1);
}

TEST_F(SurfaceTextTest, ShadowAndDoubleStrikeDrawBehindAndBeside)
{
    DDImage target(dd);
    target.SetSize(kW, kH);
    Graphics g(&target);
    g.SetColor(Color(255, 255, 255));
    g.FillRect(0, 0, kW, kH);
    font->shadow = true;
    font->doubleStrike = true;
    g.SetFont(font.get());
    g.SetColor(Color(255, 255, 255));
    g.DrawText(u"l", 4, font->GetAscent());
    // White text over white shows only its black shadow: the coverage of the
    // passes at (+1, +1) and (+2, +1), each cut back by the white passes drawn
    // after it at (0, 0) and (+1, 0).
    int width = 0, height = 0;
    const std::vector<uint8_t> cell = Coverage(u"l", width, height);
    auto at = [&](int x, int y) -> uint32_t {
        return x >= 0 && y >= 0 && x < width && y < height ? cell[size_t(y) * width + x] : 0;
    };
    const int left = 4, top = 1;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint32_t v = 255;
            for (auto [dx, dy, ink] : { std::tuple { 1, 1, 0u }, std::tuple { 2, 1, 0u }, std::tuple { 0, 0, 255u },
                     std::tuple { 1, 0, 255u } }) {
                uint32_t c = at(x - left - dx, y - top - dy);
                v = (ink * c + v * (255 - c) + 127) / 255;
            }
            ASSERT_EQ(RawPixel(&target, x, y) & 0xFF, v) << x << "," << y;
        }
    }
}

} // namespace
