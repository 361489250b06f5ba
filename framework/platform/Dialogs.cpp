// Message-box helpers both back-ends share.
#include "framework/platform/Dialogs.h"

#include <cstdio>

namespace platform {

int MessageBoxButtons(uint32_t type, int answers[3])
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        answers[0] = IDOK, answers[1] = IDCANCEL;
        return 2;
    case MB_ABORTRETRYIGNORE:
        answers[0] = IDABORT, answers[1] = IDRETRY, answers[2] = IDIGNORE;
        return 3;
    case MB_YESNOCANCEL:
        answers[0] = IDYES, answers[1] = IDNO, answers[2] = IDCANCEL;
        return 3;
    case MB_YESNO:
        answers[0] = IDYES, answers[1] = IDNO;
        return 2;
    case MB_RETRYCANCEL:
        answers[0] = IDRETRY, answers[1] = IDCANCEL;
        return 2;
    default:
        answers[0] = IDOK;
        return 1;
    }
}

int DefaultMessageBoxAnswer(uint32_t type)
{
    int answers[3] = {IDOK, 0, 0};
    MessageBoxButtons(type, answers);
    return answers[0];
}

namespace {

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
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

}  // namespace

void WriteMessageBoxToStandardError(const std::u16string& text, const std::u16string& caption)
{
    std::string line = ToUtf8(caption) + ": " + ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
