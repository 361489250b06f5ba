// The game texts table and its file.
#include "game/app/GameTexts.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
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

namespace {

constexpr char kGameTextsPath[] = "data/gametexts.txt";
// Lines read between two questions whether the start goes on.
constexpr size_t kLinesBetweenStops = 4096;

// The copy of the texts in the data archive, when the data set has one and it
// is within the file's bound.
bool ReadArchiveCopy(std::vector<uint8_t>& bytes)
{
    PakInterface* pak = FindPakInterface();
    PakFileHandle* entry = pak ? pak->OpenEntry(kGameTextsPath) : nullptr;
    if (!entry)
        return false;
    const uint64_t size = entry->record ? static_cast<uint64_t>(entry->record->size) : 0;
    const bool within = size <= platform::files::kGameTexts.bound;
    if (within) {
        bytes.resize(static_cast<size_t>(size));
        bytes.resize(pak->Read(bytes.data(), 1, bytes.size(), entry));
    }
    pak->Close(entry);
    return within;
}

} // namespace

static_assert(CGameTexts::kMaxFileBytes == static_cast<long>(platform::files::kGameTexts.bound));

void CGameTexts::Load(const std::function<bool()>& stop)
{
    // The game's own file is a few hundred kilobytes; a file far above the limit is
    // refused unread rather than decoded for seconds into hundreds of megabytes.
    // A file on disk that is refused (missing, too large, a pipe) is named, and the
    // archive's copy read instead when the data set has one.
    std::vector<uint8_t> bytes;
    platform::ReadOutcome outcome;
    if (!platform::ReadFileWithin(platform::files::kGameTexts, kGameTextsPath, bytes, &outcome)) {
        if (outcome.fault == platform::OpenFault::kStopped || (stop && stop()) || !ReadArchiveCopy(bytes))
            return;
        platform::DebugOutput("Game texts: read from the data archive's copy\r\n");
    }
    LoadFromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), stop);
}

void CGameTexts::LoadFromBytes(std::string_view bytes, const std::function<bool()>& stop)
{
    if (stop && stop())
        return;
    const std::u16string text = DecodeUnicodeText(bytes);
    WideLineReader reader(text);
    size_t lines = 0;
    for (std::u16string line = reader.ReadLine(); !line.empty(); line = reader.ReadLine()) {
        if (++lines % kLinesBetweenStops == 0 && stop && stop())
            return;
        const size_t space = line.find(u' ');
        const int32_t id = ReadLeadingInt(line.substr(0, space));
        if (id == 0)
            continue; // comments, headings and anything else without a number
        auto found = texts.find(id);
        if (found == texts.end() && texts.size() == kMostTexts) {
            platform::TellRefused(kGameTextsPath,
                "it holds more than " + std::to_string(kMostTexts)
                    + " texts; those past them are not read and show empty");
            return;
        }
        std::u16string value = space == std::u16string::npos ? std::u16string() : line.substr(space + 1);
        if (found == texts.end())
            texts.emplace(id, std::move(value));
        else
            found->second = std::move(value);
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
