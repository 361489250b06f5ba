// The walk over a level's data files: each file read once into the store, its
// attributes naming XML files followed.
#include "game/app/LevelDataFiles.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/Refusals.h"
#include "game/app/KindFiles.h"
#include "game/app/LevelPictures.h"

#include <cctype>
#include <deque>
#include <set>

namespace {

// The longest value followed as a file name: a path of the data set is far
// shorter.
constexpr size_t kLongestDataName = 260;
// How many items are read between two questions of the stop.
constexpr size_t kItemsBetweenStops = 256;

bool NamesXmlFile(const std::string& value)
{
    if (value.size() < 5 || value.size() > kLongestDataName)
        return false;
    static constexpr char kEnding[] = ".xml";
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(value[value.size() - 4 + i])) != kEnding[i])
            return false;
    return true;
}

} // namespace

bool PrepareLevelDataFiles(PreparedFiles& files, const std::string& levelPath,
    const std::function<std::string(const std::string&)>& previousLevelOf, const std::function<bool()>& stop)
{
    auto stopped = [&] { return stop && stop(); };
    std::deque<std::string> queue { levelPath, kLevelHelpsFile };
    std::set<std::string> queued { PreparedFiles::Key(levelPath), PreparedFiles::Key(kLevelHelpsFile) };
    // Only whether it is there is asked of a level's previous level: it is
    // read, not walked.
    std::deque<std::string> previousLevels;
    auto notePrevious = [&](const std::string& level) {
        if (!previousLevelOf || queued.size() >= kMostLevelDataNames)
            return;
        std::string previous = previousLevelOf(level);
        if (!previous.empty() && queued.insert(PreparedFiles::Key(previous)).second)
            previousLevels.push_back(std::move(previous));
    };
    notePrevious(levelPath);
    while (!previousLevels.empty() || !queue.empty()) {
        if (stopped())
            return false;
        if (!previousLevels.empty()) {
            files.Read(previousLevels.front());
            previousLevels.pop_front();
            continue;
        }
        if (stopped())
            return false;
        const std::string path = queue.front();
        queue.pop_front();
        const PreparedFiles::Entry& entry = files.Read(path);
        if (entry.state != PreparedFiles::State::Bytes)
            continue;
        XMLParser parser;
        if (!parser.OpenBytes(path, entry.bytes))
            continue;
        XMLNode node;
        size_t items = 0;
        while (parser.ReadNextItem(node)) {
            if (++items % kItemsBetweenStops == 0 && stopped())
                return false;
            if (node.kind != XMLNodeKind::StartTag)
                continue;
            const char16_t* kindAttribute = KindPathAttribute(node);
            for (const auto& [attribute, text] : node.attributes) {
                if (kindAttribute && attribute == kindAttribute)
                    continue;
                // The readers narrow a value in one of two ways; outside plain
                // ASCII the two differ.
                const bool level = attribute == u"include_level";
                for (std::string name : { WideToNarrow(text), ToNarrowText(text) }) {
                    if (!NamesXmlFile(name) || queued.size() >= kMostLevelDataNames)
                        continue;
                    if (level)
                        notePrevious(name);
                    if (queued.insert(PreparedFiles::Key(name)).second)
                        queue.push_back(std::move(name));
                }
            }
        }
    }
    if (!files.FirstRefused().empty())
        platform::TellRefused(files.FirstRefused(),
            FormatText("the level %s names more than %zu data files or %zu MB of them; it and the rest are not read",
                levelPath.c_str(), PreparedFiles::kMostFiles, PreparedFiles::kMostTotalBytes / (1024 * 1024)));
    return true;
}
