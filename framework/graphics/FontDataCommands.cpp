// The commands of a font descriptor file: each receives its command list (the name
// first, then the raw parameters), checks the parameters and changes the FontData
// being loaded. A command that returns false stops the load. The messages are the
// file format's own and are spelled exactly as players and font authors have
// always seen them ("Paramater" included).
#include "framework/core/Common.h"
#include "framework/graphics/FontAppServices.h"
#include "framework/graphics/FontData.h"
#include "framework/graphics/Image.h"

#include <algorithm>
#include <string>

namespace {

// These texts reach the player unchanged through SetError, which adds the file, the line and the
// command around them.
constexpr char16_t kUnknownCommand[] = u"Unknown Command";
constexpr char16_t kInvalidParameterCount[] = u"Invalid Number of Parameters";
constexpr char16_t kInvalidParameterType[] = u"Invalid Paramater Type";
constexpr char16_t kListSizeMismatch[] = u"List Size Mismatch";
constexpr char16_t kUndefinedLayer[] = u"Undefined Layer";
constexpr char16_t kLayerAlreadyExists[] = u"Layer Already Exists";
constexpr char16_t kFailedToLoadImage[] = u"Failed to Load Image";
constexpr char16_t kLayerImageNotSet[] = u"Layer image not set";
constexpr char16_t kImageRectOutOfBounds[] = u"Image rectangle out of bounds";

using Handler = bool (FontData::*)(const ListDataElement&);

// Null tells the caller that the parameter is a list. The unchecked cast relies on isList alone,
// so an element that is not a list has to be a SingleDataElementW.
const SingleDataElementW* AsSingle(const DataElement& element)
{
    return element.isList ? nullptr : static_cast<const SingleDataElementW*>(&element);
}

// The 16-bit code of a one-character string.
bool OneChar(const std::u16string& text, char16_t& c)
{
    // Length is counted in 16-bit units: an empty string fails, and so does a character beyond
    // U+FFFF, which takes two units. In that case c keeps its earlier value.
    if (text.size() != 1)
        return false;
    c = text[0];
    return true;
}

int32_t Truncate255(double channel)
{
    double value = channel * 255.0;
    // Out-of-range reals from a file saturate instead of overflowing the conversion.
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace

// One row of the command table. The count must match exactly: 3 means the name and two parameters,
// and there are no optional ones.
struct FontCommand {
    const char16_t* name;
    size_t count; // elements of the command list, the name included
    Handler handler;
};

// Finds the row for the command's name, checks the number of elements and calls the row's handler.
// The handlers rely on that check and index elements[1] up to count - 1 without looking at the
// size, so the count in a row and the indices in its handler have to be changed together. A
// handler's false is passed on and stops the load.
bool FontData::HandleCommand(ListDataElement& command)
{
    // Compared in this order, ignoring letter case.
    static const FontCommand commands[] = {
        { u"Define", 3, &FontData::DoDefine },
        { u"CreateHorzSpanRectList", 4, &FontData::DoCreateHorzSpanRectList },
        { u"SetDefaultPointSize", 2, &FontData::DoSetDefaultPointSize },
        { u"SetCharMap", 3, &FontData::DoSetCharMap },
        { u"CreateLayer", 2, &FontData::DoCreateLayer },
        { u"CreateLayerFrom", 3, &FontData::DoCreateLayerFrom },
        { u"LayerRequireTags", 3, &FontData::DoLayerRequireTags },
        { u"LayerExcludeTags", 3, &FontData::DoLayerExcludeTags },
        { u"LayerPointRange", 4, &FontData::DoLayerPointRange },
        { u"LayerSetPointSize", 3, &FontData::DoLayerSetPointSize },
        { u"LayerSetImage", 3, &FontData::DoLayerSetImage },
        { u"LayerSetDrawMode", 3, &FontData::DoLayerSetDrawMode },
        { u"LayerSetColorMult", 3, &FontData::DoLayerSetColorMult },
        { u"LayerSetColorAdd", 3, &FontData::DoLayerSetColorAdd },
        { u"LayerSetAscent", 3, &FontData::DoLayerSetAscent },
        { u"LayerSetAscentPadding", 3, &FontData::DoLayerSetAscentPadding },
        { u"LayerSetLineSpacingOffset", 3, &FontData::DoLayerSetLineSpacingOffset },
        { u"LayerSetOffset", 3, &FontData::DoLayerSetOffset },
        { u"LayerSetCharWidths", 4, &FontData::DoLayerSetCharWidths },
        { u"LayerSetSpacing", 3, &FontData::DoLayerSetSpacing },
        { u"LayerSetImageMap", 4, &FontData::DoLayerSetImageMap },
        { u"LayerSetCharOffsets", 4, &FontData::DoLayerSetCharOffsets },
        { u"LayerSetKerningPairs", 4, &FontData::DoLayerSetKerningPairs },
        { u"LayerSetBaseOrder", 3, &FontData::DoLayerSetBaseOrder },
        { u"LayerSetCharOrders", 4, &FontData::DoLayerSetCharOrders },
    };

    // An empty command, or one that begins with a nested list, has no name to look up and is
    // reported as unknown.
    const SingleDataElementW* nameElement = command.elements.empty() ? nullptr : AsSingle(*command.elements.front());
    if (!nameElement)
        return SetError(kUnknownCommand);
    std::u16string name = ToUpperCaseWide(nameElement->value);
    for (const FontCommand& entry : commands) {
        if (ToUpperCaseWide(entry.name) != name)
            continue;
        // The name is matched before the count is looked at, so a known command with too few
        // parameters is reported for its count and not as unknown.
        if (command.elements.size() != entry.count)
            return SetError(kInvalidParameterCount);
        return (this->*entry.handler)(command);
    }
    return SetError(kUnknownCommand);
}

// ---------------------------------------------------------------------------
// Parameter readers

bool FontData::ReadName(const DataElement& element, std::u16string& name)
{
    // Takes the text as it stands, without looking it up among the defines: the parameter is the
    // name itself. Upper-casing it here is what makes layer and define names independent of letter
    // case.
    const SingleDataElementW* single = AsSingle(element);
    if (!single)
        return SetError(kInvalidParameterType);
    name = ToUpperCaseWide(single->value);
    return true;
}

// On success the layer is never null, so callers use it without a check. It points into the layer
// list, whose elements do not move when others are added.
bool FontData::ReadLayer(const DataElement& element, FontLayer*& layer)
{
    const SingleDataElementW* single = AsSingle(element);
    if (!single)
        return SetError(kInvalidParameterType);
    layer = FindLayer(single->value);
    if (!layer) {
        // An unknown name is reported in two steps, first as an undefined layer and then as a
        // wrong parameter type; the second call supplies the false that stops the load.
        SetError(kUndefinedLayer);
        return SetError(kInvalidParameterType);
    }
    return true;
}

// The number has to be written out in the command; the text is parsed directly, with no search
// among the defines.
bool FontData::ReadInt(const DataElement& element, int32_t& value)
{
    const SingleDataElementW* single = AsSingle(element);
    if (!single || !ParseIntWide(single->value, &value))
        return SetError(kInvalidParameterType);
    return true;
}

// Needs exactly four numbers. The colour is assigned only once they have been read, so callers can
// pass a layer's field directly and it keeps its old value on failure. For example 1, 0.5, 0, 1
// becomes 255, 127, 0, 255.
bool FontData::ReadColor(const DataElement& element, Color& color)
{
    std::vector<double> channels;
    if (!DataToDoubleVector(element, channels) || channels.size() != 4)
        return SetError(kInvalidParameterType);
    color
        = Color(Truncate255(channels[0]), Truncate255(channels[1]), Truncate255(channels[2]), Truncate255(channels[3]));
    return true;
}

// Shared by the commands that set one number of a layer; the member pointer says which. Both
// parameters are read before anything is written, so a bad number leaves the field as it was. The
// value is stored as given, negative ones included.
bool FontData::SetLayerInt(const ListDataElement& command, int32_t FontLayer::*field)
{
    FontLayer* layer = nullptr;
    int32_t value = 0;
    if (!ReadLayer(*command.elements[1], layer) || !ReadInt(*command.elements[2], value))
        return false;
    layer->*field = value;
    return true;
}

// Adds to the tags the layer already has, so repeating the command extends the list and does not
// replace it. A tag given twice is stored twice.
bool FontData::AddLayerTags(const ListDataElement& command, std::vector<std::u16string> FontLayer::*tags)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer))
        return false;
    std::vector<std::u16string> words;
    if (!DataToStringVector(*command.elements[2], words))
        return SetError(kInvalidParameterType);
    for (const std::u16string& word : words) {
        // Each tag is counted just before it is stored. If one is refused, the tags stored before
        // it stay on the layer while the load stops.
        if (!Make(0, sizeof(std::u16string) + word.size() * sizeof(char16_t)))
            return false;
        (layer->*tags).push_back(ToUpperCaseWide(word));
    }
    return true;
}

// Gives true in either case, so the create commands can return its result directly; the false from
// SetError is dropped on purpose. The stored pointer stays good because a std::list never moves
// its elements.
bool FontData::RegisterLayer(const std::u16string& name, FontLayer* layer)
{
    // A taken name is reported, but the load goes on: the earlier layer keeps the
    // name and the new one stays in the list without one.
    if (!layerNames.emplace(name, layer).second)
        SetError(kLayerAlreadyExists);
    return true;
}

// ---------------------------------------------------------------------------
// Defines and font-wide settings

bool FontData::DoDefine(const ListDataElement& command)
{
    std::u16string name;
    if (!ReadName(*command.elements[1], name))
        return false;
    // A name that would itself read as a literal value is refused.
    if (IsLiteral(name))
        return SetError(kInvalidParameterType);
    // The old meaning goes before the new value is worked out, so the new value cannot build on
    // it, and a failure further down leaves the name undefined.
    defines.erase(name);

    const DataElement& value = *command.elements[2];
    if (value.isList) {
        // The resolved list is stored, not the one in the command, so the define has a value of
        // its own.
        auto resolved = std::make_unique<ListDataElement>();
        if (!DereferenceList(static_cast<const ListDataElement&>(value), *resolved))
            return false; // the name stays undefined
        StoreDefine(name, std::move(resolved));
        return true;
    }
    // A single word that names a define takes a copy of that define's value; any other word stands
    // for itself. Because it is a copy, redefining the first name later does not change this one.
    const DataElement* named = FindDefine(static_cast<const SingleDataElementW&>(value).value);
    std::unique_ptr<DataElement> copy;
    if (!CopyValue(named ? *named : value, 0, copy))
        return false;
    StoreDefine(name, std::move(copy));
    return true;
}

// Builds a list of glyph rectangles in a row from one start rectangle and a list of widths. The
// rectangle (10, 5, 100, 12) with the widths (8, 6) gives (10, 5, 8, 12) and (18, 5, 6, 12). The
// result has the shape that LayerSetImageMap expects for its rectangles.
bool FontData::DoCreateHorzSpanRectList(const ListDataElement& command)
{
    std::u16string name;
    if (!ReadName(*command.elements[1], name))
        return false;
    std::vector<int32_t> rect;
    if (!DataToIntVector(*command.elements[2], rect) || rect.size() != 4)
        return SetError(kInvalidParameterType);
    std::vector<int32_t> widths;
    if (!DataToIntVector(*command.elements[3], widths))
        return SetError(kInvalidParameterType);

    // The rect's width is not used: the widths lay the glyphs side by side. Sums
    // wrap as 32-bit numbers, as the stored texts always have.
    auto spans = std::make_unique<ListDataElement>();
    // Unsigned, because the wrapping is then well defined; a signed sum that overflows would be
    // undefined behaviour. The cast back below gives the wrapped number its sign again.
    uint32_t x = static_cast<uint32_t>(rect[0]);
    for (int32_t width : widths) {
        // A list of four numbers of at most 11 characters each.
        if (!Make(5, 5 * ValueBytes(11)))
            return false;
        auto span = std::make_unique<ListDataElement>();
        // The numbers are kept as text, like the other single values of the language, and are
        // parsed again by the command that uses the list.
        for (int32_t value : { static_cast<int32_t>(x), rect[1], width, rect[3] })
            span->elements.push_back(std::make_unique<SingleDataElementW>(NarrowToWide(std::to_string(value))));
        spans->elements.push_back(std::move(span));
        x += static_cast<uint32_t>(width);
    }
    // Unlike DoDefine, the old define is removed only after the new list is complete. A failure
    // above leaves it in place, and the widths may come from a define of the same name.
    defines.erase(name);
    StoreDefine(name, std::move(spans));
    return true;
}

bool FontData::DoSetDefaultPointSize(const ListDataElement& command)
{
    return ReadInt(*command.elements[1], defaultPointSize);
}

// Pairs the two lists by position: each character of the first is drawn as its partner in the
// second. Characters not named keep the mapping they had.
bool FontData::DoSetCharMap(const ListDataElement& command)
{
    std::vector<std::u16string> from, to;
    if (!DataToStringVector(*command.elements[1], from) || !DataToStringVector(*command.elements[2], to))
        return SetError(kInvalidParameterType);
    // The loop indexes both lists with one counter, so their lengths must agree before it starts.
    if (from.size() != to.size())
        return SetError(kListSizeMismatch);
    bool skipped = false;
    for (size_t i = 0; i < from.size(); ++i) {
        char16_t source = 0, target = 0;
        if (!OneChar(from[i], source) || !OneChar(to[i], target)) {
            // An entry that is not a single character is passed over so that the remaining pairs
            // still take effect. The error follows once after the loop, and its false stops the
            // load.
            skipped = true;
            continue;
        }
        // The map has 256 one-byte entries, so both codes are reduced to their low byte, which
        // also keeps the index in range.
        charMap[source & 0xFF] = static_cast<uint8_t>(target & 0xFF);
    }
    return skipped ? SetError(kInvalidParameterType) : true;
}

// ---------------------------------------------------------------------------
// Layers

bool FontData::DoCreateLayer(const ListDataElement& command)
{
    std::u16string name;
    // The layer is counted before it is added, so a refused one never enters the list.
    if (!ReadName(*command.elements[1], name) || !MakeLayer(sizeof(FontLayer)))
        return false;
    FontLayer& layer = layers.emplace_back(this);
    return RegisterLayer(name, &layer);
}

// The copy takes the source's tags, settings and glyphs as they are at this moment; later commands
// on either layer do not touch the other. The image is shared. Measured page reaches are not
// carried over, as they are kept by layer address, so the copy is measured afresh by its first
// image map.
bool FontData::DoCreateLayerFrom(const ListDataElement& command)
{
    std::u16string name;
    FontLayer* source = nullptr;
    // The order matters: source is null until ReadLayer has succeeded, and the short-circuit keeps
    // CopyBytes from being called before that.
    if (!ReadName(*command.elements[1], name) || !ReadLayer(*command.elements[2], source)
        || !MakeLayer(source->CopyBytes()))
        return false;
    FontLayer& layer = layers.emplace_back(*source);
    return RegisterLayer(name, &layer);
}

bool FontData::DoLayerRequireTags(const ListDataElement& command)
{
    return AddLayerTags(command, &FontLayer::requiredTags);
}

bool FontData::DoLayerExcludeTags(const ListDataElement& command)
{
    return AddLayerTags(command, &FontLayer::excludedTags);
}

// Both bounds are read before either is stored, so a bad second number leaves the earlier range
// whole. A bound of -1 means none on that side.
bool FontData::DoLayerPointRange(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    int32_t minimum = 0, maximum = 0;
    if (!ReadLayer(*command.elements[1], layer) || !ReadInt(*command.elements[2], minimum)
        || !ReadInt(*command.elements[3], maximum))
        return false;
    layer->minPointSize = minimum;
    layer->maxPointSize = maximum;
    return true;
}

bool FontData::DoLayerSetPointSize(const ListDataElement& command)
{
    return SetLayerInt(command, &FontLayer::pointSize);
}

// Relative names are resolved against the descriptor's own directory, not the working directory.
// This command has to come before LayerSetImageMap, which checks its rectangles against the size
// of the image set here.
bool FontData::DoLayerSetImage(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer))
        return false;
    std::u16string file;
    if (!DataToString(*command.elements[2], file))
        return SetError(kInvalidParameterType);

    std::string path = MakeAbsolutePath(WideToNarrow(file), GetDirectoryPart(descriptorPath));
    // The absolute path is the key, so two layers that name the same file share one image, which
    // is loaded and counted once.
    auto known = imageMap.find(path);
    if (known != imageMap.end()) {
        layer->image = known->second;
        return true;
    }
    // The new image is a raw pointer until it is entered in the map below; from then on the
    // FontData owns it and its destructor deletes it.
    Image* image = FontAppServices::LoadDisplayImage(app, path);
    if (!image) {
        // A picture past the application's budget of pictures is refused as an
        // unreadable one is, the message saying why.
        const std::string refusal = FontAppServices::PictureRefusal(app, path);
        return SetError(refusal.empty() ? std::u16string(kFailedToLoadImage) : NarrowToWide(refusal));
    }
    FontAppServices::ConvertToPalette(image);
    // The layer's earlier image, if any, stays in the map: other layers may use it.
    layer->image = image;
    imageMap[path] = image;
    return true;
}

bool FontData::DoLayerSetDrawMode(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    int32_t mode = 0;
    if (!ReadLayer(*command.elements[1], layer) || !ReadInt(*command.elements[2], mode))
        return false;
    // The unset state -1 is therefore not something a descriptor can write; it remains only where
    // the command was never used.
    if (mode != 0 && mode != 1)
        return SetError(kInvalidParameterType);
    layer->drawMode = mode;
    return true;
}

bool FontData::DoLayerSetColorMult(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    // The short-circuit guarantees that the layer is set before its field is handed over.
    if (!ReadLayer(*command.elements[1], layer) || !ReadColor(*command.elements[2], layer->colorMult))
        return false;
    return true;
}

bool FontData::DoLayerSetColorAdd(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer) || !ReadColor(*command.elements[2], layer->colorAdd))
        return false;
    return true;
}

bool FontData::DoLayerSetAscent(const ListDataElement& command)
{
    return SetLayerInt(command, &FontLayer::ascent);
}

bool FontData::DoLayerSetAscentPadding(const ListDataElement& command)
{
    return SetLayerInt(command, &FontLayer::ascentPadding);
}

bool FontData::DoLayerSetLineSpacingOffset(const ListDataElement& command)
{
    return SetLayerInt(command, &FontLayer::lineSpacingOffset);
}

bool FontData::DoLayerSetSpacing(const ListDataElement& command)
{
    return SetLayerInt(command, &FontLayer::spacing);
}

bool FontData::DoLayerSetBaseOrder(const ListDataElement& command)
{
    return SetLayerInt(command, &FontLayer::baseOrder);
}

bool FontData::DoLayerSetOffset(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer))
        return false;
    std::vector<int32_t> offset;
    // The length is checked before the two numbers are indexed, and neither offset changes when it
    // is wrong.
    if (!DataToIntVector(*command.elements[2], offset) || offset.size() != 2)
        return SetError(kInvalidParameterType);
    layer->offsetX = offset[0];
    layer->offsetY = offset[1];
    return true;
}

// Shared by the width and order commands: characters and numbers are paired by position, and the
// member pointer says which field receives them. The characters A, B with the values 6, 7 set 6 on
// A and 7 on B. A character named twice keeps its last value.
bool FontData::SetGlyphInts(const ListDataElement& command, int32_t CharData::*field)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer))
        return false;
    std::vector<std::u16string> chars;
    std::vector<int32_t> values;
    if (!DataToStringVector(*command.elements[2], chars) || !DataToIntVector(*command.elements[3], values))
        return SetError(kInvalidParameterType);
    if (chars.size() != values.size())
        return SetError(kListSizeMismatch);
    bool skipped = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        char16_t c = 0;
        if (!OneChar(chars[i], c)) {
            // The good entries around a bad one are still applied; the error is raised once, at
            // the end.
            skipped = true;
            continue;
        }
        // Null means that the load was refused or stopped for the new page, so the command ends
        // without a message of its own.
        CharData* glyph = MakeGlyph(*layer, c);
        if (!glyph)
            return false;
        glyph->*field = values[i];
    }
    return skipped ? SetError(kInvalidParameterType) : true;
}

bool FontData::DoLayerSetCharWidths(const ListDataElement& command)
{
    return SetGlyphInts(command, &CharData::width);
}

bool FontData::DoLayerSetCharOrders(const ListDataElement& command)
{
    return SetGlyphInts(command, &CharData::order);
}

// Gives each character its rectangle in the layer's image and then works out the layer's height.
// The rectangles are checked first against the image that is set at this moment.
bool FontData::DoLayerSetImageMap(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer))
        return false;
    std::vector<std::u16string> chars;
    if (!DataToStringVector(*command.elements[2], chars))
        return SetError(kInvalidParameterType);
    ListDataElement rects;
    if (!DataToList(*command.elements[3], rects))
        return SetError(kInvalidParameterType);
    if (chars.size() != rects.elements.size())
        return SetError(kListSizeMismatch);
    // The size of the image is needed for the bounds check, so a layer without one cannot take a
    // map.
    if (!layer->image)
        return SetError(kLayerImageNotSet);

    // Held in 64 bits, like the sums they are compared with, so a large position plus a large
    // width cannot wrap round and pass as small.
    const int64_t imageWidth = layer->image->GetWidth();
    const int64_t imageHeight = layer->image->GetHeight();
    bool skipped = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        char16_t c = 0;
        std::vector<int32_t> rect;
        if (!OneChar(chars[i], c) || !DataToIntVector(*rects.elements[i], rect) || rect.size() != 4) {
            // The conversion can also fail because the load was refused or stopped. That ends the
            // command at once, where a merely malformed entry is skipped.
            if (Halted())
                return false;
            skipped = true;
            continue;
        }
        // The far edge may touch the border but not cross it: in an image 64 wide, x 60 with width
        // 4 ends at 64 and passes, while width 5 ends at 65 and does not. Unlike a malformed entry
        // this stops the command immediately, with the earlier glyphs already set and the height
        // not yet worked out.
        if (rect[0] < 0 || rect[1] < 0 || int64_t { rect[0] } + rect[2] > imageWidth
            || int64_t { rect[1] } + rect[3] > imageHeight)
            return SetError(kImageRectOutOfBounds);
        CharData* glyph = MakeGlyph(*layer, c);
        if (!glyph)
            return false;
        glyph->imageRect = Rect(rect[0], rect[1], rect[2], rect[3]);
    }

    // The layer is as tall as its tallest glyph reaches; offsets set later do not
    // change this.
    int64_t height = 0;
    // The first image map of a layer creates its entry here with no page known, so each existing
    // page is measured once.
    PageReaches& reaches = pageReaches[layer];
    for (size_t page = 0; page < layer->glyphPages.size(); ++page) {
        if (!layer->glyphPages[page])
            continue;
        // MakeGlyph clears this mark for each page it hands out. That is how an offset changed
        // since the last image map comes to count in this one, while untouched pages reuse their
        // stored reach.
        if (!reaches.known[page]) {
            int64_t reach = 0;
            // Looks at the whole page, not just the characters of this command, since an earlier
            // glyph may be the tallest. A height of 12 with an offset of 3 reaches 15. Starting
            // from 0 keeps glyphs moved far upwards from making the reach negative.
            for (const CharData& glyph : *layer->glyphPages[page])
                reach = std::max(reach, int64_t { glyph.imageRect.height } + glyph.offsetY);
            reaches.reach[page] = reach;
            reaches.known.set(page);
        }
        height = std::max(height, reaches.reach[page]);
    }
    // Height plus offset can exceed 32 bits, so the sum is kept in 64 and capped here.
    layer->height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
    return skipped ? SetError(kInvalidParameterType) : true;
}

// Pairs each character with a list of two numbers, x then y. The layer's height is left alone
// here, but MakeGlyph marks the pages as changed, so the next image map takes the new offsets into
// account.
bool FontData::DoLayerSetCharOffsets(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer))
        return false;
    std::vector<std::u16string> chars;
    if (!DataToStringVector(*command.elements[2], chars))
        return SetError(kInvalidParameterType);
    ListDataElement offsets;
    if (!DataToList(*command.elements[3], offsets))
        return SetError(kInvalidParameterType);
    if (chars.size() != offsets.elements.size())
        return SetError(kListSizeMismatch);
    bool skipped = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        char16_t c = 0;
        std::vector<int32_t> offset;
        if (!OneChar(chars[i], c) || !DataToIntVector(*offsets.elements[i], offset) || offset.size() != 2) {
            // As in DoLayerSetImageMap, a conversion that failed because the load was halted must
            // not be treated as a badly written entry.
            if (Halted())
                return false;
            skipped = true;
            continue;
        }
        CharData* glyph = MakeGlyph(*layer, c);
        if (!glyph)
            return false;
        glyph->offsetX = offset[0];
        glyph->offsetY = offset[1];
    }
    return skipped ? SetError(kInvalidParameterType) : true;
}

// Each pair is a string of two characters with one offset: "AV" with -1 stores -1 on the glyph A
// for a following V. Glyph pages are not made here, so commands that make them, such as
// LayerSetCharWidths, have to come first.
bool FontData::DoLayerSetKerningPairs(const ListDataElement& command)
{
    FontLayer* layer = nullptr;
    if (!ReadLayer(*command.elements[1], layer))
        return false;
    std::vector<std::u16string> pairs;
    std::vector<int32_t> offsets;
    if (!DataToStringVector(*command.elements[2], pairs) || !DataToIntVector(*command.elements[3], offsets))
        return SetError(kInvalidParameterType);
    if (pairs.size() != offsets.size())
        return SetError(kListSizeMismatch);
    bool skipped = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].size() != 2) {
            skipped = true;
            continue;
        }
        char16_t first = pairs[i][0];
        char16_t second = pairs[i][1];
        // Kerning is stored only on glyph pages that exist already; the first pair
        // that names a character outside them ends the command, successfully.
        if (!layer->glyphPages[first >> 8])
            return true;
        // The page is known to exist by now, so GlyphFor makes nothing that would have to be
        // counted. MakeGlyph is not needed either, as kerning plays no part in a page's reach.
        CharData& glyph = layer->GlyphFor(first);
        // Asked before KerningEntry makes the memory; a pair whose block exists already costs 0.
        if (!Make(0, glyph.KerningEntryCost(second)))
            return false;
        // Kerning is held in one signed byte, so the low eight bits are kept: -3 stays -3, and 255
        // is stored as -1.
        glyph.KerningEntry(second) = static_cast<int8_t>(offsets[i] & 0xFF);
    }
    return skipped ? SetError(kInvalidParameterType) : true;
}
