// The surface row kernels that gain from eight 32-bit pixels a step, built for
// AVX2. This source alone is compiled for AVX2; SurfaceRows calls it only on
// processors that have it. Each kernel does whole steps and returns how many
// pixels it did.
#if REEFCAST_SURFACE_AVX2

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace SurfaceRows::Avx2 {

namespace {

inline __m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
// A per-pixel value below 2^16 in 32-bit lanes spread over the 16-bit lanes of
// the low and the high pixel pairs of each 128-bit lane.
inline void Spread(__m256i v, __m256i& low, __m256i& high)
{
    __m256i both = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
    low = _mm256_unpacklo_epi32(both, both);
    high = _mm256_unpackhi_epi32(both, both);
}

} // namespace

int Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    const short fr = short(factor ? factor[0] : 0), fg = short(factor ? factor[1] : 0),
                fb = short(factor ? factor[2] : 0);
    const __m256i lanes = _mm256_set_epi16(0, fr, fg, fb, 0, fr, fg, fb, 0, fr, fg, fb, 0, fr, fg, fb);
    const __m256i reverse = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m256i nv = mirrored ? _mm256_permutevar8x32_epi32(Load(n + len - 8 - j), reverse) : Load(n + j);
        if (factor) {
            __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(nv, zero), lanes), 8);
            __m256i high = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(nv, zero), lanes), 8);
            nv = _mm256_packus_epi16(low, high);
        }
        Store(d + j, _mm256_adds_epu8(_mm256_and_si256(Load(d + j), colour), _mm256_and_si256(nv, colour)));
    }
    return j;
}

int Fast32(uint32_t* d, const uint32_t* argb, int len)
{
    // Per channel the wrapped packed form is (d x (256 - a) + c x a) >> 8,
    // worked out on red-blue and green-alpha pairs of 16-bit lanes.
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i redBlue = _mm256_set1_epi32(0x00FF00FF);
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m256i c = Load(argb + j);
        __m256i a = _mm256_srli_epi32(c, 24);
        __m256i dv = Load(d + j);
        if (_mm256_testz_si256(a, a)) {
            // Clear source pixels leave the channels as they are.
            Store(d + j, _mm256_and_si256(dv, colour));
            continue;
        }
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(255))) == -1) {
            // (d + 255 c) >> 8 is c, less one where d < c.
            __m256i below
                = _mm256_andnot_si256(_mm256_cmpeq_epi8(dv, c), _mm256_cmpeq_epi8(_mm256_min_epu8(dv, c), dv));
            Store(d + j, _mm256_and_si256(_mm256_add_epi8(c, below), colour));
            continue;
        }
        __m256i w = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
        __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(dv, redBlue), keep),
                                           _mm256_mullo_epi16(_mm256_and_si256(c, redBlue), w)),
            8);
        __m256i g = _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), keep), _mm256_mullo_epi16(_mm256_srli_epi16(c, 8), w));
        Store(d + j, _mm256_or_si256(rb, _mm256_and_si256(g, _mm256_set1_epi32(0xFF00))));
    }
    return j;
}

// The eight source words for destination pixels j..j+7.
inline __m256i Words8(const uint32_t* n, int len, int j, bool mirrored)
{
    return mirrored ? _mm256_permutevar8x32_epi32(Load(n + len - 8 - j), _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7))
                    : Load(n + j);
}

int BlendWhite32(uint32_t* d, const uint32_t* n, int len, bool mirrored)
{
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m256i nv = Words8(n, len, j, mirrored);
        __m256i kLow, kHigh;
        Spread(_mm256_sub_epi32(_mm256_set1_epi32(256), _mm256_srli_epi32(nv, 24)), kLow, kHigh);
        __m256i dv = Load(d + j);
        __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), kLow), 8);
        __m256i high = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), kHigh), 8);
        Store(d + j, _mm256_add_epi32(nv, _mm256_and_si256(_mm256_packus_epi16(low, high), colour)));
    }
    return j;
}

int BlendTinted32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha)
{
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    const short fr = short(factor[0]), fg = short(factor[1]), fb = short(factor[2]);
    const __m256i lanes = _mm256_set_epi16(0, fr, fg, fb, 0, fr, fg, fb, 0, fr, fg, fb, 0, fr, fg, fb);
    const __m256i ca = _mm256_set1_epi32(int(colorAlpha));
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        __m256i nv = Words8(n, len, j, mirrored);
        // a x colorAlpha / 255 as (x + 1 + (x >> 8)) >> 8, exact below 65535.
        __m256i x = _mm256_mullo_epi16(_mm256_srli_epi32(nv, 24), ca);
        __m256i scaled = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
        scaled = _mm256_and_si256(scaled, _mm256_set1_epi32(0xFFFF));
        __m256i kLow, kHigh;
        Spread(_mm256_sub_epi32(_mm256_set1_epi32(256), scaled), kLow, kHigh);
        __m256i dv = Load(d + j);
        __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), kLow),
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(nv, zero), lanes));
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), kHigh),
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(nv, zero), lanes));
        __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        Store(d + j, _mm256_and_si256(mixed, colour));
    }
    return j;
}

int LookUp32(uint32_t* d, const uint8_t* indices, const uint32_t* table, int len)
{
    // Eight indices widened to 32-bit lanes, their words gathered.
    int j = 0;
    for (; j + 8 <= len; j += 8) {
        const __m256i at = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + j)));
        Store(d + j, _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), at, 4));
    }
    return j;
}

void FillRows(uint8_t* p, ptrdiff_t pitch, int rows, size_t bytes, uint32_t pattern)
{
    // Per row one unaligned store, aligned ones, and an unaligned one that ends
    // at the row's end: the pattern repeats every pixel, and the steps to the
    // aligned addresses and to the last store are whole pixels. Rows of a wide
    // surface lie a page or more apart, where the processor's own prefetching
    // starts afresh: each cache line's worth of stores asks for the line below
    // it in the next row, spread over the row rather than all at once.
    const __m256i v = _mm256_set1_epi32(int(pattern));
    for (int r = 0; r < rows; ++r, p += pitch) {
        Store(p, v);
        size_t i = 32 - (reinterpret_cast<uintptr_t>(p) & 31);
        if (r + 1 < rows) {
            for (; i + 64 <= bytes; i += 64) {
                _mm_prefetch(reinterpret_cast<const char*>(p + pitch + i), _MM_HINT_T0);
                _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), v);
                _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 32), v);
            }
        }
        for (; i + 32 <= bytes; i += 32)
            _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), v);
        if (i < bytes)
            Store(p + bytes - 32, v);
    }
}

} // namespace SurfaceRows::Avx2

#endif
