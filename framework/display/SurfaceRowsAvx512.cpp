// The surface row kernels built for AVX-512 with its byte permutes (VBMI). This
// source alone is compiled for them; SurfaceRows calls it only on processors
// that have them.
#if REEFCAST_SURFACE_AVX512

// GCC 12's own AVX-512 intrinsics start from an undefined vector that it then
// takes for a read of an uninitialised one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace SurfaceRows::Avx512 {

// Each destination pixel the word its palette index names, from the table split
// into four planes of 256 bytes (byte k of every word in plane k). Sixty-four
// pixels a step: each plane's byte is looked up by two two-register byte
// permutes (the index's low seven bits) and a choice by the index's top bit,
// then the four planes' bytes are interleaved into words. The interleave works
// within 128-bit lanes, so the indices are first put in the order that brings
// each group of sixteen pixels out whole: the byte at 16 lane + 4 group + j
// takes the index of pixel 16 group + 4 lane + j. The row's last pixels are a
// step with masked loads and stores.
void LookUpPlanes(uint32_t* d, const uint8_t* indices, const uint8_t* planes, int len)
{
    alignas(64) static constexpr uint8_t kOrder[64] = { 0, 1, 2, 3, 16, 17, 18, 19, 32, 33, 34, 35, 48, 49, 50, 51, 4,
        5, 6, 7, 20, 21, 22, 23, 36, 37, 38, 39, 52, 53, 54, 55, 8, 9, 10, 11, 24, 25, 26, 27, 40, 41, 42, 43, 56, 57,
        58, 59, 12, 13, 14, 15, 28, 29, 30, 31, 44, 45, 46, 47, 60, 61, 62, 63 };
    const __m512i order = _mm512_load_si512(kOrder);
    __m512i quarter[4][4];
    for (int k = 0; k < 4; ++k)
        for (int q = 0; q < 4; ++q)
            quarter[k][q] = _mm512_loadu_si512(planes + 256 * k + 64 * q);
    auto step = [&](__m512i at, __m512i out[4]) {
        at = _mm512_permutexvar_epi8(order, at);
        const __mmask64 top = _mm512_movepi8_mask(at);
        __m512i b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(quarter[k][0], at, quarter[k][1]),
                _mm512_permutex2var_epi8(quarter[k][2], at, quarter[k][3]));
        const __m512i low01 = _mm512_unpacklo_epi8(b[0], b[1]), high01 = _mm512_unpackhi_epi8(b[0], b[1]);
        const __m512i low23 = _mm512_unpacklo_epi8(b[2], b[3]), high23 = _mm512_unpackhi_epi8(b[2], b[3]);
        out[0] = _mm512_unpacklo_epi16(low01, low23);
        out[1] = _mm512_unpackhi_epi16(low01, low23);
        out[2] = _mm512_unpacklo_epi16(high01, high23);
        out[3] = _mm512_unpackhi_epi16(high01, high23);
    };
    int j = 0;
    __m512i out[4];
    for (; j + 64 <= len; j += 64) {
        step(_mm512_loadu_si512(indices + j), out);
        for (int g = 0; g < 4; ++g)
            _mm512_storeu_si512(d + j + 16 * g, out[g]);
    }
    const int left = len - j;
    if (left > 0) {
        step(_mm512_maskz_loadu_epi8((1ull << left) - 1, indices + j), out);
        for (int g = 0; g < 4 && 16 * g < left; ++g) {
            const int in = left - 16 * g < 16 ? left - 16 * g : 16;
            _mm512_mask_storeu_epi32(d + j + 16 * g, __mmask16((1u << in) - 1), out[g]);
        }
    }
}

// The additive span, sixteen pixels a step: each channel the sum of the
// destination's and the native word's (scaled by factor/256 when a factor is
// given), stopping at 255, and the alpha byte cleared. Forwards, the span's last
// pixels are a step with masked loads and stores, so the whole span is one
// call; mirrored, the span's first words are left to the caller. Returns how
// many pixels it did.
int Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor)
{
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i zero = _mm512_setzero_si512();
    const uint64_t fr = factor ? factor[0] : 0, fg = factor ? factor[1] : 0, fb = factor ? factor[2] : 0;
    const __m512i lanes = _mm512_set1_epi64(int64_t(fb | fg << 16 | fr << 32));
    const __m512i reverse = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    auto scaled = [&](__m512i nv) {
        if (!factor)
            return nv;
        const __m512i low = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(nv, zero), lanes), 8);
        const __m512i high = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(nv, zero), lanes), 8);
        return _mm512_packus_epi16(low, high);
    };
    int j = 0;
    for (; j + 16 <= len; j += 16) {
        const __m512i nv = mirrored ? _mm512_permutexvar_epi32(reverse, _mm512_loadu_si512(n + len - 16 - j))
                                    : _mm512_loadu_si512(n + j);
        _mm512_storeu_si512(d + j,
            _mm512_adds_epu8(
                _mm512_and_si512(_mm512_loadu_si512(d + j), colour), _mm512_and_si512(scaled(nv), colour)));
    }
    if (mirrored || j == len)
        return j;
    const __mmask16 rest = __mmask16((1u << (len - j)) - 1);
    const __m512i nv = _mm512_maskz_loadu_epi32(rest, n + j);
    _mm512_mask_storeu_epi32(d + j, rest,
        _mm512_adds_epu8(
            _mm512_and_si512(_mm512_maskz_loadu_epi32(rest, d + j), colour), _mm512_and_si512(scaled(nv), colour)));
    return len;
}

// Splits 256 words into the four planes LookUpPlanes reads. Per 64 words: each
// sixteen words' bytes put in plane order (16 of plane 0, then of 1, 2, 3),
// then the four vectors' 128-bit quarters of each plane gathered.
void SplitPlanes(const uint32_t* words, uint8_t* planes)
{
    alignas(64) static constexpr uint8_t kPlaneOrder[64] = { 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56,
        60, 1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46,
        50, 54, 58, 62, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63 };
    const __m512i order = _mm512_load_si512(kPlaneOrder);
    for (int group = 0; group < 4; ++group) {
        __m512i v[4];
        for (int q = 0; q < 4; ++q)
            v[q] = _mm512_permutexvar_epi8(order, _mm512_loadu_si512(words + 64 * group + 16 * q));
        const __m512i low01 = _mm512_shuffle_i64x2(v[0], v[1], 0x44), high01 = _mm512_shuffle_i64x2(v[0], v[1], 0xEE);
        const __m512i low23 = _mm512_shuffle_i64x2(v[2], v[3], 0x44), high23 = _mm512_shuffle_i64x2(v[2], v[3], 0xEE);
        uint8_t* at = planes + 64 * group;
        _mm512_storeu_si512(at, _mm512_shuffle_i64x2(low01, low23, 0x88));
        _mm512_storeu_si512(at + 256, _mm512_shuffle_i64x2(low01, low23, 0xDD));
        _mm512_storeu_si512(at + 512, _mm512_shuffle_i64x2(high01, high23, 0x88));
        _mm512_storeu_si512(at + 768, _mm512_shuffle_i64x2(high01, high23, 0xDD));
    }
}

} // namespace SurfaceRows::Avx512

#endif
