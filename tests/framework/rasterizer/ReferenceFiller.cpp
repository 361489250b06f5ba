// The reference model of the triangle fillers; see ReferenceFiller.h.
#include "ReferenceFiller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

int gEntry = 0;

enum { kA, kR, kG, kB, kU, kV, kAttributes };

struct RefVertex {
    int32_t x, y;
    int32_t q[kAttributes];
};

int32_t Low32(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}
int64_t WrapMul(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) * uint64_t(b));
}
int64_t Ceiling(int32_t w)
{
    return (int64_t(w) + 0xFFFF) >> 16;
}
int64_t Recip(int64_t d)
{
    return (int64_t(1) << 48) / d;
}
int32_t StepOf(int64_t delta, int64_t recip)
{
    return Low32(WrapMul(delta, recip) >> 32);
}
int32_t ScaleOf(int32_t a, int64_t b)
{
    return Low32(WrapMul(a, b) >> 16);
}
// value + n * step in 32-bit wrapping arithmetic: where n steps of the walker land.
int32_t After(int32_t value, int64_t n, int32_t step)
{
    return Low32(int64_t(value) + WrapMul(n, step));
}

uint32_t Clamped(int32_t v)
{
    return uint32_t(std::clamp<int32_t>(v, 0, 255 << 16));
}

struct Rgb {
    uint32_t r, g, b;
};

// What one pixel becomes.
struct Outcome {
    enum Kind { Leave, Opaque, Blend, Blend16Straight, Blend16Premultiplied } kind = Leave;
    Rgb color {}; // opaque colour, or the blend's source term (8-bit channels)
    uint32_t k = 0; // coverage of a blend
};

struct PixelInputs {
    uint32_t alpha16, red16, green16, blue16; // clamped interpolated vertex channels
    uint32_t texel; // nearest texel
    uint32_t filteredAlpha; // bilinear sample
    Rgb filtered;
};

uint32_t FetchTexel(const FillerTexture& texture, uint32_t index)
{
    if (index >= texture.texelCount)
        return 0;
    return texture.texels[index];
}

void Bilinear(const FillerTexture& texture, int32_t u, int32_t v, uint32_t& alpha, Rgb& color)
{
    int32_t su = Low32(int64_t(u) - 0x8000);
    int32_t sv = Low32(int64_t(v) - 0x8000);
    int32_t iu = su >> 16; // floor
    int32_t iv = sv >> 16;
    uint32_t fx = uint32_t(int64_t(su) - int64_t(iu) * 65536);
    uint32_t fy = uint32_t(int64_t(sv) - int64_t(iv) * 65536);
    fx = (fx & ~1u) + 1;
    fy = (fy & ~1u) + 1;
    uint32_t width = texture.width;
    uint32_t i = uint32_t(iv) * width + uint32_t(iu);
    uint32_t c[4] = { FetchTexel(texture, i), FetchTexel(texture, i + 1), FetchTexel(texture, i + width),
        FetchTexel(texture, i + width + 1) };
    uint32_t w[4];
    w[0] = ((c[0] >> 24) * (((65536 - fx) * (65536 - fy)) / 65536)) >> 16;
    w[1] = ((c[1] >> 24) * (((65536 - fy) * fx) >> 16)) >> 16;
    w[2] = ((c[2] >> 24) * (((65536 - fx) * fy) >> 16)) >> 16;
    w[3] = ((c[3] >> 24) * ((fy * fx) / 65536)) >> 16;
    alpha = w[0] + w[1] + w[2] + w[3];
    uint32_t sums[3] = { 0, 0, 0 };
    for (int n = 0; n < 4; ++n) {
        sums[0] += ((c[n] >> 16) & 0xFF) * w[n];
        sums[1] += ((c[n] >> 8) & 0xFF) * w[n];
        sums[2] += (c[n] & 0xFF) * w[n];
    }
    color = { sums[0] >> 8, sums[1] >> 8, sums[2] >> 8 };
}

Rgb Mul(Rgb c, Rgb f)
{
    return { (c.r * f.r) >> 8, (c.g * f.g) >> 8, (c.b * f.b) >> 8 };
}
Rgb Mul(Rgb c, uint32_t f)
{
    return { (c.r * f) >> 8, (c.g * f) >> 8, (c.b * f) >> 8 };
}
Rgb TexelColor(uint32_t t)
{
    return { (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF };
}

Outcome MakeOpaque(Rgb c)
{
    return { Outcome::Opaque, c, 0 };
}
Outcome MakeBlend(uint32_t k, Rgb source)
{
    return { Outcome::Blend, source, k };
}

// The members of the 32-bit chapter (also the 16-bit entries that follow it):
// one case per row of its member table.
Outcome ShadeByFirstChapter(int bits, const PixelInputs& p, const FillerColor& tint)
{
    const uint32_t ta = uint32_t(tint.a);
    const Rgb t { uint32_t(tint.r), uint32_t(tint.g), uint32_t(tint.b) };
    const uint32_t av16 = p.alpha16;
    const uint32_t av = av16 >> 16;
    const Rgb vertex { p.red16 >> 16, p.green16 >> 16, p.blue16 >> 16 };
    const uint32_t e = (av16 * ta) >> 24;
    const Rgb m { (p.red16 * t.r) >> 24, (p.green16 * t.g) >> 24, (p.blue16 * t.b) >> 24 };
    const uint32_t at = p.texel >> 24;
    const Rgb texel = TexelColor(p.texel);
    const uint32_t af = p.filteredAlpha;
    const Rgb cf = p.filtered;

    if (!(bits & 16)) { // untextured, vertex colour (vertices already tinted when the tint bit is set)
        if (av16 <= 0x80000)
            return {};
        if (av16 > 0xF00000)
            return MakeOpaque(vertex);
        return MakeBlend(av, Mul(vertex, av));
    }
    switch (bits & 15) {
    case 0: // 16
        return MakeOpaque(texel);
    case 1: // 17
        return MakeOpaque(cf);
    case 2: { // 18
        Rgb c = Mul(texel, t);
        uint32_t k = (ta * 255) >> 8;
        return ta * 255 > 0xEFFF ? MakeOpaque(c) : MakeBlend(k, Mul(c, k));
    }
    case 3: { // 19
        Rgb source = Mul(Mul(cf, t), ta);
        return ta * 255 > 0xEFFF ? MakeOpaque(source) : MakeBlend((ta * 255) >> 8, source);
    }
    case 4: { // 20
        Rgb c = Mul(texel, vertex);
        uint32_t k = (av * 255) >> 8;
        return av16 > 0xF0FFFF ? MakeOpaque(c) : MakeBlend(k, Mul(c, k));
    }
    case 5: { // 21
        Rgb source = Mul(Mul(cf, vertex), av);
        return av16 > 0xF0FFFF ? MakeOpaque(source) : MakeBlend((av * 255) >> 8, source);
    }
    case 6: { // 22
        Rgb c = Mul(texel, m);
        uint32_t k = (e * 255) >> 8;
        return uint32_t(av16 * ta) > 0xF0FFFFFFu ? MakeOpaque(c) : MakeBlend(k, Mul(c, k));
    }
    case 7: { // 23
        Rgb source = Mul(Mul(cf, m), e);
        return uint32_t(av16 * ta) > 0xF0FFFFFFu ? MakeOpaque(source) : MakeBlend((e * 255) >> 8, source);
    }
    case 8: // 24
        if (at <= 8)
            return {};
        return at >= 240 ? MakeOpaque(texel) : MakeBlend(at, Mul(texel, at));
    case 9: // 25
        if (af <= 8)
            return {};
        return af >= 240 ? MakeOpaque(cf) : MakeBlend(af, cf);
    case 10: { // 26
        if (at <= 8)
            return {};
        Rgb c = Mul(texel, t);
        uint32_t k = (at * ta) >> 8;
        return at * ta > 0xEFFF ? MakeOpaque(c) : MakeBlend(k, Mul(c, k));
    }
    case 11: { // 27
        if (af <= 8)
            return {};
        Rgb source = Mul(Mul(cf, t), ta);
        return af * ta > 0xEFFF ? MakeOpaque(source) : MakeBlend((af * ta) >> 8, source);
    }
    case 12: { // 28
        if (at <= 8)
            return {};
        Rgb c = Mul(texel, vertex);
        uint32_t k = (at * av) >> 8;
        return k >= 240 ? MakeOpaque(c) : MakeBlend(k, Mul(c, k));
    }
    case 13: { // 29
        if (af <= 8)
            return {};
        Rgb source = Mul(Mul(cf, vertex), av);
        uint32_t k = (af * av) >> 8;
        return k >= 240 ? MakeOpaque(source) : MakeBlend(k, source);
    }
    case 14: { // 30
        if (at <= 8)
            return {};
        Rgb c = Mul(texel, m);
        uint32_t k = (e * at) >> 8;
        return k >= 240 ? MakeOpaque(c) : MakeBlend(k, Mul(c, k));
    }
    default: { // 31
        if (af <= 8)
            return {};
        Rgb source = Mul(Mul(cf, m), e);
        uint32_t k = (e * af) >> 8;
        return k >= 240 ? MakeOpaque(source) : MakeBlend(k, source);
    }
    }
}

// The 16-bit members of the second chapter (the 0x555 block and the textured
// 0x565 members with texture alpha): one case per row of its member table.
// Vertices with vertex colour and tint have been tinted beforehand; from then
// on those members work as the ones without tint.
Outcome ShadeBySecondChapter(int bits, const PixelInputs& p, const FillerColor& tint)
{
    const uint32_t ta = uint32_t(tint.a);
    const Rgb t { uint32_t(tint.r), uint32_t(tint.g), uint32_t(tint.b) };
    const Rgb v { p.red16 >> 16, p.green16 >> 16, p.blue16 >> 16 };
    const uint32_t va = p.alpha16 >> 16;
    const uint32_t at = p.texel >> 24;
    const Rgb texel = TexelColor(p.texel);
    const uint32_t as = p.filteredAlpha;
    const Rgb sample = p.filtered;
    auto straight = [](Rgb m, uint32_t a) {
        return a >= 240 ? MakeOpaque(m) : Outcome { Outcome::Blend16Straight, m, a };
    };
    auto premultiplied = [](Rgb m, uint32_t a) {
        return a >= 240 ? MakeOpaque(m) : Outcome { Outcome::Blend16Premultiplied, m, a };
    };

    if (!(bits & 16)) {
        uint32_t alpha = p.alpha16;
        if (alpha > 240u * 65536)
            return MakeOpaque(v);
        if (alpha > 8u * 65536)
            return { Outcome::Blend16Straight, v, alpha >> 16 };
        return {};
    }
    bool vertexColor = bits & 4;
    bool tinted = (bits & 2) && !vertexColor; // with vertex colour the tint is in the vertices
    switch (bits & 9) {
    case 0: // point sampled, no texture alpha: 0x70, 0x72, 0x74, 0x76
        if (vertexColor)
            return straight(Mul(texel, v), (va * 255) >> 8);
        if (tinted)
            return straight(Mul(texel, t), (ta * 255) >> 8);
        return MakeOpaque(texel);
    case 1: // bilinear, no texture alpha: 0x71, 0x73, 0x75, 0x77
        if (vertexColor)
            return premultiplied(Mul(Mul(sample, v), va), (va * 255) >> 8);
        if (tinted)
            return premultiplied(Mul(Mul(sample, t), ta), (ta * 255) >> 8);
        return MakeOpaque(sample);
    case 8: // point sampled, texture alpha: 0x78, 0x7A, 0x7C, 0x7E
        if (at <= 8)
            return {};
        if (vertexColor)
            return straight(Mul(texel, v), (va * at) >> 8);
        if (tinted)
            return straight(Mul(texel, t), (ta * at) >> 8);
        return straight(texel, at);
    default: // bilinear, texture alpha: 0x79, 0x7B, 0x7D, 0x7F
        if (as <= 8)
            return {};
        if (vertexColor)
            return premultiplied(Mul(Mul(sample, v), va), (va * as) >> 8);
        if (tinted)
            return premultiplied(Mul(Mul(sample, t), ta), (ta * as) >> 8);
        return premultiplied(sample, as);
    }
}

bool UsesSecondChapter(int entry)
{
    int format = entry >> 5;
    return format == 3 || (format == 2 && (entry & 16) && (entry & 8));
}

// ---- writing one pixel ----

void Write32(uint32_t* pixel, const Outcome& o, bool withAlpha)
{
    uint32_t d = *pixel;
    if (o.kind == Outcome::Opaque) {
        *pixel = 0xFF000000u | (o.color.r << 16) | (o.color.g << 8) | o.color.b;
        return;
    }
    uint32_t dc[3] = { (d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF };
    uint32_t sc[3] = { o.color.r, o.color.g, o.color.b };
    uint32_t out[3];
    uint32_t alpha = 255;
    if (withAlpha) {
        uint32_t da = d >> 24;
        uint32_t n = 256 - ((256 - da) * (256 - o.k) >> 8);
        if (n == 0)
            return; // no coverage over a transparent pixel: unchanged
        // A premultiplied source term can exceed what the coverage k allows by
        // a unit over an almost transparent pixel; such a channel saturates.
        for (int i = 0; i < 3; ++i)
            out[i] = std::min(255u, (sc[i] * 256 + ((dc[i] * da) >> 8) * (256 - o.k)) / n);
        alpha = n - 1;
    } else {
        for (int i = 0; i < 3; ++i)
            out[i] = sc[i] + ((dc[i] * (255 - o.k)) >> 8);
    }
    for (int i = 0; i < 3; ++i)
        if (out[i] > 255)
            ADD_FAILURE() << "entry " << gEntry << " channel " << out[i] << " does not fit 8 bits";
    *pixel = (alpha << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

void Write16(uint16_t* pixel, const Outcome& o, bool is565)
{
    const int redShift = is565 ? 11 : 10;
    const int greenBits = is565 ? 6 : 5;
    const uint32_t greenMax = (1u << greenBits) - 1;
    auto pack = [&](Rgb c) { return ((c.r >> 3) << redShift) | ((c.g >> (8 - greenBits)) << 5) | (c.b >> 3); };
    if (o.kind == Outcome::Opaque) {
        *pixel = uint16_t(pack(o.color));
        return;
    }
    uint32_t d = *pixel;
    uint32_t fields[3] = { (d >> redShift) & 31, (d >> 5) & greenMax, d & 31 };
    uint32_t keep = (255 - o.k) >> 3;
    for (uint32_t& f : fields)
        f = (f * keep) >> 5;
    uint32_t add[3];
    if (o.kind == Outcome::Blend) { // source term of the 32-bit chapter, reduced to the field
        add[0] = o.color.r >> 3;
        add[1] = o.color.g >> (8 - greenBits);
        add[2] = o.color.b >> 3;
    } else if (o.kind == Outcome::Blend16Straight) {
        add[0] = (o.color.r * o.k) >> 11;
        add[1] = (o.color.g * o.k) >> (is565 ? 10 : 11);
        add[2] = (o.color.b * o.k) >> 11;
    } else {
        add[0] = o.color.r >> 3;
        add[1] = o.color.g >> (8 - greenBits);
        add[2] = o.color.b >> 3;
    }
    uint32_t max[3] = { 31, greenMax, 31 };
    for (int i = 0; i < 3; ++i) {
        fields[i] += add[i];
        if (fields[i] > max[i])
            ADD_FAILURE() << "field " << i << " carries: " << fields[i];
    }
    *pixel = uint16_t((fields[0] << redShift) | (fields[1] << 5) | fields[2]);
}

} // namespace

void ReferenceFill(int entry, const FillerVertex* vertices, void* destination, uint32_t pitch,
    const FillerTexture& texture, const FillerColor& color)
{
    gEntry = entry;
    const int bits = entry & 31;
    const int format = entry >> 5; // 0: 8888, 1: 888, 2: 565, 3: 555
    const bool textured = bits & 16;
    const bool vertexColor = bits & 4;
    const bool tint = bits & 2;
    const bool bilinear = bits & 1;
    if (!textured && !vertexColor)
        return;

    FillerColor t { std::clamp(color.a, 0, 255), std::clamp(color.r, 0, 255), std::clamp(color.g, 0, 255),
        std::clamp(color.b, 0, 255) };
    // A tint of alpha 0 covers nothing: a tinted triangle then changes no pixel.
    if (tint && t.a == 0)
        return;

    RefVertex v[3];
    for (int i = 0; i < 3; ++i) {
        const FillerVertex& in = vertices[i];
        v[i] = { in.x, in.y, { in.a, in.r, in.g, in.b, in.u, in.v } };
        if (vertexColor && tint) {
            const int32_t factor[4] = { t.a, t.r, t.g, t.b };
            for (int c = 0; c < 4; ++c)
                v[i].q[c] = int32_t((int64_t(v[i].q[c]) * factor[c]) >> 8);
        }
    }
    std::stable_sort(v, v + 3, [](const RefVertex& l, const RefVertex& r) { return l.y < r.y; });
    const RefVertex& T = v[0];
    const RefVertex& M = v[1];
    const RefVertex& B = v[2];

    const int64_t yT = Ceiling(T.y), yM = Ceiling(M.y), yB = Ceiling(B.y);
    if (yT == yB)
        return;
    const int64_t longRecip = Recip(int64_t(B.y) - T.y);
    const int32_t dxL = StepOf(int64_t(B.x) - T.x, longRecip);
    int32_t dqL[kAttributes];
    for (int i = 0; i < kAttributes; ++i)
        dqL[i] = StepOf(int64_t(B.q[i]) - T.q[i], longRecip);
    const int32_t xMid = Low32(int64_t(T.x) + ScaleOf(dxL, int64_t(M.y) - T.y));
    if (xMid == M.x)
        return;
    const int64_t widthRecip = Recip(int64_t(M.x) - xMid);
    int32_t gq[kAttributes];
    for (int i = 0; i < kAttributes; ++i) {
        int32_t longAtMiddle = Low32(int64_t(T.q[i]) + ScaleOf(dqL[i], int64_t(M.y) - T.y));
        gq[i] = StepOf(int64_t(M.q[i]) - longAtMiddle, widthRecip);
    }
    const int64_t prestep = yT * 65536 - T.y;
    const int32_t xL0 = Low32(int64_t(T.x) + ScaleOf(dxL, prestep));
    int32_t qL0[kAttributes];
    for (int i = 0; i < kAttributes; ++i)
        qL0[i] = Low32(int64_t(T.q[i]) + ScaleOf(dqL[i], prestep));

    int32_t dxUpper = 0, xUpper0 = 0, dxLower = 0, xLower0 = 0;
    if (yM > yT) {
        dxUpper = StepOf(int64_t(M.x) - T.x, Recip(int64_t(M.y) - T.y));
        xUpper0 = Low32(int64_t(T.x) + ScaleOf(dxUpper, prestep));
    }
    if (yB > yM) {
        dxLower = StepOf(int64_t(B.x) - M.x, Recip(int64_t(B.y) - M.y));
        xLower0 = Low32(int64_t(M.x) + ScaleOf(dxLower, yM * 65536 - M.y));
    }
    const bool longOnLeft = xMid < M.x;
    const int64_t columnFloor = Ceiling(std::min({ T.x, M.x, B.x }));
    const int64_t columnCeiling = Ceiling(std::max({ T.x, M.x, B.x }));

    for (int64_t y = yT; y < yB; ++y) {
        int32_t xLong = After(xL0, y - yT, dxL);
        int32_t xShort = y < yM ? After(xUpper0, y - yT, dxUpper) : After(xLower0, y - yM, dxLower);
        int64_t first = Ceiling(longOnLeft ? xLong : xShort);
        int64_t last = Ceiling(longOnLeft ? xShort : xLong); // one past
        first = std::max(first, columnFloor);
        last = std::min(last, columnCeiling);
        int32_t qAtFirst[kAttributes];
        for (int i = 0; i < kAttributes; ++i)
            qAtFirst[i] = Low32(int64_t(After(qL0[i], y - yT, dqL[i])) + ScaleOf(gq[i], first * 65536 - xLong));
        for (int64_t x = first; x < last; ++x) {
            int32_t q[kAttributes];
            for (int i = 0; i < kAttributes; ++i)
                q[i] = After(qAtFirst[i], x - first, gq[i]);
            PixelInputs p {};
            p.alpha16 = Clamped(q[kA]);
            p.red16 = Clamped(q[kR]);
            p.green16 = Clamped(q[kG]);
            p.blue16 = Clamped(q[kB]);
            if (textured) {
                if (bilinear)
                    Bilinear(texture, q[kU], q[kV], p.filteredAlpha, p.filtered);
                else
                    p.texel = FetchTexel(texture, (uint32_t(q[kV]) >> 16) * texture.width + (uint32_t(q[kU]) >> 16));
            }
            Outcome o = UsesSecondChapter(entry) ? ShadeBySecondChapter(bits, p, t) : ShadeByFirstChapter(bits, p, t);
            if (o.kind == Outcome::Leave)
                continue;
            auto* bytes = static_cast<uint8_t*>(destination);
            if (format < 2) {
                auto* row = reinterpret_cast<uint32_t*>(bytes + y * int64_t(pitch / 4 * 4));
                Write32(row + x, o, format == 0);
            } else {
                auto* row = reinterpret_cast<uint16_t*>(bytes + y * int64_t(pitch / 2 * 2));
                Write16(row + x, o, format == 2);
            }
        }
    }
}
