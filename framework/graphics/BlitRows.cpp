// The row kernels of the in-memory blitters: the plain per-pixel form, and the
// choice of the widest one the processor has (SSE2 on every x86-64, AVX2 and
// AVX-512 where present) for each block of rows.
#include "framework/graphics/BlitRows.h"

#include <cstring>

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include "framework/graphics/BlitRowsWide.h"

#include <emmintrin.h>
// Set only when the compiler itself targets SSE2. Left undefined, it counts as 0 in the #if
// further down, and the same public functions are then built from the scalar kernels alone.
#define REEFCAST_BLIT_SSE2 1
#endif

using namespace BlendMath;

namespace BlitRows {

namespace {

// A struct around the array, because a lambda can return a struct by value but not a bare array.
struct SaturationEntries {
    uint8_t entries[512];
};

// Built once, on the first call, and shared from then on. The index is the sum of two channels, at
// most 255 + 255 = 510, so 512 entries cover it: entry 200 holds 200 and entry 300 holds 255.
const uint8_t* PlainTable()
{
    static const SaturationEntries plain = [] {
        SaturationEntries t {};
        for (int i = 0; i < 512; ++i)
            t.entries[i] = static_cast<uint8_t>(i < 256 ? i : 255);
        return t;
    }();
    return plain.entries;
}

} // namespace

// Compares contents, not addresses, so a caller's own copy of the plain table passes too. The
// table must have 512 readable bytes.
bool AddsPlainly(const uint8_t* table)
{
    return std::memcmp(table, PlainTable(), 512) == 0;
}

namespace Scalar {

// Scaling by alpha divides by 256, not 255, so even an opaque source loses a little: 255 * 255 >>
// 8 adds 254. Without sourceAlpha the full 255 is added.
void AddWhite(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, const uint8_t* table)
{
    for (int i = 0; i < n; ++i) {
        uint32_t p = s[i];
        if (sourceAlpha) {
            uint32_t sa = A(p);
            AddChannels(d[i], (R(p) * sa) >> 8, (G(p) * sa) >> 8, (B(p) * sa) >> 8, table);
        } else {
            AddChannels(d[i], R(p), G(p), B(p), table);
        }
    }
}

// Red and green round once, at the final shift by 16; blue rounds after the tint and again after
// the alpha. A channel of 3 with tint 128 and alpha 255 gives red 97920 >> 16 = 1, but blue (384
// >> 8) * 255 >> 8 = 0. The wide kernels repeat this difference, so a change here must be made
// there too.
void AddTinted(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb,
    const uint8_t* table)
{
    for (int i = 0; i < n; ++i) {
        uint32_t p = s[i];
        if (sourceAlpha) {
            uint32_t sa = A(p);
            AddChannels(d[i], (R(p) * tr * sa) >> 16, (G(p) * tg * sa) >> 16, (((B(p) * tb) >> 8) * sa) >> 8, table);
        } else {
            AddChannels(d[i], (R(p) * tr) >> 8, (G(p) * tg) >> 8, (B(p) * tb) >> 8, table);
        }
    }
}

void BlendWhite(uint32_t* d, const uint32_t* s, int n)
{
    // The BlendMath qualifier is needed: inside Scalar the plain name finds this function itself
    // and hides the one brought in by the using directive.
    for (int i = 0; i < n; ++i)
        BlendMath::BlendWhite(d[i], s[i]);
}

void BlendTinted(uint32_t* d, const uint32_t* s, int n, const ColorBytes& t)
{
    for (int i = 0; i < n; ++i)
        BlendMath::BlendTinted(d[i], s[i], t);
}

void BlendGrey(uint32_t* d, const uint32_t* s, int n, uint32_t t, uint32_t ta)
{
    for (int i = 0; i < n; ++i)
        BlendMath::BlendGrey(d[i], s[i], t, ta);
}

// The result's alpha is forced to 255 whatever the destination held, so this is right only over
// opaque pixels. There is no test per pixel: clear and opaque sources go through the mix as well.
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = 0xFF000000u | MixWords12(d[i], s[i], A(s[i]));
}

// Opaque pixels are copied because mixing would not reproduce them: with weight 255 out of 256, a
// channel of 200 over 0 comes out as 51000 >> 8 = 199.
void DrawOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t sa = A(s[i]);
        if (sa == 255)
            d[i] = s[i];
        else if (sa != 0)
            d[i] = 0xFF000000u | MixWords12(d[i], s[i], sa);
    }
}

void Cover(uint32_t* d, int n, const ColorBytes& c, uint32_t a)
{
    for (int i = 0; i < n; ++i)
        d[i] = CoverWithColor(d[i], c, a);
}

} // namespace Scalar

#if REEFCAST_BLIT_SSE2

namespace {

// The SSE2 vocabulary of WideKernels, four pixels to a vector. The kernels reach the processor
// only through these names, so each must give the same lane results as its namesake in the AVX2
// and AVX-512 sets.
struct Sse2Ops {
    using V = __m128i;
    static constexpr int kPixels = 4;
    // Unaligned access is required: rows start at any word, and the last step of a row is placed
    // by where the row ends.
    static V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V Zero() { return _mm_setzero_si128(); }
    static V Set32(int x) { return _mm_set1_epi32(x); }
    static V Set16(short x) { return _mm_set1_epi16(x); }
    static V And(V x, V y) { return _mm_and_si128(x, y); }
    static V Or(V x, V y) { return _mm_or_si128(x, y); }
    // The first argument is the one complemented, (~x) & y. Select relies on that order to take
    // its "no" lanes.
    static V AndNot(V x, V y) { return _mm_andnot_si128(x, y); }
    static V Add16(V x, V y) { return _mm_add_epi16(x, y); }
    static V Add32(V x, V y) { return _mm_add_epi32(x, y); }
    static V Sub16(V x, V y) { return _mm_sub_epi16(x, y); }
    static V Sub32(V x, V y) { return _mm_sub_epi32(x, y); }
    static V Mullo16(V x, V y) { return _mm_mullo_epi16(x, y); }
    // The high half of an unsigned product. Div255 needs it unsigned, since 0x8081 would be
    // negative as a signed word: 65025 * 0x8081 >> 16 is 32640, and 32640 >> 7 is 255.
    static V MulhiU16(V x, V y) { return _mm_mulhi_epu16(x, y); }
    // Takes the low 16 bits of each pixel from low and the high 16 from high: 0x00110022 and
    // 0x00330044 give 0x00330022. The kernels join blue, rounded twice, to red, rounded once, this
    // way. SSE2 has no word blend instruction, hence the mask.
    static V BlendLowHalves(V low, V high)
    {
        const V mask = _mm_set1_epi32(0xFFFF);
        return _mm_or_si128(_mm_and_si128(mask, low), _mm_andnot_si128(mask, high));
    }
    // Rounds up, with the sum held to 17 bits. HalfSum takes the rounding off again: 65535 and
    // 65534 average to 65535, and their odd bit brings that down to 65534.
    static V AvgU16(V x, V y) { return _mm_avg_epu16(x, y); }
    static V Xor(V x, V y) { return _mm_xor_si128(x, y); }
    // A signed maximum, which suffices because Coverage passes only alphas and 1, far below 32768.
    static V Max16(V x, V y) { return _mm_max_epi16(x, y); }
    static V Srli16(V x, int n) { return _mm_srli_epi16(x, n); }
    static V Slli16(V x, int n) { return _mm_slli_epi16(x, n); }
    static V Srli32(V x, int n) { return _mm_srli_epi32(x, n); }
    static V Slli32(V x, int n) { return _mm_slli_epi32(x, n); }
    // Clamps each byte at 255, as the plain table does: 200 + 100 gives 255. This is why a
    // different table cannot use the wide path.
    static V AddsU8(V x, V y) { return _mm_adds_epu8(x, y); }
    static V SubsU8(V x, V y) { return _mm_subs_epu8(x, y); }
    static V Add8(V x, V y) { return _mm_add_epi8(x, y); }
    static V MinU8(V x, V y) { return _mm_min_epu8(x, y); }
    static V CmpEq8(V x, V y) { return _mm_cmpeq_epi8(x, y); }
    static V CmpEq32(V x, V y) { return _mm_cmpeq_epi32(x, y); }
    // Looks only at the top bit of each byte, so it is meant for comparison results, whose lanes
    // are all ones or all zeros.
    static bool All(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
    // Compares with zero first, because a small value such as alpha 1 sets no top bit and a bare
    // movemask would miss it.
    static bool None(V x) { return All(_mm_cmpeq_epi32(x, _mm_setzero_si128())); }
    // Operands below 2^24 convert to float exactly. The conversion back must truncate as integer
    // division does: 25500 / 138 is 184.78 and has to give 184, not 185. The divisor must not be
    // 0, which Coverage ensures by raising it to at least 1.
    static V DivTruncate(V n, V d) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d))); }
};

using Sse2 = WideKernels<Sse2Ops>;

} // namespace

// The same kernels built for AVX2 and AVX-512, in their own sources.
#define WIDE_KERNELS                                                                                                   \
    void AddWhite(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, bool sourceAlpha);      \
    void AddTinted(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, bool sourceAlpha,      \
        int tr, int tg, int tb);                                                                                       \
    void BlendWhite(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows);                      \
    void BlendTinted(                                                                                                  \
        uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, int ta, int tr, int tg, int tb);  \
    void BlendGrey(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, int t, int ta);        \
    void BlendOntoOpaque(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows);                 \
    void DrawOntoOpaque(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows);                  \
    void Cover(uint32_t* d, ptrdiff_t dp, int n, int rows, uint32_t rgb, uint32_t a);
#if REEFCAST_BLIT_AVX2
namespace Avx2 {
// Declarations only. The bodies are compiled in the AVX2 source, so that no AVX2 instruction can
// end up in code that runs before the processor is checked.
WIDE_KERNELS
} // namespace Avx2
#endif
#if REEFCAST_BLIT_AVX512
namespace Avx512 {
WIDE_KERNELS
} // namespace Avx512
#endif
#undef WIDE_KERNELS

namespace {

// Starts at the highest value, which limits nothing. It is atomic because one thread may set it
// while others draw; relaxed order is enough, as no other data is published through it.
std::atomic<int> widthLimit { int(Width::Avx512) };

Width Available()
{
#if REEFCAST_BLIT_AVX512
    // Asked once and remembered. Both features are required, because the kernels use the byte and
    // word forms as well as the base set.
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    if (avx512)
        return Width::Avx512;
#endif
#if REEFCAST_BLIT_AVX2
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2)
        return Width::Avx2;
#endif
    // No check is needed here: this branch is compiled only when the whole source already targets
    // SSE2.
    return Width::Sse2;
}

// Relies on the enumerators being declared from narrowest to widest. A limit above what the
// machine has changes nothing, and a limit of Plain sends every block to the scalar kernels.
Width Use()
{
    return std::min(Available(), Width(widthLimit.load(std::memory_order_relaxed)));
}

} // namespace

// Reports the machine's width and ignores any limit in force.
Width WidestAvailable()
{
    return Available();
}

// Applies to the whole process. RunBlock reads the limit once for each block, so a block already
// started finishes at the width it began with.
void LimitWidth(Width width)
{
    widthLimit.store(int(width), std::memory_order_relaxed);
}

// One wide call at the given width; the kernels' names are the same in each set.
#if REEFCAST_BLIT_AVX512
#define WIDE_AVX512(call)                                                                                              \
    case Width::Avx512:                                                                                                \
        return Avx512::call;
#else
// Empty when the set is not built, so that the switch does not name a namespace that was never
// declared.
#define WIDE_AVX512(call)
#endif
#if REEFCAST_BLIT_AVX2
#define WIDE_AVX2(call)                                                                                                \
    case Width::Avx2:                                                                                                  \
        return Avx2::call;
#else
#define WIDE_AVX2(call)
#endif
// Expands to the whole body of a lambda that returns nothing. The default covers Plain, which
// RunBlock never passes to its wide callable.
#define WIDE_CALL(width, call)                                                                                         \
    switch (width) {                                                                                                   \
        WIDE_AVX512(call)                                                                                              \
        WIDE_AVX2(call)                                                                                                \
    case Width::Sse2:                                                                                                  \
        return Sse2::call;                                                                                             \
    default:                                                                                                           \
        return;                                                                                                        \
    }

// Pixels a step of each wide width.
constexpr int StepOf(Width w)
{
    // These must equal kPixels of the matching Ops struct. Rows needs at least one full step in
    // each row, or its tail load would begin before the row does.
    return w == Width::Avx512 ? 16 : w == Width::Avx2 ? 8 : 4;
}

// Draws a block at the widest width whose step its rows fill, every row in one
// call; each row's last pixels are a step that ends at the row's end, so no
// row steps down through narrower widths or ends per pixel. Rows narrower than
// the narrowest step go per pixel. wide(width) draws the block at that width;
// plain(d, s, n) draws one row.
template <typename Wide, typename Plain> void RunBlock(const Block& b, Wide wide, Plain plain)
{
    if (b.width <= 0 || b.height <= 0)
        return;
    Width w = Use();
    // The enumerators are consecutive, so subtracting one gives the next narrower width. With AVX2
    // in use, a width of 6 is too small for 8 and goes to SSE2, which draws pixels 0 to 3 and then
    // 2 to 5. A width of 3 ends at Plain.
    while (w != Width::Plain && b.width < StepOf(w))
        w = Width(int(w) - 1);
    if (w != Width::Plain) {
        wide(w);
        return;
    }
    // Pitches count 32-bit words, not bytes, since they are added to word pointers.
    for (int r = 0; r < b.height; ++r)
        plain(b.d + r * b.dPitch, b.s + r * b.sPitch, b.width);
}

// With a height of 1 no second row is ever reached, so both pitches can be 0.
Block Row(uint32_t* d, const uint32_t* s, int n)
{
    return Block { d, 0, s, 0, n, 1 };
}

// Adds through the plain table at every width. A caller with another table has to use
// Scalar::AddWhite, which takes the table as an argument.
void AddWhiteRows(const Block& b, bool sourceAlpha)
{
    RunBlock(
        b, [&](Width w) { WIDE_CALL(w, AddWhite(b.d, b.dPitch, b.s, b.sPitch, b.width, b.height, sourceAlpha)) },
        [&](uint32_t* d, const uint32_t* s, int n) { Scalar::AddWhite(d, s, n, sourceAlpha, PlainTable()); });
}

// The wide kernels multiply channel by tint in 16-bit lanes, so the tints must stay in byte range:
// 255 * 255 = 65025 still fits.
void AddTintedRows(const Block& b, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb)
{
    RunBlock(
        b,
        [&](Width w) {
            WIDE_CALL(
                w, AddTinted(b.d, b.dPitch, b.s, b.sPitch, b.width, b.height, sourceAlpha, int(tr), int(tg), int(tb)))
        },
        [&](uint32_t* d, const uint32_t* s, int n) {
            Scalar::AddTinted(d, s, n, sourceAlpha, tr, tg, tb, PlainTable());
        });
}

void BlendWhiteRows(const Block& b)
{
    RunBlock(
        b, [&](Width w) { WIDE_CALL(w, BlendWhite(b.d, b.dPitch, b.s, b.sPitch, b.width, b.height)) },
        [&](uint32_t* d, const uint32_t* s, int n) { Scalar::BlendWhite(d, s, n); });
}

void BlendTintedRows(const Block& b, const ColorBytes& t)
{
    RunBlock(
        b,
        [&](Width w) {
            WIDE_CALL(
                w, BlendTinted(b.d, b.dPitch, b.s, b.sPitch, b.width, b.height, int(t.a), int(t.r), int(t.g), int(t.b)))
        },
        [&](uint32_t* d, const uint32_t* s, int n) { Scalar::BlendTinted(d, s, n, t); });
}

// Not interchangeable with BlendTintedRows at equal tint channels, because red is rounded after
// the tint here. Source red 3, tint 128 and weight 255 over black give 384 >> 8 = 1, then 255 >> 8
// = 0; the tinted blend gives 1.
void BlendGreyRows(const Block& b, uint32_t t, uint32_t ta)
{
    RunBlock(
        b, [&](Width w) { WIDE_CALL(w, BlendGrey(b.d, b.dPitch, b.s, b.sPitch, b.width, b.height, int(t), int(ta))) },
        [&](uint32_t* d, const uint32_t* s, int n) { Scalar::BlendGrey(d, s, n, t, ta); });
}

void BlendOntoOpaqueRows(const Block& b)
{
    RunBlock(
        b, [&](Width w) { WIDE_CALL(w, BlendOntoOpaque(b.d, b.dPitch, b.s, b.sPitch, b.width, b.height)) },
        [&](uint32_t* d, const uint32_t* s, int n) { Scalar::BlendOntoOpaque(d, s, n); });
}

void DrawOntoOpaqueRows(const Block& b)
{
    RunBlock(
        b, [&](Width w) { WIDE_CALL(w, DrawOntoOpaque(b.d, b.dPitch, b.s, b.sPitch, b.width, b.height)) },
        [&](uint32_t* d, const uint32_t* s, int n) { Scalar::DrawOntoOpaque(d, s, n); });
}

void CoverRows(const Block& b, const ColorBytes& c, uint32_t a)
{
    // No source: the rows' own pixels stand in for it and are not read.
    Block rows = b;
    // RunBlock computes a source address for each row on the plain path. Pointing it at the
    // destination keeps that arithmetic valid when the caller left s null.
    rows.s = b.d;
    rows.sPitch = b.dPitch;
    RunBlock(
        rows, [&](Width w) { WIDE_CALL(w, Cover(rows.d, rows.dPitch, rows.width, rows.height, c.rgb, a)) },
        [&](uint32_t* d, const uint32_t*, int n) { Scalar::Cover(d, n, c, a); });
}

// The single-row forms pick a width on every call, so an image of many rows is better drawn by one
// call of the block form.
void AddWhite(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha)
{
    AddWhiteRows(Row(d, s, n), sourceAlpha);
}

void AddTinted(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb)
{
    AddTintedRows(Row(d, s, n), sourceAlpha, tr, tg, tb);
}

void BlendWhite(uint32_t* d, const uint32_t* s, int n)
{
    BlendWhiteRows(Row(d, s, n));
}

void BlendTinted(uint32_t* d, const uint32_t* s, int n, const ColorBytes& t)
{
    BlendTintedRows(Row(d, s, n), t);
}

void BlendGrey(uint32_t* d, const uint32_t* s, int n, uint32_t t, uint32_t ta)
{
    BlendGreyRows(Row(d, s, n), t, ta);
}

void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    BlendOntoOpaqueRows(Row(d, s, n));
}

void DrawOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    DrawOntoOpaqueRows(Row(d, s, n));
}

void Cover(uint32_t* d, int n, const ColorBytes& c, uint32_t a)
{
    CoverRows(Row(d, d, n), c, a);
}

#undef WIDE_CALL
#undef WIDE_AVX2
#undef WIDE_AVX512

#else

Width WidestAvailable()
{
    return Width::Plain;
}

// Nothing to limit: without SSE2 the plain form is the only one.
void LimitWidth(Width)
{
}

void AddWhite(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha)
{
    Scalar::AddWhite(d, s, n, sourceAlpha, PlainTable());
}
void AddTinted(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb)
{
    Scalar::AddTinted(d, s, n, sourceAlpha, tr, tg, tb, PlainTable());
}
void BlendWhite(uint32_t* d, const uint32_t* s, int n)
{
    Scalar::BlendWhite(d, s, n);
}
void BlendTinted(uint32_t* d, const uint32_t* s, int n, const ColorBytes& t)
{
    Scalar::BlendTinted(d, s, n, t);
}
void BlendGrey(uint32_t* d, const uint32_t* s, int n, uint32_t t, uint32_t ta)
{
    Scalar::BlendGrey(d, s, n, t, ta);
}
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    Scalar::BlendOntoOpaque(d, s, n);
}
void DrawOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    Scalar::DrawOntoOpaque(d, s, n);
}
void Cover(uint32_t* d, int n, const ColorBytes& c, uint32_t a)
{
    Scalar::Cover(d, n, c, a);
}

namespace {

// Needs no check for empty blocks: a height of 0 or less runs no row, and a width of 0 or less
// ends the scalar loops at once.
template <typename Plain> void PerRow(const Block& b, Plain plain)
{
    for (int r = 0; r < b.height; ++r)
        plain(b.d + r * b.dPitch, b.s + r * b.sPitch, b.width);
}

} // namespace

void AddWhiteRows(const Block& b, bool sourceAlpha)
{
    PerRow(b, [&](uint32_t* d, const uint32_t* s, int n) { AddWhite(d, s, n, sourceAlpha); });
}
void AddTintedRows(const Block& b, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb)
{
    PerRow(b, [&](uint32_t* d, const uint32_t* s, int n) { AddTinted(d, s, n, sourceAlpha, tr, tg, tb); });
}
void BlendWhiteRows(const Block& b)
{
    PerRow(b, [&](uint32_t* d, const uint32_t* s, int n) { BlendWhite(d, s, n); });
}
void BlendTintedRows(const Block& b, const ColorBytes& t)
{
    PerRow(b, [&](uint32_t* d, const uint32_t* s, int n) { BlendTinted(d, s, n, t); });
}
void BlendGreyRows(const Block& b, uint32_t t, uint32_t ta)
{
    PerRow(b, [&](uint32_t* d, const uint32_t* s, int n) { BlendGrey(d, s, n, t, ta); });
}
void BlendOntoOpaqueRows(const Block& b)
{
    PerRow(b, [&](uint32_t* d, const uint32_t* s, int n) { BlendOntoOpaque(d, s, n); });
}
void DrawOntoOpaqueRows(const Block& b)
{
    PerRow(b, [&](uint32_t* d, const uint32_t* s, int n) { DrawOntoOpaque(d, s, n); });
}
// Has its own loop instead of PerRow, which would compute row addresses from a source that may be
// null here.
void CoverRows(const Block& b, const ColorBytes& c, uint32_t a)
{
    for (int r = 0; r < b.height; ++r)
        Cover(b.d + r * b.dPitch, b.width, c, a);
}

#endif

} // namespace BlitRows
