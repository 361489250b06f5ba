// Font data: glyphs, layers, the prepared layers of an ImageFont, and the two ways
// a FontData is filled (a descriptor file, or an image with a widths file). The
// descriptor commands themselves are in FontDataCommands.cpp.
#include "framework/graphics/FontData.h"

#include "framework/core/Common.h"
#include "framework/graphics/FontAppServices.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"

#include <algorithm>
#include <limits>

// ---------------------------------------------------------------------------
// CharData

CharData::CharData(const CharData& other)
{
    *this = other;
}

// Deep copy, written by hand because the kerning sits behind unique pointers; the copy constructor
// runs through here as well. Blocks the source never made stay null in the copy, so sparse kerning
// stays sparse. A field added to CharData has to be added here too.
CharData& CharData::operator=(const CharData& other)
{
    // Without this check a self-assignment would destroy its own kerning at the reset below and
    // then find nothing to copy.
    if (this == &other)
        return *this;
    imageRect = other.imageRect;
    offsetX = other.offsetX;
    offsetY = other.offsetY;
    width = other.width;
    order = other.order;
    kerning.reset();
    if (other.kerning) {
        kerning = std::make_unique<std::array<std::unique_ptr<KerningBlock>, 256>>();
        for (size_t block = 0; block < 256; ++block)
            if ((*other.kerning)[block])
                (*kerning)[block] = std::make_unique<KerningBlock>(*(*other.kerning)[block]);
    }
    return *this;
}

// The high byte of the code picks the block and the low byte the entry: for U+2019 that is block
// 0x20, entry 0x19. Either level may be missing, which reads as no kerning.
int8_t CharData::Kerning(char16_t next) const
{
    if (!kerning)
        return 0;
    const auto& block = (*kerning)[next >> 8];
    return block ? (*block)[next & 0xFF] : 0;
}

// Has to be asked before KerningEntry, which makes the blocks; afterwards the same question gives
// 0. The first pair of a glyph costs the table and one block, a pair in a new block costs that
// block, and a pair in an existing block costs nothing.
uint64_t CharData::KerningEntryCost(char16_t next) const
{
    if (!kerning)
        return sizeof(*kerning) + sizeof(KerningBlock);
    return (*kerning)[next >> 8] ? 0 : sizeof(KerningBlock);
}

uint64_t CharData::KerningBytes() const
{
    if (!kerning)
        return 0;
    uint64_t bytes = sizeof(*kerning);
    for (const auto& block : *kerning)
        if (block)
            bytes += sizeof(KerningBlock);
    return bytes;
}

// The returned reference stays good when further blocks are made, since each block is its own
// allocation. Nothing is counted here, so a loading command asks KerningEntryCost first.
int8_t& CharData::KerningEntry(char16_t next)
{
    if (!kerning)
        kerning = std::make_unique<std::array<std::unique_ptr<KerningBlock>, 256>>();
    auto& block = (*kerning)[next >> 8];
    if (!block)
        block = std::make_unique<KerningBlock>(KerningBlock {});
    return (*block)[next & 0xFF];
}

// ---------------------------------------------------------------------------
// FontLayer

FontLayer::FontLayer(FontData* owner)
    : owner(owner)
{
}

// The fields are listed one by one because the glyph pages cannot be copied by default. A field
// added to the class but not here would silently keep its default value in a copied layer. The
// owner is copied too, so both layers belong to the same FontData.
FontLayer::FontLayer(const FontLayer& other)
    : owner(other.owner)
    , requiredTags(other.requiredTags)
    , excludedTags(other.excludedTags)
    , colorMult(other.colorMult)
    , colorAdd(other.colorAdd)
    , image(other.image)
    , drawMode(other.drawMode)
    , offsetX(other.offsetX)
    , offsetY(other.offsetY)
    , spacing(other.spacing)
    , minPointSize(other.minPointSize)
    , maxPointSize(other.maxPointSize)
    , pointSize(other.pointSize)
    , ascent(other.ascent)
    , ascentPadding(other.ascentPadding)
    , height(other.height)
    , lineSpacingOffset(other.lineSpacingOffset)
    , baseOrder(other.baseOrder)
{
    for (size_t page = 0; page < glyphPages.size(); ++page)
        if (other.glyphPages[page])
            glyphPages[page] = std::make_unique<GlyphPage>(*other.glyphPages[page]);
}

// A non-null result means that the page exists, not that this character was ever set: its
// untouched neighbours on the page come back as zero glyphs.
const CharData* FontLayer::FindGlyph(char16_t c) const
{
    const auto& page = glyphPages[c >> 8];
    return page ? &(*page)[c & 0xFF] : nullptr;
}

// Makes the page without counting it and without marking its measured reach as stale. Descriptor
// commands that change a rectangle or an offset go through MakeGlyph, which does both.
CharData& FontLayer::GlyphFor(char16_t c)
{
    auto& page = glyphPages[c >> 8];
    if (!page)
        page = std::make_unique<GlyphPage>();
    return (*page)[c & 0xFF];
}

// Worked out before the copy is made, so that DoCreateLayerFrom can have it refused in time. The
// glyphs lie inside their page and are covered by its size; their kerning is separate memory and
// is added glyph by glyph.
uint64_t FontLayer::CopyBytes() const
{
    uint64_t bytes = sizeof(FontLayer);
    for (const auto* tags : { &requiredTags, &excludedTags })
        for (const std::u16string& tag : *tags)
            bytes += sizeof(std::u16string) + tag.size() * sizeof(char16_t);
    for (const auto& page : glyphPages) {
        if (!page)
            continue;
        bytes += sizeof(GlyphPage);
        for (const CharData& glyph : *page)
            bytes += glyph.KerningBytes();
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// ActiveFontLayer

ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : baseLayer(other.baseLayer)
    , image(other.image)
    , ownsImage(other.ownsImage)
{
    // The initialisers took over the source's image pointer. For an owned image that must not
    // stand, or both destructors would delete the same image, so it is replaced by a duplicate. If
    // there is none, ownsImage turns false.
    if (ownsImage && other.image) {
        GraphicsApp* app = baseLayer && baseLayer->owner ? baseLayer->owner->app : nullptr;
        image = FontAppServices::DuplicateImage(app, other.image);
        ownsImage = image != nullptr;
        if (!image && baseLayer) {
            // The copy was refused: the glyphs come from the layer's own picture.
            image = baseLayer->image;
            // The source's rectangles fit its scaled image, not the layer's own picture, so the
            // unscaled glyph rectangles are taken instead.
            for (size_t page = 0; page < baseLayer->glyphPages.size(); ++page) {
                if (!baseLayer->glyphPages[page])
                    continue;
                scaledRects[page] = std::make_unique<RectPage>();
                for (size_t entry = 0; entry < 256; ++entry)
                    (*scaledRects[page])[entry] = (*baseLayer->glyphPages[page])[entry].imageRect;
            }
            // Leaving here keeps the loop below from overwriting these rectangles with the scaled
            // ones.
            return;
        }
    }
    for (size_t page = 0; page < scaledRects.size(); ++page)
        if (other.scaledRects[page])
            scaledRects[page] = std::make_unique<RectPage>(*other.scaledRects[page]);
}

ActiveFontLayer::~ActiveFontLayer()
{
    if (ownsImage)
        delete image;
}

const Rect* ActiveFontLayer::ScaledRect(char16_t c) const
{
    const auto& page = scaledRects[c >> 8];
    return page ? &(*page)[c & 0xFF] : nullptr;
}

// ---------------------------------------------------------------------------
// FontData

FontData::FontData()
{
    // Starts as the identity, each code standing for itself; DoSetCharMap and LoadFromImage then
    // redirect single entries.
    for (int c = 0; c < 256; ++c)
        charMap[c] = static_cast<uint8_t>(c);
}

// Images are deleted through the map alone, which holds each loaded image once, however many
// layers point to it. An image given to LoadFromImage never enters the map and stays the caller's.
FontData::~FontData()
{
    defines.clear();
    for (auto& [path, image] : imageMap)
        delete image;
    imageMap.clear();
    layerNames.clear();
    layers.clear();
}

// The count starts at 0, so whoever creates the data takes the first reference as well. It is a
// plain integer, with no protection for use from several threads.
void FontData::AddReference()
{
    ++refCount;
}

// The object deletes itself, so it must have been made with new, and the caller must not touch it
// after giving up its reference.
void FontData::ReleaseReference()
{
    if (--refCount == 0)
        delete this;
}

bool FontData::Load(const std::string& path, GraphicsApp* application)
{
    if (loaded)
        return false;
    // These fields are set before the descriptor runs because its commands use them: the
    // application for images and errors, the path for resolving relative image names, the header
    // for messages. The cleared command keeps an early error from quoting a stale one.
    app = application;
    currentCommand.clear();
    errorHeader = "Font Descriptor Error in " + path + "\r\n";
    descriptorPath = path;
    loaded = LoadDescriptor(path);
    return true;
}

bool FontData::ShouldStop()
{
    return DescParserW::ShouldStop() || ImageAppServices::LongWorkShouldStop(app);
}

// The page is counted before it is made, so a refused page never exists. The caller gets the glyph
// for writing, so the page's remembered reach is dropped and the next image map measures it again.
// A layer not yet measured has no entry to drop.
CharData* FontData::MakeGlyph(FontLayer& layer, char16_t c)
{
    if (!layer.glyphPages[c >> 8] && !Make(0, sizeof(GlyphPage)))
        return nullptr;
    auto reaches = pageReaches.find(&layer);
    if (reaches != pageReaches.end())
        reaches->second.known.reset(c >> 8);
    return &layer.GlyphFor(c);
}

// The limit counts layers in the list, including those left without a name because theirs was
// taken. With 32 in place the next one is refused before any bytes are counted.
bool FontData::MakeLayer(uint64_t bytes)
{
    if (layers.size() >= kMaxLayers)
        return Refuse("the font descriptor makes more than " + std::to_string(kMaxLayers) + " layers");
    return Make(0, bytes);
}

// Upper-cases the name itself, so callers may pass it as written; the keys were upper-cased when
// the layers were registered.
FontLayer* FontData::FindLayer(const std::u16string& name) const
{
    auto found = layerNames.find(ToUpperCaseWide(name));
    return found == layerNames.end() ? nullptr : found->second;
}

namespace {

// Wide text for a message: characters the narrow code page lacks become '?', as
// the platform's conversion shows them.
std::string NarrowForMessage(const std::u16string& text)
{
    // Works on single 16-bit units: U+00E9 stays one byte, U+0100 becomes '?', and a surrogate
    // pair becomes two of them.
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
        narrow += c < 256 ? static_cast<char>(c) : '?';
    return narrow;
}

// Reads the widths file the way a text stream's number and character extraction
// does: blanks are skipped, an integer is an optional sign and decimal digits.
class WidthsReader {
public:
    explicit WidthsReader(std::vector<uint8_t> bytes)
        : bytes(std::move(bytes))
    {
    }

    // A failed read counts as the end, which is what stops the loop in LoadFromImage. Blanks left
    // at the end do not count as the end; the next ReadChar then fails and gives 0.
    bool AtEnd() const { return failed || position >= bytes.size(); }

    // Failure is sticky: after one bad number each later read gives 0 and moves nothing. A sign
    // without digits is a failure too.
    bool ReadInt(int32_t& value)
    {
        value = 0;
        if (failed)
            return false;
        SkipBlanks();
        size_t start = position;
        bool negative = false;
        if (position < bytes.size() && (bytes[position] == '+' || bytes[position] == '-'))
            negative = bytes[position++] == '-';
        int64_t magnitude = 0;
        size_t digits = 0;
        while (position < bytes.size() && bytes[position] >= '0' && bytes[position] <= '9') {
            // The cap of 2^40 keeps a long run of digits from overflowing 64 bits, yet lies far
            // outside the 32-bit range, so such a number is still rejected below.
            magnitude = std::min<int64_t>(magnitude * 10 + (bytes[position++] - '0'), int64_t { 1 } << 40);
            ++digits;
        }
        int64_t signedValue = negative ? -magnitude : magnitude;
        if (digits == 0 || signedValue > std::numeric_limits<int32_t>::max()
            || signedValue < std::numeric_limits<int32_t>::min()) {
            position = start;
            failed = true;
            return false;
        }
        value = static_cast<int32_t>(signedValue);
        return true;
    }

    // Blanks are skipped first, so a space can never be read as a character. A digit can: after a
    // width, "1 5" gives the character '1' the width 5.
    bool ReadChar(uint8_t& c)
    {
        c = 0;
        if (failed)
            return false;
        SkipBlanks();
        if (position >= bytes.size()) {
            failed = true;
            return false;
        }
        c = bytes[position++];
        return true;
    }

private:
    void SkipBlanks()
    {
        while (
            position < bytes.size() && (bytes[position] == ' ' || (bytes[position] >= '\t' && bytes[position] <= '\r')))
            ++position;
    }

    std::vector<uint8_t> bytes;
    size_t position = 0;
    bool failed = false;
};

} // namespace

// Gives false in each case, so a handler can report and stop the load in one return statement.
bool FontData::SetError(const std::u16string& text)
{
    // After a refusal (shown already) or a stop the rest of the command says nothing.
    if (Halted())
        return false;
    // Built whole: neither a long path nor a long command is cut.
    const std::string what = NarrowForMessage(text);
    const std::string command = NarrowForMessage(currentCommand);
    const std::string where = command.empty() ? std::string() : " on Line " + std::to_string(currentLine) + ":";
    // Named on standard error too, in the box's words on one line, with or
    // without a box to show; a refusal of the parser's own was named there by
    // its reason already.
    if (Refusal().empty() && !descriptorPath.empty())
        platform::TellRefusedForReason(descriptorPath,
            "Font Descriptor Error: " + what + where + (command.empty() ? "" : " " + platform::OnOneLine(command))
                + "; the font cannot be made");
    if (app)
        FontAppServices::ShowError(app, errorHeader + what + (command.empty() ? "" : where + "\r\n\r\n" + command));
    return false;
}

// The widths file holds the width of the space, the ascent, then pairs of character and width. "4
// 10 A 6 B 7" gives a space of 4, an ascent of 10, A at x 0 with width 6 and B at x 6 with width
// 7. The single layer is registered under the empty name.
bool FontData::LoadFromImage(Image* image, const std::string& widthsPath)
{
    if (loaded)
        return false;
    FontLayer& layer = layers.emplace_back(this);
    layerNames[u""] = &layer;
    layer.image = image;
    layer.height = image ? image->GetHeight() : 0;
    layer.ascent = layer.height;

    std::vector<uint8_t> bytes;
    // Through the opener, within the widths file's bound, asking the loading's stop
    // between pieces; a refusal is named on standard error.
    if (!platform::ReadFileWithin(
            platform::files::kFontWidths, widthsPath, bytes, nullptr, [this] { return ShouldStop(); }))
        return false;
    descriptorPath = widthsPath;
    WidthsReader reader(std::move(bytes));

    int32_t spaceWidth = 0;
    int32_t ascent = 0;
    // A number that is missing or malformed leaves 0, and the pairs below are then not read at
    // all.
    reader.ReadInt(spaceWidth);
    reader.ReadInt(ascent);
    layer.ascent = ascent;
    layer.GlyphFor(u' ').width = spaceWidth;

    // Glyphs lie side by side from the image's left edge, in file order. The
    // running position is kept in 64 bits; a glyph that ends up outside the image
    // is never drawn (ImageFont checks every rectangle against its image).
    int64_t x = 0;
    while (!reader.AtEnd()) {
        uint8_t c = 0;
        int32_t width = 0;
        if (reader.ReadChar(c))
            reader.ReadInt(width);
        // Reached at the end of the file, after a failed read, or at a zero byte in the file.
        if (c == 0)
            break;
        CharData& glyph = layer.GlyphFor(c);
        int32_t left = static_cast<int32_t>(
            std::clamp<int64_t>(x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        glyph.imageRect = Rect(left, 0, width, layer.height);
        glyph.width = width;
        x += width;
    }

    // A font drawn in one letter case serves the other.
    auto widthOf = [&](char16_t c) { return layer.GlyphFor(c).width; };
    // Width 0 stands for a missing letter. If 'A' has width 6 and 'a' has none, 'a' is mapped to
    // 'A'; if both are missing, both keep their own entry. The two loops cannot redirect the same
    // pair both ways.
    for (char16_t upper = u'A'; upper <= u'Z'; ++upper) {
        char16_t lower = upper - u'A' + u'a';
        if (widthOf(upper) == 0 && widthOf(lower) != 0)
            charMap[upper] = static_cast<uint8_t>(lower);
    }
    for (char16_t lower = u'a'; lower <= u'z'; ++lower) {
        char16_t upper = lower - u'a' + u'A';
        if (widthOf(lower) == 0 && widthOf(upper) != 0)
            charMap[lower] = static_cast<uint8_t>(upper);
    }
    loaded = true;
    return true;
}
