// The wide row kernels, written once over a set of vector operations (Ops) and
// compiled for each instruction set: SSE2 (four pixels a step), AVX2 (eight)
// and AVX-512 (sixteen).
// Every operation used works within 128-bit lanes, so a kernel means the same on
// every width. Everything here has internal linkage, so that no wider copy is
// ever taken for a narrower one; this header includes nothing that other sources
// share inline.
//
// The arithmetic stays exact because every product fits an unsigned 16-bit
// lane: a channel times a weight of at most 256 is at most 65280, and a sum of
// two weighted channels whose weights add to 256 is too. A wider product
// (channel x tint x weight) is taken as its high half with the weight shifted
// up by 8. Divisions by 255 of values below 65536 are (x * 0x8081) >> 23, and
// the coverage weight's division by a variable is a float division, exact for
// these ranges (numerator below 2^16, divisor at most 255: the quotient's
// rounding error is far below the gap to the next integer).
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

template <typename Ops> struct WideKernels {
    using V = typename Ops::V;
    static constexpr int kStep = Ops::kPixels;

    static V Select(V mask, V yes, V no) { return Ops::Or(Ops::And(mask, yes), Ops::AndNot(mask, no)); }
    // x / 255 for 32-bit lanes below 65536: (x * 0x8081) >> 23, exact over
    // that range.
    static V Div255(V x) { return Ops::Srli16(Ops::MulhiU16(x, Ops::Set32(0x8081)), 7); }
    // Products of 32-bit lanes whose values and product are below 2^16.
    static V MulSmall(V x, V y) { return Ops::Mullo16(x, y); }

    // CoverageAlpha and Weight of (da, a) pairs in 32-bit lanes. Lanes with
    // a = 0 give the alpha da and the weight 0.
    static void Coverage(V da, V a, V& alpha, V& weight)
    {
        V k255 = Ops::Set32(255);
        alpha = Ops::Add32(da, Div255(MulSmall(Ops::Sub32(k255, da), a)));
        weight = Ops::DivTruncate(MulSmall(a, k255), Ops::Max16(alpha, Ops::Set32(1)));
    }

    // The mixes work on two layouts of the same words, each 32-bit pixel as two
    // 16-bit lanes: red and blue [b r] (the word masked with 0x00FF00FF), and
    // green and alpha [g a] (the word shifted down by 8 in each 16-bit lane).
    // A per-pixel weight below 2^16 in 32-bit lanes goes to both halves.
    static V RedBlue(V v) { return Ops::And(v, Ops::Set32(0x00FF00FF)); }
    static V GreenAlpha(V v) { return Ops::Srli16(v, 8); }
    static V BothHalves(V w) { return Ops::Or(w, Ops::Slli32(w, 16)); }

    // Pixels mixed per channel with per-pixel weights (32-bit lanes, at most
    // 256) and given new alphas: red and green round once, blue (the low half
    // of the red-blue pair) rounds its two terms apart.
    static V MixPixels(V d, V s, V weight, V alpha)
    {
        V w = BothHalves(weight);
        V keep = Ops::Sub16(Ops::Set16(256), w);
        V xw = Ops::Mullo16(RedBlue(d), keep);
        V yw = Ops::Mullo16(RedBlue(s), w);
        V once = Ops::Srli16(Ops::Add16(xw, yw), 8);
        V twice = Ops::Add16(Ops::Srli16(xw, 8), Ops::Srli16(yw, 8));
        V redBlue = Ops::BlendLowHalves(twice, once);
        V green = Ops::Add16(Ops::Mullo16(GreenAlpha(d), keep), Ops::Mullo16(GreenAlpha(s), w));
        return Ops::Or(Ops::Or(redBlue, Ops::And(green, Ops::Set32(0xFF00))), Ops::Slli32(alpha, 24));
    }

    // (x + y) >> 1 of 16-bit lanes, the sum taken to 17 bits: the rounded-up
    // average less the odd bit it rounded.
    static V HalfSum(V x, V y) { return Ops::Sub16(Ops::AvgU16(x, y), Ops::And(Ops::Xor(x, y), Ops::Set16(1))); }

    // The tinted mix of pixels with per-pixel weights (32-bit lanes) and new
    // alphas. With P = source channel x tint x weight and K = destination
    // channel x (256 - weight), red and green are (P + 256 K) >> 16, which is
    // ((P >> 8) + K) >> 8, and blue rounds its two terms apart:
    // (P >> 16) + (K >> 8). P >> 8 is one high product with the weight shifted
    // up by 8; the tints are [tb tr] and [tg 0] in the two layouts.
    static V MixTinted(V d, V s, V tintRedBlue, V tintGreen, V weight, V alpha)
    {
        V w = BothHalves(weight);
        V w8 = Ops::Slli16(w, 8);
        V keep = Ops::Sub16(Ops::Set16(256), w);
        V pRedBlue = Ops::MulhiU16(Ops::Mullo16(RedBlue(s), tintRedBlue), w8);
        V kRedBlue = Ops::Mullo16(RedBlue(d), keep);
        V red = Ops::Srli16(HalfSum(pRedBlue, kRedBlue), 7);
        V blue = Ops::Add16(Ops::Srli16(pRedBlue, 8), Ops::Srli16(kRedBlue, 8));
        V redBlue = Ops::BlendLowHalves(blue, red);
        V pGreen = Ops::MulhiU16(Ops::Mullo16(GreenAlpha(s), tintGreen), w8);
        V kGreen = Ops::Mullo16(GreenAlpha(d), keep);
        V green = Ops::And(Ops::Slli16(HalfSum(pGreen, kGreen), 1), Ops::Set32(0xFF00));
        return Ops::Or(Ops::Or(redBlue, green), Ops::Slli32(alpha, 24));
    }

    // Runs step(at, sv, below) over rows of n pixels (n at least one step),
    // rows rows, each dPitch and sPitch words after the one before: whole steps
    // from the row's start, then, when the row is not a whole number of steps,
    // one more that ends at the row's end. That last step's source and
    // destination are read before the row is drawn, so the pixels it covers
    // twice come out as the first time. sv is the step's source words; below()
    // gives its destination words as they were. Each step asks for the same
    // place in the next row's destination: rows of a wide image lie a page or
    // more apart, where the processor's own prefetching stops, and asked for
    // a step at a time the requests are spread over the row.
    template <typename Step>
    static void Rows(uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows, Step step)
    {
        const int last = n - kStep;
        const bool tail = n % kStep != 0;
        for (int r = 0; r < rows; ++r, d += dPitch, s += sPitch) {
            const V lastSource = tail ? Ops::Load(s + last) : Ops::Zero();
            const V lastBelow = tail ? Ops::Load(d + last) : Ops::Zero();
            const ptrdiff_t ahead = r + 1 < rows ? dPitch : 0;
            int i = 0;
            for (; i <= last; i += kStep) {
                __builtin_prefetch(d + ahead + i, 1);
                step(d + i, Ops::Load(s + i), [&] { return Ops::Load(d + i); });
            }
            if (tail)
                step(d + last, lastSource, [&] { return lastBelow; });
        }
    }

    // The kernels below each draw whole rows, as Rows runs them.

    static void AddWhite(
        uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows, bool sourceAlpha)
    {
        const V colour = Ops::Set32(0x00FFFFFF);
        if (!sourceAlpha) {
            Rows(d, dPitch, s, sPitch, n, rows,
                [&](uint32_t* at, V sv, auto below) { Ops::Store(at, Ops::AddsU8(below(), Ops::And(sv, colour))); });
            return;
        }
        Rows(d, dPitch, s, sPitch, n, rows, [&](uint32_t* at, V sv, auto below) {
            // Clear source pixels add nothing.
            V sa = Ops::Srli32(sv, 24);
            if (Ops::None(sa))
                return;
            V alpha = BothHalves(sa);
            V redBlue = Ops::Srli16(Ops::Mullo16(RedBlue(sv), alpha), 8);
            V green = Ops::And(Ops::Mullo16(GreenAlpha(sv), alpha), Ops::Set32(0xFF00));
            Ops::Store(at, Ops::AddsU8(below(), Ops::Or(redBlue, green)));
        });
    }

    static void AddTinted(uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows,
        bool sourceAlpha, int tr, int tg, int tb)
    {
        const V tintRedBlue = Ops::Set32((tr << 16) | tb);
        const V tintGreen = Ops::Set32(tg);
        Rows(d, dPitch, s, sPitch, n, rows, [&](uint32_t* at, V sv, auto below) {
            V sa = Ops::Srli32(sv, 24);
            if (sourceAlpha && Ops::None(sa))
                return;
            // Source channel x tint, below 2^16; the green pair's alpha half
            // has a tint of 0.
            V pRedBlue = Ops::Mullo16(RedBlue(sv), tintRedBlue);
            V pGreen = Ops::Mullo16(GreenAlpha(sv), tintGreen);
            V add;
            if (sourceAlpha) {
                // Red and green scale the whole product by alpha >> 16; blue
                // rounds the tint product first.
                V alpha = BothHalves(sa);
                V red = Ops::MulhiU16(pRedBlue, alpha);
                V blue = Ops::Srli16(Ops::Mullo16(Ops::Srli16(pRedBlue, 8), alpha), 8);
                add = Ops::Or(Ops::BlendLowHalves(blue, red), Ops::Slli32(Ops::MulhiU16(pGreen, alpha), 8));
            } else {
                add = Ops::Or(Ops::Srli16(pRedBlue, 8), Ops::And(pGreen, Ops::Set32(0xFF00)));
            }
            Ops::Store(at, Ops::AddsU8(below(), add));
        });
    }

    static void BlendWhite(uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows)
    {
        const V k255 = Ops::Set32(255);
        Rows(d, dPitch, s, sPitch, n, rows, [&](uint32_t* at, V sv, auto below) {
            V sa = Ops::Srli32(sv, 24);
            if (Ops::None(sa))
                return;
            V dv = below();
            if (Ops::All(Ops::CmpEq32(sa, k255))) {
                // An opaque source covers whatever is below with weight 255:
                // red and green are (d + 255 s) >> 8, which is s less one where
                // d < s; blue rounds (255 s) >> 8 alone, which is s less one
                // but for 0. Byte steps give the same.
                V under = Ops::AndNot(Ops::CmpEq8(dv, sv), Ops::CmpEq8(Ops::MinU8(dv, sv), dv));
                V redGreen = Ops::Add8(sv, under);
                V blue = Ops::SubsU8(sv, Ops::Set32(1));
                V mixed = Select(Ops::Set32(0xFF), blue, redGreen);
                Ops::Store(at, Ops::Or(mixed, Ops::Set32(int(0xFF000000u))));
                return;
            }
            V alpha, weight;
            V da = Ops::Srli32(dv, 24);
            if (Ops::All(Ops::CmpEq32(da, k255))) {
                alpha = k255;
                weight = sa;
            } else {
                Coverage(da, sa, alpha, weight);
            }
            // Clear source pixels have weight 0 and keep their alpha: they mix
            // to the destination word as it was.
            Ops::Store(at, MixPixels(dv, sv, weight, alpha));
        });
    }

    static void BlendTinted(uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows, int ta,
        int tr, int tg, int tb)
    {
        const V k255 = Ops::Set32(255);
        const V tintAlpha = Ops::Set32(ta);
        const V tintRedBlue = Ops::Set32((tr << 16) | tb);
        const V tintGreen = Ops::Set32(tg);
        Rows(d, dPitch, s, sPitch, n, rows, [&](uint32_t* at, V sv, auto below) {
            V a = Div255(MulSmall(Ops::Srli32(sv, 24), tintAlpha));
            if (Ops::None(a))
                return;
            V dv = below();
            V da = Ops::Srli32(dv, 24);
            V alpha, weight;
            if (Ops::All(Ops::CmpEq32(da, k255))) {
                alpha = k255;
                weight = a;
            } else {
                Coverage(da, a, alpha, weight);
            }
            Ops::Store(at, MixTinted(dv, sv, tintRedBlue, tintGreen, weight, alpha));
        });
    }

    // A grey tint t of alpha ta (white with alpha among them): red and blue
    // scale the source by the tint first, (c x t) >> 8, and mix as a pair (red
    // rounding once, blue twice); green folds the tint into its single rounding
    // as the tinted mix does.
    static void BlendGrey(
        uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows, int t, int ta)
    {
        const V k255 = Ops::Set32(255);
        const V tintAlpha = Ops::Set32(ta);
        const V tint = Ops::Set16(short(t));
        const V tintGreen = Ops::Set32(t);
        Rows(d, dPitch, s, sPitch, n, rows, [&](uint32_t* at, V sv, auto below) {
            V a = Div255(MulSmall(Ops::Srli32(sv, 24), tintAlpha));
            if (Ops::None(a))
                return;
            V dv = below();
            V da = Ops::Srli32(dv, 24);
            V alpha, weight;
            if (Ops::All(Ops::CmpEq32(da, k255))) {
                alpha = k255;
                weight = a;
            } else {
                Coverage(da, a, alpha, weight);
            }
            V w = BothHalves(weight);
            V keep = Ops::Sub16(Ops::Set16(256), w);
            V scaled = Ops::Srli16(Ops::Mullo16(RedBlue(sv), tint), 8);
            V xw = Ops::Mullo16(RedBlue(dv), keep);
            V yw = Ops::Mullo16(scaled, w);
            V once = Ops::Srli16(Ops::Add16(xw, yw), 8);
            V twice = Ops::Add16(Ops::Srli16(xw, 8), Ops::Srli16(yw, 8));
            V redBlue = Ops::BlendLowHalves(twice, once);
            V pGreen = Ops::MulhiU16(Ops::Mullo16(GreenAlpha(sv), tintGreen), Ops::Slli16(w, 8));
            V kGreen = Ops::Mullo16(GreenAlpha(dv), keep);
            V green = Ops::And(Ops::Slli16(HalfSum(pGreen, kGreen), 1), Ops::Set32(0xFF00));
            Ops::Store(at, Ops::Or(Ops::Or(redBlue, green), Ops::Slli32(alpha, 24)));
        });
    }

    // Any source pixels onto an opaque destination: opaque ones copied,
    // clear ones leaving the destination as it is, partial ones blended with
    // their own alpha.
    static void DrawOntoOpaque(uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows)
    {
        const V k255 = Ops::Set32(255);
        Rows(d, dPitch, s, sPitch, n, rows, [&](uint32_t* at, V sv, auto below) {
            V sa = Ops::Srli32(sv, 24);
            if (Ops::None(sa))
                return;
            V opaque = Ops::CmpEq32(sa, k255);
            if (Ops::All(opaque)) {
                Ops::Store(at, sv);
                return;
            }
            V dv = below();
            V mixed = Select(Ops::CmpEq32(sa, Ops::Zero()), dv, MixPixels(dv, sv, sa, k255));
            Ops::Store(at, Select(opaque, sv, mixed));
        });
    }

    static void BlendOntoOpaque(uint32_t* d, ptrdiff_t dPitch, const uint32_t* s, ptrdiff_t sPitch, int n, int rows)
    {
        const V k255 = Ops::Set32(255);
        Rows(d, dPitch, s, sPitch, n, rows,
            [&](uint32_t* at, V sv, auto below) { Ops::Store(at, MixPixels(below(), sv, Ops::Srli32(sv, 24), k255)); });
    }

    static void Cover(uint32_t* d, ptrdiff_t dPitch, int n, int rows, uint32_t rgb, uint32_t a)
    {
        // The weight depends only on the destination's alpha, which is mostly
        // the same from one step to the next: the weight, and the colour's
        // weighted part, are worked out again only when that changes. The
        // destination stands in for the source, which is not read.
        const V colour = Ops::Set32(int(rgb));
        const V av = Ops::Set32(int(a));
        V lastAlpha = Ops::Set32(-1);
        V alphaBits = Ops::Zero(), keep = Ops::Zero(), addRedBlue = Ops::Zero(), addGreen = Ops::Zero();
        Rows(d, dPitch, d, dPitch, n, rows, [&](uint32_t* at, V, auto below) {
            V dv = below();
            V da = Ops::Srli32(dv, 24);
            if (!Ops::All(Ops::CmpEq32(da, lastAlpha))) {
                V alpha, weight;
                Coverage(da, av, alpha, weight);
                V w = BothHalves(weight);
                keep = Ops::Sub16(Ops::Set16(256), w);
                addRedBlue = Ops::Mullo16(RedBlue(colour), w);
                addGreen = Ops::Mullo16(GreenAlpha(colour), w);
                alphaBits = Ops::Slli32(alpha, 24);
                lastAlpha = da;
            }
            V redBlue = Ops::Srli16(Ops::Add16(Ops::Mullo16(RedBlue(dv), keep), addRedBlue), 8);
            V green = Ops::And(Ops::Add16(Ops::Mullo16(GreenAlpha(dv), keep), addGreen), Ops::Set32(0xFF00));
            Ops::Store(at, Ops::Or(Ops::Or(redBlue, green), alphaBits));
        });
    }
};

} // namespace
