// The game texts table and its file.
#include "game/app/GameTexts.h"

#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/TextEncoding.h"
#include "game/app/TextLayout.h"
#include "game/app/TextNumbers.h"

#include <cstdio>
#include <vector>

std::u16string DecodeUnicodeText(std::string_view bytes)
{
    std::u16string units;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        units = platform::Utf8ToUtf16(bytes.substr(3));
    } else {
        if (bytes.substr(0, 2) == "\xFF\xFE")
            bytes.remove_prefix(2);
        units = UnitsFromLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::u16string text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
            continue;
        text += units[i];
    }
    return text;
}

void CGameTexts::Load()
{
    // The game's own file is a few hundred kilobytes; a file far above the limit is
    // refused unread rather than decoded for seconds into hundreds of megabytes.
    if (std::FILE* file = platform::OpenFile("data/gametexts.txt", "rb")) {
        const bool tooLarge = std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) > kMaxFileBytes;
        std::fclose(file);
        if (tooLarge) {
            platform::DebugOutput("Game texts: data/gametexts.txt is larger than "
                + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB and is not read\r\n");
            return;
        }
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile("data/gametexts.txt", bytes))
        return;
    LoadFromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void CGameTexts::LoadFromBytes(std::string_view bytes)
{
    const std::u16string text = DecodeUnicodeText(bytes);
    WideLineReader reader(text);
    for (std::u16string line = reader.ReadLine(); !line.empty(); line = reader.ReadLine()) {
        const size_t space = line.find(u' ');
        const int32_t id = ReadLeadingInt(line.substr(0, space));
        if (id == 0)
            continue; // comments, headings and anything else without a number
        texts[id] = space == std::u16string::npos ? std::u16string() : line.substr(space + 1);
    }
}

const std::u16string& CGameTexts::GetText(int32_t id) const
{
    auto found = texts.find(id);
    return found == texts.end() ? TextRef::Empty() : found->second;
}

const std::u16string& TextRef::Empty()
{
    static const std::u16string empty;
    return empty;
}
