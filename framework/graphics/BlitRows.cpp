// The row kernels of the in-memory blitters: SSE2 on x86-64, four pixels at a
// time with the tail done per pixel, and the plain per-pixel form.
//
// The wide arithmetic stays exact because every product fits an unsigned
// 16-bit lane: a channel times a weight of at most 256 is at most 65280, and a
// sum of two weighted channels whose weights add to 256 is too. Wider products
// (channel x tint x weight) are held as a high and a low 16-bit half. Divisions
// by 255 of values below 65535 are (x + 1 + (x >> 8)) >> 8, and the coverage
// weight's division by a variable is a float division, exact for these ranges
// (numerator below 2^16, divisor at most 255: the quotient's rounding error is
// far below the gap to the next integer).
#include "framework/graphics/BlitRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define REEFCAST_BLIT_SSE2 1
#endif

using namespace BlendMath;

namespace BlitRows {

namespace {

struct SaturationEntries {
    uint8_t entries[512];
};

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

bool AddsPlainly(const uint8_t* table)
{
    return std::memcmp(table, PlainTable(), 512) == 0;
}

namespace Scalar {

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
    for (int i = 0; i < n; ++i)
        BlendMath::BlendWhite(d[i], s[i]);
}

void BlendTinted(uint32_t* d, const uint32_t* s, int n, const ColorBytes& t)
{
    for (int i = 0; i < n; ++i)
        BlendMath::BlendTinted(d[i], s[i], t);
}

void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = 0xFF000000u | MixWords12(d[i], s[i], A(s[i]));
}

void Cover(uint32_t* d, int n, const ColorBytes& c, uint32_t a)
{
    for (int i = 0; i < n; ++i)
        d[i] = CoverWithColor(d[i], c, a);
}

} // namespace Scalar

#if REEFCAST_BLIT_SSE2

namespace {

inline __m128i Load(const uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
// 16-bit lanes [b g r a] of pixels 0-1 (Low) and 2-3 (High).
inline __m128i Low(__m128i v)
{
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i High(__m128i v)
{
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
// A per-pixel value below 2^16 in 32-bit lanes, spread over the pixel's four
// 16-bit lanes.
inline void Spread(__m128i v, __m128i& low, __m128i& high)
{
    __m128i both = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    low = _mm_unpacklo_epi32(both, both);
    high = _mm_unpackhi_epi32(both, both);
}
// Each pixel's alpha over its four 16-bit lanes.
inline __m128i AlphaLanes(__m128i lanes)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xFF), 0xFF);
}
inline bool All(__m128i mask)
{
    return _mm_movemask_epi8(mask) == 0xFFFF;
}
inline bool None(__m128i mask)
{
    return _mm_movemask_epi8(mask) == 0;
}
// x / 255 for 32-bit lanes below 65535.
inline __m128i Div255(__m128i x)
{
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
}
// Products of 32-bit lanes whose values and product are below 2^16.
inline __m128i MulSmall(__m128i x, __m128i y)
{
    return _mm_mullo_epi16(x, y);
}

// CoverageAlpha and Weight of four (da, a) pairs in 32-bit lanes. Lanes with
// a = 0 give values that the callers do not use.
inline void Coverage4(__m128i da, __m128i a, __m128i& alpha, __m128i& weight)
{
    __m128i k255 = _mm_set1_epi32(255);
    alpha = _mm_add_epi32(da, Div255(MulSmall(_mm_sub_epi32(k255, da), a)));
    __m128 quotient
        = _mm_div_ps(_mm_cvtepi32_ps(MulSmall(a, k255)), _mm_cvtepi32_ps(_mm_max_epi16(alpha, _mm_set1_epi32(1))));
    weight = _mm_cvttps_epi32(quotient);
}

// The single-rounded mix of every lane, and the double-rounded one of blue
// (lane 0 of each pixel); alpha lanes come out as don't-care.
inline __m128i Mix12(__m128i x, __m128i y, __m128i w)
{
    __m128i xw = _mm_mullo_epi16(x, _mm_sub_epi16(_mm_set1_epi16(256), w));
    __m128i yw = _mm_mullo_epi16(y, w);
    __m128i once = _mm_srli_epi16(_mm_add_epi16(xw, yw), 8);
    __m128i twice = _mm_add_epi16(_mm_srli_epi16(xw, 8), _mm_srli_epi16(yw, 8));
    return Select(_mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1), twice, once);
}
inline __m128i Mix1(__m128i x, __m128i y, __m128i w)
{
    __m128i xw = _mm_mullo_epi16(x, _mm_sub_epi16(_mm_set1_epi16(256), w));
    return _mm_srli_epi16(_mm_add_epi16(xw, _mm_mullo_epi16(y, w)), 8);
}

// Four pixels mixed per channel with per-pixel weights (32-bit lanes) and
// given new alphas (32-bit lanes).
template <bool BlueTwice> inline __m128i MixPixels(__m128i d, __m128i s, __m128i weight, __m128i alpha)
{
    __m128i wLow, wHigh;
    Spread(weight, wLow, wHigh);
    __m128i low = BlueTwice ? Mix12(Low(d), Low(s), wLow) : Mix1(Low(d), Low(s), wLow);
    __m128i high = BlueTwice ? Mix12(High(d), High(s), wHigh) : Mix1(High(d), High(s), wHigh);
    __m128i rgb = _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00FFFFFF));
    return _mm_or_si128(rgb, _mm_slli_epi32(alpha, 24));
}

// Top-bit carry out of the 16-bit sum x + y.
inline __m128i Carry(__m128i x, __m128i y)
{
    __m128i sum = _mm_add_epi16(x, y);
    return _mm_srli_epi16(_mm_or_si128(_mm_and_si128(x, y), _mm_andnot_si128(sum, _mm_or_si128(x, y))), 15);
}

// The tinted mix of two pixels in 16-bit lanes: red rounds once over the
// whole product, green folds the tint into its single rounding, blue rounds
// its two terms apart.
inline __m128i MixTinted(__m128i x, __m128i y, __m128i tint, __m128i w)
{
    __m128i p = _mm_mullo_epi16(y, tint); // source channel x tint
    __m128i hi = _mm_mulhi_epu16(p, w); // (p x w) >> 16
    __m128i lo = _mm_mullo_epi16(p, w);
    __m128i keep = _mm_mullo_epi16(x, _mm_sub_epi16(_mm_set1_epi16(256), w));
    __m128i red = _mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(keep, 8)), Carry(lo, _mm_slli_epi16(keep, 8)));
    __m128i shifted = _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8)); // (p x w) >> 8
    __m128i green
        = _mm_or_si128(_mm_srli_epi16(_mm_add_epi16(shifted, keep), 8), _mm_slli_epi16(Carry(shifted, keep), 8));
    __m128i blue = _mm_add_epi16(hi, _mm_srli_epi16(keep, 8));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(blue, _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1)),
                            _mm_and_si128(green, _mm_set_epi16(0, 0, -1, 0, 0, 0, -1, 0))),
        _mm_and_si128(red, _mm_set_epi16(0, -1, 0, 0, 0, -1, 0, 0)));
}

} // namespace

void AddWhite(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha)
{
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = Load(s + i);
        __m128i add;
        if (sourceAlpha) {
            __m128i low = Low(sv), high = High(sv);
            low = _mm_srli_epi16(_mm_mullo_epi16(low, AlphaLanes(low)), 8);
            high = _mm_srli_epi16(_mm_mullo_epi16(high, AlphaLanes(high)), 8);
            add = _mm_and_si128(_mm_packus_epi16(low, high), colour);
        } else {
            add = _mm_and_si128(sv, colour);
        }
        Store(d + i, _mm_adds_epu8(Load(d + i), add));
    }
    if (i < n)
        Scalar::AddWhite(d + i, s + i, n - i, sourceAlpha, PlainTable());
}

void AddTinted(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb)
{
    const __m128i tint = _mm_set_epi16(0, short(tr), short(tg), short(tb), 0, short(tr), short(tg), short(tb));
    const __m128i blueLanes = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    auto scale = [&](__m128i lanes) {
        __m128i p = _mm_mullo_epi16(lanes, tint);
        if (!sourceAlpha)
            return _mm_srli_epi16(p, 8);
        __m128i alpha = AlphaLanes(lanes);
        // Red and green scale the whole product by alpha >> 16; blue rounds the
        // tint product first.
        __m128i once = _mm_mulhi_epu16(p, alpha);
        __m128i twice = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 8), alpha), 8);
        return Select(blueLanes, twice, once);
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = Load(s + i);
        __m128i add = _mm_packus_epi16(scale(Low(sv)), scale(High(sv)));
        Store(d + i, _mm_adds_epu8(Load(d + i), _mm_and_si128(add, _mm_set1_epi32(0x00FFFFFF))));
    }
    if (i < n)
        Scalar::AddTinted(d + i, s + i, n - i, sourceAlpha, tr, tg, tb, PlainTable());
}

void BlendWhite(uint32_t* d, const uint32_t* s, int n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k255 = _mm_set1_epi32(255);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = Load(s + i);
        __m128i sa = _mm_srli_epi32(sv, 24);
        __m128i clear = _mm_cmpeq_epi32(sa, zero);
        if (All(clear))
            continue;
        __m128i dv = Load(d + i);
        __m128i alpha, weight;
        if (All(_mm_cmpeq_epi32(sa, k255))) {
            // An opaque source covers whatever is below with weight 255.
            alpha = k255;
            weight = k255;
        } else {
            __m128i da = _mm_srli_epi32(dv, 24);
            if (All(_mm_cmpeq_epi32(da, k255))) {
                alpha = k255;
                weight = sa;
            } else {
                Coverage4(da, sa, alpha, weight);
            }
        }
        Store(d + i, Select(clear, dv, MixPixels<true>(dv, sv, weight, alpha)));
    }
    if (i < n)
        Scalar::BlendWhite(d + i, s + i, n - i);
}

void BlendTinted(uint32_t* d, const uint32_t* s, int n, const ColorBytes& t)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k255 = _mm_set1_epi32(255);
    const __m128i tintAlpha = _mm_set1_epi32(int(t.a));
    const __m128i tint = _mm_set_epi16(0, short(t.r), short(t.g), short(t.b), 0, short(t.r), short(t.g), short(t.b));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = Load(s + i);
        __m128i a = Div255(MulSmall(_mm_srli_epi32(sv, 24), tintAlpha));
        __m128i clear = _mm_cmpeq_epi32(a, zero);
        if (All(clear))
            continue;
        __m128i dv = Load(d + i);
        __m128i da = _mm_srli_epi32(dv, 24);
        __m128i alpha, weight;
        if (All(_mm_cmpeq_epi32(da, k255))) {
            alpha = k255;
            weight = a;
        } else {
            Coverage4(da, a, alpha, weight);
        }
        __m128i wLow, wHigh;
        Spread(weight, wLow, wHigh);
        __m128i low = MixTinted(Low(dv), Low(sv), tint, wLow);
        __m128i high = MixTinted(High(dv), High(sv), tint, wHigh);
        __m128i mixed = _mm_or_si128(_mm_packus_epi16(low, high), _mm_slli_epi32(alpha, 24));
        Store(d + i, Select(clear, dv, mixed));
    }
    if (i < n)
        Scalar::BlendTinted(d + i, s + i, n - i, t);
}

void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    const __m128i k255 = _mm_set1_epi32(255);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = Load(s + i);
        Store(d + i, MixPixels<true>(Load(d + i), sv, _mm_srli_epi32(sv, 24), k255));
    }
    if (i < n)
        Scalar::BlendOntoOpaque(d + i, s + i, n - i);
}

void Cover(uint32_t* d, int n, const ColorBytes& c, uint32_t a)
{
    // The weight depends only on the destination's alpha, which is mostly the
    // same from one group of pixels to the next: it is worked out again only
    // when that changes.
    const __m128i colour = _mm_set1_epi32(int(c.rgb));
    const __m128i av = _mm_set1_epi32(int(a));
    __m128i lastAlpha = _mm_set1_epi32(-1);
    __m128i alpha = _mm_setzero_si128(), weight = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i dv = Load(d + i);
        __m128i da = _mm_srli_epi32(dv, 24);
        if (!All(_mm_cmpeq_epi32(da, lastAlpha))) {
            Coverage4(da, av, alpha, weight);
            lastAlpha = da;
        }
        Store(d + i, MixPixels<false>(dv, colour, weight, alpha));
    }
    if (i < n)
        Scalar::Cover(d + i, n - i, c, a);
}

#else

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
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    Scalar::BlendOntoOpaque(d, s, n);
}
void Cover(uint32_t* d, int n, const ColorBytes& c, uint32_t a)
{
    Scalar::Cover(d, n, c, a);
}

#endif

} // namespace BlitRows
