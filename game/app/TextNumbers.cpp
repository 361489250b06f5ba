// Leading numbers of wide text lines, independent of the locale.
#include "game/app/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsWhiteSpace(char16_t c)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The ASCII characters that can belong to a number, after the white space.
std::string NumberPart(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    std::string part;
    // Stopping at the first unit outside printable ASCII means the cast to char loses nothing.
    for (; i < text.size() && text[i] > 0x20 && text[i] < 0x7F; ++i)
        part += static_cast<char>(text[i]);
    return part;
}

} // namespace

int32_t ReadLeadingInt(const std::u16string& text)
{
    const std::string part = NumberPart(text);
    size_t i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-'))
        negative = part[i++] == '-';
    int64_t value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        value = value * 10 + (part[i] - '0');
        // Held at 2147483648 after every digit, so no length of digits overflows the 64 bits. That
        // is one past the largest int32_t, which lets a negative number reach -2147483648; a
        // positive one is brought down by one below.
        if (value > int64_t { std::numeric_limits<int32_t>::max() } + 1)
            value = int64_t { std::numeric_limits<int32_t>::max() } + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

double ReadLeadingDouble(const std::u16string& text)
{
    std::string part = NumberPart(text);
    // from_chars does not accept a leading plus.
    if (!part.empty() && part[0] == '+')
        part.erase(0, 1);
    if (!part.empty() && part[0] == '-' && part.size() > 1 && part[1] == '+')
        return 0;
    double value = 0;
    auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars also reads "inf" and "nan", which the finite check turns into 0. A number out of
    // range, such as 1e999, gives 0 too rather than saturating as ReadLeadingInt does.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}
