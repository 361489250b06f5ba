// The built-in family of triangle fillers: the member rules of each table entry
// and the instantiations of the scanline skeleton they select. Entries whose
// rules and layout come out the same share one filler, which is how the 128
// entries come down to 71 distinct functions.
#include "framework/rasterizer/ScanlineFiller.h"
#include "framework/rasterizer/TriangleFillerTable.h"

#include <array>
#include <cstddef>

namespace {

using scanline::Coverage;
using scanline::Layout;
using scanline::MemberRules;
using scanline::Modulator;
using scanline::Opaque;
using scanline::Skip;

constexpr MemberRules kNoOp {};

// Untextured, vertex colour: texture alpha and bilinear are ignored.
constexpr MemberRules kVertexColored { true, false, false, true, false, Skip::VertexAlphaAtMost8,
    Opaque::VertexAlphaAbove240, Coverage::VertexAlpha, Modulator::Vertex };
constexpr MemberRules kVertexColoredTinted { true, false, false, true, true, Skip::VertexAlphaAtMost8,
    Opaque::VertexAlphaAbove240, Coverage::VertexAlpha, Modulator::Vertex };

constexpr MemberRules Textured(bool textureAlpha, bool vertexColor, bool tint, bool bilinear)
{
    MemberRules rules;
    rules.draws = true;
    rules.textured = true;
    rules.bilinear = bilinear;
    rules.vertexColor = vertexColor;
    rules.pretint = vertexColor && tint;
    rules.modulator = vertexColor ? (tint ? Modulator::VertexTintedTwice : Modulator::Vertex)
        : tint                    ? Modulator::Tint
                                  : Modulator::None;
    bool modulated = rules.modulator != Modulator::None;
    if (textureAlpha) {
        rules.skip = Skip::SampleAlphaAtMost8;
        rules.opaque = Opaque::CoverageAtLeast240;
        rules.coverage = modulated ? Coverage::SampleTimesModulatorAlpha : Coverage::SampleAlpha;
    } else if (modulated) {
        rules.opaque = Opaque::CoverageAtLeast240;
        rules.coverage = Coverage::ModulatorAlphaScaled;
    }
    return rules;
}

constexpr bool Bit(int value, int bit)
{
    return (value & bit) != 0;
}

// The rules of the 32 flag combinations of one layout block (bits 0-4).
constexpr std::array<MemberRules, 32> MakeMemberRules()
{
    std::array<MemberRules, 32> rules {};
    for (int bits = 0; bits < 32; ++bits) {
        if (Bit(bits, TFB_TEXTURED))
            rules[bits] = Textured(Bit(bits, TFB_TEXTURE_ALPHA), Bit(bits, TFB_VERTEX_COLOR), Bit(bits, TFB_TINT),
                Bit(bits, TFB_BILINEAR));
        else if (Bit(bits, TFB_VERTEX_COLOR))
            rules[bits] = Bit(bits, TFB_TINT) ? kVertexColoredTinted : kVertexColored;
        else
            rules[bits] = kNoOp; // untextured without vertex colours draws nothing, tinted or not
    }
    return rules;
}
constexpr std::array<MemberRules, 32> kMemberRules = MakeMemberRules();

constexpr Layout LayoutOf(int entry)
{
    switch (entry & TFB_FORMAT_MASK) {
    case TFB_FORMAT_888:
        return Layout::Rgb888;
    case TFB_FORMAT_565:
        return Layout::Rgb565;
    case TFB_FORMAT_555:
        return Layout::Rgb555;
    default:
        return Layout::Argb8888;
    }
}

// The 0x555 block and the textured 0x565 entries with texture alpha take the
// tint into textured vertex-coloured pixels once, through the pre-tinted
// vertices; the other blocks multiply those pixels by the tint a second time.
constexpr bool TintsVertexColorsOnce(int entry)
{
    return (entry & TFB_FORMAT_MASK) == TFB_FORMAT_555
        || ((entry & TFB_FORMAT_MASK) == TFB_FORMAT_565 && Bit(entry, TFB_TEXTURED) && Bit(entry, TFB_TEXTURE_ALPHA));
}

constexpr MemberRules RulesOf(int entry)
{
    MemberRules rules = kMemberRules[entry & 31];
    if (rules.modulator == Modulator::VertexTintedTwice && TintsVertexColorsOnce(entry))
        rules.modulator = Modulator::Vertex;
    return rules;
}

// The layout a filler is instantiated for: the no-op filler has none, and a
// filler that writes every pixel opaque serves 0x888 as well as 0x8888.
constexpr Layout CanonicalLayoutOf(int entry)
{
    MemberRules rules = RulesOf(entry);
    Layout layout = LayoutOf(entry);
    if (!rules.draws)
        return Layout::Argb8888;
    if (layout == Layout::Rgb888 && rules.opaque == Opaque::Always)
        return Layout::Argb8888;
    return layout;
}

template <int Entry>
constexpr TriangleFiller kFillerOf = &scanline::FillTriangle<CanonicalLayoutOf(Entry), RulesOf(Entry)>;

template <std::size_t... Entries>
constexpr std::array<TriangleFiller, kTriangleFillerCount> MakeDefaultFillers(std::index_sequence<Entries...>)
{
    return { kFillerOf<int(Entries)>... };
}

constexpr std::array<TriangleFiller, kTriangleFillerCount> kDefaultFillers
    = MakeDefaultFillers(std::make_index_sequence<kTriangleFillerCount>());

} // namespace

TriangleFiller DefaultTriangleFiller(int32_t index)
{
    return index >= 0 && index < kTriangleFillerCount ? kDefaultFillers[size_t(index)] : nullptr;
}
