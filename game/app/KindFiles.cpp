// Reading a level's kind files ahead of its board: the list walk, the file
// identity and the store.
#include "game/app/KindFiles.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "game/app/LoadProgress.h"
#include "game/app/LoadTotals.h"

#include <algorithm>
#include <cstdio>

namespace {

// Items read between two questions to the stop.
constexpr int kItemsPerStopQuestion = 64;

// The memory an item holds besides its place in the file's list: its strings
// and the attribute map's nodes (a node's links and colour beside its pair).
uint64_t HeapOf(const KindFileItem& item)
{
    using Node = std::pair<const std::u16string, std::u16string>;
    uint64_t bytes = StringHeapBytes(item.element);
    for (const auto& [name, value] : item.attributes)
        bytes += AllocatedBytes(4 * sizeof(void*) + sizeof(Node)) + StringHeapBytes(name) + StringHeapBytes(value);
    return bytes;
}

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
        if (file->items.size() == kMostKindFileItems) {
            file->items.clear();
            file->refusal = "it has more than " + std::to_string(kMostKindFileItems) + " elements";
            break;
        }
        file->items.push_back(
            { node.value, std::map<std::u16string, std::u16string>(node.attributes.begin(), node.attributes.end()) });
        file->heldBytes += HeapOf(file->items.back());
    }
    if (parser.ReadLimitReached()) {
        file->items.clear();
        file->refusal = "it is longer than " + platform::DescribeBytes(kMostKindFileBytes);
    }
    file->bytesRead = parser.BytesRead() > 0 ? uint64_t(parser.BytesRead()) : 0;
    if (file->items.empty()) {
        file->items.shrink_to_fit();
        file->heldBytes = 0;
    }
    // The file itself (with its shared count) and its list of items.
    file->heldBytes += AllocatedBytes(sizeof(KindFile) + 16)
        + (file->items.capacity() ? AllocatedBytes(file->items.capacity() * sizeof(KindFileItem)) : 0);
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

bool KindFileStore::PrepareLevel(const std::string& levelPath, const std::function<bool()>& stop, LoadTotals* totals,
    LoadProgress* progress, int steps)
{
    const LevelKindList list = ListLevelKinds(levelPath, stop);
    if (list.stopped)
        return false;
    if (progress)
        progress->Split(steps, static_cast<int>(list.paths.size()));
    for (const std::string& path : list.paths) {
        if (!Add(path, stop, totals))
            return false;
        if (progress)
            progress->StepDone();
    }
    if (progress)
        progress->EndSplit();
    for (const std::string& level : list.levels)
        levels.insert(level);
    return true;
}

bool KindFileStore::Add(const std::string& path, const std::function<bool()>& stop, LoadTotals* totals)
{
    if (byPath.count(path))
        return true;
    if (stop && stop())
        return false;
    const std::string identity = KindFileIdentity(path);
    auto known = identity.empty() ? byIdentity.end() : byIdentity.find(identity);
    if (known != byIdentity.end()) {
        byPath[path] = known->second;
        return true;
    }
    // A file past the data files' share of the load's total is not read, and
    // the file whose reading passes it is given up: its kind cannot be used.
    // The pictures spend none of that share.
    const auto refuse = [&](std::string reason) {
        auto refused = std::make_shared<KindFile>();
        refused->opened = true;
        refused->refusal = std::move(reason);
        platform::TellRefused(path, refused->refusal + "; its kind cannot be used");
        byPath[path] = refused;
        return refused;
    };
    if (totals && !identity.empty() && totals->Passed(LoadRead::Data)) {
        refuse(totals->PassedReason(LoadRead::Data));
        return true;
    }
    // Nothing that opens (identity.empty()) is no file (the kind's defaults),
    // or one refused at the open.
    std::shared_ptr<const KindFile> file = ReadKindFile(path, stop);
    if (!file)
        return false;
    if (totals) {
        totals->CountFile(file->bytesRead);
        totals->CountXml(file->items.size(), file->heldBytes);
        if (!identity.empty() && totals->Passed(LoadRead::Data)) {
            // Known by its identity as refused: its other names are not read.
            ++filesRead;
            byIdentity[identity] = refuse(totals->PassedReason(LoadRead::Data));
            return true;
        }
    }
    if (identity.empty()) {
        byPath[path] = std::move(file);
        return true;
    }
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
