// The system-font facility on FreeType and fontconfig. fontconfig picks the face
// (its substitution rules stand in for faces that are not installed), FreeType
// sizes, measures and rasterises it. Cell metrics come from the face's Windows
// ascent and descent when it has them, so a cell is as tall as the old platform
// made it; a bold or italic request that the chosen face does not carry is
// simulated, as the old platform did.
#include "framework/platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define REEFCAST_LEAK_CHECK_OFF() __lsan_disable()
#define REEFCAST_LEAK_CHECK_ON() __lsan_enable()
#else
#define REEFCAST_LEAK_CHECK_OFF()
#define REEFCAST_LEAK_CHECK_ON()
#endif

namespace platform {

namespace {

std::atomic<int32_t> gDotsPerInch { 96 };

// One FreeType library for the process. Faces are made and destroyed under this
// lock, as FreeType asks when one library serves several threads. The library is
// never freed: fonts owned by process-wide objects are destroyed during exit, in
// an order nothing here controls.
std::mutex gLibraryMutex;
FT_Library gLibrary = nullptr;
bool gLibraryTried = false;

FT_Library Library()
{
    if (!gLibraryTried) {
        gLibraryTried = true;
        if (FT_Init_FreeType(&gLibrary) != 0)
            gLibrary = nullptr;
        // fontconfig loses a few bytes while it reads its configuration files,
        // once per process; the leak checker is told not to count them.
        REEFCAST_LEAK_CHECK_OFF();
        FcInit();
        REEFCAST_LEAK_CHECK_ON();
    }
    return gLibrary;
}

// The largest character height a font is made with; beyond it a request is cut.
constexpr double kMaxEmPixels = 4096.0;
// A height of 0 asks for the platform's default size.
constexpr double kDefaultEmPixels = 12.0;

struct MatchedFace {
    std::string file;
    int index = 0;
    std::string family;
    int openTypeWeight = kFontWeightNormal;
    bool slanted = false;
};

bool MatchFace(const SystemFontSpec& spec, MatchedFace& matched)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    if (!spec.faceName.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(spec.faceName.c_str()));
    int weight = std::clamp(spec.weight <= 0 ? kFontWeightNormal : spec.weight, 1, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!font)
        return false;

    bool found = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file) {
        found = true;
        matched.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch)
            matched.index = index;
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
            matched.family = reinterpret_cast<const char*>(family);
        int fcWeight = 0;
        if (FcPatternGetInteger(font, FC_WEIGHT, 0, &fcWeight) == FcResultMatch)
            matched.openTypeWeight = FcWeightToOpenType(fcWeight);
        int slant = FC_SLANT_ROMAN;
        if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch)
            matched.slanted = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(font);
    return found;
}

int32_t RoundToInt(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

// Reads UTF-16 as code points; a lone surrogate reads as the replacement character.
template <typename Visit> void ForEachCodePoint(std::u16string_view text, Visit visit)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            visit(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            visit(0xFFFD);
        } else {
            visit(unit);
        }
    }
}

} // namespace

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator)
{
    if (denominator == 0)
        return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t magnitude = (std::llabs(product) + std::llabs(static_cast<int64_t>(denominator)) / 2)
        / std::llabs(static_cast<int64_t>(denominator));
    int64_t result = ((product < 0) != (denominator < 0)) ? -magnitude : magnitude;
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int32_t>(result);
}

int32_t DisplayDotsPerInch()
{
    return gDotsPerInch.load();
}

void SetDisplayDotsPerInch(int32_t dotsPerInch)
{
    gDotsPerInch.store(dotsPerInch > 0 ? dotsPerInch : 96);
}

struct SystemFont::Face {
    ~Face()
    {
        std::lock_guard<std::mutex> hold(gLibraryMutex);
        FT_Done_Face(face);
    }

    SystemFontSpec spec;
    SystemFontMetrics metrics;
    std::string family;
    FT_Face face = nullptr;
    bool embolden = false;
    bool oblique = false;
    int32_t underlineTop = 0; // from the cell's top
    int32_t underlineThickness = 1;

    // A font may be measured on one thread while another makes fonts; the face and
    // the advance cache are used under this lock.
    std::mutex mutex;
    std::unordered_map<char32_t, int32_t> advances;

    // Loads the glyph of a code point into the face's slot with the simulated
    // styles applied; false when FreeType cannot load it.
    bool LoadGlyph(char32_t codePoint)
    {
        FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
            return false;
        if (oblique && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_GlyphSlot_Oblique(face->glyph);
        if (embolden)
            FT_GlyphSlot_Embolden(face->glyph);
        return true;
    }

    int32_t Advance(char32_t codePoint)
    {
        auto known = advances.find(codePoint);
        if (known != advances.end())
            return known->second;
        int32_t advance = LoadGlyph(codePoint) ? static_cast<int32_t>((face->glyph->advance.x + 32) >> 6) : 0;
        advances.emplace(codePoint, advance);
        return advance;
    }
};

SystemFont::SystemFont(std::unique_ptr<Face> face)
    : face(std::move(face))
{
}

SystemFont::~SystemFont() = default;

std::unique_ptr<SystemFont> SystemFont::Create(const SystemFontSpec& spec)
{
    auto made = std::make_unique<Face>();
    made->spec = spec;
    {
        std::lock_guard<std::mutex> hold(gLibraryMutex);
        FT_Library library = Library();
        if (!library)
            return nullptr;
        MatchedFace matched;
        if (!MatchFace(spec, matched))
            return nullptr;
        if (FT_New_Face(library, matched.file.c_str(), matched.index, &made->face) != 0) {
            made->face = nullptr;
            return nullptr;
        }
        made->family = matched.family;
        made->embolden = spec.weight >= 600 && matched.openTypeWeight < 600;
        made->oblique = spec.italic && !matched.slanted;
    }
    FT_Face face = made->face;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    SystemFontMetrics& metrics = made->metrics;
    if (FT_IS_SCALABLE(face)) {
        double unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
        double ascentUnits = face->ascender;
        double descentUnits = -face->descender;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
        if (ascentUnits + descentUnits <= 0) {
            ascentUnits = unitsPerEm * 0.8;
            descentUnits = unitsPerEm * 0.2;
        }
        double em = kDefaultEmPixels;
        if (spec.height < 0)
            em = -static_cast<double>(spec.height);
        else if (spec.height > 0)
            em = spec.height * unitsPerEm / (ascentUnits + descentUnits);
        em = std::clamp(em, 1.0, kMaxEmPixels);
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
        double scale = em / unitsPerEm;
        metrics.ascent = RoundToInt(ascentUnits * scale);
        metrics.descent = RoundToInt(descentUnits * scale);
        metrics.height = metrics.ascent + metrics.descent;
        metrics.internalLeading = std::max(0, metrics.height - RoundToInt(em));
        made->underlineThickness = std::max(1, RoundToInt(face->underline_thickness * scale));
        made->underlineTop
            = metrics.ascent - RoundToInt(face->underline_position * scale) - made->underlineThickness / 2;
    } else {
        // A bitmap-only face: the strike closest to the request.
        int wanted = spec.height == 0 ? static_cast<int>(kDefaultEmPixels) : std::abs(spec.height);
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            if (std::abs(face->available_sizes[i].height - wanted)
                < std::abs(face->available_sizes[best].height - wanted))
                best = i;
        }
        if (face->num_fixed_sizes > 0)
            FT_Select_Size(face, best);
        metrics.ascent = static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6);
        metrics.descent = static_cast<int32_t>((-face->size->metrics.descender + 63) >> 6);
        metrics.height = metrics.ascent + metrics.descent;
        made->underlineTop = metrics.ascent + 1;
    }
    made->underlineTop = std::clamp(made->underlineTop, 0, std::max(0, metrics.height - made->underlineThickness));
    return std::unique_ptr<SystemFont>(new SystemFont(std::move(made)));
}

const SystemFontSpec& SystemFont::Spec() const
{
    return face->spec;
}

const SystemFontMetrics& SystemFont::Metrics() const
{
    return face->metrics;
}

std::string SystemFont::FamilyName() const
{
    return face->family;
}

int32_t SystemFont::MeasureText(std::u16string_view text)
{
    std::lock_guard<std::mutex> hold(face->mutex);
    int64_t width = 0;
    ForEachCodePoint(text, [&](char32_t codePoint) { width += face->Advance(codePoint); });
    return static_cast<int32_t>(std::clamp<int64_t>(width, 0, std::numeric_limits<int32_t>::max()));
}

void SystemFont::RenderCoverage(
    std::u16string_view text, int32_t x, int32_t y, uint8_t* coverage, int32_t width, int32_t height, ptrdiff_t pitch)
{
    if (!coverage || width <= 0 || height <= 0)
        return;
    std::lock_guard<std::mutex> hold(face->mutex);

    // Keeps the larger coverage of each pixel inside the buffer.
    auto plot = [&](int64_t px, int64_t py, uint8_t value) {
        if (px < 0 || py < 0 || px >= width || py >= height)
            return;
        uint8_t& cell = coverage[py * pitch + px];
        cell = std::max(cell, value);
    };

    int64_t penX = x;
    int64_t baseline = static_cast<int64_t>(y) + face->metrics.ascent;
    ForEachCodePoint(text, [&](char32_t codePoint) {
        int32_t advance = face->Advance(codePoint);
        if (face->LoadGlyph(codePoint) && FT_Render_Glyph(face->face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_GlyphSlot slot = face->face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            int64_t left = penX + slot->bitmap_left;
            int64_t top = baseline - slot->bitmap_top;
            int rowStride = std::abs(bitmap.pitch);
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const unsigned char* source = bitmap.pitch >= 0
                    ? bitmap.buffer + static_cast<size_t>(row) * rowStride
                    : bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - row) * rowStride;
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    uint8_t value = 0;
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                        unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
                        value = static_cast<uint8_t>(source[column] * 255u / levels);
                    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                        value = (source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
                    }
                    if (value)
                        plot(left + column, top + row, value);
                }
            }
        }
        penX += advance;
    });

    if (face->spec.underline) {
        int64_t from = std::max<int64_t>(x, 0);
        int64_t to = std::min<int64_t>(penX, width);
        for (int32_t row = 0; row < face->underlineThickness; ++row)
            for (int64_t px = from; px < to; ++px)
                plot(px, static_cast<int64_t>(y) + face->underlineTop + row, 255);
    }
}

} // namespace platform
