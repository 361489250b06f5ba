// Reading a level's kind files ahead of its board: the list walk, the file
// identity and the store.
#include "game/app/KindFiles.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"

#include <algorithm>
#include <cstdio>

namespace {

// Items read between two questions to the stop.
constexpr int kItemsPerStopQuestion = 64;

} // namespace

const char16_t* KindPathAttribute(const XMLNode& node)
{
    const std::u16string& section = node.section;
    const std::u16string& element = node.value;
    if (element == u"Cell"
        && (section == u"Root_Element/CellManagerSettings/CellsConfigs"
            || section == u"Root_Element/CellManagerSettings/CollectCells"
            || section == u"Root_Element/CellManagerSettings/DynamicDifficulty"))
        return u"config";
    if (element == u"Bonus" && section == u"Root_Element/Bonuses")
        return u"bonus_config";
    return nullptr;
}

std::shared_ptr<const KindFile> ReadKindFile(const std::string& path, const std::function<bool()>& stop)
{
    auto file = std::make_shared<KindFile>();
    XMLParser parser;
    if (!parser.OpenDocument(path)) {
        // Past even the XML files' bound, on disk or in the archive: refused as
        // past the kinds' own.
        if (parser.TooLarge())
            file->refusal = "it is longer than " + platform::DescribeBytes(kMostKindFileBytes);
        return file;
    }
    file->opened = true;
    // Read no further than the bound: a kind file is a handful of elements.
    parser.SetReadLimit(kMostKindFileBytes + 1);
    XMLNode node;
    int sinceQuestion = 0;
    while (parser.ReadNextItem(node)) {
        if (++sinceQuestion >= kItemsPerStopQuestion) {
            sinceQuestion = 0;
            if (stop && stop())
                return nullptr;
        }
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        file->items.push_back(
            { node.value, std::map<std::u16string, std::u16string>(node.attributes.begin(), node.attributes.end()) });
    }
    if (parser.ReadLimitReached()) {
        file->items.clear();
        file->refusal = "it is longer than " + platform::DescribeBytes(kMostKindFileBytes);
    }
    return file;
}

std::string KindFileIdentity(const std::string& path)
{
    PakFileHandle* handle = PakFileOpen(path, "rb", platform::files::kXml);
    if (!handle)
        return std::string();
    const std::string identity = PakFileIdentity(handle);
    PakFileClose(handle);
    // A file whose identity cannot be learned is known by the name it was asked for.
    return identity.empty() ? "name:" + path : identity;
}

std::string TooManyKindsRefusal(const char* what)
{
    return "it names more than " + std::to_string(kMostLevelKinds) + " " + what + " kinds";
}

LevelKindList ListLevelKinds(const std::string& levelPath, const std::function<bool()>& stop)
{
    LevelKindList list;
    std::set<std::string> named;
    std::string next = levelPath;
    while (!next.empty() && list.levels.size() < kMostKindLevelFiles) {
        const std::string level = next;
        next.clear();
        if (std::find(list.levels.begin(), list.levels.end(), level) != list.levels.end())
            break;
        list.levels.push_back(level);
        XMLParser parser;
        if (!parser.OpenDocument(level))
            continue;
        std::set<std::string> ofLevel;
        XMLNode node;
        int sinceQuestion = 0;
        while (parser.ReadNextItem(node)) {
            if (++sinceQuestion >= kItemsPerStopQuestion) {
                sinceQuestion = 0;
                if (stop && stop()) {
                    list.stopped = true;
                    return list;
                }
            }
            if (node.kind != XMLNodeKind::StartTag)
                continue;
            if (node.value == u"Root_Element")
                if (const std::u16string* include = node.FindAttribute(u"include_level"))
                    next = WideToNarrow(*include);
            const char16_t* attribute = KindPathAttribute(node);
            const std::u16string* value = attribute ? node.FindAttribute(attribute) : nullptr;
            if (!value)
                continue;
            std::string path = WideToNarrow(*value);
            if (ofLevel.count(path))
                continue;
            if (ofLevel.size() >= kMostLevelKinds) {
                // The board refuses the level; none of the rest is read.
                if (list.tooManyIn.empty())
                    list.tooManyIn = level;
                break;
            }
            ofLevel.insert(path);
            if (named.insert(path).second)
                list.paths.push_back(std::move(path));
        }
    }
    for (const char* fixed : { kOxygenKindPath, kCoinKindPath })
        if (named.insert(fixed).second)
            list.paths.emplace_back(fixed);
    return list;
}

std::shared_ptr<const KindFile> KindFileForBoard(const KindFileStore* store, const std::string& path)
{
    if (!store)
        return ReadKindFile(path);
    if (std::shared_ptr<const KindFile> file = store->Find(path))
        return file;
    // No name, no file: the kind keeps its defaults.
    if (path.empty())
        return std::make_shared<const KindFile>();
    auto refused = std::make_shared<KindFile>();
    refused->refusal = "it was not read ahead with the level's load";
    return refused;
}

bool KindFileStore::PrepareLevel(const std::string& levelPath, const std::function<bool()>& stop)
{
    const LevelKindList list = ListLevelKinds(levelPath, stop);
    if (list.stopped)
        return false;
    for (const std::string& path : list.paths)
        if (!Add(path, stop))
            return false;
    for (const std::string& level : list.levels)
        levels.insert(level);
    return true;
}

bool KindFileStore::Add(const std::string& path, const std::function<bool()>& stop)
{
    if (byPath.count(path))
        return true;
    if (stop && stop())
        return false;
    const std::string identity = KindFileIdentity(path);
    if (identity.empty()) {
        // Nothing that opens: no file (the kind's defaults), or one refused at
        // the open.
        std::shared_ptr<const KindFile> none = ReadKindFile(path, stop);
        if (!none)
            return false;
        byPath[path] = std::move(none);
        return true;
    }
    auto known = byIdentity.find(identity);
    if (known != byIdentity.end()) {
        byPath[path] = known->second;
        return true;
    }
    std::shared_ptr<const KindFile> file = ReadKindFile(path, stop);
    if (!file)
        return false;
    ++filesRead;
    byIdentity[identity] = file;
    byPath[path] = std::move(file);
    return true;
}

std::shared_ptr<const KindFile> KindFileStore::Find(const std::string& path) const
{
    auto found = byPath.find(path);
    return found == byPath.end() ? nullptr : found->second;
}

void KindFileStore::Clear()
{
    byPath.clear();
    byIdentity.clear();
    levels.clear();
    filesRead = 0;
}
