// The wide row kernels built for AVX2, eight pixels a step. This source alone
// is compiled for AVX2; BlitRows calls it only on processors that have it.
#if REEFCAST_BLIT_AVX2

#include "framework/graphics/BlitRowsWide.h"

#include <immintrin.h>

namespace {

// Carries out the vector operations of WideKernels with AVX2, eight pixels at a time; the kernels
// built from it serve the functions that BlitRows.cpp declares in BlitRows::Avx2. The operations
// match those of Sse2Ops lane for lane, so both widths draw the same words.
struct Avx2Ops {
    using V = __m256i;
    static constexpr int kPixels = 8;
    static V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V Zero() { return _mm256_setzero_si256(); }
    static V Set32(int x) { return _mm256_set1_epi32(x); }
    static V Set16(short x) { return _mm256_set1_epi16(x); }
    static V And(V x, V y) { return _mm256_and_si256(x, y); }
    static V Or(V x, V y) { return _mm256_or_si256(x, y); }
    static V AndNot(V x, V y) { return _mm256_andnot_si256(x, y); }
    static V Add16(V x, V y) { return _mm256_add_epi16(x, y); }
    static V Add32(V x, V y) { return _mm256_add_epi32(x, y); }
    static V Sub16(V x, V y) { return _mm256_sub_epi16(x, y); }
    static V Sub32(V x, V y) { return _mm256_sub_epi32(x, y); }
    static V Mullo16(V x, V y) { return _mm256_mullo_epi16(x, y); }
    static V MulhiU16(V x, V y) { return _mm256_mulhi_epu16(x, y); }
    // A set bit takes the lane from the second argument, so low goes there. 0x55 sets the even
    // bits, the low half of each pixel, and the one mask serves both 128-bit halves.
    static V BlendLowHalves(V low, V high) { return _mm256_blend_epi16(high, low, 0x55); }
    static V AvgU16(V x, V y) { return _mm256_avg_epu16(x, y); }
    static V Xor(V x, V y) { return _mm256_xor_si256(x, y); }
    static V Max16(V x, V y) { return _mm256_max_epi16(x, y); }
    static V Srli16(V x, int n) { return _mm256_srli_epi16(x, n); }
    static V Slli16(V x, int n) { return _mm256_slli_epi16(x, n); }
    static V Srli32(V x, int n) { return _mm256_srli_epi32(x, n); }
    static V Slli32(V x, int n) { return _mm256_slli_epi32(x, n); }
    static V AddsU8(V x, V y) { return _mm256_adds_epu8(x, y); }
    static V SubsU8(V x, V y) { return _mm256_subs_epu8(x, y); }
    static V Add8(V x, V y) { return _mm256_add_epi8(x, y); }
    static V MinU8(V x, V y) { return _mm256_min_epu8(x, y); }
    static V CmpEq8(V x, V y) { return _mm256_cmpeq_epi8(x, y); }
    static V CmpEq32(V x, V y) { return _mm256_cmpeq_epi32(x, y); }
    // One bit for each of 32 bytes: all set is -1 as an int.
    static bool All(V mask) { return _mm256_movemask_epi8(mask) == -1; }
    // True when x & x has no bit set, so small alphas count without a comparison first.
    static bool None(V x) { return _mm256_testz_si256(x, x) != 0; }
    static V DivTruncate(V n, V d)
    {
        // Truncates like integer division: 25500 / 138 gives 184. The caller keeps the divisor
        // above 0.
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
    }
};

using Kernels = WideKernels<Avx2Ops>;

} // namespace

namespace BlitRows::Avx2 {

#include "framework/graphics/BlitRowsWideEntries.h"

} // namespace BlitRows::Avx2

#endif
