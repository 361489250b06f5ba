// The bitmap font: layer preparation for a point size, scale and tag set,
// measuring, and glyph drawing through the process-wide pool of glyph commands
// sorted into 256 order buckets.
#include "framework/graphics/ImageFont.h"

#include "framework/core/Common.h"
#include "framework/core/LockSection.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsApp.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// The glyph commands and order buckets that every drawing call shares; they are
// used only under the glyph lock. Queueing allocates nothing: commands come from
// the pool and are sorted by appending to their bucket, which keeps string order
// within one order.
struct GlyphQueue {
    GlyphCommand pool[ImageFont::kGlyphPoolSize];
    GlyphCommand* first[256] = {};
    GlyphCommand* last[256] = {};
};

GlyphQueue& Queue()
{
    static GlyphQueue queue;
    return queue;
}

// The most pixels a prepared scaled layer image may have; a layer that would need
// more gets an empty image and draws nothing.
constexpr int64_t kMaxScaledPixels = int64_t { 1 } << 25;

// Truncation toward zero into 32 bits; values beyond the range saturate.
int32_t Trunc(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A 64-bit sum of values from a descriptor, kept as a 32-bit pixel position.
int32_t Wrap(int64_t value)
{
    return static_cast<int32_t>(value);
}

// Whether a glyph rectangle lies inside the image it is cut from. A layer's image
// may be replaced after its glyph rectangles were checked against the old one (or
// the rectangles may come from a widths file), so this is tested on every use.
bool SourceInside(const Image* image, const Rect& source)
{
    if (!image || source.x < 0 || source.y < 0 || source.width < 0 || source.height < 0)
        return false;
    return int64_t { source.x } + source.width <= image->GetWidth()
        && int64_t { source.y } + source.height <= image->GetHeight();
}

// The layer's colour transform of the given colour. Channels are limited to
// 0 ... 255: a negative colour add (or multiply) must not reach the packed colour.
Color TransformColor(const FontLayer& layer, const Color& color)
{
    auto channel = [](int32_t mult, int32_t given, int32_t add) {
        int64_t value = int64_t { mult } * given / 255 + add;
        return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255));
    };
    return Color(channel(layer.colorMult.red, color.red, layer.colorAdd.red),
        channel(layer.colorMult.green, color.green, layer.colorAdd.green),
        channel(layer.colorMult.blue, color.blue, layer.colorAdd.blue),
        channel(layer.colorMult.alpha, color.alpha, layer.colorAdd.alpha));
}

bool Contains(const std::vector<std::u16string>& list, const std::u16string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

LockSection& ImageFont::GlyphLock()
{
    static LockSection lock;
    return lock;
}

ImageFont::ImageFont(GraphicsApp* app, const std::string& descriptorPath)
{
    fontData = new FontData();
    fontData->AddReference();
    fontData->Load(descriptorPath, app);
    pointSize = fontData->defaultPointSize;
    PrepareLayers();
    layersPrepared = true;
}

ImageFont::ImageFont(Image* image, const std::string& widthsPath)
{
    fontData = new FontData();
    fontData->AddReference();
    fontData->LoadFromImage(image, widthsPath);
    pointSize = fontData->defaultPointSize;
    PrepareLayers();
    layersPrepared = true;
}

ImageFont::ImageFont(const ImageFont& other)
    : Font(other)
    , fontData(other.fontData)
    , pointSize(other.pointSize)
    , tags(other.tags)
    , layersPrepared(other.layersPrepared)
    , scale(other.scale)
{
    fontData->AddReference();
    if (layersPrepared)
        for (const ActiveFontLayer& active : other.activeLayers)
            activeLayers.emplace_back(active);
}

ImageFont::~ImageFont()
{
    // The active layers may refer to images the data owns; they go first.
    activeLayers.clear();
    fontData->ReleaseReference();
}

Font* ImageFont::Clone()
{
    return new ImageFont(*this);
}

void ImageFont::SetPointSize(int size)
{
    pointSize = size;
    layersPrepared = false;
}

int ImageFont::GetPointSize()
{
    return pointSize;
}

void ImageFont::SetScale(double newScale)
{
    scale = newScale;
    layersPrepared = false;
}

int ImageFont::GetDefaultPointSize()
{
    return fontData->defaultPointSize;
}

bool ImageFont::AddTag(const std::string& tag)
{
    if (HasTag(tag))
        return false;
    tags.push_back(ToUpperCaseWide(NarrowToWide(tag)));
    layersPrepared = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag)
{
    auto found = std::find(tags.begin(), tags.end(), ToUpperCaseWide(NarrowToWide(tag)));
    if (found == tags.end())
        return false;
    tags.erase(found);
    layersPrepared = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag)
{
    return Contains(tags, ToUpperCaseWide(NarrowToWide(tag)));
}

std::u16string ImageFont::GetDefineText(const std::string& name)
{
    const DataElement* value = fontData->FindDefine(NarrowToWide(name));
    return value ? DescParserW::ElementToText(*value) : std::u16string();
}

void ImageFont::EnsureLayersPrepared()
{
    if (!layersPrepared) {
        PrepareLayers();
        layersPrepared = true;
    }
}

char16_t ImageFont::MapChar(char16_t c) const
{
    return c < 256 ? fontData->charMap[c] : c;
}

bool ImageFont::LayerMatches(const FontLayer& layer) const
{
    if (pointSize < layer.minPointSize)
        return false;
    if (pointSize > layer.maxPointSize && layer.maxPointSize != -1)
        return false;
    for (const std::u16string& required : layer.requiredTags)
        if (!Contains(tags, required))
            return false;
    for (const std::u16string& tag : tags)
        if (Contains(layer.excludedTags, tag))
            return false;
    return true;
}

void ImageFont::UseUnscaledLayer(ActiveFontLayer& active)
{
    const FontLayer& layer = *active.baseLayer;
    active.image = layer.image;
    active.ownsImage = false;
    for (size_t page = 0; page < layer.glyphPages.size(); ++page) {
        active.scaledRects[page].reset();
        if (!layer.glyphPages[page])
            continue;
        active.scaledRects[page] = std::make_unique<ActiveFontLayer::RectPage>();
        for (size_t entry = 0; entry < 256; ++entry)
            (*active.scaledRects[page])[entry] = (*layer.glyphPages[page])[entry].imageRect;
    }
}

bool ImageFont::PackScaledLayer(ActiveFontLayer& active, double ratio)
{
    // The scaled glyphs are packed side by side in one row. A glyph of
    // negative size from the descriptor takes no room.
    const FontLayer& layer = *active.baseLayer;
    int64_t runningX = 0;
    int64_t rowHeight = 0;
    for (size_t page = 0; page < layer.glyphPages.size(); ++page) {
        if (!layer.glyphPages[page])
            continue;
        active.scaledRects[page] = std::make_unique<ActiveFontLayer::RectPage>();
        for (size_t entry = 0; entry < 256; ++entry) {
            const Rect& source = (*layer.glyphPages[page])[entry].imageRect;
            int32_t width = std::max(0, Trunc(source.width * ratio));
            int32_t rectHeight = std::max(0, Trunc(source.height * ratio));
            (*active.scaledRects[page])[entry] = Rect(Wrap(runningX), 0, width, rectHeight);
            runningX += width;
            rowHeight = std::max<int64_t>(rowHeight, rectHeight);
        }
    }
    auto scaled = std::make_unique<MemoryImage>(fontData->app ? fontData->app : gGraphicsApp);
    if (runningX <= std::numeric_limits<int32_t>::max() && runningX * rowHeight <= kMaxScaledPixels) {
        // The layer is admitted to the picture budget before its pixels are made.
        const std::string name = "a layer of "
            + (fontData->descriptorPath.empty() ? std::string("a font") : fontData->descriptorPath) + " at "
            + std::to_string(pointSize) + " points";
        scaled->name = name;
        if (!ImageAppServices::AdmitPicture(
                scaled.get(), name, static_cast<int>(runningX), static_cast<int>(rowHeight)))
            return false;
        scaled->SetSize(static_cast<int>(runningX), static_cast<int>(rowHeight));
        if (layer.image) {
            Graphics g(scaled.get());
            for (size_t page = 0; page < layer.glyphPages.size(); ++page) {
                if (!layer.glyphPages[page])
                    continue;
                for (size_t entry = 0; entry < 256; ++entry) {
                    // A large layer takes a while: the run's end stops it
                    // between glyphs.
                    if (ImageAppServices::LongWorkShouldStop(scaled->app))
                        return false;
                    const Rect& source = (*layer.glyphPages[page])[entry].imageRect;
                    const Rect& dest = (*active.scaledRects[page])[entry];
                    if (SourceInside(layer.image, source) && !dest.IsEmpty())
                        g.DrawImagePartScaled(layer.image, dest, source);
                }
            }
        }
        scaled->ConvertToPalette();
    }
    active.image = scaled.release();
    active.ownsImage = true;
    return true;
}

void ImageFont::PrepareLayers()
{
    if (!fontData->loaded)
        return;
    activeLayers.clear();
    ascent = 0;
    ascentPadding = 0;
    height = 0;
    lineSpacingOffset = 0;

    bool first = true;
    for (FontLayer& layer : fontData->layers) {
        if (!LayerMatches(layer))
            continue;
        ActiveFontLayer& active = activeLayers.emplace_back();
        active.baseLayer = &layer;
        double numerator = layer.pointSize != 0 ? pointSize * scale : scale;
        double denominator = layer.pointSize != 0 ? layer.pointSize : 1;
        double ratio = numerator / denominator;

        if (scale == 1.0 && (layer.pointSize == 0 || layer.pointSize == pointSize)) {
            UseUnscaledLayer(active);
        } else if (!PackScaledLayer(active, ratio)) {
            // Refused by the picture budget or stopped by the run's end: the
            // glyphs come from the layer's own picture at its own size, at the
            // scaled glyphs' places, and the text stays readable.
            UseUnscaledLayer(active);
        }

        int32_t layerAscent = Trunc(layer.ascent * ratio);
        int32_t layerHeight = Trunc(layer.height * ratio);
        int32_t layerPadding = Trunc(layer.ascentPadding * ratio);
        int32_t layerLineSpacing = Trunc(layer.lineSpacingOffset * ratio);
        ascent = std::max(ascent, layerAscent);
        height = std::max(height, layerHeight);
        ascentPadding = first ? layerPadding : std::min(ascentPadding, layerPadding);
        lineSpacingOffset = first ? layerLineSpacing : std::max(lineSpacingOffset, layerLineSpacing);
        first = false;
    }
}

int ImageFont::MeasureString(const std::u16string& text)
{
    int64_t width = 0;
    char16_t previous = 0;
    for (char16_t c : text) {
        width += MeasureCharKerned(c, previous);
        previous = c;
    }
    return Wrap(width);
}

int ImageFont::MeasureChar(char16_t ch)
{
    return MeasureCharKerned(ch, 0);
}

int ImageFont::MeasureCharKerned(char16_t ch, char16_t previous)
{
    EnsureLayersPrepared();
    char16_t c = MapChar(ch);
    char16_t p = previous >= 1 && previous <= 255 ? fontData->charMap[previous] : previous;

    int32_t result = 0;
    for (const ActiveFontLayer& active : activeLayers) {
        const FontLayer& layer = *active.baseLayer;
        const CharData* glyph = layer.FindGlyph(c);
        if (!glyph)
            continue; // no glyph page for it in this layer: it adds nothing here
        const CharData* before = p != 0 ? layer.FindGlyph(p) : nullptr;
        double kerning = before ? before->Kerning(c) : 0;
        int32_t width, extra = 0;
        if (layer.pointSize == 0) {
            width = Trunc(glyph->width * scale);
            if (p != 0)
                extra = Trunc((layer.spacing + kerning) * scale);
        } else {
            width = Trunc(glyph->width * double(pointSize) * scale / layer.pointSize);
            if (p != 0)
                extra = Trunc((layer.spacing + kerning) * double(pointSize) * scale / layer.pointSize);
        }
        result = std::max<int32_t>(result, Wrap(int64_t { width } + extra));
    }
    return result;
}

void ImageFont::DrawTextAt(Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect& clip)
{
    DrawGlyphs(g, x, y, text, color, clip);
}

void ImageFont::DrawTextAtFloat(
    Graphics* g, float x, float y, const std::u16string& text, const Color& color, const Rect& clip)
{
    DrawGlyphsAtFloat(g, x, y, text, color, clip);
}

void ImageFont::DrawGlyphs(Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect&,
    std::vector<Rect>* glyphRects, int* drawnWidth)
{
    QueueAndDraw<int>(g, x, y, text, color, glyphRects, drawnWidth);
}

void ImageFont::DrawGlyphsAtFloat(Graphics* g, float x, float y, const std::u16string& text, const Color& color,
    const Rect&, std::vector<Rect>* glyphRects, int* drawnWidth)
{
    QueueAndDraw<float>(g, x, y, text, color, glyphRects, drawnWidth);
}

// The integer and float drawing calls differ only in how the pen position is kept
// and how glyphs are finally drawn; `Position` is int or float.
template <typename Position>
void ImageFont::QueueAndDraw(Graphics* g, Position x, Position y, const std::u16string& text, const Color& color,
    std::vector<Rect>* glyphRects, int* drawnWidth)
{
    constexpr bool kFloat = std::is_same_v<Position, float>;
    ScopedSectionLock hold(GlyphLock());
    GlyphQueue& queue = Queue();
    std::fill(std::begin(queue.first), std::end(queue.first), nullptr);
    std::fill(std::begin(queue.last), std::end(queue.last), nullptr);
    if (glyphRects)
        glyphRects->clear();
    if (!fontData->loaded) {
        if (drawnWidth)
            *drawnWidth = 0;
        return;
    }

    EnsureLayersPrepared();
    const bool oldTint = g->GetTintImages();
    g->SetTintImages(true);
    Position penX = x;
    int used = 0;

    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = MapChar(text[i]);
        char16_t n = i + 1 < text.size() ? MapChar(text[i + 1]) : 0;
        Position furthest = kFloat ? static_cast<Position>(Trunc(penX)) : penX;
        for (const ActiveFontLayer& active : activeLayers) {
            if (used == kGlyphPoolSize)
                break; // the pool is spent: this and every later glyph is dropped
            const FontLayer& layer = *active.baseLayer;
            const CharData* glyph = layer.FindGlyph(c);
            const Rect* source = active.ScaledRect(c);
            if (!glyph || !source)
                continue; // no glyph page for it in this layer: nothing drawn, no advance
            double s = layer.pointSize != 0 ? scale * pointSize / layer.pointSize : scale;
            int64_t kerning = n != 0 ? glyph->Kerning(n) : 0;
            int32_t offsetX, offsetY, advance, extra = 0;
            if (s == 1.0) {
                offsetX = Wrap(int64_t { glyph->offsetX } + layer.offsetX);
                offsetY = Wrap(int64_t { layer.ascent } - glyph->offsetY - layer.offsetY);
                advance = glyph->width;
                if (n != 0)
                    extra = Wrap(layer.spacing + kerning);
            } else {
                offsetX = Trunc(s * (double(glyph->offsetX) + layer.offsetX));
                offsetY = Trunc(s * (double(layer.ascent) - glyph->offsetY - layer.offsetY));
                advance = Trunc(s * glyph->width);
                if (n != 0)
                    extra = Trunc(s * double(layer.spacing + kerning));
            }
            Position glyphX, glyphY;
            if constexpr (kFloat) {
                glyphX = penX + static_cast<float>(offsetX);
                glyphY = y - static_cast<float>(offsetY);
            } else {
                glyphX = Wrap(int64_t { penX } + offsetX);
                glyphY = Wrap(int64_t { y } - offsetY);
            }

            int64_t order = int64_t { glyph->order } + layer.baseOrder;
            int bucket = static_cast<int>(std::clamp<int64_t>(order + 128, 0, 255));
            GlyphCommand& command = queue.pool[used++];
            command.image = active.image;
            command.x = static_cast<float>(glyphX);
            command.y = static_cast<float>(glyphY);
            command.source = *source;
            command.drawMode = layer.drawMode;
            command.color = TransformColor(layer, color);
            command.next = nullptr;
            if (queue.last[bucket])
                queue.last[bucket]->next = &command;
            else
                queue.first[bucket] = &command;
            queue.last[bucket] = &command;

            if (glyphRects) {
                if constexpr (kFloat)
                    glyphRects->emplace_back(Trunc(glyphX), Trunc(glyphY), source->width, source->height);
                else
                    glyphRects->emplace_back(glyphX, glyphY, source->width, source->height);
            }
            if constexpr (kFloat) {
                float reach = penX + static_cast<float>(advance) + static_cast<float>(extra);
                if (reach > furthest)
                    furthest = static_cast<float>(Trunc(reach));
            } else {
                furthest = std::max<int32_t>(furthest, Wrap(int64_t { penX } + advance + extra));
            }
        }
        penX = furthest;
    }
    if (drawnWidth) {
        if constexpr (kFloat)
            *drawnWidth = Trunc(penX - x);
        else
            *drawnWidth = Wrap(int64_t { penX } - x);
    }

    // Lower orders first, so they lie underneath.
    const Color oldColor = g->GetColor();
    for (GlyphCommand* bucketStart : queue.first) {
        for (GlyphCommand* command = bucketStart; command; command = command->next) {
            DrawMode oldMode = g->GetDrawMode();
            if (command->drawMode != -1)
                g->SetDrawMode(static_cast<DrawMode>(command->drawMode));
            g->SetColor(command->color);
            if (SourceInside(command->image, command->source)) {
                if constexpr (kFloat)
                    g->DrawImageAtFloat(command->image, command->x, command->y, command->source);
                else
                    g->DrawImagePart(
                        command->image, static_cast<int>(command->x), static_cast<int>(command->y), command->source);
            }
            g->SetDrawMode(oldMode);
        }
    }
    g->SetColor(oldColor);
    g->SetTintImages(oldTint);
}
