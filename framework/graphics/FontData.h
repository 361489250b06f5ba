// The parsed contents of one bitmap-font descriptor: its layers (each an image with
// per-character glyph data), the default point size, the character map and the
// named defines of the descriptor language. One FontData is shared by an ImageFont
// and all its copies through a reference count. It is filled either by running a
// descriptor file through the command handler (FontDataCommands.cpp), or from one
// image and a small text file of character widths.
//
// ActiveFontLayer, the form of a layer that an ImageFont prepares for its point
// size and scale, lives here too because it shares the glyph-page layout.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/graphics/DescParserW.h"
#include "framework/graphics/Rect.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Image;
class GraphicsApp;
class FontData;

// One glyph: where it lies in the layer image, where it is drawn relative to the
// pen, its advance, its draw order and its kerning against following characters.
class CharData {
public:
    CharData() = default;
    CharData(const CharData& other);
    CharData& operator=(const CharData& other);
    virtual ~CharData() = default;

    // The kerning offset before the following character; 0 when never set.
    int8_t Kerning(char16_t next) const;
    // The entry for the following character, its block of 256 made (zeroed) first.
    int8_t& KerningEntry(char16_t next);
    // The bytes KerningEntry(next) would make now, and the bytes the kerning holds.
    uint64_t KerningEntryCost(char16_t next) const;
    uint64_t KerningBytes() const;

    Rect imageRect;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t width = 0;
    int32_t order = 0;

private:
    // Block k holds the offsets before characters k×256 to k×256+255. Most glyphs
    // kern against nothing, so the table of blocks is made on first use too.
    using KerningBlock = std::array<int8_t, 256>;
    std::unique_ptr<std::array<std::unique_ptr<KerningBlock>, 256>> kerning;
};

// 256 glyphs, for the character codes p×256 to p×256+255.
using GlyphPage = std::array<CharData, 256>;

// One layer of a font: an image, glyph pages, a colour transform, a draw mode, an
// order, and the point sizes and tags for which an ImageFont uses it.
class FontLayer {
public:
    explicit FontLayer(FontData* owner);
    // Duplicates the tags and every glyph (kerning included); the image is shared.
    FontLayer(const FontLayer& other);
    FontLayer& operator=(const FontLayer&) = delete;
    virtual ~FontLayer() = default;

    // The glyph of a character, or null when the layer has no glyph page for it.
    const CharData* FindGlyph(char16_t c) const;
    // The glyph of a character, its page made (all glyphs zero) when missing.
    CharData& GlyphFor(char16_t c);
    // The bytes a copy of this layer makes: the layer, its tags, its glyph pages
    // and their kerning.
    uint64_t CopyBytes() const;

    FontData* owner;
    std::vector<std::u16string> requiredTags; // upper-cased
    std::vector<std::u16string> excludedTags; // upper-cased
    std::array<std::unique_ptr<GlyphPage>, 256> glyphPages;
    Color colorMult = Color::White;
    Color colorAdd = Color(0, 0, 0, 0);
    Image* image = nullptr; // owned by the FontData's image map, or by the caller of LoadFromImage
    int32_t drawMode = -1; // -1 until set; else 0 normal, 1 additive
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t spacing = 0;
    int32_t minPointSize = -1; // -1: no bound
    int32_t maxPointSize = -1; // -1: no bound
    int32_t pointSize = 0; // 0: the glyphs have no native size
    int32_t ascent = 0;
    int32_t ascentPadding = 0;
    int32_t height = 0;
    int32_t lineSpacingOffset = 0;
    int32_t baseOrder = 0;
};

// A layer prepared by an ImageFont: the image it draws from (the layer's own, or a
// scaled copy it owns) and each glyph's rectangle in that image.
class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    // Shares the image unless this layer owns it; an owned image is duplicated.
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
    virtual ~ActiveFontLayer();

    // The glyph rectangle of a character in the image, or null without a page.
    const Rect* ScaledRect(char16_t c) const;

    using RectPage = std::array<Rect, 256>;

    FontLayer* baseLayer = nullptr;
    Image* image = nullptr;
    bool ownsImage = false;
    std::array<std::unique_ptr<RectPage>, 256> scaledRects;
};

class FontData : public DescParserW {
public:
    FontData();
    ~FontData() override;
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;

    void AddReference();
    // The release of the last reference deletes the data.
    void ReleaseReference();

    // Reads a descriptor file; false only when the data was loaded already. Whether
    // the reading succeeded is the loaded flag.
    bool Load(const std::string& path, GraphicsApp* app);
    // One layer from an image (not owned) and a widths file; true on success.
    bool LoadFromImage(Image* image, const std::string& widthsPath);

    // Shows a descriptor error to the player at once, naming the file, the line and
    // the command; returns false.
    bool SetError(const std::u16string& text) override;
    bool HandleCommand(ListDataElement& command) override;
    // The application's end of the run as well as the parser's own check.
    bool ShouldStop() override;

    // How many layers a descriptor may make (the game's own make one or two).
    static constexpr size_t kMaxLayers = 32;

    // The layer registered under a name (upper-cased), or null.
    FontLayer* FindLayer(const std::u16string& name) const;

    bool loaded = false;
    int32_t refCount = 0;
    GraphicsApp* app = nullptr;
    int32_t defaultPointSize = 0;
    uint8_t charMap[256];
    std::map<std::string, Image*> imageMap; // absolute path -> image, owned
    std::list<FontLayer> layers;
    std::map<std::u16string, FontLayer*> layerNames;
    std::string descriptorPath;
    std::string errorHeader;

private:
    // The command handlers; each returns whether the load goes on.
    bool DoDefine(const ListDataElement& command);
    bool DoCreateHorzSpanRectList(const ListDataElement& command);
    bool DoSetDefaultPointSize(const ListDataElement& command);
    bool DoSetCharMap(const ListDataElement& command);
    bool DoCreateLayer(const ListDataElement& command);
    bool DoCreateLayerFrom(const ListDataElement& command);
    bool DoLayerRequireTags(const ListDataElement& command);
    bool DoLayerExcludeTags(const ListDataElement& command);
    bool DoLayerPointRange(const ListDataElement& command);
    bool DoLayerSetPointSize(const ListDataElement& command);
    bool DoLayerSetImage(const ListDataElement& command);
    bool DoLayerSetDrawMode(const ListDataElement& command);
    bool DoLayerSetColorMult(const ListDataElement& command);
    bool DoLayerSetColorAdd(const ListDataElement& command);
    bool DoLayerSetAscent(const ListDataElement& command);
    bool DoLayerSetAscentPadding(const ListDataElement& command);
    bool DoLayerSetLineSpacingOffset(const ListDataElement& command);
    bool DoLayerSetOffset(const ListDataElement& command);
    bool DoLayerSetCharWidths(const ListDataElement& command);
    bool DoLayerSetSpacing(const ListDataElement& command);
    bool DoLayerSetImageMap(const ListDataElement& command);
    bool DoLayerSetCharOffsets(const ListDataElement& command);
    bool DoLayerSetKerningPairs(const ListDataElement& command);
    bool DoLayerSetBaseOrder(const ListDataElement& command);
    bool DoLayerSetCharOrders(const ListDataElement& command);

    // Parameter readers shared by the handlers; each reports its own failures the
    // way the command language asks (see FontDataCommands.cpp).
    bool ReadName(const DataElement& element, std::u16string& name);
    bool ReadLayer(const DataElement& element, FontLayer*& layer);
    bool ReadInt(const DataElement& element, int32_t& value);
    bool ReadColor(const DataElement& element, Color& color);
    bool SetLayerInt(const ListDataElement& command, int32_t FontLayer::*field);
    bool AddLayerTags(const ListDataElement& command, std::vector<std::u16string> FontLayer::*tags);
    bool SetGlyphInts(const ListDataElement& command, int32_t CharData::*field);
    bool RegisterLayer(const std::u16string& name, FontLayer* layer);
    // The glyph of a character in the layer, its page counted and made when
    // missing; null when the load is refused or stopped for it.
    CharData* MakeGlyph(FontLayer& layer, char16_t c);
    // Counts a new layer of the given bytes; false when it is refused or stopped.
    bool MakeLayer(uint64_t bytes);

    // The tallest reach (rectangle height plus offset) of each glyph page of a layer
    // while it is loaded, kept so that each image map measures again only the pages
    // whose glyphs changed since the last one, not every glyph of the layer.
    struct PageReaches {
        std::array<int64_t, 256> reach {};
        std::bitset<256> known;
    };
    std::map<const FontLayer*, PageReaches> pageReaches;
};
