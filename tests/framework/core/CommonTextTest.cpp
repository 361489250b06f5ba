/*
 * Checks conversions and comparisons on plain text, with a small ratio type at the end. The
 * parsers report success through the return value and write the output in failing cases too, so
 * the tests start it at a value that no case expects. Inputs sit at the edges of the rules: empty
 * text, lone signs, unknown names, bytes above 127.
 */
#include "framework/core/Common.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// value is what the parser must leave behind; for a refused text that is 0.
struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

// After a minus a bare "x" is the hex prefix, as in "-x10" = -16, while "-0x10" is refused. A
// prefix or a minus with no digits behind it is accepted as 0.
TEST(ParseInt, FollowsTheDecimalAndHexRules)
{
    const IntCase cases[] = {
        { "0x1F", true, 31 }, { "1x5", false, 0 }, { "-x10", true, -16 }, { "-x1F", true, -31 }, { "-0x10", false, 0 },
        { "", false, 0 }, { "-", true, 0 }, { "+5", false, 0 }, { "0x", true, 0 }, { "123", true, 123 },
        { "-42", true, -42 }, { "0X1f", true, 31 }, { "12a", false, 0 }, { " 5", false, 0 }, { "0xG", false, 0 },
        { "4294967295", true, -1 }, // no overflow test: the arithmetic wraps
    };
    for (const IntCase& c : cases) {
        int32_t value = 77;
        EXPECT_EQ(ParseInt(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        int32_t wideValue = 77;
        EXPECT_EQ(ParseIntWide(NarrowToWide(c.text), &wideValue), c.ok) << c.text;
        EXPECT_EQ(wideValue, c.value) << c.text;
    }
}

TEST(ParseDoubleWide, AcceptsOnlyPlainDecimals)
{
    const struct {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        { u"-2.25", true, -2.25 },
        { u"1.2.3", false, 0.0 },
        { u"1e5", false, 0.0 },
        { u"5.", true, 5.0 },
        { u"", false, 0.0 },
        { u"0.5", true, 0.5 },
        { u"12", true, 12.0 },
        { u"1,5", false, 0.0 },
    };
    for (const auto& c : cases) {
        double value = 99.0;
        EXPECT_EQ(ParseDoubleWide(c.text, &value), c.ok);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    double minus = 1.0;
    EXPECT_TRUE(ParseDoubleWide(u"-", &minus));
    EXPECT_EQ(minus, 0.0);
    // Minus zero compares equal to 0.0, so the sign bit is needed to tell that the minus was
    // applied.
    EXPECT_TRUE(std::signbit(minus));
}

TEST(FormatWithThousands, GroupsDigitsInThrees)
{
    EXPECT_EQ(FormatWithThousands(999), u"999");
    EXPECT_EQ(FormatWithThousands(1000), u"1,000");
    EXPECT_EQ(FormatWithThousands(1234567), u"1,234,567");
    EXPECT_EQ(FormatWithThousands(0), u"0");
    EXPECT_EQ(FormatWithThousands(-5), u"");
    EXPECT_EQ(FormatWithThousands(2147483647), u"2,147,483,647");
}

TEST(DecodeXmlEntities, ReplacesKnownNamesAndDropsUnknownOnes)
{
    // "&foo;" is unknown and becomes "&"; the last "&" has no ";" after it and is copied.
    EXPECT_EQ(DecodeXmlEntities(u"a &lt;b&gt; &foo; & c"), u"a <b> & & c");
    // Text from "&" to the next ";" counts as a name, so "& b;" shrinks to "&".
    EXPECT_EQ(DecodeXmlEntities(u"a & b; c"), u"a & c");
    EXPECT_EQ(DecodeXmlEntities(u"&quot;&apos;&amp;&nbsp;&cr;"), u"\"'& \n");
    EXPECT_EQ(DecodeXmlEntities(u"no end &amp"), u"no end &amp");
    EXPECT_EQ(DecodeXmlEntities(u"&LT;"), u"&"); // names are case-sensitive
    EXPECT_EQ(DecodeXmlEntities(u"&#65;"), u"&"); // numeric references are not decoded
}

TEST(NarrowAndWide, ConvertByteForByte)
{
    EXPECT_EQ(NarrowToWide("a\xE9\xFF"), std::u16string(u"a\u00E9\u00FF"));
    EXPECT_EQ(WideToNarrow(u"a\u00E9\u00FF"), "a\xE9\xFF");
    // One character above 0xFF empties the whole result rather than losing just that character.
    EXPECT_EQ(WideToNarrow(u"ab\u0100c"), "");
    EXPECT_EQ(ToNarrowText(ToWideText("round trip")), "round trip");
    // The length is given because the literal alone would end at the null; the conversions go by
    // size as well.
    std::string withNull("a\0b", 3);
    EXPECT_EQ(WideToNarrow(NarrowToWide(withNull)), withNull);
}

TEST(CaseFunctions, TouchOnlyAsciiLetters)
{
    EXPECT_EQ(ToUpperCase("abc-XYZ \xe9"), "ABC-XYZ \xe9");
    EXPECT_EQ(ToUpperCaseWide(u"abc\u00e9z"), u"ABC\u00e9Z");
    EXPECT_TRUE(StringLessNoCase("apple", "BANANA"));
    // False in both directions means equal, as an ordering for sorted containers needs.
    EXPECT_FALSE(StringLessNoCase("Apple", "apple"));
    EXPECT_FALSE(StringLessNoCase("apple", "Apple"));
    EXPECT_TRUE(StringLessNoCase("app", "APPLE"));
    EXPECT_TRUE(StringLessNoCase("a", "\xe0")); // bytes compare unsigned
    EXPECT_TRUE(StringLessNoCase("image_", "imagea")); // '_' (95) before 'a' once both are lower case
}

TEST(FindNoCase, FindsTheFirstMatch)
{
    EXPECT_EQ(FindNoCase("Radeon X800", "x8"), 7);
    // An empty search text is found at 0, except in an empty text.
    EXPECT_EQ(FindNoCase("", ""), -1);
    EXPECT_EQ(FindNoCase("abc", ""), 0);
    EXPECT_EQ(FindNoCase("abc", "abcd"), -1);
    EXPECT_EQ(FindNoCase("GeForce FX 5200", "fx"), 8);
    EXPECT_EQ(FindNoCase("aaab", "AAB"), 1);
}

TEST(TrimWhitespace, RemovesSpaceCharactersAtBothEnds)
{
    EXPECT_EQ(TrimWhitespace(" \t a b \r\n\v\f"), "a b");
    EXPECT_EQ(TrimWhitespace("   "), "");
    EXPECT_EQ(TrimWhitespace(""), "");
    EXPECT_EQ(TrimWhitespace("x"), "x");
}

TEST(AspectRatio, AssignReducesAndIsLessComparesWithoutDividing)
{
    AspectRatio ratio;
    EXPECT_EQ(ratio.numerator, 1);
    EXPECT_EQ(ratio.denominator, 1);
    // The common divisor 256 is taken out.
    ratio.Assign(1024, 768);
    EXPECT_EQ(ratio.numerator, 4);
    EXPECT_EQ(ratio.denominator, 3);
    ratio.Assign(0, 5);
    EXPECT_EQ(ratio.numerator, 0);
    EXPECT_EQ(ratio.denominator, 1);
    ratio.Assign(7, 0);
    EXPECT_EQ(ratio.numerator, 1);
    EXPECT_EQ(ratio.denominator, 0);

    // a.IsLess(b) is true when b is the smaller ratio. By cross products, 16/9 against 4/3 is 48
    // against 36, and 5/0 against 4/3 is 15 against 0.
    AspectRatio wide(16, 9), standard(4, 3), infinite(5, 0);
    EXPECT_TRUE(wide.IsLess(standard)); // 4/3 is the smaller one
    EXPECT_FALSE(standard.IsLess(wide));
    EXPECT_FALSE(standard.IsLess(standard));
    EXPECT_TRUE(infinite.IsLess(standard)); // a zero denominator no longer divides by zero
    EXPECT_FALSE(standard.IsLess(infinite));
    EXPECT_FALSE(infinite.IsLess(infinite));
    // 16/10 against 1920/1200: equal ratios.
    EXPECT_FALSE(AspectRatio(16, 10).IsLess(AspectRatio(1920, 1200)));
}

} // namespace
