// The resource manifest parser: reads a manifest with the framework's XML reader
// and declares its groups and records (nothing is loaded here). Errors carry the
// line and file through ResourceManager::Fail while the parser is open.
#include "framework/resources/ResourceManager.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/ImageLib.h"
#include "framework/resources/ResourceAppServices.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Reads the manifest as a stream of items. ParseManifestFile opens the parser, checks the root tag
// and takes each Resources section; ParseResourcesSection passes each child tag by name to the
// parse method for it. The image, sound and font methods have ParseCommonAttributes file their new
// record, in the id map that owns it and in the current group's list, and then fill in the rest
// from the attributes. The open parser, the current group and the two prefixes are members these
// steps share, so a section can be parsed only while ParseManifestFile holds the parser open. A
// false return stops the walk.
bool HasAttribute(const XMLNode& element, const char16_t* name)
{
    return element.FindAttribute(name) != nullptr;
}

// The C library's wtoi: leading blanks, an optional sign, digits; anything else 0.
// Saturates instead of overflowing.
int32_t WideToInt(const std::u16string& text, size_t start = 0)
{
    size_t i = start;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    // Digits past the 32-bit range are still consumed but no longer added: "99999999999" stops
    // growing at 9999999999, which the clamp below turns into 2147483647. The last multiplication
    // starts from at most INT32_MAX, so the 64-bit value cannot overflow.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (value <= INT32_MAX)
            value = value * 10 + (text[i] - u'0');
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A comma-separated list of wtoi values: the first value, then one after each comma.
std::vector<int32_t> WideToIntList(const std::u16string& text)
{
    // The list is never empty, and an entry without digits counts as 0: "5,,7" gives 5, 0, 7 and
    // an empty text gives a single 0.
    std::vector<int32_t> values { WideToInt(text) };
    for (size_t comma = text.find(u','); comma != std::u16string::npos; comma = text.find(u',', comma + 1))
        values.push_back(WideToInt(text, comma + 1));
    return values;
}

// Reads the attribute with a scanf format; the value stays when it does not parse.
template <typename Value>
void ScanAttribute(const XMLNode& element, const char16_t* name, const char* format, Value* value)
{
    // The format must match the type behind the pointer, since sscanf cannot check it: "%x" goes
    // with uint32_t, "%lf" with double and "%d" with int32_t.
    if (const std::u16string* text = element.FindAttribute(name))
        std::sscanf(WideToNarrow(*text).c_str(), format, value);
}

// Because it begins with "!", ParseCommonAttributes leaves such a path without the path prefix,
// and ParseFontResource can still find this text at its start.
constexpr char kSystemFontPrefix[] = "!sys:";

} // namespace

// The error state is not cleared here, so an error recorded before the call makes the result false
// even when this manifest parses.
bool ResourceManager::ParseManifestFile(const std::string& fileName)
{
    parser = std::make_unique<XMLParser>();
    if (!parser->OpenDocument(fileName)) {
        // A file that is there but refused keeps the reader's reason.
        const std::string reason = WideToNarrow(parser->ErrorMessage());
        Fail(reason.starts_with("Unable to open file") ? "Resource file not found: " + fileName : reason);
    }

    XMLNode node;
    bool sawManifest = false;
    while (!parser->Failed()) {
        if (!parser->ReadNextItem(node)) {
            // An empty document ends without a parser error: the missing root tag
            // below is the message to keep.
            if (parser->Failed())
                Fail(WideToNarrow(parser->ErrorMessage()));
            break;
        }
        // Only the first start tag decides whether this is a manifest; items before it are
        // skipped.
        if (node.kind == XMLNodeKind::StartTag) {
            sawManifest = node.value == u"ResourceManifest";
            break;
        }
    }
    // After an open or read error this changes nothing, as Fail keeps the first message. It speaks
    // for a document whose first tag is another one or that has no tag.
    if (!sawManifest)
        Fail("Expecting ResourceManifest tag");

    // A wrong root still declares what follows, though the parse fails.
    while (!parser->Failed() && parser->ReadNextItem(node)) {
        if (node.kind == XMLNodeKind::StartTag) {
            if (node.value != u"Resources") {
                Fail("Invalid Section '" + WideToNarrow(node.value) + "'");
                break;
            }
            const std::u16string* id = node.FindAttribute(u"id");
            currentGroup = id ? WideToNarrow(*id) : std::string();
            // Map entries do not move when others are added, so the pointer stays valid as groups
            // are declared. A second section with the same id appends to the same list.
            currentGroupList = &groups[currentGroup];
            if (currentGroup.empty()) {
                Fail("No id specified.");
                break;
            }
            if (!ParseResourcesSection())
                break;
        } else if (node.kind == XMLNodeKind::Text) {
            Fail("Element Not Expected '" + WideToNarrow(node.value) + "'");
            break;
        }
    }

    if (parser->Failed())
        Fail(WideToNarrow(parser->ErrorMessage()));
    // The parser closes only after the last Fail, which takes the line and file from it.
    parser.reset();
    return !hadError;
}

bool ResourceManager::ParseResourcesSection()
{
    XMLNode node;
    while (parser->ReadNextItem(node)) {
        if (node.kind == XMLNodeKind::StartTag) {
            bool parsed;
            if (node.value == u"Image")
                parsed = ParseImageResource(node);
            else if (node.value == u"Sound")
                parsed = ParseSoundResource(node);
            else if (node.value == u"Font")
                parsed = ParseFontResource(node);
            else if (node.value == u"SetDefaults")
                parsed = ParseSetDefaults(node);
            else
                return Fail("Invalid Section '" + WideToNarrow(node.value) + "'");
            // A declaration holds everything in its attributes, so the item right after its start
            // tag must be its end tag. Reading it here also means that an end tag met by the loop
            // closes the section itself.
            if (!parsed || !parser->ReadNextItem(node))
                return false;
            if (node.kind != XMLNodeKind::EndTag)
                return Fail("Unexpected element found.");
        } else if (node.kind == XMLNodeKind::Text) {
            return Fail("Element Not Expected '" + WideToNarrow(node.value) + "'");
        } else if (node.kind == XMLNodeKind::EndTag) {
            return true;
        }
    }
    // The input ended or broke inside the section. No message is recorded here; ParseManifestFile
    // adds the parser's own if it failed.
    return false;
}

// On true the map owns the record and the caller must release its pointer; on false the caller
// still owns it. The map must be the one for the record's kind.
bool ResourceManager::ParseCommonAttributes(const XMLNode& element, BaseRes* record, ResourceMap& map)
{
    const std::u16string* path = element.FindAttribute(u"path");
    if (!path || path->empty())
        return Fail("No path specified.");
    record->madeByProgram = false;
    const std::string narrowPath = WideToNarrow(*path);
    if (!narrowPath.empty() && narrowPath[0] == '!') {
        record->path = narrowPath;
        record->madeByProgram = narrowPath == "!program";
    } else {
        record->path = pathPrefix + narrowPath;
    }

    const std::u16string* id = element.FindAttribute(u"id");
    // The id prefix goes before a given id and before one derived from the path alike.
    record->id = idPrefix + (id ? WideToNarrow(*id) : GetFileStem(record->path));
    record->group = currentGroup;

    // A new id gets an empty slot, filled just below; a taken id leaves the earlier record
    // untouched. Ids are unique within a kind across all groups, so an image and a sound may share
    // one.
    auto [position, inserted] = map.try_emplace(record->id);
    if (!inserted)
        return Fail("Resource already defined.");
    position->second.reset(record);
    // The list only borrows the record. Its order is the order in which LoadNextResource visits
    // the records in each pass.
    currentGroupList->push_back(record);
    return true;
}

bool ResourceManager::ParseImageResource(const XMLNode& element)
{
    auto owned = std::make_unique<ImageRes>();
    ImageRes* record = owned.get();
    if (!ParseCommonAttributes(element, record, imageMap))
        return false; // the record was not taken: `owned` deletes it
    // The map owns the record now, and keeping it here too would delete it twice. A failure
    // further down leaves the record declared.
    owned.release();

    // For these flags only the presence of the attribute counts: nopal="false" still turns
    // palettizing off.
    record->palettize = !HasAttribute(element, u"nopal");
    record->a4r4g4b4 = HasAttribute(element, u"a4r4g4b4");
    record->a8r8g8b8 = HasAttribute(element, u"a8r8g8b8");
    record->ddsurface = HasAttribute(element, u"ddsurface");
    // The choice between nobits3d and nobits2d is made once, at parse time; without services the
    // 2D one applies.
    const bool accelerated = services && services->Is3DAccelerated();
    record->dropBits = HasAttribute(element, u"nobits")
        || (accelerated ? HasAttribute(element, u"nobits3d") : HasAttribute(element, u"nobits2d"));
    record->minSubdivide = HasAttribute(element, u"minsubdivide");
    if (const std::u16string* alphaImage = element.FindAttribute(u"alphaimage"))
        record->alphaImagePath = pathPrefix + WideToNarrow(*alphaImage);
    // Read as hexadecimal, so "FF0000" gives 0xFF0000.
    ScanAttribute(element, u"alphacolor", "%x", &record->alphaColor);
    if (const std::u16string* variant = element.FindAttribute(u"variant"))
        record->variant = WideToNarrow(*variant);
    if (const std::u16string* alphaGrid = element.FindAttribute(u"alphagrid"))
        record->alphaGridPath = pathPrefix + WideToNarrow(*alphaGrid);
    if (const std::u16string* rows = element.FindAttribute(u"rows"))
        record->rows = WideToInt(*rows);
    if (const std::u16string* cols = element.FindAttribute(u"cols"))
        record->cols = WideToInt(*cols);
    // Cel sizes divide by the grid, so a grid needs a row and a column; and as no
    // picture is wider or taller than the readers allow, neither is a grid (a larger
    // one would also make the animation's frame tables enormous).
    const auto validCount = [](int32_t count) { return count >= 1 && size_t(count) <= ImageLib::kMaxImageSide; };
    // Text that is no number reads as 0 and is refused here, which keeps MergeAlphaGrid from
    // dividing by zero.
    if (!validCount(record->rows) || !validCount(record->cols))
        return Fail("Invalid rows or cols.");

    // Without an animation, or with "NONE" in any letter case, the delay and frame map attributes
    // are not read.
    const std::u16string* anim = element.FindAttribute(u"anim");
    if (!anim)
        return true;
    const std::string animName = ToUpperCase(WideToNarrow(*anim));
    if (animName == "NONE")
        return true;
    if (animName == "ONCE")
        record->animation.type = AnimationType::Once;
    else if (animName == "PINGPONG")
        record->animation.type = AnimationType::PingPong;
    else if (animName == "LOOP")
        record->animation.type = AnimationType::Loop;
    else
        return Fail("Invalid animation type.");

    int32_t beginDelay = 0;
    int32_t endDelay = 0;
    if (const std::u16string* delay = element.FindAttribute(u"framedelay"))
        record->animation.defaultDelay = WideToInt(*delay);
    if (const std::u16string* delay = element.FindAttribute(u"begindelay"))
        beginDelay = WideToInt(*delay);
    if (const std::u16string* delay = element.FindAttribute(u"enddelay"))
        endDelay = WideToInt(*delay);
    if (const std::u16string* delays = element.FindAttribute(u"perframedelay"))
        record->animation.frameDelays = WideToIntList(*delays);
    if (const std::u16string* frames = element.FindAttribute(u"framemap"))
        record->animation.frameMap = WideToIntList(*frames);
    // The count passed is the longer side of the grid, not the number of cels: 1 row by 8 columns
    // gives 8, and 3 by 4 gives 4.
    record->animation.Compute(std::max(record->rows, record->cols), beginDelay, endDelay);
    return true;
}

bool ResourceManager::ParseSoundResource(const XMLNode& element)
{
    auto owned = std::make_unique<SoundRes>();
    SoundRes* record = owned.get();
    if (!ParseCommonAttributes(element, record, soundMap))
        return false;
    owned.release();
    // A missing or unreadable value leaves volume at -1 and pan at 0, which LoadSoundResource
    // takes as nothing to set.
    ScanAttribute(element, u"volume", "%lf", &record->volume);
    ScanAttribute(element, u"pan", "%d", &record->pan);
    return true;
}

bool ResourceManager::ParseFontResource(const XMLNode& element)
{
    auto owned = std::make_unique<FontRes>();
    FontRes* record = owned.get();
    if (!ParseCommonAttributes(element, record, fontMap))
        return false;
    owned.release();
    // Unlike the record's path, the image path is kept as written, without the path prefix.
    if (const std::u16string* image = element.FindAttribute(u"image"))
        record->imagePath = WideToNarrow(*image);
    if (const std::u16string* tags = element.FindAttribute(u"tags"))
        record->tags = WideToNarrow(*tags);

    // Other fonts are told apart only at load time, by their image path or a "!ref:" path; the
    // size and style attributes are not read for them.
    if (record->path.compare(0, std::strlen(kSystemFontPrefix), kSystemFontPrefix) != 0) {
        record->systemFont = false;
        return true;
    }
    record->systemFont = true;
    // "!sys:Name" becomes "Name", the face handed to SysFont. An id derived from the path was
    // taken before this cut.
    record->path = record->path.substr(std::strlen(kSystemFontPrefix));
    const std::u16string* size = element.FindAttribute(u"size");
    record->size = size ? WideToInt(*size) : 0;
    // A missing size, text that is no number and a size below 1 all end here.
    if (record->size < 1)
        return Fail("SysFont needs point size");
    record->bold = HasAttribute(element, u"bold");
    record->italic = HasAttribute(element, u"italic");
    record->shadow = HasAttribute(element, u"shadow");
    record->underline = HasAttribute(element, u"underline");
    return true;
}

bool ResourceManager::ParseSetDefaults(const XMLNode& element)
{
    // Exactly one slash ends the prefix, so "images" and "images/" both give "images/". An
    // attribute left out keeps its earlier prefix, and records already declared are not changed.
    if (const std::u16string* path = element.FindAttribute(u"path"))
        pathPrefix = RemoveTrailingSlash(WideToNarrow(*path)) + "/";
    if (const std::u16string* prefix = element.FindAttribute(u"idprefix"))
        idPrefix = RemoveTrailingSlash(WideToNarrow(*prefix));
    return true;
}
