// Case, narrow/wide conversion, trimming, number parsing, thousands separators,
// XML entities and AspectRatio.
#include "framework/core/Common.h"

#include <cstring>
#include <vector>

namespace {

// Text helpers that change case, convert between 8-bit and 16-bit characters, trim, parse and
// format numbers and decode entities, together with the reduction and comparison of ratios. The
// text functions keep no state between calls and leave their input unchanged. Case handling covers
// the ASCII letters only, and both integer parsers run through one template. A parser that returns
// false has set its output to 0. AspectRatio::Assign reduces a ratio before storing it, and IsLess
// compares two ratios by cross products.
template <typename Char> Char LowerAscii(Char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char> Char UpperAscii(Char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}

// The integer rules shared by the narrow and wide parsers: an optional leading
// '-', decimal digits, or hexadecimal after an 'x' that stands at index 1 while
// the value is still 0 ("0x1F", "-x1F"). No '+', no overflow test.
template <typename Char> bool ParseIntegerText(const Char* text, size_t length, int32_t* value)
{
    *value = 0;
    if (length == 0)
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    uint32_t result = 0; // unsigned so that overflow wraps without undefined behaviour
    uint32_t radix = 10;
    // A lone '-' has no characters left for this loop and is accepted as 0.
    for (; i < length; ++i) {
        Char c = text[i];
        if (c >= '0' && c <= '9') {
            result = result * radix + static_cast<uint32_t>(c - '0');
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            result = result * 16 + static_cast<uint32_t>(c - 'A' + 10);
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            result = result * 16 + static_cast<uint32_t>(c - 'a' + 10);
        } else if ((c == 'x' || c == 'X') && i == 1 && result == 0) {
            // In "0x1F" the 0 keeps the result at 0, the x at index 1 changes the radix, and 1 *
            // 16 + 15 gives 31. "-0x1F" has its x at index 2 and is refused.
            radix = 16;
        } else {
            *value = 0;
            return false;
        }
    }
    // Negating while unsigned also covers the lowest value: "-2147483648" gives 0x80000000, which
    // negation leaves as it is.
    if (negative)
        result = 0u - result;
    *value = static_cast<int32_t>(result);
    return true;
}

} // namespace

bool StringLessNoCase(const std::string& a, const std::string& b)
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII whether or not plain char is
        // signed.
        unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // When one text is the start of the other, the shorter sorts first; equal texts give false.
    return a.size() < b.size();
}

std::string ToUpperCase(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = UpperAscii(c);
    return result;
}

std::u16string ToUpperCaseWide(const std::u16string& text)
{
    std::u16string result(text);
    for (char16_t& c : result)
        c = UpperAscii(c);
    return result;
}

int FindNoCase(const char* haystack, const char* needle)
{
    // An empty haystack gives -1 even for an empty needle, while in any other text an empty needle
    // is found at 0.
    if (!haystack || !needle || !*haystack)
        return -1;
    size_t haystackLength = std::strlen(haystack);
    size_t needleLength = std::strlen(needle);
    for (size_t start = 0; start + needleLength <= haystackLength; ++start) {
        size_t i = 0;
        while (i < needleLength && LowerAscii(haystack[start + i]) == LowerAscii(needle[i]))
            ++i;
        if (i == needleLength)
            return static_cast<int>(start);
    }
    return -1;
}

std::u16string NarrowToWide(const std::string& text)
{
    std::u16string result(text.size(), u'\0');
    // Without the step through unsigned char, a byte such as 0xE9 would widen to 0xFFE9 where char
    // is signed, instead of 0x00E9.
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    return result;
}

std::string WideToNarrow(const std::u16string& text)
{
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // One character that does not fit in a byte empties the whole result, so the caller cannot
        // tell this case from an empty input.
        if (text[i] > 255)
            return std::string();
        result[i] = static_cast<char>(text[i]);
    }
    return result;
}

std::u16string ToWideText(const std::string& text)
{
    return NarrowToWide(text);
}

std::string ToNarrowText(const std::u16string& text)
{
    return WideToNarrow(text);
}

std::string TrimWhitespace(const std::string& text)
{
    const char* spaces = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

bool ParseInt(const std::string& text, int32_t* value)
{
    return ParseIntegerText(text.data(), text.size(), value);
}

bool ParseIntWide(const std::u16string& text, int32_t* value)
{
    return ParseIntegerText(text.data(), text.size(), value);
}

bool ParseDoubleWide(const std::u16string& text, double* value)
{
    *value = 0.0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == u'-') {
        negative = true;
        i = 1;
    }
    double result = 0.0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        result = result * 10 + (text[i] - u'0');
    // The whole part may be empty, and so may the part after the point: ".5" gives 0.5 and "5."
    // gives 5. Exponents and a leading '+' are refused.
    if (i < text.size()) {
        if (text[i] != u'.') {
            *value = 0.0;
            return false;
        }
        double weight = 0.1;
        for (++i; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'9') {
                *value = 0.0;
                return false;
            }
            result = result + (text[i] - u'0') * weight;
            weight = weight / 10;
        }
    }
    *value = negative ? -result : result;
    return true;
}

std::u16string FormatWithThousands(int32_t value)
{
    // A negative value gives an empty text, not one with a minus sign.
    if (value < 0)
        return std::u16string();
    std::u16string digits = NarrowToWide(std::to_string(value));
    std::u16string result;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one with
        // 6 left and one with 3 left, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += u',';
        result += digits[i];
    }
    return result;
}

std::u16string DecodeXmlEntities(const std::u16string& text)
{
    static const struct {
        std::u16string_view name;
        char16_t character;
    } entities[] = { { u"lt", u'<' }, { u"amp", u'&' }, { u"gt", u'>' }, { u"quot", u'"' }, { u"apos", u'\'' },
        { u"nbsp", u' ' }, { u"cr", u'\n' } };

    std::u16string result;
    result.reserve(text.size());
    // The next ';' is searched for once and kept until an entity passes it, so a
    // long run of '&' without ';' costs one scan, not one per '&'.
    size_t semicolon = 0;
    bool semicolonKnown = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            result += text[i];
            continue;
        }
        // If no ';' was found there can be none further on either, so the search is not repeated.
        if (!semicolonKnown || (semicolon != std::u16string::npos && semicolon < i)) {
            semicolon = text.find(u';', i);
            semicolonKnown = true;
        }
        size_t end = semicolon;
        if (end == std::u16string::npos) {
            result += u'&';
            continue;
        }
        // Everything up to the ';' counts as the name and is compared with case, so "&LT;" and
        // "&#65;" both become a lone '&'.
        std::u16string_view name(text.data() + i + 1, end - i - 1);
        char16_t replacement = u'&'; // an unknown name becomes a lone '&'
        for (const auto& entity : entities)
            if (entity.name == name)
                replacement = entity.character;
        result += replacement;
        // Continues after the ';', so the output is not decoded twice: "&amp;lt;" gives "&lt;".
        i = end;
    }
    return result;
}

void AspectRatio::Assign(int32_t newNumerator, int32_t newDenominator)
{
    // Any ratio over 0 is stored as 1/0, whatever the numerator, so all infinite ratios compare as
    // equal.
    if (newDenominator == 0) {
        numerator = 1;
        denominator = 0;
        return;
    }
    // Euclid's algorithm: 1920 and 1080 leave 840, 240, 120 and 0, so the divisor is 120 and the
    // ratio 16/9. The stored denominator can still be negative, as 6/-4 becomes 3/-2.
    int32_t a = newNumerator, b = newDenominator;
    while (b != 0) {
        int32_t rest = a % b;
        a = b;
        b = rest;
    }
    // a is the (signed) greatest common divisor and not 0, since the denominator is not.
    numerator = newNumerator / a;
    denominator = newDenominator / a;
}

// True when the argument is the smaller one: for this 16/9 and other 4/3 it compares 4 * 9 = 36
// with 16 * 3 = 48. Against this 1/0, other 16/9 gives 0 < 9, so a finite positive ratio is below
// the infinite one.
bool AspectRatio::IsLess(const AspectRatio& other) const
{
    // other < this, compared as other.n * this.d < this.n * other.d in 64 bits so that
    // a denominator of 0 (an infinite ratio) never divides. A negative product of
    // denominators turns the comparison round.
    int64_t left = int64_t(other.numerator) * denominator;
    int64_t right = int64_t(numerator) * other.denominator;
    if (int64_t(denominator) * other.denominator < 0)
        return right < left;
    return left < right;
}
