// printf-style formatting into narrow and wide (UTF-16) strings. The narrow form
// is the C library's; the wide form walks the format itself and hands each
// numeric conversion to the narrow formatter, so both give the same digits.
#include "framework/core/Common.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Texts up to this length are formatted on the stack.
constexpr size_t kFixedFormatLength = 160;

// The width is a minimum: text that is longer is never cut, and the -1 that stands for "no width"
// adds nothing. "abc" in a width of 5 gets two spaces, in front unless leftAlign is set.
void AppendPadded(std::u16string& out, std::u16string_view text, int width, bool leftAlign)
{
    size_t padding = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
    if (!leftAlign)
        out.append(padding, u' ');
    out.append(text);
    if (leftAlign)
        out.append(padding, u' ');
}

// One numeric conversion through the narrow formatter, whatever its length.
template <typename T> std::string FormatOne(const std::string& spec, T value)
{
    // snprintf returns the full length needed even when the buffer is too small, so up to 127
    // characters are done in one pass and longer results, such as a large precision asks for, are
    // formatted again at the exact size. The type T must match the conversion in the spec.
    char fixed[128];
    int n = std::snprintf(fixed, sizeof fixed, spec.c_str(), value);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof fixed)
        return std::string(fixed, static_cast<size_t>(n));
    std::vector<char> heap(static_cast<size_t>(n) + 1);
    std::snprintf(heap.data(), heap.size(), spec.c_str(), value);
    return std::string(heap.data(), static_cast<size_t>(n));
}

// Counts UTF-16 units up to the terminating zero; the text must not be null, which the caller
// checks.
size_t Length16(const char16_t* text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

} // namespace

// Returns an empty string when the C library reports an error.
std::string FormatTextArgs(const char* format, va_list args)
{
    char fixed[kFixedFormatLength + 1];
    va_list copy;
    // Formatting uses up a va_list, and a long text needs two passes, so each pass gets its own
    // copy and the caller's list is left unread.
    va_copy(copy, args);
    int length = std::vsnprintf(fixed, sizeof fixed, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    if (static_cast<size_t>(length) <= kFixedFormatLength)
        return std::string(fixed, static_cast<size_t>(length));
    // The extra element is for the terminator that vsnprintf writes; it is left out of the
    // returned string.
    std::vector<char> heap(static_cast<size_t>(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(heap.data(), heap.size(), format, copy);
    va_end(copy);
    return std::string(heap.data(), static_cast<size_t>(length));
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatTextArgs(format, args);
    va_end(args);
    return result;
}

// Plain characters are copied; each "%" spec is parsed into flags, width, precision, length and
// conversion. Numbers go through FormatOne with a rebuilt narrow spec, while text and characters
// are padded here by AppendPadded. The arguments must match the format in order and type, as
// nothing checks them. A null format gives an empty string.
std::u16string FormatWideTextArgs(const char16_t* format, va_list args)
{
    std::u16string out;
    if (!format)
        return out;
    va_list ap;
    va_copy(ap, args);
    for (const char16_t* p = format; *p;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        // Remembers where the spec began, so that an unfinished or unknown one can be copied to
        // the output whole.
        const char16_t* start = p++;
        if (*p == u'%') {
            out += u'%';
            ++p;
            continue;
        }
        // The narrow conversion spec rebuilt from the wide one: flags, width,
        // precision and length as written ('*' taken from the arguments).
        std::string spec = "%";
        bool leftAlign = false;
        // The test below 128 matters because the cast keeps only the low byte: U+0130 would
        // otherwise pass for the flag "0".
        while (*p && std::strchr("-+ #0", static_cast<char>(*p)) && *p < 128) {
            leftAlign |= (*p == u'-');
            spec += static_cast<char>(*p++);
        }
        int width = -1;
        if (*p == u'*') {
            width = va_arg(ap, int);
            // A negative width from the arguments means left alignment, as in C: "%*d" with -8
            // becomes "%-8d". The sign is moved to leftAlign because AppendPadded needs a positive
            // width.
            if (width < 0) {
                leftAlign = true;
                width = -width;
            }
            ++p;
        } else if (*p >= u'0' && *p <= u'9') {
            width = 0;
            while (*p >= u'0' && *p <= u'9')
                width = width * 10 + (*p++ - u'0');
        }
        if (leftAlign && spec.find('-') == std::string::npos)
            spec += '-';
        if (width >= 0)
            spec += std::to_string(width);
        // -1 stands for no precision, and a negative one from "*" is likewise left out of the
        // spec. A "." without digits means 0, so "%.f" becomes "%.0f".
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(ap, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    precision = precision * 10 + (*p++ - u'0');
            }
            if (precision >= 0)
                spec += "." + std::to_string(precision);
        }
        std::string lengthModifier;
        while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't')
            lengthModifier += static_cast<char>(*p++);
        if (*p == u'I' && p[1] == u'6' && p[2] == u'4') { // the Windows spelling of a 64-bit length
            lengthModifier = "ll";
            p += 3;
        }
        char16_t conversion = *p;
        if (!conversion) {
            out.append(start, p); // an unfinished spec is kept as text
            break;
        }
        ++p;

        std::string narrow;
        switch (conversion) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            // The length decides how many bytes va_arg takes, and a wrong size would misplace the
            // arguments after it. The "h" lengths are read as int, because smaller integers are
            // promoted when passed. The conversion letter in the spec then decides sign and base.
            std::string full = spec + lengthModifier + static_cast<char>(conversion);
            if (lengthModifier == "ll" || lengthModifier == "j")
                narrow = FormatOne(full, va_arg(ap, long long));
            else if (lengthModifier == "l" || lengthModifier == "z" || lengthModifier == "t")
                narrow = FormatOne(full, va_arg(ap, long));
            else
                narrow = FormatOne(full, va_arg(ap, int));
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            std::string full = spec + static_cast<char>(conversion);
            if (lengthModifier == "L")
                narrow = FormatOne(full, va_arg(ap, long double));
            else
                narrow = FormatOne(full, va_arg(ap, double));
            break;
        }
        case u'p': {
            std::string full = spec + "p";
            narrow = FormatOne(full, va_arg(ap, void*));
            break;
        }
        case u'c': {
            // A char16_t is promoted to int when passed through "...", so it must be read as int.
            char16_t c = static_cast<char16_t>(va_arg(ap, int));
            AppendPadded(out, std::u16string_view(&c, 1), width, leftAlign);
            // Text conversions have already written to the output, so they go on with the outer
            // loop and skip the append after the switch.
            continue;
        }
        case u's': {
            const char16_t* text = va_arg(ap, const char16_t*);
            // The whole text is measured before the precision is applied, so it must end in a zero
            // even when a precision is given. "%-6.3s" with "abcdef" gives "abc" and three spaces.
            std::u16string_view view = text ? std::u16string_view(text, Length16(text)) : u"(null)";
            if (precision >= 0 && static_cast<size_t>(precision) < view.size())
                view = view.substr(0, static_cast<size_t>(precision));
            AppendPadded(out, view, width, leftAlign);
            continue;
        }
        case u'S': {
            const char* text = va_arg(ap, const char*);
            // The widened text is held in a named string because the view below points into it.
            // Each byte becomes one unit, so the precision counts bytes of the narrow text.
            std::u16string wide = NarrowToWide(text ? text : "(null)");
            std::u16string_view view = wide;
            if (precision >= 0 && static_cast<size_t>(precision) < view.size())
                view = view.substr(0, static_cast<size_t>(precision));
            AppendPadded(out, view, width, leftAlign);
            continue;
        }
        // No argument is read for the conversion itself, but a "*" in the spec has already taken
        // its own.
        default:
            out.append(start, p); // unknown conversion: kept as written
            continue;
        }
        // Only numeric and pointer conversions arrive here; the narrow formatter has already
        // applied their width and alignment.
        out += NarrowToWide(narrow);
    }
    va_end(ap);
    return out;
}

std::u16string FormatWideText(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string result = FormatWideTextArgs(format, args);
    va_end(args);
    return result;
}
