// Conversions between UTF-8, where text leaves for the platform, and the UTF-16 the
// program keeps its text in.
#include "framework/platform/TextEncoding.h"

#include <cstdint>

namespace platform {

// Converts text between UTF-8, UTF-16 and Windows-1252, always passing through UTF-16 for the
// last. Malformed input never stops a conversion: the Unicode decoders silently drop what they
// cannot read, while characters that Windows-1252 lacks become question marks. The functions share
// no state apart from one constant table, which is read in both directions.
std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the number of bytes that follow. A stray continuation byte
        // gives -1 and is skipped alone.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        ++i;
        if (extra < 0)
            continue;
        // Removes the length marker: for E2 82 AC the mask is 0x0F, leaving 2, and the two
        // following bytes extend it to 0x20AC.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        bool ok = true;
        for (int k = 0; k < extra; ++k) {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                // The offending byte is not consumed, so it is read next as a possible lead byte
                // and a valid character after a broken one survives.
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
            ++i;
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            continue;
        if (c >= 0x10000) {
            // Splits the value into two halves of 10 bits: 0x1F600 becomes 0xF600, then D83D and
            // DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half of a surrogate pair on its own has no UTF-8 form and is dropped.
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// The characters of the bytes 0x80 to 0x9F.
constexpr char16_t kWindows1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

char Windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // The table holds each character once, so a byte turned into text by Windows1252ToUtf8 comes
    // back as the same byte.
    for (int i = 0; i < 32; ++i)
        if (kWindows1252High[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

std::string Utf8ToWindows1252(std::string_view utf8)
{
    std::u16string wide = Utf8ToUtf16(utf8);
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        // A pair is taken as a whole, otherwise one character would give two question marks.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            out += '?'; // one character beyond the basic plane
            ++i;
            continue;
        }
        out += Windows1252Byte(c);
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view text)
{
    std::u16string wide;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F need the table; every other byte equals its character's code.
        wide += byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
    }
    return Utf16ToUtf8(wide);
}

} // namespace platform
