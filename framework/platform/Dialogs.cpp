// Message-box helpers both back-ends share.
#include "framework/platform/Dialogs.h"

#include "framework/platform/TextEncoding.h"

#include <cstdio>

namespace platform {

// Fills only as many entries as the returned count and leaves the rest of the caller's array as it
// was.
int MessageBoxButtons(uint32_t type, int answers[3])
{
    // Masking drops the icon bits: MB_YESNO with MB_ICONQUESTION is 0x24, which masks to 0x04 and
    // gives IDYES, IDNO and a count of 2. A value without a case counts as a box with the single
    // answer IDOK.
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
    int answers[3] = { IDOK, 0, 0 };
    MessageBoxButtons(type, answers);
    return answers[0];
}

void WriteMessageBoxToStandardError(const std::u16string& text, const std::u16string& caption)
{
    std::string line = Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text) + "\n";
    // Written by length, so a zero character inside the text does not cut the line short.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace platform
