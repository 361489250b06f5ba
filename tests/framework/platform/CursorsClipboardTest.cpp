// The program's own cursors and the clipboard's narrow text.
#include "framework/platform/Cursors.h"
#include "framework/platform/Platform.h"
#include "framework/platform/TextEncoding.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(CursorsTest, HandsAreWhiteWithABlackOutlineAndTheirHotSpotsOnTheHand)
{
    struct Case {
        const CursorMasks& masks;
        int hotX, hotY;
    };
    const Case cases[] = { { FingerCursorMasks(), 11, 4 }, { DragCursorMasks(), 15, 10 } };
    for (const Case& c : cases) {
        EXPECT_EQ(c.masks.hotX, c.hotX);
        EXPECT_EQ(c.masks.hotY, c.hotY);
        std::vector<uint32_t> pixels = CursorPixels(c.masks);
        ASSERT_EQ(pixels.size(), 32u * 32u);
        auto at = [&](int x, int y) { return pixels[size_t(y) * 32 + size_t(x)]; };
        EXPECT_EQ(at(c.hotX, c.hotY), 0xFFFFFFFFu); // the hot spot lies on the white hand
        EXPECT_EQ(at(0, 0), 0x00000000u);
        EXPECT_EQ(at(31, 31), 0x00000000u);
        // Every white pixel is enclosed: no white pixel touches a transparent one.
        int white = 0, black = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                white += at(x, y) == 0xFFFFFFFF;
                black += at(x, y) == 0xFF000000;
                if (at(x, y) != 0xFFFFFFFF)
                    continue;
                for (auto [dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } })
                    EXPECT_NE(at(x + dx, y + dy), 0x00000000u) << x << "," << y;
            }
        }
        EXPECT_GT(white, 100);
        EXPECT_GT(black, 50);
    }
    // The pointing hand's hot spot is the tip of its finger: the screen shows above.
    EXPECT_EQ(CursorPixels(FingerCursorMasks())[2 * 32 + 11], 0x00000000u);
    // Byte 0 of a mask row holds its first eight pixels, the leftmost in the top bit.
    EXPECT_EQ(FingerCursorMasks().andMask[0], 0xFF);
    EXPECT_EQ(FingerCursorMasks().xorMask[0], 0x00);
}

TEST(ClipboardTextTest, NarrowTextIsWindows1252)
{
    struct Case {
        std::string utf8;
        std::string narrow;
    };
    const Case cases[] = {
        { "plain", "plain" }, { "caf\xc3\xa9", "caf\xe9" }, { "\xe2\x82\xac 5", "\x80 5" }, // the euro sign
        { "\xe2\x80\x9cquoted\xe2\x80\x9d", "\x93quoted\x94" }, { "\xc5\x93", "\x9c" },
        { "\xe4\xb8\xad", "?" }, // beyond the code page
        { "\xf0\x9f\x90\x9f fish", "? fish" }, // one character, one '?'
        { "\xc2\x80", "?" }, // U+0080 is not the byte 0x80
        { "\xc2\x81", "\x81" }, // an undefined byte stands for its control character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.narrow) << c.utf8;
        if (c.narrow.find('?') == std::string::npos) {
            EXPECT_EQ(Windows1252ToUtf8(c.narrow), c.utf8) << c.utf8;
        }
    }
}

TEST(ClipboardTextTest, HeadlessClipboardKeepsTheSystemsUtf8)
{
    std::string error;
    ASSERT_TRUE(StartPlatform(PlatformKind::Headless, error)) << error;
    DisplaySystem& display = GetDisplaySystem();
    EXPECT_TRUE(display.SetClipboardNarrowText("na\xefve \x80"));
    EXPECT_EQ(display.GetClipboardText(), "na\xc3\xafve \xe2\x82\xac");
    display.SetClipboardText("\xe2\x84\xa2 \xe2\x86\x92");
    EXPECT_EQ(display.GetClipboardNarrowText(), "\x99 ?");
    StopPlatform();
}

} // namespace
