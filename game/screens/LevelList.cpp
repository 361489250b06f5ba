// The level list reader.
#include "game/screens/LevelList.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"

#include <chrono>
#include <limits>
#include <map>
#include <mutex>

namespace {

// The integer at the start of the text (after blanks, with an optional sign); 0
// when it does not start with one. Values beyond int are held at its ends.
int LeadingInteger(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

bool RefusedAsTooLarge(const XMLParser& parser)
{
    return parser.ErrorMessage().rfind(u"File too large", 0) == 0;
}

// The answers for the level files looked at in this run, by folder and path, with
// the size and modification time of the file each was read from.
struct KnownLevel {
    bool opponent = false;
    uint64_t size = 0;
    uint64_t time = 0;
    // The file had stood kSettledFileTime unchanged when it was read: a change
    // after the reading gives it another time.
    bool settled = false;
};

// A file system keeps a file's time only as finely as its clock ticks (a few
// milliseconds here, two seconds on FAT): a file written again within the tick of
// its reading, at the same size, looks unchanged. A file whose time is not this
// much older than the moment it is read is read again at every look, until it is.
constexpr uint64_t kSettledFileTime = 2 * 10'000'000; // in the file times' 100 ns

uint64_t FileTimeNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
    return platform::FileTimeFromUnix(seconds.count(), static_cast<uint32_t>(nanoseconds.count()));
}

using KnownLevels = std::map<std::string, KnownLevel>;

KnownLevels& Known()
{
    static KnownLevels known; // under KnownLock()
    return known;
}

// The menus' load reads the map's levels on the loading thread; a map made
// without that load reads them on the main thread.
std::mutex& KnownLock()
{
    static std::mutex lock;
    return lock;
}

// Several maps' worth; past it the answers are forgotten and found again.
constexpr size_t kMostKnownLevels = 4 * kMostMapLevels;

// Reads the level file up to the end of its opponent's section or of its root's
// first-level children, at most kMostOpponentScanBytes of it.
bool ScanForOpponent(const std::string& levelPath, OpponentScanWork& work)
{
    XMLParser parser;
    if (!parser.OpenDocument(levelPath)) {
        if (RefusedAsTooLarge(parser))
            platform::TellRefused(levelPath,
                "the level file is larger than " + platform::DescribeBytes(XMLParser::kMaxDocumentBytes)
                    + " and is not read; the level map shows it as a plain level");
        return false;
    }
    parser.SetReadLimit(kMostOpponentScanBytes);
    ++work.filesRead;
    bool found = false;
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::EndTag)
            continue;
        // The section still holds the element this tag ends: "Root_Element" for
        // the root, "Root_Element/AiSettings" for a child of it.
        const size_t slash = node.section.find(u'/');
        if (slash == std::u16string::npos)
            break; // the root's children end here
        if (node.value == u"AiSettings" && node.section.find(u'/', slash + 1) == std::u16string::npos) {
            found = true;
            break;
        }
    }
    work.bytesRead += static_cast<size_t>(parser.BytesRead());
    if (!found && parser.ReadLimitReached())
        platform::TellRefused(levelPath,
            "no end of its opponent's section (AiSettings) or of its root within the first "
                + platform::DescribeBytes(kMostOpponentScanBytes)
                + ", which is all the level map reads of a level file; the map shows it as a plain level");
    return found;
}

} // namespace

bool LevelHasOpponent(const std::string& levelPath, OpponentScanWork* work)
{
    OpponentScanWork own;
    OpponentScanWork& counted = work ? *work : own;
    std::lock_guard<std::mutex> held(KnownLock());
    KnownLevels& known = Known();
    const std::string key = platform::CurrentFolder() + '\n' + levelPath;
    platform::FindData found;
    // A file on disk is known by its size and time, once settled; one only in the
    // archive (or nowhere) is read each time, within the same bound.
    const bool onDisk = platform::FindFile(levelPath, found);
    if (onDisk) {
        auto it = known.find(key);
        if (it != known.end() && it->second.settled && it->second.size == found.fileSize
            && it->second.time == found.lastWriteTime)
            return it->second.opponent;
    }
    const uint64_t readAt = FileTimeNow();
    const bool opponent = ScanForOpponent(levelPath, counted);
    if (onDisk) {
        if (known.size() >= kMostKnownLevels)
            known.clear();
        const bool settled = found.lastWriteTime + kSettledFileTime <= readAt;
        known[key] = KnownLevel { opponent, found.fileSize, found.lastWriteTime, settled };
    }
    return opponent;
}

OpponentScanWork MarkCompetitionLevels(std::vector<LevelIconEntry>& levels, const std::function<bool()>& stop)
{
    OpponentScanWork work;
    for (LevelIconEntry& entry : levels) {
        if (stop && stop()) {
            work.stopped = true;
            break;
        }
        entry.competition = LevelHasOpponent(entry.config, &work);
    }
    return work;
}

std::vector<LevelIconEntry> ReadLevelList(const std::string& path)
{
    std::vector<LevelIconEntry> entries;
    XMLParser parser;
    if (!parser.OpenDocument(path)) {
        if (RefusedAsTooLarge(parser))
            platform::TellRefused(path,
                "the level list is larger than " + platform::DescribeBytes(XMLParser::kMaxDocumentBytes)
                    + " and is not read; the level map shows no level");
        return entries;
    }
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag || node.value != u"Level" || node.section != u"Root_Element")
            continue;
        if (entries.size() == kMostMapLevels) {
            platform::TellRefused(path,
                "the level list names more than " + std::to_string(kMostMapLevels)
                    + " levels; the level map shows the first " + std::to_string(kMostMapLevels));
            break;
        }
        LevelIconEntry entry;
        auto config = node.attributes.find(u"config");
        if (config != node.attributes.end())
            entry.config = WideToNarrow(config->second);
        auto x = node.attributes.find(u"x");
        if (x != node.attributes.end())
            entry.x = static_cast<float>(LeadingInteger(x->second));
        auto y = node.attributes.find(u"y");
        if (y != node.attributes.end())
            entry.y = static_cast<float>(LeadingInteger(y->second));
        entries.push_back(entry);
    }
    return entries;
}
