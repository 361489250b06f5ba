// Conversions between UTF-8, where text leaves for the platform (window titles,
// message boxes, file names, typed text), and UTF-16, which the program keeps its
// text in.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Malformed bytes and lone surrogates are skipped.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// The program's narrow text (the clipboard's, one byte a character) is
// Windows-1252. Characters it cannot hold become '?'; malformed UTF-8 bytes are
// skipped. The five bytes the code page leaves undefined stand for the control
// characters of the same number.
std::string Utf8ToWindows1252(std::string_view utf8);
std::string Windows1252ToUtf8(std::string_view text);

} // namespace platform
