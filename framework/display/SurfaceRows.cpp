// The surface blitters' row kernels: the plain per-pixel form and the SSE2 form,
// four 32-bit or eight 16-bit pixels a step, each span finished per pixel.
#include "framework/display/SurfaceRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
// The compiler target alone decides this one. The AVX2 and AVX-512 switches are not set in this
// source, and #if takes an undefined macro as 0.
#define REEFCAST_SURFACE_SSE2 1
#endif

namespace SurfaceRows {

#if REEFCAST_SURFACE_AVX2
// The kernels built for AVX2, in their own source.
namespace Avx2 {
// The int kernels return how many leading destination pixels they finished. The callers step past
// those and hand the rest to the next narrower form.
int Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor);
int Fast32(uint32_t* d, const uint32_t* argb, int len);
int BlendWhite32(uint32_t* d, const uint32_t* n, int len, bool mirrored);
int BlendTinted32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha);
// Called only for rows of at least 32 bytes.
void FillRows(uint8_t* p, ptrdiff_t pitch, int rows, size_t bytes, uint32_t pattern);
int LookUp32(uint32_t* d, const uint8_t* indices, const uint32_t* table, int len);
} // namespace Avx2
#endif
#if REEFCAST_SURFACE_AVX512
namespace Avx512 {
// Returns no count: the caller hands over the whole span and does nothing after it.
void LookUpPlanes(uint32_t* d, const uint8_t* indices, const uint8_t* planes, int len);
void SplitPlanes(const uint32_t* words, uint8_t* planes);
int Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor);
} // namespace Avx512
#endif

namespace {

// One switch for all the wide forms. Relaxed order is enough, since the flag guards no other data;
// a change during a call only alters which kernel does the rest of the span.
std::atomic<bool> wideOn { true };

// Whether the AVX2 kernels may run: the processor has AVX2 and the wide forms
// are on.
bool UseAvx2()
{
#if REEFCAST_SURFACE_AVX2
    // The processor is asked once, on the first call, while the switch is read on every call, so
    // SetWide takes effect later too.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2 && wideOn.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// Whether the AVX-512 kernels may run: the processor has AVX-512 with its byte
// and word forms and byte permutes, and the wide forms are on.
bool UseAvx512()
{
#if REEFCAST_SURFACE_AVX512
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0
            && __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    return avx512 && wideOn.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// The source word for destination pixel j of a span of len.
inline uint32_t Word(const uint32_t* n, int len, int j, bool mirrored)
{
    // len must be the length of the span that n begins, since a mirrored read counts back from its
    // end: with len 5, pixel 0 takes n[4] and pixel 4 takes n[0].
    return n[mirrored ? len - 1 - j : j];
}

inline uint32_t Top(uint32_t v, uint32_t top)
{
    return std::min(v, top);
}

// One pixel of each form; the wide kernels call these for the span's tail.
inline uint32_t Add32Pixel(uint32_t d, uint32_t n, const uint32_t* f)
{
    // The channels run red, green, blue, matching f[0] to f[2], and the top byte comes out 0. A
    // factor of 256 keeps a channel whole and a null f skips the scaling: 100 at factor 128
    // becomes 50, and added to 200 gives 250; unscaled, the sum 300 stops at 255.
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        uint32_t dc = (d >> shift) & 0xFF, nc = (n >> shift) & 0xFF;
        if (f)
            nc = (nc * f[k]) >> 8;
        out |= Top(dc + nc, 255) << shift;
    }
    return out;
}

// In the order red, green, blue, as the factors are.
constexpr int kShift565[3] = { 11, 5, 0 };
constexpr uint32_t kTop565[3] = { 31, 63, 31 };

// The source pixel sits in the low 16 bits of its word; whatever lies above them is masked away.
inline uint16_t Add565Pixel(uint32_t d, uint32_t n, const uint32_t* f)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t dc = (d >> kShift565[k]) & kTop565[k], nc = (n >> kShift565[k]) & kTop565[k];
        if (f)
            nc = (nc * f[k]) >> 8;
        out |= Top(dc + nc, kTop565[k]) << kShift565[k];
    }
    return uint16_t(out);
}

// The destination is weighted by 256 - alpha and the source added as it is, its alpha byte
// included. Nothing clamps the sum, so the source channels must already be scaled by alpha: at
// most 255 - alpha of the destination is left, and a source channel no greater than alpha cannot
// carry into its neighbour. With alpha 128, a destination of 255 leaves 127, and a source of 128
// brings it to 255.
inline uint32_t BlendWhite32Pixel(uint32_t d, uint32_t n)
{
    const uint32_t k = 256 - (n >> 24);
    return n + ((((d & 0xFF00FF) * k) >> 8) & 0xFF00FF) + ((((d & 0xFF00) * k) >> 8) & 0xFF00);
}

// The weight has 33 steps, 0 to 32: alpha 0 gives 32, which leaves the pixel unchanged, 128 gives
// 16, and 255 gives 0. As in the 32-bit form the sum is not clamped, so the source must be scaled
// by alpha beforehand. The cast drops the alpha carried in the word's top byte.
inline uint16_t BlendWhite565Pixel(uint32_t d, uint32_t n)
{
    const uint32_t k = (256 - (n >> 24)) >> 3;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= ((((d >> kShift565[c]) & kTop565[c]) * k) >> 5) << kShift565[c];
    return uint16_t(out + n);
}

// The share of the destination that stays, out of 256. The product is formed before the division:
// alphas 128 and 128 give 16384 / 255 = 64, so 192 stays; 255 and 255 leave 1.
inline uint32_t TintWeight(uint32_t n, uint32_t colorAlpha)
{
    return 256 - (n >> 24) * colorAlpha / 255;
}

// Only the destination is weighted by alpha here; the source is multiplied by its factor alone, so
// source and factor must already allow for it. The sum is cut to 16 bits, not clamped, which
// agrees with the 16-bit lanes of the wide form. For example, 200 at weight 128 plus 100 at factor
// 256 is 51200, which gives 200.
inline uint32_t BlendTinted32Pixel(uint32_t d, uint32_t n, const uint32_t* f, uint32_t colorAlpha)
{
    const uint32_t D = TintWeight(n, colorAlpha);
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        uint32_t y = ((d >> shift) & 0xFF) * D + ((n >> shift) & 0xFF) * f[k];
        out |= ((y & 0xFFFF) >> 8) << shift;
    }
    return out;
}

// A channel sum beyond 31 or 63 wraps under the mask rather than stopping at the top, and the mask
// keeps it out of the next channel.
inline uint16_t BlendTinted565Pixel(uint32_t d, uint32_t n, const uint32_t* f, uint32_t colorAlpha)
{
    const uint32_t D = TintWeight(n, colorAlpha);
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t y = ((d >> kShift565[k]) & kTop565[k]) * D + ((n >> kShift565[k]) & kTop565[k]) * f[k];
        out |= ((y >> 8) & kTop565[k]) << kShift565[k];
    }
    return uint16_t(out);
}

// The fast-hint forms as packed arithmetic: the red-blue pair and green each
// move toward the source by alpha / 256 (32-bit), or the spread 5-6-5 pixel by
// (alpha >> 3) / 32; the differences wrap as unsigned words.
inline uint32_t Fast32Pixel(uint32_t d, uint32_t c)
{
    // Alpha 0 keeps the destination's colour, and 128 moves 100 towards 200 as far as 150. Even
    // 255 does not quite reach the source: 0 towards 200 ends at 199. The result's top byte is 0.
    const uint32_t ca = c >> 24;
    return (((d & 0xFF00FF) + ((((c & 0xFF00FF) - (d & 0xFF00FF)) * ca) >> 8)) & 0xFF00FF)
        | (((d & 0xFF00) + ((((c & 0xFF00) - (d & 0xFF00)) * ca) >> 8)) & 0xFF00);
}

inline uint16_t Fast565Pixel(uint32_t d, uint32_t c)
{
    // The spread pixel has blue in bits 0 to 4, red in 11 to 15 and green in 21 to 26. At least
    // five bits are free above each field, so one multiplication by a weight of up to 31 serves
    // all three without their products meeting.
    constexpr uint32_t key = 0x07E0F81Fu;
    const uint32_t sd = (d | d << 16) & key;
    // The top six bits of green and the top five of blue and red, moved straight to their places
    // in the spread layout.
    const uint32_t sc = ((c & 0xFC00) << 11) + ((c >> 3) & 0x1F) + ((c >> 8) & 0xF800);
    const uint32_t v = (sd + (((c >> 27) * (sc - sd)) >> 5)) & key;
    // Folds green back down between red and blue; the cast removes the copy left above.
    return uint16_t(v | (v >> 16));
}

// Adding the mask before the shift keeps a full channel full at an inverse of 255: 31 x 255 + 31 =
// 7936, which gives 31, where the bare product would give 30. part is a packed pixel added without
// a clamp, so each of its channels must fit in the room that the scaled one leaves.
inline uint16_t Scale565Pixel(uint32_t d, uint32_t inverse, uint32_t part)
{
    constexpr uint32_t masks[3] = { 0xF800, 0x07E0, 0x001F };
    uint32_t result = part;
    for (uint32_t m : masks)
        result += (((d & m) * inverse + m) >> 8) & m;
    return uint16_t(result);
}

// Finishes a span from pixel from onwards. n and len still describe the whole span, not the rest,
// or mirrored reads would go to the wrong words. The cast to P keeps the low half of a word when
// the destination has 16-bit pixels.
template <typename P, typename Pixel> void Tail(P* d, const uint32_t* n, int len, int from, bool mirrored, Pixel pixel)
{
    for (int j = from; j < len; ++j)
        d[j] = static_cast<P>(pixel(uint32_t(d[j]), Word(n, len, j, mirrored)));
}

#if REEFCAST_SURFACE_SSE2

// Spans can begin at any pixel, so loads and stores here ask for no alignment.
inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m128i Reverse(__m128i v)
{
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}
// The four source words for destination pixels j..j+3.
inline __m128i Words4(const uint32_t* n, int len, int j, bool mirrored)
{
    // With len 10 and j 0, the mirrored load takes n[6] to n[9] and turns them round, so pixel 0
    // gets n[9], as Word would give. The callers keep j + 4 <= len, so the load never starts
    // before n.
    return mirrored ? Reverse(Load(n + len - 4 - j)) : Load(n + j);
}
// The eight source words for destination pixels j..j+7, as two halves.
inline void Words8(const uint32_t* n, int len, int j, bool mirrored, __m128i& a, __m128i& b)
{
    if (mirrored) {
        a = Reverse(Load(n + len - 4 - j));
        b = Reverse(Load(n + len - 8 - j));
    } else {
        a = Load(n + j);
        b = Load(n + j + 4);
    }
}
// Low halves of eight words, and their alphas, in 16-bit lanes.
inline __m128i Narrow(__m128i a, __m128i b)
{
    // The pack saturates as signed, so each low half is sign-extended first: 0xF800 becomes -2048,
    // which passes unchanged, where 63488 would be cut to 0x7FFF.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}
inline __m128i Alphas(__m128i a, __m128i b)
{
    // Alphas are at most 255, so the signed pack cannot alter them.
    return _mm_packs_epi32(_mm_srli_epi32(a, 24), _mm_srli_epi32(b, 24));
}
// A per-pixel value below 2^16 in 32-bit lanes spread over the 16-bit lanes of
// the low and the high pixel pairs.
inline void Spread(__m128i v, __m128i& low, __m128i& high)
{
    __m128i both = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    low = _mm_unpacklo_epi32(both, both);
    high = _mm_unpackhi_epi32(both, both);
}
inline __m128i Lanes(uint32_t f[3])
{
    // The arguments run from the highest lane down, so each pixel's lanes from the lowest are
    // blue, green, red and alpha, as its bytes lie once widened. The zero clears the source's
    // alpha.
    return _mm_set_epi16(0, short(f[0]), short(f[1]), short(f[2]), 0, short(f[0]), short(f[1]), short(f[2]));
}
// x / 255 for 16-bit lanes up to 65025.
inline __m128i Div255(__m128i x)
{
    // Exact over the stated range, and the sum still fits a lane: 65025 + 1 + 254 = 65280, which
    // gives 255. For 16384 it gives 16449 >> 8 = 64.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// The channels of eight 5-6-5 pixels.
struct Fields {
    __m128i r, g, b;
};
inline Fields Split(__m128i v)
{
    // Red needs no mask: the logical shift leaves only its five bits.
    return { _mm_srli_epi16(v, 11), _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63)),
        _mm_and_si128(v, _mm_set1_epi16(31)) };
}
inline __m128i Join(__m128i r, __m128i g, __m128i b)
{
    // Each channel must already be within 31, 63 and 31, or its bits would run into the next
    // field.
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}

// Returns the number of pixels done, a multiple of four, leaving at most three for Tail. The other
// SSE2 kernels return their count in the same way.
int WideAdd32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    uint32_t f[3] = { factor ? factor[0] : 0, factor ? factor[1] : 0, factor ? factor[2] : 0 };
    const __m128i lanes = Lanes(f);
    const __m128i zero = _mm_setzero_si128();
    int j = 0;
    for (; j + 4 <= len; j += 4) {
        __m128i nv = Words4(n, len, j, mirrored);
        if (factor) {
            // The multiplication keeps only the low 16 bits, so the factors must stay within 256,
            // where 255 x 256 = 65280 still fits.
            __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(nv, zero), lanes), 8);
            __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(nv, zero), lanes), 8);
            nv = _mm_packus_epi16(low, high);
        }
        // Both top bytes are cleared before the saturating add, so the result's top byte is 0, as
        // in the per-pixel form.
        Store(d + j, _mm_adds_epu8(_mm_and_si128(Load(d + j), colour), _mm_and_si128(nv, colour)));
    }
    return j;
}

int WideAdd565(uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m128i a, b;
        Words8(n, len, j, mirrored, a, b);
        Fields s = Split(Narrow(a, b));
        if (factor) {
            s.r = _mm_srli_epi16(_mm_mullo_epi16(s.r, _mm_set1_epi16(short(factor[0]))), 8);
            s.g = _mm_srli_epi16(_mm_mullo_epi16(s.g, _mm_set1_epi16(short(factor[1]))), 8);
            s.b = _mm_srli_epi16(_mm_mullo_epi16(s.b, _mm_set1_epi16(short(factor[2]))), 8);
        }
        Fields t = Split(Load(d + j));
        // Signed minimum serves here, as no sum exceeds 126.
        __m128i r = _mm_min_epi16(_mm_add_epi16(t.r, s.r), _mm_set1_epi16(31));
        __m128i g = _mm_min_epi16(_mm_add_epi16(t.g, s.g), _mm_set1_epi16(63));
        __m128i bl = _mm_min_epi16(_mm_add_epi16(t.b, s.b), _mm_set1_epi16(31));
        Store(d + j, Join(r, g, bl));
    }
    return j;
}

int WideBlendWhite32(uint32_t* d, const uint32_t* n, int len, bool mirrored)
{
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    int j = 0;
    for (; j + 4 <= len; j += 4) {
        __m128i nv = Words4(n, len, j, mirrored);
        __m128i kLow, kHigh;
        Spread(_mm_sub_epi32(_mm_set1_epi32(256), _mm_srli_epi32(nv, 24)), kLow, kHigh);
        __m128i dv = Load(d + j);
        __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), kLow), 8);
        __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), kHigh), 8);
        // The destination's scaled top byte is masked off before the source is added, so the
        // source's alpha byte goes through unchanged.
        Store(d + j, _mm_add_epi32(nv, _mm_and_si128(_mm_packus_epi16(low, high), colour)));
    }
    return j;
}

int WideBlendWhite565(uint16_t* d, const uint32_t* n, int len, bool mirrored)
{
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m128i a, b;
        Words8(n, len, j, mirrored, a, b);
        __m128i k = _mm_srli_epi16(_mm_sub_epi16(_mm_set1_epi16(256), Alphas(a, b)), 3);
        Fields t = Split(Load(d + j));
        __m128i r = _mm_srli_epi16(_mm_mullo_epi16(t.r, k), 5);
        __m128i g = _mm_srli_epi16(_mm_mullo_epi16(t.g, k), 5);
        __m128i bl = _mm_srli_epi16(_mm_mullo_epi16(t.b, k), 5);
        // The source's low half is added to the packed pixel whole, with no clamp, as the
        // per-pixel form does.
        Store(d + j, _mm_add_epi16(Join(r, g, bl), Narrow(a, b)));
    }
    return j;
}

int WideBlendTinted32(
    uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha)
{
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    uint32_t f[3] = { factor[0], factor[1], factor[2] };
    const __m128i lanes = Lanes(f);
    const __m128i ca = _mm_set1_epi32(int(colorAlpha));
    int j = 0;
    for (; j + 4 <= len; j += 4) {
        __m128i nv = Words4(n, len, j, mirrored);
        // Each alpha product lies in the low half of its 32-bit lane, at most 65025 when
        // colorAlpha is within 255. The upper half is 0 and Div255 keeps it 0, so Spread can copy
        // the weight over it.
        __m128i scaled = Div255(_mm_mullo_epi16(_mm_srli_epi32(nv, 24), ca));
        __m128i kLow, kHigh;
        Spread(_mm_sub_epi32(_mm_set1_epi32(256), scaled), kLow, kHigh);
        __m128i dv = Load(d + j);
        // These lane sums wrap at 16 bits just as the per-pixel form's mask makes them.
        __m128i low = _mm_add_epi16(
            _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), kLow), _mm_mullo_epi16(_mm_unpacklo_epi8(nv, zero), lanes));
        __m128i high = _mm_add_epi16(
            _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), kHigh), _mm_mullo_epi16(_mm_unpackhi_epi8(nv, zero), lanes));
        low = _mm_srli_epi16(low, 8);
        high = _mm_srli_epi16(high, 8);
        Store(d + j, _mm_and_si128(_mm_packus_epi16(low, high), colour));
    }
    return j;
}

int WideBlendTinted565(
    uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha)
{
    const __m128i fr = _mm_set1_epi16(short(factor[0])), fg = _mm_set1_epi16(short(factor[1])),
                  fb = _mm_set1_epi16(short(factor[2]));
    const __m128i ca = _mm_set1_epi16(short(colorAlpha));
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m128i a, b;
        Words8(n, len, j, mirrored, a, b);
        __m128i D = _mm_sub_epi16(_mm_set1_epi16(256), Div255(_mm_mullo_epi16(Alphas(a, b), ca)));
        Fields s = Split(Narrow(a, b));
        Fields t = Split(Load(d + j));
        auto mix = [&](__m128i x, __m128i y, __m128i fc, short top) {
            __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, D), _mm_mullo_epi16(y, fc));
            // The mask drops what exceeds the channel's top, so that Join gets fields in range.
            return _mm_and_si128(_mm_srli_epi16(sum, 8), _mm_set1_epi16(top));
        };
        Store(d + j, Join(mix(t.r, s.r, fr, 31), mix(t.g, s.g, fg, 63), mix(t.b, s.b, fb, 31)));
    }
    return j;
}

int WideCopy32(uint32_t* d, const uint32_t* n, int len, bool mirrored)
{
    if (!mirrored) {
        // Forwards, the whole span is copied and len returned, leaving Tail nothing. The two spans
        // must not overlap, as memcpy requires.
        std::memcpy(d, n, size_t(len) * 4);
        return len;
    }
    int j = 0;
    for (; j + 4 <= len; j += 4)
        Store(d + j, Words4(n, len, j, true));
    return j;
}

int WideCopy565(uint16_t* d, const uint32_t* n, int len, bool mirrored)
{
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m128i a, b;
        Words8(n, len, j, mirrored, a, b);
        Store(d + j, Narrow(a, b));
    }
    return j;
}

int WideFast32(uint32_t* d, const uint32_t* argb, int len)
{
    // Per channel the wrapped packed form is (d x (256 - a) + c x a) >> 8,
    // worked out on red-blue and green-alpha pairs of 16-bit lanes.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
    int j = 0;
    for (; j + 4 <= len; j += 4) {
        __m128i c = Load(argb + j);
        __m128i a = _mm_srli_epi32(c, 24);
        __m128i dv = Load(d + j);
        // The masked store is still needed here, because the per-pixel form also clears the top
        // byte.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) {
            // Clear source pixels leave the channels as they are.
            Store(d + j, _mm_and_si128(dv, colour));
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(255))) == 0xFFFF) {
            // (d + 255 c) >> 8 is c, less one where d < c.
            __m128i below = _mm_andnot_si128(_mm_cmpeq_epi8(dv, c), _mm_cmpeq_epi8(_mm_min_epu8(dv, c), dv));
            // The mask holds 0xFF where d < c, and adding that to a byte takes one off: c 200 over
            // d 10 gives 199, as (10 + 255 x 200) >> 8 does.
            Store(d + j, _mm_and_si128(_mm_add_epi8(c, below), colour));
            continue;
        }
        __m128i w = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        // The two weights add up to 256, so no channel's sum exceeds 255 x 256 = 65280 and the
        // 16-bit lanes hold it.
        __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
        __m128i rb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(dv, redBlue), keep),
                                        _mm_mullo_epi16(_mm_and_si128(c, redBlue), w)),
            8);
        // Green's result is already in the high byte of its lane, where the pixel wants it, so it
        // is masked in place instead of shifted down and back. The same mask discards the alpha
        // lane.
        __m128i g
            = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(dv, 8), keep), _mm_mullo_epi16(_mm_srli_epi16(c, 8), w));
        Store(d + j, _mm_or_si128(rb, _mm_and_si128(g, _mm_set1_epi32(0xFF00))));
    }
    return j;
}

int WideFast565(uint16_t* d, const uint32_t* argb, int len)
{
    // Per channel the wrapped packed form is (d x (32 - k) + t x k) >> 5 with
    // t the source channel's top bits and k its alpha's top five.
    auto toPixels = [](__m128i c) {
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xF800)),
                                _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x07E0))),
            _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x1F)));
    };
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m128i a = Load(argb + j), b = Load(argb + j + 4);
        __m128i k = _mm_srli_epi16(Alphas(a, b), 3);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(k, _mm_setzero_si128())) == 0xFFFF)
            continue; // alphas below 8 leave the pixels as they are
        // With weights out of 32, a full source is not quite reached: k is at most 31, and 31 over
        // 0 gives 961 >> 5 = 30.
        __m128i keep = _mm_sub_epi16(_mm_set1_epi16(32), k);
        Fields s = Split(Narrow(toPixels(a), toPixels(b)));
        Fields t = Split(Load(d + j));
        auto mix = [&](__m128i x, __m128i y) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, keep), _mm_mullo_epi16(y, k)), 5);
        };
        Store(d + j, Join(mix(t.r, s.r), mix(t.g, s.g), mix(t.b, s.b)));
    }
    return j;
}

int WideScale565(uint16_t* d, int len, uint32_t inverse, uint32_t part)
{
    const __m128i scale = _mm_set1_epi16(short(inverse));
    const __m128i add = _mm_set1_epi16(short(part));
    const __m128i top5 = _mm_set1_epi16(31), top6 = _mm_set1_epi16(63);
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        Fields t = Split(Load(d + j));
        auto scaled = [&](__m128i x, __m128i top) {
            // top serves both as the amount added before the shift and as the channel's mask, as
            // in Scale565Pixel.
            return _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, scale), top), 8), top);
        };
        Store(d + j, _mm_add_epi16(Join(scaled(t.r, top5), scaled(t.g, top6), scaled(t.b, top5)), add));
    }
    return j;
}

// Pastes Wide before the call, so WIDE(Add32(...)) runs WideAdd32, and declares done, the pixel at
// which the function's per-pixel loop takes over. With the switch off, or without SSE2, done is 0
// and that loop does the whole span.
#define WIDE(call) const int done = wideOn.load(std::memory_order_relaxed) ? Wide##call : 0
#else
#define WIDE(call) const int done = 0
#endif

} // namespace

// False in a build without SSE2, whatever the switch says.
bool Wide()
{
#if REEFCAST_SURFACE_SSE2
    return wideOn.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void SetWide(bool on)
{
    wideOn.store(on, std::memory_order_relaxed);
}

namespace Scalar {

// The functions of this namespace start at pixel 0 and never read the switch, so they stay per
// pixel whatever SetWide was given.
void Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
    Tail(d, n, len, 0, mirrored, [&](uint32_t x, uint32_t y) { return Add32Pixel(x, y, factor); });
}
void Add565(uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
    Tail(d, n, len, 0, mirrored, [&](uint32_t x, uint32_t y) { return Add565Pixel(x, y, factor); });
}
void BlendWhite32(uint32_t* d, const uint32_t* n, int len, bool mirrored)
{
    Tail(d, n, len, 0, mirrored, BlendWhite32Pixel);
}
void BlendWhite565(uint16_t* d, const uint32_t* n, int len, bool mirrored)
{
    Tail(d, n, len, 0, mirrored, BlendWhite565Pixel);
}
void BlendTinted32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha)
{
    Tail(d, n, len, 0, mirrored, [&](uint32_t x, uint32_t y) { return BlendTinted32Pixel(x, y, factor, colorAlpha); });
}
void BlendTinted565(uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha)
{
    Tail(d, n, len, 0, mirrored, [&](uint32_t x, uint32_t y) { return BlendTinted565Pixel(x, y, factor, colorAlpha); });
}
void Copy32(uint32_t* d, const uint32_t* n, int len, bool mirrored)
{
    Tail(d, n, len, 0, mirrored, [](uint32_t, uint32_t y) { return y; });
}
void Copy565(uint16_t* d, const uint32_t* n, int len, bool mirrored)
{
    Tail(d, n, len, 0, mirrored, [](uint32_t, uint32_t y) { return y; });
}

void Fast32(uint32_t* d, const uint32_t* argb, int len)
{
    Tail(d, argb, len, 0, false, Fast32Pixel);
}
void Fast565(uint16_t* d, const uint32_t* argb, int len)
{
    Tail(d, argb, len, 0, false, Fast565Pixel);
}
void Scale565(uint16_t* d, int len, uint32_t inverse, uint32_t part)
{
    for (int j = 0; j < len; ++j)
        d[j] = Scale565Pixel(d[j], inverse, part);
}

// The table must reach the highest index in the span; 256 words cover any byte.
void LookUp32(uint32_t* d, const uint8_t* indices, const uint32_t* table, int len)
{
    for (int j = 0; j < len; ++j)
        d[j] = table[indices[j]];
}
} // namespace Scalar

// The widest kernel goes first, and each one hands its remainder to the next, down to single
// pixels. The SSE2 step and Tail see only what is left, through the adjusted d, n and len.
void Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
#if REEFCAST_SURFACE_AVX512
    if (UseAvx512()) {
        // Forwards, the whole span at once.
        const int wide = Avx512::Add32(d, n, len, mirrored, factor);
        if (wide == len)
            return;
        // Mirrored, n stays put and the shorter len does the work: after 16 of 20 pixels, the next
        // one must read n[3], which is what a span of 4 gives for its pixel 0.
        d += wide;
        if (!mirrored)
            n += wide;
        len -= wide;
    }
#endif
#if REEFCAST_SURFACE_AVX2
    if (UseAvx2()) {
        // Mirrored, the remaining span is the first words of the source.
        const int wide = Avx2::Add32(d, n, len, mirrored, factor);
        d += wide;
        if (!mirrored)
            n += wide;
        len -= wide;
    }
#endif
    WIDE(Add32(d, n, len, mirrored, factor));
    Tail(d, n, len, done, mirrored, [&](uint32_t x, uint32_t y) { return Add32Pixel(x, y, factor); });
}
// There is no AVX step for 16-bit pixels; after the SSE2 kernel at most seven are left for Tail.
void Add565(uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
    WIDE(Add565(d, n, len, mirrored, factor));
    Tail(d, n, len, done, mirrored, [&](uint32_t x, uint32_t y) { return Add565Pixel(x, y, factor); });
}
void BlendWhite32(uint32_t* d, const uint32_t* n, int len, bool mirrored)
{
#if REEFCAST_SURFACE_AVX2
    if (UseAvx2()) {
        // Mirrored, the remaining span is the first words of the source.
        const int wide = Avx2::BlendWhite32(d, n, len, mirrored);
        d += wide;
        if (!mirrored)
            n += wide;
        len -= wide;
    }
#endif
    WIDE(BlendWhite32(d, n, len, mirrored));
    Tail(d, n, len, done, mirrored, BlendWhite32Pixel);
}
void BlendWhite565(uint16_t* d, const uint32_t* n, int len, bool mirrored)
{
    WIDE(BlendWhite565(d, n, len, mirrored));
    Tail(d, n, len, done, mirrored, BlendWhite565Pixel);
}
void BlendTinted32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha)
{
#if REEFCAST_SURFACE_AVX2
    if (UseAvx2()) {
        // Mirrored, the remaining span is the first words of the source.
        const int wide = Avx2::BlendTinted32(d, n, len, mirrored, factor, colorAlpha);
        d += wide;
        if (!mirrored)
            n += wide;
        len -= wide;
    }
#endif
    WIDE(BlendTinted32(d, n, len, mirrored, factor, colorAlpha));
    Tail(d, n, len, done, mirrored,
        [&](uint32_t x, uint32_t y) { return BlendTinted32Pixel(x, y, factor, colorAlpha); });
}
void BlendTinted565(uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha)
{
    WIDE(BlendTinted565(d, n, len, mirrored, factor, colorAlpha));
    Tail(d, n, len, done, mirrored,
        [&](uint32_t x, uint32_t y) { return BlendTinted565Pixel(x, y, factor, colorAlpha); });
}
void Copy32(uint32_t* d, const uint32_t* n, int len, bool mirrored)
{
    WIDE(Copy32(d, n, len, mirrored));
    Tail(d, n, len, done, mirrored, [](uint32_t, uint32_t y) { return y; });
}
void Copy565(uint16_t* d, const uint32_t* n, int len, bool mirrored)
{
    WIDE(Copy565(d, n, len, mirrored));
    Tail(d, n, len, done, mirrored, [](uint32_t, uint32_t y) { return y; });
}

void Fast32(uint32_t* d, const uint32_t* argb, int len)
{
#if REEFCAST_SURFACE_AVX2
    if (UseAvx2()) {
        const int wide = Avx2::Fast32(d, argb, len);
        // This form has no mirrored order, so source and destination always advance together.
        d += wide;
        argb += wide;
        len -= wide;
    }
#endif
    WIDE(Fast32(d, argb, len));
    Tail(d, argb, len, done, false, Fast32Pixel);
}
void Fast565(uint16_t* d, const uint32_t* argb, int len)
{
    WIDE(Fast565(d, argb, len));
    Tail(d, argb, len, done, false, Fast565Pixel);
}
void Scale565(uint16_t* d, int len, uint32_t inverse, uint32_t part)
{
    WIDE(Scale565(d, len, inverse, part));
    for (int j = done; j < len; ++j)
        d[j] = Scale565Pixel(d[j], inverse, part);
}

void LookUp32(uint32_t* d, const uint8_t* indices, const uint32_t* table, int len)
{
    // SSE2 has no gather; elsewhere the plain lookups are as good as any.
    int done = 0;
#if REEFCAST_SURFACE_AVX2
    if (UseAvx2())
        done = Avx2::LookUp32(d, indices, table, len);
#endif
    // Does the rest after the AVX2 kernel, or the whole span when that did not run.
    Scalar::LookUp32(d + done, indices + done, table, len - done);
}

// The answer follows the switch as well as the processor, so it can change after SetWide.
bool Palette32::PlanarLookUps()
{
    return UseAvx512();
}

// The parameter hides the member of the same name, hence this->planar in the body. Planes are used
// only if asked for and available at this moment, and they are split once: later changes to the
// words do not reach them.
Palette32::Palette32(const uint32_t* words, bool planar)
    : table(words)
    , planar(planar && PlanarLookUps())
{
#if REEFCAST_SURFACE_AVX512
    if (this->planar)
        Avx512::SplitPlanes(words, planes);
#endif
}

void LookUp32(uint32_t* d, const uint8_t* indices, const Palette32& palette, int len)
{
#if REEFCAST_SURFACE_AVX512
    // Goes by the choice made when the palette was built, not by the switch: a planar palette
    // keeps using its planes after SetWide(false).
    if (palette.planar) {
        Avx512::LookUpPlanes(d, indices, palette.planes, len);
        return;
    }
#endif
    LookUp32(d, indices, palette.table, len);
}

void FillRows(uint8_t* p, ptrdiff_t pitch, int rows, size_t bytes, uint32_t pattern)
{
#if REEFCAST_SURFACE_AVX2
    // Shorter rows go on to the narrower forms below.
    if (bytes >= 32 && UseAvx2()) {
        Avx2::FillRows(p, pitch, rows, bytes, pattern);
        return;
    }
#endif
#if REEFCAST_SURFACE_SSE2
    if (bytes >= 16 && wideOn.load(std::memory_order_relaxed)) {
        // As the AVX2 form, sixteen bytes a store.
        const __m128i v = _mm_set1_epi32(int(pattern));
        for (int r = 0; r < rows; ++r, p += pitch) {
            // Covers the row's first 16 bytes at any alignment. Every store begins with the
            // pattern's first byte, so where a row's address or length is not a multiple of 4, the
            // pattern must repeat within itself, as a 16-bit pixel held in both halves does.
            Store(p, v);
            // From 1 to 16, the distance to the next 16-byte boundary; being at most 16, it leaves
            // no gap after the first store. For an address 4 past a boundary and 40 bytes, i is
            // 12: one aligned store covers bytes 12 to 27, and the closing one 24 to 39.
            size_t i = 16 - (reinterpret_cast<uintptr_t>(p) & 15);
            for (; i + 16 <= bytes; i += 16)
                _mm_store_si128(reinterpret_cast<__m128i*>(p + i), v);
            // The last store ends exactly at the row's end and overlaps bytes already written,
            // which is why the row must have at least 16.
            if (i < bytes)
                Store(p + bytes - 16, v);
        }
        return;
    }
#endif
    for (int r = 0; r < rows; ++r, p += pitch) {
        size_t i = 0;
        for (; i + 4 <= bytes; i += 4)
            std::memcpy(p + i, &pattern, 4);
        // The last one to three bytes take the pattern's first bytes in memory order.
        if (i < bytes)
            std::memcpy(p + i, &pattern, bytes - i);
    }
}

void FillBytes(uint8_t* p, size_t bytes, uint32_t pattern)
{
    // With a single row the pitch is never used to reach another, so 0 will do.
    FillRows(p, 0, 1, bytes, pattern);
}

#undef WIDE

} // namespace SurfaceRows
