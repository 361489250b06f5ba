/*
 * Checks the printf-style formatters, one giving narrow text and one UTF-16. The narrow results
 * are compared with literals, and the wide ones with literals or with the widened narrow result
 * for the same arguments.
 */
#include "framework/core/Common.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatText, FormatsLikePrintf)
{
    EXPECT_EQ(FormatText("%d:%.2d", 3, 7), "3:07");
    EXPECT_EQ(FormatText("%s: %s", "Blt", "DDERR_SURFACELOST"), "Blt: DDERR_SURFACELOST");
    // 2.25 is exact in binary, so one decimal rounds the tie to even: 2.2, padded to five places.
    EXPECT_EQ(FormatText("%5.1f|%-4d|%x", 2.25, 7, 255), "  2.2|7   |ff");
    EXPECT_EQ(FormatText("%s", ""), "");
}

TEST(FormatText, TextsAroundTheFixedBufferComeOutWhole)
{
    for (size_t length : { 159u, 160u, 161u, 320u, 321u, 5000u }) {
        std::string text(length, 'q');
        // A different last character makes a lost or repeated end visible.
        text.back() = 'E';
        EXPECT_EQ(FormatText("%s", text.c_str()), text) << length;
        EXPECT_EQ(FormatWideText(u"%S", text.c_str()), NarrowToWide(text)) << length;
    }
}

TEST(FormatWideText, MatchesTheNarrowFormForNumbers)
{
    const struct {
        const char* narrow;
        const char16_t* wide;
    } formats[] = {
        { "%d", u"%d" },
        { "%5d|%-5d|%05d", u"%5d|%-5d|%05d" },
        { "%+d %u", u"%+d %u" },
        { "%.2f", u"%.2f" },
        { "%8.3e", u"%8.3e" },
        { "%g", u"%g" },
        { "%x %X %o", u"%x %X %o" },
        { "%d:%.2d", u"%d:%.2d" },
    };
    for (const auto& f : formats) {
        std::string narrow = FormatText(f.narrow, 1234, -56, 78);
        std::u16string wide = FormatWideText(f.wide, 1234, -56, 78);
        if (std::string(f.narrow).find_first_of("feg") != std::string::npos) {
            narrow = FormatText(f.narrow, -3.14159, 2.5, 1.0);
            wide = FormatWideText(f.wide, -3.14159, 2.5, 1.0);
        }
        EXPECT_EQ(wide, NarrowToWide(narrow)) << f.narrow;
    }
}

TEST(FormatWideText, TakesWideAndNarrowTextsAndCharacters)
{
    // In the wide formatter %s takes UTF-16 text and %S takes narrow text.
    EXPECT_EQ(FormatWideText(u"Level %s started.", u"Coral \u00e9"), u"Level Coral \u00e9 started.");
    EXPECT_EQ(FormatWideText(u"[%5s|%-4s|%.2s]", u"ab", u"c", u"wxyz"), u"[   ab|c   |wx]");
    EXPECT_EQ(FormatWideText(u"%S=%c%%", "name", u'\u263A'), u"name=\u263A%");
    // A star takes its number from the arguments: width 4 for 7, then one decimal for 2.25.
    EXPECT_EQ(FormatWideText(u"%*d|%.*f", 4, 7, 1, 2.25), u"   7|2.2");
    EXPECT_EQ(FormatWideText(u"%I64d %lld", 5000000000LL, -1LL), u"5000000000 -1");
    // A "%" with nothing after it is copied.
    EXPECT_EQ(FormatWideText(u"tail %"), u"tail %");
}

} // namespace
