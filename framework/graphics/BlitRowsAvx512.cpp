// The wide row kernels built for AVX-512 (with its byte and word forms), sixteen
// pixels a step. This source alone is compiled for AVX-512; BlitRows calls it
// only on processors that have it.
#if REEFCAST_BLIT_AVX512

#include "framework/graphics/BlitRowsWide.h"

// GCC 12's own AVX-512 intrinsics start from an undefined vector that it then
// takes for a read of an uninitialised one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

namespace {

// Comparisons give bit masks here; the kernels want lane masks, so each one is
// widened back into a vector.
struct Avx512Ops {
    using V = __m512i;
    static constexpr int kPixels = 16;
    static V Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V Zero() { return _mm512_setzero_si512(); }
    static V Set32(int x) { return _mm512_set1_epi32(x); }
    static V Set16(short x) { return _mm512_set1_epi16(x); }
    static V And(V x, V y) { return _mm512_and_si512(x, y); }
    static V Or(V x, V y) { return _mm512_or_si512(x, y); }
    static V AndNot(V x, V y) { return _mm512_andnot_si512(x, y); }
    static V Add16(V x, V y) { return _mm512_add_epi16(x, y); }
    static V Add32(V x, V y) { return _mm512_add_epi32(x, y); }
    static V Sub16(V x, V y) { return _mm512_sub_epi16(x, y); }
    static V Sub32(V x, V y) { return _mm512_sub_epi32(x, y); }
    static V Mullo16(V x, V y) { return _mm512_mullo_epi16(x, y); }
    static V MulhiU16(V x, V y) { return _mm512_mulhi_epu16(x, y); }
    static V BlendLowHalves(V low, V high) { return _mm512_mask_blend_epi16(0x55555555u, high, low); }
    static V AvgU16(V x, V y) { return _mm512_avg_epu16(x, y); }
    static V Xor(V x, V y) { return _mm512_xor_si512(x, y); }
    static V Max16(V x, V y) { return _mm512_max_epi16(x, y); }
    static V Srli16(V x, int n) { return _mm512_srli_epi16(x, unsigned(n)); }
    static V Slli16(V x, int n) { return _mm512_slli_epi16(x, unsigned(n)); }
    static V Srli32(V x, int n) { return _mm512_srli_epi32(x, unsigned(n)); }
    static V Slli32(V x, int n) { return _mm512_slli_epi32(x, unsigned(n)); }
    static V AddsU8(V x, V y) { return _mm512_adds_epu8(x, y); }
    static V SubsU8(V x, V y) { return _mm512_subs_epu8(x, y); }
    static V Add8(V x, V y) { return _mm512_add_epi8(x, y); }
    static V MinU8(V x, V y) { return _mm512_min_epu8(x, y); }
    static V CmpEq8(V x, V y) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(x, y)); }
    static V CmpEq32(V x, V y) { return _mm512_maskz_set1_epi32(_mm512_cmpeq_epi32_mask(x, y), -1); }
    static bool All(V mask) { return _mm512_movepi8_mask(mask) == ~__mmask64(0); }
    static bool None(V x) { return _mm512_test_epi32_mask(x, x) == 0; }
    static V DivTruncate(V n, V d)
    {
        return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n), _mm512_cvtepi32_ps(d)));
    }
};

using Kernels = WideKernels<Avx512Ops>;

} // namespace

namespace BlitRows::Avx512 {

#include "framework/graphics/BlitRowsWideEntries.h"

} // namespace BlitRows::Avx512

#endif
