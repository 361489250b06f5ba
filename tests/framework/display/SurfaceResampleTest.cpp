// The surface image's resampling draws (fractional and rotated, stretched quick
// and filtered, mirrored, matrix, triangles, coverage spans) against the same
// integer arithmetic worked out in the tests, in the 32-bit 8-8-8 and 16-bit 5-6-5
// and 5-5-5 formats, plus hand-worked placements.
#include "DisplayFixture.h"
#include "SurfaceFormulas.h"

#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImageResample.h"
#include "framework/rasterizer/TriangleFillerTable.h"

#include <cmath>
#include <functional>

namespace {

// The nearest-pixel stretch of one native word n onto d.
uint32_t RefStretch(const Format& f, uint32_t d, uint32_t c, const Color& color, DrawMode mode)
{
    // The alpha byte sits at bits 24 to 31, above the colour fields, so masking with f.m[k] takes
    // a colour field without it in 16-bit formats as well as in 32-bit.
    const uint32_t n = Native(f, c);
    // The tint's own alpha, 0 to 255. The white Normal branch below does not use it; the other
    // branches scale by it.
    const uint32_t A = uint32_t(color.alpha);
    uint32_t r = 0;
    if (mode == DrawMode::Normal) {
        const uint32_t a = n >> 24;
        if (color.IsWhite()) {
            // A clear source pixel returns d untouched, with the bits outside the colour masks
            // still in it. The sum built below would lose them, and the tests compare raw words,
            // so this exit is part of the result.
            if (a == 0)
                return d;
            // n is already premultiplied, so it is added whole, its alpha byte included, and only
            // the old colour is weighted. At alpha 128 the old colour is multiplied by 128 and
            // shifted by 8, so an 8-bit 200 leaves 100. At alpha 255 the weight is 1, which the
            // shift and the mask reduce to nothing.
            r = n;
            for (int k = 0; k < 3; ++k)
                r += (((d & f.m[k]) * (256 - a)) >> 8) & f.m[k];
            // In 16 bits the alpha byte carried in r has to be cut off here; a 32-bit word keeps
            // it.
            return Store(f, r);
        }
        // The two alphas combine into one coverage, rounded down: a source alpha of 128 under a
        // tint alpha of 100 gives 12800 / 255 = 50. A source alpha of 1 under the same tint gives
        // 0, and the pixel is then left as it was.
        const uint32_t S = a * A / 255;
        if (S == 0)
            return d;
        for (int k = 0; k < 3; ++k) {
            // The tint's colour is weighted by the tint's alpha only, because n already carries
            // the source alpha. For Color(90, 30, 240, 77) the red factor is 77 * 90 / 255 = 27.
            uint64_t fk = A * Component(color.ToARGB(), k) / 255;
            // The sum needs 64 bits. The red field of an 8-8-8 pixel can be 0xFF0000, and times
            // 256 it is 0xFF000000, so adding the source's product would overflow 32 bits.
            r += uint32_t(((uint64_t(d & f.m[k]) * (256 - S) + uint64_t(n & f.m[k]) * fk) >> 8) & f.m[k]);
        }
        // Each term was masked, so r holds colour bits only and needs no Store.
        return r;
    }
    // In additive mode n is zero just when the source alpha is 0, since any other alpha shows in
    // the top byte. Here too d comes back whole, while the loop below rebuilds the pixel from its
    // colour fields and clears the rest.
    if (n == 0)
        return d;
    for (int k = 0; k < 3; ++k) {
        uint32_t fk = A * Component(color.ToARGB(), k) / 255;
        // The index is the plain sum of two field values, so it can pass the field's maximum: 31 +
        // 31 = 62 for 5 bits. The clamp table must reach that far. In the tinted case the source
        // field is shifted down before it is scaled, so a red of 200 under a factor of 200 adds
        // 40000 >> 8 = 156.
        uint32_t index = color.IsWhite() ? ((d & f.m[k]) + (n & f.m[k])) >> f.s[k]
                                         : ((d & f.m[k]) >> f.s[k]) + ((((n & f.m[k]) >> f.s[k]) * fk) >> 8);
        r |= uint32_t(f.clamp[k][index]) << f.s[k];
    }
    return r;
}

// The rotated draw's span limits for one axis, written out case by case.
bool RefLimits(int64_t start, int64_t step, int64_t size, bool vAxis, int64_t& first, int64_t& last)
{
    // With a source coordinate that stays the same along the row, either the whole row qualifies
    // or none of it does. The limit is size - 1 and not size because the bilinear sample also
    // reads the next pixel. first and last stay as they are.
    if (step == 0)
        return start >= 0 && start < (size - 1) * 65536;
    if (step > 0) {
        // The row already begins on or past the last source pixel and moves further away, so no
        // column can qualify.
        if ((start >> 16) >= size - 1)
            return false;
        // This starts the span one whole source pixel in, not at 0. With start 0 and step 65536
        // the first column is 65536 / 65536 = 1. The division rounds toward zero, and a negative
        // result loses to the old value of first.
        first = std::max(first, (65536 - start) / step);
        // The end lies about one and a half source pixels before the part's edge, 0x17FFF being
        // 98303. For size 8, start 0 and step 65536 it is (524288 - 98303) / 65536 = 6, so the
        // sample reads pixels 6 and 7.
        last = std::min(last, (size * 65536 - start - 0x17FFF) / step);
        return true;
    }
    // The coordinate falls along the row, so a row that begins below 0 never enters the source.
    if ((start >> 16) < 0)
        return false;
    // Here numerator and step are both negative when the row begins beyond the far edge. For size
    // 9, start 10 * 65536 and step -65536 the quotient is about 3.5, cut to 3, and column 3
    // samples coordinate 7, whose right neighbour 8 is the last one.
    first = std::max(first, (size * 65536 - start - 0x27FFF) / step);
    // The axes end differently. From start 3 * 65536 with step -65536, the v axis allows column 3,
    // which is coordinate 0. The u axis gets 163841 / 65536 = 2 and stops at coordinate 1. Making
    // them alike would move the edge of turned pictures by a pixel.
    last = std::min(last, vAxis ? -(start / step) : (0x7FFF - start) / step);
    return true;
}

// One bilinear sample (u, v) of the source part onto d.
uint32_t RefBilinear(
    const Format& f, uint32_t d, const uint32_t q[4], uint32_t u, uint32_t v, const Color& color, DrawMode mode)
{
    // The lowest bit of each fraction is forced to one, so fx and fy run from 1 to 65535. With a
    // zero fraction 65536 * 65536 would wrap to 0 in 32 bits and the main pixel would lose its
    // whole weight.
    uint32_t fx = (u & 0xFFFE) + 1, fy = (v & 0xFFFE) + 1;
    // Each weight is the pixel's share of the area times its alpha, cut down twice. Exactly on an
    // opaque pixel, fx = fy = 1 gives 65534 * 255 >> 16 = 254 for the first weight and 0 for the
    // others, so even then the weight does not reach 255.
    uint32_t W[4] = { ((((65536 - fx) * (65536 - fy)) >> 16) * (q[0] >> 24)) >> 16,
        (((fx * (65536 - fy)) >> 16) * (q[1] >> 24)) >> 16, ((((65536 - fx) * fy) >> 16) * (q[2] >> 24)) >> 16,
        (((fx * fy) >> 16) * (q[3] >> 24)) >> 16 };
    const uint32_t A = uint32_t(color.alpha);
    // Only the tinted Normal draw folds the tint's alpha into the weights, which also raises the
    // old colour's share D. The additive branch takes that alpha through fk, so doing it here too
    // would count it twice.
    if (!color.IsWhite() && mode == DrawMode::Normal)
        for (uint32_t& w : W)
            w = (w * A) >> 8;
    // What the four weights leave belongs to the old colour. An exact opaque sample leaves D = 256
    // - 254 = 2, and D does not reach 0.
    const uint32_t D = 256 - (W[0] + W[1] + W[2] + W[3]);
    uint32_t sum[3] = {};
    // The weights contain each pixel's alpha, so the sums are premultiplied with 8 bits of
    // fraction. The weights add up to at most 254, so a sum stays within 16 bits.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            sum[k] += Component(q[i], k) * W[i];
    uint32_t r = 0;
    if (mode != DrawMode::Normal) {
        for (int k = 0; k < 3; ++k) {
            uint32_t fk = A * Component(color.ToARGB(), k) / 255;
            // Red is cut to the field's width before the tint, green and blue after it, and the
            // lost bits differ. For a 5-bit field, a sum of 4095 and a factor of 200, red's order
            // gives (1 * 200) >> 8 = 0, the other 819000 >> 19 = 1.
            uint32_t amount = k == 0 ? ((sum[0] >> (16 - f.w[0])) * fk) >> 8 : (sum[k] * fk) >> (24 - f.w[k]);
            r |= uint32_t(f.clamp[k][amount + ((d & f.m[k]) >> f.s[k])]) << f.s[k];
        }
        return r;
    }
    if (color.IsWhite()) {
        if (f.packed) {
            // The key spreads a pixel over 32 bits, green in the high half and red and blue in the
            // low half. The gaps between the fields let one multiplication by a weight of up to 32
            // blend all three without one running into another.
            uint32_t key = f.is565 ? 0x07E0F81Fu : 0x03E07C1Fu;
            // C gathers the whole parts of the three sums in 8-8-8 order, and T then moves the top
            // bits of each to the places the key leaves open.
            uint32_t C = ((sum[0] >> 8) << 16) | ((sum[1] >> 8) << 8) | (sum[2] >> 8);
            uint32_t T = f.is565 ? ((C & 0xFC00) << 11) + ((C >> 3) & 0x1F) + ((C >> 8) & 0xF800)
                                 : ((C >> 3) & 0x1F) + ((C >> 9) & 0x7C00) + ((C & 0xF800) << 10);
            // The old colour's share is cut to a fifth-bit scale here: D = 131 becomes 16 of 32. D
            // = 2, from an exact opaque sample, becomes 0, so the old colour vanishes entirely,
            // whereas the other formats still weigh it by 2 / 256.
            uint32_t v2 = ((((D >> 3) * ((d | d << 16) & key)) >> 5) & key) + T;
            // Folding the high half onto the low one puts green back between red and blue; the
            // cast-off upper bits are the spread copy.
            return (v2 | v2 >> 16) & 0xFFFF;
        }
        if (!f.sixteen) {
            // The low byte of the sum is dropped before the old colour is added, so the two
            // fractions cannot carry together. A full component at weight 127 sums to 32385; with
            // an old value of 1 and D = 129 this gives (32256 + 129) >> 8 = 126, where the uncut
            // sum would give 127.
            for (int k = 0; k < 3; ++k)
                r |= ((((sum[k] >> 8) << 8) + Component(d, k) * D) >> 8) << (16 - 8 * k);
            return r;
        }
        // A 16-bit format whose green mask is neither 0x07E0 nor 0x03E0 has no key to spread it
        // with, so its fields are blended one at a time, with the full 8-bit D.
        for (int k = 0; k < 3; ++k)
            r += ((sum[k] >> (16 - f.w[k])) << f.s[k]) + ((((d & f.m[k]) * D) >> 8) & f.m[k]);
        return r;
    }
    for (int k = 0; k < 3; ++k) {
        uint32_t ck = Component(color.ToARGB(), k);
        // Blue loses its low byte before the tint and the other two after it. At 8 bits, with a
        // sum of 511 and a tint component of 200, blue gives (1 * 201) >> 8 = 0 while red and
        // green give 102711 >> 16 = 1. The tint's alpha is not applied here because the weights
        // hold it already.
        uint32_t part = k == 2 ? (((sum[2] >> 8) * (ck + 1)) >> (16 - f.w[2])) << f.s[2]
                               : ((sum[k] * (ck + 1)) >> (24 - f.w[k])) << f.s[k];
        r += part + ((((d & f.m[k]) * D) >> 8) & f.m[k]);
    }
    return Store(f, r);
}

// The expected-value functions index the saved screen as y * kResampleWidth + x, so a screen
// opened at another size would be read askew.
constexpr int kResampleWidth = 23;
constexpr int kResampleHeight = 17;

// Runs one draw in the three layouts and holds the whole screen, not just the drawn area, to a
// per-pixel function of the old contents. A draw that spills outside its rectangle therefore fails
// as surely as one with a wrong colour.
class SurfaceResampleTest : public DisplayTest {
protected:
    // draw runs once for each layout and before any call of expected, so the tests may fill their
    // source pixels in the first and read them in the second. A failed ASSERT leaves only this
    // method, and the calling test goes on with its next case.
    void CheckAllLayouts(const std::function<void(DDImage*, std::mt19937&)>& draw,
        const std::function<uint32_t(const Format&, const std::vector<uint32_t>&, int, int)>& expected,
        const std::string& what)
    {
        for (int layout = 0; layout < 3; ++layout) {
            ASSERT_EQ(OpenLayout(layout, kResampleWidth, kResampleHeight), RESULT_OK);
            // The seed is fixed for each layout, so a failure repeats. Scramble takes its numbers
            // before draw does; swapping the two would change the data of both.
            std::mt19937 random(99 + layout);
            Scramble(Screen(), random);
            // The old contents have to be saved before the draw, since the reference blends with
            // them.
            std::vector<uint32_t> before = RawSurface(Screen());
            // The format's clamp pointers lead into the tables held by dd, so it is taken again
            // after each OpenLayout and must not be kept for the next one.
            Format f = FormatOf(*dd);
            draw(Screen(), random);
            for (int y = 0; y < kResampleHeight; ++y)
                for (int x = 0; x < kResampleWidth; ++x)
                    ASSERT_EQ(RawPixel(Screen(), x, y), expected(f, before, x, y))
                        << what << " in " << LayoutName(layout) << " at " << x << "," << y;
            app.reset();
        }
    }
};

// White follows the untinted branches of the reference. The others change colour alone, alpha
// alone, and both, so a draw that mixes up the two parts of the tint shows.
const Color kColors[] = { Color::White, Color(200, 100, 50, 255), Color(255, 255, 255, 100), Color(90, 30, 240, 77) };

TEST_F(SurfaceResampleTest, ATintFullyTransparentChangesNoPixel)
{
    // What lets the drawing state skip pictures tinted fully transparent: on a
    // surface of each layout, in either mode, they change no colour (the bits
    // of a pixel outside its colour masks, which are never shown, may be
    // cleared).
    const Color hidden(200, 100, 50, 0);
    const Rect part(0, 0, 9, 8), clip(0, 0, kResampleWidth, kResampleHeight);
    for (int layout = 0; layout < 3; ++layout) {
        ASSERT_EQ(OpenLayout(layout, kResampleWidth, kResampleHeight), RESULT_OK);
        std::mt19937 random(7 + layout);
        Scramble(Screen(), random);
        const std::vector<uint32_t> before = RawSurface(Screen());
        const Format f = FormatOf(*dd);
        // The screen was scrambled, so bits outside the three masks hold noise that a blend may
        // clear. Only the masked bits are compared at the end.
        const uint32_t shown = f.m[0] | f.m[1] | f.m[2];
        const std::vector<uint32_t> pixels = RandomPixels(random, 9 * 8);
        auto source = std::make_unique<MemoryImage>(app.get());
        source->SetPixels(pixels.data(), 9, 8, true);
        // The fourteen draws go onto the same screen with no refill between them. As none may
        // change a colour, one comparison afterwards is enough to catch any of them.
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
            Screen()->DrawImageAt(source.get(), 2, 1, part, hidden, mode);
            Screen()->DrawImageMirrored(source.get(), 3, 2, part, hidden, mode);
            Screen()->DrawImageAtFloat(source.get(), 2.5f, 1.25f, part, clip, hidden, mode);
            Screen()->DrawImageRotated(source.get(), 4, 3, part, clip, hidden, mode, 0.6, 4, 3);
            Screen()->DrawImageStretched(source.get(), Rect(1, 1, 15, 9), part, clip, hidden, mode, true);
            Screen()->DrawImageStretchedMirrored(source.get(), Rect(1, 1, 15, 9), part, clip, hidden, mode, true);
            Screen()->DrawImageWithMatrix(source.get(), 9, 6, Matrix3x3(), clip, hidden, mode, part, true);
        }
        // The image was made with the app, so it goes before the app does.
        source.reset();
        const std::vector<uint32_t> after = RawSurface(Screen());
        for (size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ(after[i] & shown, before[i] & shown) << LayoutName(layout) << " at " << i;
        app.reset();
    }
}

TEST_F(SurfaceResampleTest, QuickAndMirroredStretchesMatchThePerPixelReference)
{
    // The stretched rectangle covers rows 2 to 12 and the clip ends after row 11, so the last row
    // is cut. The part begins at (1, 2) inside a 9 x 8 picture, so a draw that forgets the part's
    // offset takes wrong pixels.
    const Rect dest(3, 2, 15, 11), part(1, 2, 7, 5), clip(0, 0, 20, 12);
    for (const Color& color : kColors)
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive })
            for (bool mirrored : { false, true }) {
                // Both lambdas hold this by reference: the draw refills it for each layout and the
                // reference reads it afterwards.
                std::vector<uint32_t> pixels;
                Rect R;
                RectD Q;
                // R is the part of the destination left by the clip. The reference uses it only to
                // decide which pixels change; the sampling below is still counted from dest.
                ASSERT_TRUE(mirrored ? ClipStretchRectsMirrored(dest, R, part, clip, Q)
                                     : ClipStretchRects(dest, R, part, clip, Q));
                CheckAllLayouts(
                    [&](DDImage* screen, std::mt19937& random) {
                        pixels = RandomPixels(random, 9 * 8);
                        MemoryImage source(app.get());
                        source.SetPixels(pixels.data(), 9, 8, true);
                        // The mirrored call passes false as its last argument and is still held to
                        // the nearest-pixel reference, the same as the plain call that passes
                        // true.
                        if (mirrored)
                            screen->DrawImageStretchedMirrored(&source, dest, part, clip, color, mode, false);
                        else
                            screen->DrawImageStretched(&source, dest, part, clip, color, mode, true);
                    },
                    [&](const Format& f, const std::vector<uint32_t>& before, int x, int y) {
                        uint32_t d = before[size_t(y) * kResampleWidth + size_t(x)];
                        if (x < R.x || y < R.y || x >= R.x + R.width || y >= R.y + R.height)
                            return d;
                        // Stepped from the whole picture's corner.
                        int64_t i = mirrored ? dest.x + dest.width - 1 - x : x - dest.x;
                        // The step is cut to a whole number: 7 * 65536 / 15 gives 30583. Column 10
                        // samples 65536 + 305830 = 371366, source column 5, and column 14 samples
                        // 493698, column 7, the last of the part. Cutting the step down keeps the
                        // sample from passing that edge.
                        int64_t sx = int64_t(part.x * 65536) + i * int64_t(part.width * 65536.0 / dest.width);
                        // Rows too are counted from dest.y and not R.y, so a clip that removes the
                        // top rows leaves the remaining ones unchanged.
                        int64_t sy
                            = int64_t(part.y * 65536) + (y - dest.y) * int64_t(part.height * 65536.0 / dest.height);
                        return RefStretch(f, d, pixels[size_t(sy >> 16) * 9 + size_t(sx >> 16)], color, mode);
                    },
                    std::string(mirrored ? "mirrored" : "quick") + " stretch");
            }
}

// Drawn at its own size, the quick stretch of a picture goes through the
// blitters (in 16 bits only a picture without partly transparent pixels);
// whichever way it is drawn, the pixels are the stretch's, clipped or not, from
// a picture with partly transparent pixels (also a surface image's), one with
// rows of them long enough for the wide blends, one of whole and clear pixels
// only, or a palettised one.
TEST_F(SurfaceResampleTest, SameSizeQuickStretchGivesTheStretchPixels)
{
    // All cases have dest and part of one size, which is what makes the draw a same-size one; the
    // clip alone varies how much is left.
    struct Case {
        Rect dest, part, clip;
    };
    const Case cases[] = {
        { Rect(3, 2, 7, 5), Rect(1, 2, 7, 5), Rect(0, 0, kResampleWidth, kResampleHeight) }, // inside
        { Rect(-2, -3, 9, 8), Rect(0, 0, 9, 8), Rect(0, 0, kResampleWidth, kResampleHeight) }, // off the top left
        { Rect(18, 12, 9, 8), Rect(0, 0, 9, 8), Rect(0, 0, kResampleWidth, kResampleHeight) }, // off the bottom right
        { Rect(4, 3, 9, 8), Rect(0, 0, 9, 8), Rect(6, 5, 4, 3) }, // a narrow clip
        { Rect(0, 0, 1, 1), Rect(8, 7, 1, 1), Rect(0, 0, kResampleWidth, kResampleHeight) }, // one pixel
        { Rect(5, 5, 9, 8), Rect(0, 0, 9, 8), Rect(0, 0, 40, 40) }, // a clip larger than the screen
    };
    enum Kind { PartlyTransparent, OnASurface, AllPartly, WholeOrClear, Palettised };
    for (Kind kind : { PartlyTransparent, OnASurface, AllPartly, WholeOrClear, Palettised })
        for (const Case& c : cases)
            for (const Color& color : kColors)
                for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
                    // CheckAllLayouts reports only the layout and the pixel, so the trace supplies
                    // which of the nested cases failed.
                    SCOPED_TRACE(::testing::Message() << "picture kind " << int(kind) << " case " << (&c - cases)
                                                      << " colour " << (&color - kColors) << " mode " << int(mode));
                    std::vector<uint32_t> pixels;
                    Rect R;
                    RectD Q;
                    ASSERT_TRUE(ClipStretchRects(c.dest, R, c.part, c.clip, Q));
                    CheckAllLayouts(
                        [&](DDImage* screen, std::mt19937& random) {
                            pixels = RandomPixels(random, 9 * 8);
                            // Alphas of 0 and 1 become clear and those of 128, 254 and 255 become
                            // opaque, so no partly transparent pixel is left.
                            if (kind == WholeOrClear)
                                for (uint32_t& p : pixels)
                                    p = (p >> 24) < 128 ? 0 : p | 0xFF000000u;
                            // The remainder keeps the result from 1 to 254: alpha 0 becomes 1, 128
                            // becomes 129, 254 becomes 1 and 255 becomes 2.
                            if (kind == AllPartly) // alphas 1 to 254
                                for (uint32_t& p : pixels)
                                    p = (1 + (p >> 24) % 254) << 24 | (p & 0xFFFFFF);
                            // The two lowest bits of blue pick the colour: 0 is clear, and 1, 2
                            // and 3 give 0x403020, 0x806040 and 0xC09060. No multiple carries into
                            // the alpha byte, and so few colours fit a palette.
                            if (kind == Palettised) // four colours, one of them clear
                                for (uint32_t& p : pixels)
                                    p = (p & 3) == 0 ? 0 : 0xFF000000u | (0x403020u * (p & 3));
                            std::unique_ptr<MemoryImage> source;
                            if (kind == OnASurface)
                                source = std::make_unique<DDImage>(dd);
                            else
                                source = std::make_unique<MemoryImage>(app.get());
                            source->SetPixels(pixels.data(), 9, 8, true);
                            if (kind == OnASurface) // a surface where the image makes one
                                static_cast<DDImage*>(source.get())->PrepareSurface();
                            // The conversion comes after SetPixels, and the pixels vector keeps
                            // the plain ARGB values for the reference. A failed ASSERT here leaves
                            // only the lambda.
                            if (kind == Palettised) {
                                ASSERT_TRUE(source->ConvertToPalette());
                            }
                            screen->DrawImageStretched(source.get(), c.dest, c.part, c.clip, color, mode, true);
                        },
                        [&](const Format& f, const std::vector<uint32_t>& before, int x, int y) {
                            uint32_t d = before[size_t(y) * kResampleWidth + size_t(x)];
                            if (x < R.x || y < R.y || x >= R.x + R.width || y >= R.y + R.height)
                                return d;
                            // At equal sizes the source moves one pixel for each screen pixel, so
                            // no fixed-point step is needed. With dest at (-2, -3) and part at (0,
                            // 0), screen pixel (0, 0) takes source pixel (2, 3).
                            size_t sx = size_t(Q.x) + size_t(x - R.x), sy = size_t(Q.y) + size_t(y - R.y);
                            return RefStretch(f, d, pixels[sy * 9 + sx], color, mode);
                        },
                        "same-size stretch");
                }
}

TEST_F(DisplayTest, QuickStretchRepeatsEachPixelInABlock)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    uint32_t pixels[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    MemoryImage source(app.get());
    source.SetPixels(pixels, 2, 2, true);
    Screen()->DrawImageStretched(
        &source, Rect(1, 1, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, true);
    // Going from 2 to 4 pixels halves the step, so x / 2 and y / 2 name the source pixel: place
    // (3, 1) takes pixels[1], green. The top byte is masked off because only the colour matters.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(RawPixel(Screen(), 1 + x, 1 + y) & 0xFFFFFF, pixels[(y / 2) * 2 + x / 2] & 0xFFFFFF)
                << x << "," << y;

    // Mirrored: source column 0 lands on the destination's right edge.
    Screen()->DrawImageStretchedMirrored(
        &source, Rect(0, 6, 4, 2), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, false);
    // Row 6 is the first row of this draw, so both checks read source row 0: red from column 0 at
    // x = 3, green from column 1 at x = 0.
    EXPECT_EQ(RawPixel(Screen(), 3, 6) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(RawPixel(Screen(), 0, 6) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(DisplayTest, QuickStretchOfAnOpaqueSurfaceImageIsOneSurfaceCopy)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    std::vector<uint32_t> pixels = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456 };
    DDImage source(dd);
    source.SetPixels(pixels.data(), 2, 2, true);
    // The surface must exist before the draw; otherwise the picture would be drawn from its memory
    // pixels and the last check would tell nothing about the copy.
    ASSERT_TRUE(source.PrepareSurface());
    Screen()->DrawImageStretched(
        &source, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, true);
    EXPECT_EQ(RawPixel(Screen(), 3, 3) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(RawPixel(Screen(), 2, 1) & 0xFFFFFF, 0x00FF00u);
    // The screen image has no memory pixels afterwards, so the draw was not done by reading the
    // screen into memory.
    EXPECT_FALSE(Screen()->pixels);
}

TEST_F(SurfaceResampleTest, RotatedDrawsMatchThePerPixelReference)
{
    // x and y place the part's corner before turning, the angle is in radians, and cx and cy give
    // the turning point measured from that corner.
    struct Case {
        float x, y;
        double angle;
        float cx, cy;
    };
    const Case cases[] = { { 4.0f, 3.0f, 0.0, 0, 0 }, { 4.25f, 3.5f, 0.0, 0, 0 }, { 6.0f, 2.0f, 0.7, 4.5f, 3.0f },
        { 5.5f, 4.0f, -2.3, 3.0f, 4.0f }, { 7.0f, 3.0f, M_PI / 2, 4.5f, 3.5f }, { 2.0f, 1.0f, 3.5, 2.0f, 1.0f } };
    // The part leaves a border one pixel wide inside the 11 x 9 picture. A sample that reads past
    // the part thus takes a random border pixel and gives a wrong colour.
    const Rect part(1, 1, 9, 7), clip(0, 0, 21, 16);
    for (const Case& c : cases)
        for (const Color& color : kColors)
            for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
                std::vector<uint32_t> pixels;
                RectD B, uncut;
                ASSERT_TRUE(GetRotatedDrawBounds(c.x, c.y, part, clip, B, c.cx, c.cy, c.angle));
                // The second call, with a clip far larger than the screen, yields the box before
                // clipping. Its left edge is where the columns are counted from, so the real clip
                // cannot shift the samples.
                ASSERT_TRUE(
                    GetRotatedDrawBounds(c.x, c.y, part, Rect(-1000, -1000, 3000, 3000), uncut, c.cx, c.cy, c.angle));
                CheckAllLayouts(
                    [&](DDImage* screen, std::mt19937& random) {
                        pixels = RandomPixels(random, 11 * 9);
                        MemoryImage source(app.get());
                        source.SetPixels(pixels.data(), 11, 9, true);
                        screen->DrawImageRotated(&source, c.x, c.y, part, clip, color, mode, c.angle, c.cx, c.cy);
                    },
                    [&](const Format& f, const std::vector<uint32_t>& before, int x, int y) {
                        uint32_t d = before[size_t(y) * kResampleWidth + size_t(x)];
                        // Samples step from the uncut box's first column; every
                        // pixel the cut box touches is tried.
                        int32_t left = int32_t(std::floor(uncut.x)), top = int32_t(std::floor(B.y));
                        int64_t i = x - left, k = y - top;
                        if (x < std::floor(B.x) || k < 0 || y >= std::ceil(B.y + B.height))
                            return d;
                        double cs = std::cos(c.angle), sn = std::sin(c.angle);
                        // Steps along a row are cut to 16.16 fixed point: at angle 0.7 they are
                        // 50124 and 42219. At a quarter turn the cosine step becomes 0, which
                        // takes the constant-coordinate case of RefLimits.
                        int64_t du = int64_t(cs * 65536), dv = int64_t(sn * 65536);
                        // The distance runs from the turning point's place on the screen, c.x +
                        // c.cx and c.y + c.cy. Each row is worked out afresh from y, while columns
                        // within it are stepped.
                        float dx = float(left) - c.cx - c.x, dy = float(y) - c.cy - c.y;
                        // The distance is turned and the turning point added back, giving a
                        // coordinate within the part. At angle 0 with x = 4 and cx = 0, screen
                        // column 4 gives u = 0.
                        int64_t u0 = int64_t((dx * cs - dy * sn + c.cx) * 65536);
                        int64_t v0 = int64_t((dx * sn + dy * cs + c.cy) * 65536);
                        // The limits begin as the columns the cut box touches, counted from left
                        // like i, and each RefLimits call can only narrow them. If either returns
                        // false the row misses the source.
                        int64_t first = int64_t(std::floor(B.x)) - left;
                        int64_t last = int64_t(std::ceil(B.x + B.width)) - left - 1;
                        if (!RefLimits(u0, du, part.width, false, first, last)
                            || !RefLimits(v0, dv, part.height, true, first, last) || i < first || i > last)
                            return d;
                        // The narrowed limits keep both coordinates from going negative, so the
                        // unsigned casts keep their value.
                        uint32_t u = uint32_t(u0 + i * du), v = uint32_t(v0 + i * dv);
                        // The limits also leave room for the pixels to the right and below, which
                        // are read at 1, 11 and 12 places further on, 11 being the picture's
                        // width.
                        size_t at = size_t(part.y + (v >> 16)) * 11 + size_t(part.x + (u >> 16));
                        const uint32_t q[4] = { pixels[at], pixels[at + 1], pixels[at + 11], pixels[at + 12] };
                        return RefBilinear(f, d, q, u, v, color, mode);
                    },
                    "rotation " + std::to_string(c.angle));
            }
}

TEST_F(DisplayTest, FractionalDrawLosesTheFirstAndLastColumnAndLastRow)
{
    ASSERT_EQ(Open(32, 32, true), RESULT_OK);
    // A drawn pixel is recognised below by its raw word not being 0, so the ground has to be
    // black.
    Screen()->FillRect(Rect(0, 0, 32, 32), Color(0, 0, 0), DrawMode::Normal);
    std::vector<uint32_t> pixels(64, 0xFFFFFFFF);
    MemoryImage source(app.get());
    source.SetPixels(pixels.data(), 8, 8, true);
    Screen()->DrawImageAtFloat(
        &source, 10.0f, 10.0f, Rect(0, 0, 8, 8), Rect(0, 0, 32, 32), Color::White, DrawMode::Normal);
    for (int y = 8; y < 20; ++y)
        for (int x = 8; x < 20; ++x) {
            // Unturned, u begins at 0 with step 65536, and the span runs from column 1 to (8 *
            // 65536 - 0x17FFF) / 65536 = 6, which is x from 11 to 16. v does not change along a
            // row and only has to lie from 0 to below 7, which keeps rows 10 to 16.
            bool drawn = x >= 11 && x <= 16 && y >= 10 && y <= 16;
            EXPECT_EQ(RawPixel(Screen(), x, y) != 0, drawn) << x << "," << y;
        }
}

TEST_F(DisplayTest, AClippedRotatedDrawPaintsWhatTheWholeDrawPaintsInsideTheClip)
{
    // A screen painted again only where it changed clips each draw to the
    // changed part; wherever the clip cuts the turned box, the pixels inside it
    // are those of the whole draw and nothing outside it changes.
    ASSERT_EQ(Open(40, 40, true), RESULT_OK);
    std::vector<uint32_t> pixels(9 * 7);
    // The values grow by a fixed step and, at i = 62, still fit in 24 bits, so the pixels are
    // opaque and all different. A sample taken from a neighbouring pixel therefore shows.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 0x030507u + 0x102030u);
    MemoryImage source(app.get());
    source.SetPixels(pixels.data(), 9, 7, true);
    std::mt19937 random(5);
    const double angles[] = { 0, M_PI, M_PI / 2, -M_PI / 2, 0.7, -2.3 };
    for (int i = 0; i < 120; ++i) {
        const double angle = angles[i % 6];
        // Places carry a fraction of a half, a quarter or nothing, because rounding the box to
        // whole pixels is where a clipped draw could begin its samples elsewhere.
        const float x = 8 + float(random() % 16) + (i % 3 == 0 ? 0.5f : i % 3 == 1 ? 0.25f : 0.0f);
        const float y = 8 + float(random() % 16) + (i % 4 == 0 ? 0.5f : 0.0f);
        // Odd cases turn about the exact middle of the 9 x 7 picture, even ones about a
        // whole-pixel point half a pixel away.
        const float cx = i % 2 ? 4.5f : 4.0f, cy = i % 2 ? 3.5f : 3.0f;
        // The clip starts from 2 before to 7 after the place across, and to 5 after it down, so it
        // can cut the picture on any side or cover much of it.
        const Rect clip(int(x) - 2 + int(random() % 10), int(y) - 2 + int(random() % 8), 1 + int(random() % 14),
            1 + int(random() % 12));
        Screen()->FillRect(Rect(0, 0, 40, 40), Color(0, 0, 0), DrawMode::Normal);
        Screen()->DrawImageRotated(
            &source, x, y, Rect(0, 0, 9, 7), Rect(0, 0, 40, 40), Color::White, DrawMode::Normal, angle, cx, cy);
        const std::vector<uint32_t> whole = RawSurface(Screen());
        Screen()->FillRect(Rect(0, 0, 40, 40), Color(0, 0, 0), DrawMode::Normal);
        // The ground's raw word is read back instead of assumed, and the pixels outside the clip
        // are held to it.
        const uint32_t black = RawPixel(Screen(), 0, 0);
        Screen()->DrawImageRotated(
            &source, x, y, Rect(0, 0, 9, 7), clip, Color::White, DrawMode::Normal, angle, cx, cy);
        for (int py = 0; py < 40; ++py)
            for (int px = 0; px < 40; ++px) {
                const bool inside
                    = px >= clip.x && px < clip.x + clip.width && py >= clip.y && py < clip.y + clip.height;
                ASSERT_EQ(RawPixel(Screen(), px, py), inside ? whole[size_t(py) * 40 + size_t(px)] : black)
                    << "case " << i << " at " << px << "," << py << " angle " << angle << " place " << x << "," << y;
            }
    }
}

TEST_F(DisplayTest, AClippedStretchPaintsWhatTheWholeStretchPaintsInsideTheClip)
{
    // A screen painted again only where it changed clips each draw to the
    // changed part: wherever the clip cuts a stretched or mirrored picture, the
    // pixels inside it are those of the whole draw. From an in-memory picture
    // and from an opaque surface image (which the display may copy itself),
    // nearest-pixel and filtered, growing and shrinking.
    ASSERT_EQ(Open(40, 40, true), RESULT_OK);
    std::vector<uint32_t> pixels(9 * 7);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 0x030507u + 0x102030u);
    MemoryImage memorySource(app.get());
    memorySource.SetPixels(pixels.data(), 9, 7, true);
    DDImage surfaceSource(dd);
    surfaceSource.SetPixels(pixels.data(), 9, 7, true);
    ASSERT_TRUE(surfaceSource.PrepareSurface());
    // Translucent, drawn tinted: as a particle's picture is.
    std::vector<uint32_t> translucentPixels(pixels);
    // Alphas run from 40 to 40 + 62 * 3 = 226, so they stay within a byte and no pixel is opaque.
    for (size_t i = 0; i < translucentPixels.size(); ++i)
        translucentPixels[i] = (translucentPixels[i] & 0xFFFFFFu) | uint32_t(40 + i * 3) << 24;
    MemoryImage translucentSource(app.get());
    translucentSource.SetPixels(translucentPixels.data(), 9, 7, true);
    struct Way {
        const char* name;
        Image* source;
        bool quick;
        Color color = Color::White;
    };
    const Way ways[] = { { "in-memory, nearest", &memorySource, true }, { "in-memory, filtered", &memorySource, false },
        { "surface, nearest", &surfaceSource, true }, { "surface, filtered", &surfaceSource, false },
        { "translucent, tinted, nearest", &translucentSource, true, Color(250, 240, 200, 150) },
        { "translucent, tinted, filtered", &translucentSource, false, Color(250, 240, 200, 150) } };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Seeding again for each way gives all of them the same 160 placements, so failures can be
        // compared between ways.
        std::mt19937 random(9);
        for (int i = 0; i < 160; ++i) {
            // Mirroring changes with each case and the mode with each pair, so four cases in a row
            // cover the four combinations.
            const bool mirrored = i % 2 == 1;
            const DrawMode mode = i % 4 < 2 ? DrawMode::Normal : DrawMode::Additive;
            const Rect dest(
                int(random() % 12) - 2, int(random() % 12) - 2, 2 + int(random() % 30), 2 + int(random() % 26));
            const Rect part(int(random() % 3), int(random() % 3), 4 + int(random() % 5), 3 + int(random() % 4));
            // The clip begins from one pixel before the destination to two before its far edge, so
            // it usually cuts through the picture instead of missing it.
            const Rect clip(dest.x + int(random() % uint32_t(dest.width)) - 1,
                dest.y + int(random() % uint32_t(dest.height)) - 1, 1 + int(random() % 14), 1 + int(random() % 12));
            // Both draws start from a newly filled black screen. Without the refill the second
            // would blend over the first.
            const auto draw = [&](const Rect& within) {
                Screen()->FillRect(Rect(0, 0, 40, 40), Color(0, 0, 0), DrawMode::Normal);
                if (mirrored)
                    Screen()->DrawImageStretchedMirrored(way.source, dest, part, within, way.color, mode, way.quick);
                else
                    Screen()->DrawImageStretched(way.source, dest, part, within, way.color, mode, way.quick);
                return RawSurface(Screen());
            };
            const std::vector<uint32_t> whole = draw(Rect(0, 0, 40, 40));
            const std::vector<uint32_t> cut = draw(clip);
            for (int py = 0; py < 40; ++py)
                for (int px = 0; px < 40; ++px) {
                    const bool inside
                        = px >= clip.x && px < clip.x + clip.width && py >= clip.y && py < clip.y + clip.height;
                    if (inside) {
                        ASSERT_EQ(cut[size_t(py) * 40 + size_t(px)], whole[size_t(py) * 40 + size_t(px)])
                            << "case " << i << " at " << px << "," << py << (mirrored ? " mirrored" : "");
                    }
                }
        }
    }
}

TEST_F(DisplayTest, AClippedTransformedDrawPaintsWhatTheWholeDrawPaintsInsideTheClip)
{
    // A particle's picture: translucent, tinted, turned and scaled, at a
    // fractional place; a part repaint clips it anywhere.
    InitTriangleFillerTable();
    ASSERT_EQ(Open(40, 40, true), RESULT_OK);
    std::vector<uint32_t> pixels(11 * 11);
    // The alphas climb by 2 from 30. At i = 113 they reach 256, the shift drops the ninth bit, and
    // the last eight pixels run from 0 to 14, so nearly clear pixels are covered too.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint32_t(30 + i * 2) << 24) | (uint32_t(i * 0x030507u + 0x406080u) & 0xFFFFFFu);
    MemoryImage source(app.get());
    source.SetPixels(pixels.data(), 11, 11, true);
    std::mt19937 random(11);
    for (int i = 0; i < 400; ++i) {
        const float angle = float(random() % 628) / 100.0f;
        const float scale = 0.3f + float(random() % 120) / 100.0f;
        const float x = 8 + float(random() % 2000) / 100.0f, y = 8 + float(random() % 2000) / 100.0f;
        const bool additive = i % 2 == 1;
        const Rect clip(int(x) - 6 + int(random() % 12), int(y) - 6 + int(random() % 12), 1 + int(random() % 14),
            1 + int(random() % 14));
        const auto draw = [&](const Rect& within) {
            Screen()->FillRect(Rect(0, 0, 40, 40), Color(20, 90, 130), DrawMode::Normal);
            Graphics g(Screen());
            g.ReplaceClipRect(within.x, within.y, within.width, within.height);
            g.SetDrawMode(additive ? DrawMode::Additive : DrawMode::Normal);
            g.SetTintImages(true);
            // The tint's alpha, 40 to 239, is taken from the shared random source inside the draw,
            // which is why the caller seeds it again before each call.
            g.SetColor(Color(250, 240, 200, 40 + int(random() % 200)));
            AffineTransform transform;
            transform.RotateRadians(angle);
            transform.Scale(scale, scale);
            g.DrawImageTransformed(&source, transform, x, y);
            return RawSurface(Screen());
        };
        // The same seed goes in before both draws so that they get the same tint alpha. Each draw
        // takes one number, so the sequence goes on from this seed to the next case.
        const uint32_t seed = random();
        random.seed(seed);
        const std::vector<uint32_t> whole = draw(Rect(0, 0, 40, 40));
        random.seed(seed);
        const std::vector<uint32_t> cut = draw(clip);
        for (int py = 0; py < 40; ++py)
            for (int px = 0; px < 40; ++px) {
                const bool inside
                    = px >= clip.x && px < clip.x + clip.width && py >= clip.y && py < clip.y + clip.height;
                if (inside) {
                    ASSERT_EQ(cut[size_t(py) * 40 + size_t(px)], whole[size_t(py) * 40 + size_t(px)])
                        << "case " << i << " at " << px << "," << py << " angle " << angle << " scale " << scale
                        << " place " << x << "," << y << (additive ? " additive" : "");
                }
            }
    }
}

TEST_F(DisplayTest, AFishDrawnInAPartOfTheScreenIsTheWholeFishThereAt32And16Bits)
{
    // A cel scaled then turned at a fractional place, as a swimming fish is
    // drawn, on the software screen of each layout: 32 bits and 5-6-5 in a
    // window, 5-5-5 full screen. A repaint of a part through the fish paints
    // there what the whole repaint paints, its last column and row included.
    InitTriangleFillerTable();
    const int celWidth = 30, celHeight = 20;
    // The sheet holds two cels side by side, and the draws take the right-hand one. Losing the
    // part's offset would show the other cel's pixels.
    std::vector<uint32_t> sheet(size_t(celWidth * 2 * celHeight));
    // One pixel in six is clear; the rest have alphas of 70 + (i * 17) % 186, from 70 to 255.
    for (size_t i = 0; i < sheet.size(); ++i)
        sheet[i]
            = uint32_t(i % 6 == 0 ? 0 : 70 + i * 17 % 186) << 24 | (uint32_t(i * 0x070503u + 0x305070u) & 0xFFFFFF);
    struct Case {
        float angle, scale, x, y;
        Rect part;
    };
    // These four must stay at the front of the list, because the check for painted pixels below
    // applies to the first four indices.
    std::vector<Case> cases = {
        { 0.31f, 1.6f, 40.5f, 40.25f, Rect(20, 12, 30, 46) },
        { -0.42f, 1.25f, 40, 40, Rect(26, 21, 38, 29) },
        { 2.9f, 1.1f, 37.75f, 39.5f, Rect(28, 19, 18, 31) },
        { 1.2f, 0.7f, 34.2f, 38.6f, Rect(29, 33, 11, 11) },
    };
    std::mt19937 random(17);
    for (int i = 0; i < 24; ++i) {
        Case c;
        c.angle = float(random() % 6283) / 1000.0f - 3.1415f;
        c.scale = 0.5f + float(random() % 120) / 100.0f;
        c.x = 30 + float(random() % 2000) / 100.0f;
        c.y = 30 + float(random() % 2000) / 100.0f;
        c.part = Rect(int(c.x) - 20 + int(random() % 30), int(c.y) - 20 + int(random() % 30), 1 + int(random() % 25),
            1 + int(random() % 25));
        cases.push_back(c);
    }
    for (int layout = 0; layout < 3; ++layout) {
        ASSERT_EQ(OpenLayout(layout, 80, 80), RESULT_OK);
        {
            // The inner block ends the image's life before the app is reset.
            MemoryImage source(app.get());
            source.SetPixels(sheet.data(), celWidth * 2, celHeight, true);
            for (size_t k = 0; k < cases.size(); ++k) {
                const Case& c = cases[k];
                const auto draw = [&](const Rect& clip) {
                    Screen()->FillRect(Rect(0, 0, 80, 80), Color(20, 90, 130), DrawMode::Normal);
                    Graphics g(Screen());
                    g.ReplaceClipRect(clip.x, clip.y, clip.width, clip.height);
                    // Smooth transforms are on for odd cases and off for even ones, so the list of
                    // 28 covers both.
                    g.SetSmoothTransforms(k % 2 == 1);
                    AffineTransform transform;
                    transform.Scale(c.scale, c.scale);
                    transform.RotateRadians(c.angle);
                    g.DrawImagePartTransformedAtFloat(
                        &source, transform, Rect(celWidth, 0, celWidth, celHeight), c.x, c.y);
                    return RawSurface(Screen());
                };
                const std::vector<uint32_t> whole = draw(Rect(0, 0, 80, 80));
                const std::vector<uint32_t> part = draw(c.part);
                // An empty clip lets nothing through, so this is the bare background in the
                // surface's own format, to compare the pixels outside the part with.
                const std::vector<uint32_t> untouched = draw(Rect(0, 0, 0, 0));
                int painted = 0;
                for (int y = 0; y < 80; ++y)
                    for (int x = 0; x < 80; ++x) {
                        const size_t at = size_t(y) * 80 + size_t(x);
                        const bool inside = x >= c.part.x && x < c.part.x + c.part.width && y >= c.part.y
                            && y < c.part.y + c.part.height;
                        // Counts the pixels in the part that the picture really changed. Without
                        // it two blank screens would agree and the test would pass on nothing.
                        painted += inside && whole[at] != untouched[at];
                        ASSERT_EQ(part[at], inside ? whole[at] : untouched[at])
                            << LayoutName(layout) << " case " << k << " at " << x << "," << y << " part " << c.part.x
                            << "," << c.part.y << " " << c.part.width << "x" << c.part.height;
                    }
                // A random part may miss the picture, so only the fixed cases must show more than
                // 20 painted pixels.
                if (k < 4) {
                    EXPECT_GT(painted, 20) << LayoutName(layout) << " case " << k;
                }
            }
        }
        app.reset();
    }
}

TEST_F(DisplayTest, QuarterTurnPutsTheBottomEdgeOnTheRight)
{
    ASSERT_EQ(Open(32, 32, true), RESULT_OK);
    Screen()->FillRect(Rect(0, 0, 32, 32), Color(0, 0, 0), DrawMode::Normal);
    // A 10 x 10 source: white except its bottom rows, which are red.
    std::vector<uint32_t> pixels(100, 0xFFFFFFFF);
    // Rows 8 and 9 of the source. After a quarter turn the source row grows with the screen
    // column, v = x - 10, so row 8 comes out at x = 18.
    for (int x = 0; x < 10; ++x)
        pixels[80 + x] = pixels[90 + x] = 0xFFFF0000;
    MemoryImage source(app.get());
    source.SetPixels(pixels.data(), 10, 10, true);
    Screen()->DrawImageRotated(&source, 10.0f, 10.0f, Rect(0, 0, 10, 10), Rect(0, 0, 32, 32), Color::White,
        DrawMode::Normal, M_PI / 2, 5.0f, 5.0f);
    int redRight = 0, redLeft = 0;
    for (int y = 10; y < 20; ++y) {
        // A pixel counts as red only with no green or blue and a red above 0x80. That leaves out
        // the black ground as well as white and any mix of white and red.
        for (int x = 10; x < 15; ++x)
            redLeft += (RawPixel(Screen(), x, y) & 0xFFFF) == 0 && (RawPixel(Screen(), x, y) >> 16 & 0xFF) > 0x80;
        for (int x = 15; x < 20; ++x)
            redRight += (RawPixel(Screen(), x, y) & 0xFFFF) == 0 && (RawPixel(Screen(), x, y) >> 16 & 0xFF) > 0x80;
    }
    EXPECT_GT(redRight, 0);
    EXPECT_EQ(redLeft, 0);
}

TEST_F(DisplayTest, RotationRefusesANoReadBackSurface)
{
    ASSERT_EQ(Open(16, 16, true), RESULT_OK);
    Screen()->FillRect(Rect(0, 0, 16, 16), Color(0, 0, 0), DrawMode::Normal);
    std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
    MemoryImage source(app.get());
    source.SetPixels(pixels.data(), 4, 4, true);
    // The blend needs the screen's old pixels, so with this flag set the draw has to leave the
    // screen alone. The flag is cleared again before the pixels are read back for the check.
    Screen()->noReadBack = true;
    Screen()->DrawImageAtFloat(
        &source, 2.0f, 2.0f, Rect(0, 0, 4, 4), Rect(0, 0, 16, 16), Color::White, DrawMode::Normal);
    Screen()->noReadBack = false;
    // The 4 x 4 picture at (2, 2) would fall within these 8 x 8 pixels, which must all still be
    // the black fill.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(RawPixel(Screen(), x, y), 0u);
}

TEST_F(DisplayTest, FilteredStretchGoesThroughATemporaryImageOrTheMemoryPixels)
{
    for (int layout = 0; layout < 3; ++layout) {
        ASSERT_EQ(OpenLayout(layout, 16, 12), RESULT_OK);
        {
            std::mt19937 random(5);
            std::vector<uint32_t> pixels = RandomPixels(random, 5 * 4);
            MemoryImage source(app.get());
            source.SetPixels(pixels.data(), 5, 4, true);
            // The destination reaches column 13 and the clip ends after column 11, so R becomes 11
            // pixels wide and the filter has to work for a cut picture.
            const Rect dest(1, 2, 13, 9), part(0, 0, 5, 4), clip(0, 0, 12, 12);
            Scramble(Screen(), random);
            std::vector<uint32_t> before = RawSurface(Screen());
            Screen()->DrawImageStretched(&source, dest, part, clip, Color::White, DrawMode::Normal, false);
            std::vector<uint32_t> drawn = RawSurface(Screen());

            // The same through a filtered image of the clipped size and the blitter.
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    SetRawPixel(Screen(), x, y, before[size_t(y) * 16 + size_t(x)]);
            Rect R;
            RectD Q;
            ASSERT_TRUE(ClipStretchRects(dest, R, part, clip, Q));
            MemoryImage filtered(app.get());
            filtered.SetSize(R.width, R.height);
            // The offsets move the clipped rectangle's corner to (0, 0) of the temporary image,
            // while dest and part stay whole so that the filter's steps are those of the uncut
            // stretch.
            StretchImageFiltered(&filtered, &source, dest, part, R, -R.x, -R.y);
            Screen()->DrawImageAt(&filtered, R.x, R.y, Rect(0, 0, R.width, R.height), Color::White, DrawMode::Normal);
            EXPECT_EQ(RawSurface(Screen()), drawn) << LayoutName(layout);
        }
        app.reset();
    }

    // A destination with alpha draws on its memory pixels as the in-memory image does.
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    std::vector<uint32_t> destPixels(64, 0x80102030);
    std::vector<uint32_t> sourcePixels = { 0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x40FFFFFF };
    MemoryImage source(app.get());
    source.SetPixels(sourcePixels.data(), 2, 2, true);
    // No PrepareSurface is called for this image, and the check below shows that drawing onto it
    // makes no surface either.
    DDImage target(dd);
    target.SetPixels(destPixels.data(), 8, 8, true);
    MemoryImage plain(app.get());
    plain.SetPixels(destPixels.data(), 8, 8, true);
    target.DrawImageStretched(
        &source, Rect(1, 1, 5, 6), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, false);
    plain.DrawImageStretched(
        &source, Rect(1, 1, 5, 6), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, false);
    EXPECT_FALSE(target.HasSurface());
    EXPECT_TRUE(std::equal(target.GetPixels(), target.GetPixels() + 64, plain.GetPixels()));
}

TEST_F(DisplayTest, MatrixAndTriangleDrawsRasterizeIntoTheSurfaceAndAlwaysBlend)
{
    InitTriangleFillerTable();
    for (int layout = 0; layout < 3; ++layout) {
        // The mode goes to the screen's draws but not to the software calls they are compared
        // with, so both modes must give the same blended pixels.
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
            ASSERT_EQ(OpenLayout(layout, 20, 16), RESULT_OK);
            {
                std::mt19937 random(11);
                std::vector<uint32_t> pixels = RandomPixels(random, 7 * 6);
                MemoryImage source(app.get());
                source.SetPixels(pixels.data(), 7, 6, true);
                Scramble(Screen(), random);
                std::vector<uint32_t> before = RawSurface(Screen());

                Matrix3x3 matrix;
                matrix.LoadIdentity();
                matrix.m[0][0] = 1.3f;
                matrix.m[0][1] = 0.4f;
                matrix.m[1][0] = -0.5f;
                matrix.m[1][1] = 1.1f;
                const Rect clip(1, 1, 18, 13);
                const Color color(220, 180, 90, 200);
                Screen()->DrawImageWithMatrix(&source, 9.5f, 7.0f, matrix, clip, color, mode, Rect(0, 0, 7, 6), true);
                // The texture coordinates run from 0 to 1 across the picture and not in pixels.
                TriangleVertex tri[3] = {};
                tri[0].x = 1, tri[0].y = 12, tri[0].u = 0, tri[0].v = 1;
                tri[1].x = 8, tri[1].y = 14, tri[1].u = 1, tri[1].v = 1;
                tri[2].x = 3, tri[2].y = 2, tri[2].u = 0, tri[2].v = 0;
                Screen()->DrawTexturedTriangles(&source, tri, 1, clip, Color::White, mode, 0.5f, 0.0f, false);
                std::vector<uint32_t> drawn = RawSurface(Screen());
                // If neither side drew anything the comparison below would still hold, so a change
                // is demanded first.
                EXPECT_NE(drawn, before);

                // The same rasterizer calls on plain memory of the surface's layout.
                const bool sixteen = dd->pixelDepth == 16;
                // The plain memory starts from the saved screen, because the rasterizer blends
                // with what is there. Its rows are packed, so the pitch is 20 pixels of 2 or 4
                // bytes.
                std::vector<uint8_t> memory(size_t(20 * 16 * (sixteen ? 2 : 4)));
                for (size_t i = 0; i < before.size(); ++i) {
                    if (sixteen) {
                        uint16_t v = uint16_t(before[i]);
                        std::memcpy(&memory[i * 2], &v, 2);
                    } else {
                        std::memcpy(&memory[i * 4], &before[i], 4);
                    }
                }
                SoftwareTarget target;
                target.pixels = memory.data();
                target.pitch = uint32_t(20 * (sixteen ? 2 : 4));
                target.width = 20;
                target.height = 16;
                target.format = !sixteen
                    ? PixelFormatCode::Rgb888
                    : (dd->greenMask == 0x07E0 ? PixelFormatCode::Rgb565 : PixelFormatCode::Rgb555);
                // The picture comes first and the triangle second, as on the screen; where they
                // overlap the second blends over the first.
                DrawImageMatrixSoftware(target, &source, 9.5f, 7.0f, matrix, clip, color, Rect(0, 0, 7, 6), true);
                // The copy is taken after the screen's draw has used tri, so a match also requires
                // that draw to have left the vertices alone.
                TriangleVertex moved[3] = { tri[0], tri[1], tri[2] };
                DrawTrianglesSoftware(target, &source, moved, 1, clip, Color::White, 0.5f, 0.0f, false);
                for (size_t i = 0; i < drawn.size(); ++i) {
                    uint32_t want = 0;
                    if (sixteen) {
                        // The 16-bit value is widened with its upper half zero, as the raw surface
                        // words are compared as 32 bits.
                        uint16_t v;
                        std::memcpy(&v, &memory[i * 2], 2);
                        want = v;
                    } else {
                        std::memcpy(&want, &memory[i * 4], 4);
                    }
                    ASSERT_EQ(drawn[i], want) << LayoutName(layout) << " at " << i;
                }
            }
            app.reset();
        }
    }
}

TEST_F(SurfaceResampleTest, CoverageSpansMatchThePerPixelReference)
{
    // Each span is given as row, first column and width: one inside, one across the full width,
    // one in row 5 that runs past the right edge, and one on the last row.
    const Span spans[] = { { 2, 3, 9 }, { 3, 0, 23 }, { 5, 18, 7 }, { 16, 4, 4 } };
    std::vector<uint8_t> coverage(size_t(30 * 20));
    std::mt19937 fill(3);
    for (uint8_t& k : coverage)
        k = uint8_t(fill());
    // The random map is given one full and one zero coverage, at (3, 2) and (4, 2) in the first
    // span, so both ends of the range are met.
    coverage[size_t(2 + 2) * 30 + size_t(3 + 3)] = 255;
    coverage[size_t(2 + 2) * 30 + size_t(3 + 4)] = 0;
    // The map starts at (-3, -2) in image coordinates.
    for (const Color& color : kColors)
        CheckAllLayouts(
            [&](DDImage* screen, std::mt19937&) {
                // The mode passed is Additive, yet the reference weights the old colour by 256 -
                // W, as a plain blend does.
                screen->FillSpansWithCoverage(
                    spans, 4, color, DrawMode::Additive, coverage.data(), -3, -2, 30, nullptr);
            },
            [&](const Format& f, const std::vector<uint32_t>& before, int x, int y) {
                uint32_t d = before[size_t(y) * kResampleWidth + size_t(x)];
                bool inside = false;
                for (const Span& s : spans)
                    inside |= y == s.y && x >= s.x && x < s.x + s.width;
                if (!inside)
                    return d;
                uint32_t k = coverage[size_t(y + 2) * 30 + size_t(x + 3)];
                // Adding 1 to the coverage lets full coverage keep the tint's alpha: 256 * 100 >>
                // 8 = 100. Zero coverage gives 255 >> 8 = 0 even for an opaque colour, so the
                // pixel's colour stays.
                uint32_t W = ((k + 1) * uint32_t(color.alpha)) >> 8;
                uint32_t r = 0;
                for (int c = 0; c < 3; ++c) {
                    // The colour is scaled within its own field and cut to it before the
                    // weighting. A red of 200 in 5-6-5 gives 0xF800 * 200 >> 8 = 0xC1C0, masked to
                    // 0xC000, which is 24 of 31.
                    uint64_t part = ((uint64_t(f.m[c]) * Component(color.ToARGB(), c)) >> 8) & f.m[c];
                    r += uint32_t(((part * W + uint64_t(d & f.m[c]) * (256 - W)) >> 8) & f.m[c]);
                }
                return r;
            },
            "coverage spans");
}

TEST_F(DisplayTest, FullCoverageKeepsOnePartInTwoHundredFiftySix)
{
    ASSERT_EQ(Open(4, 1, true), RESULT_OK);
    SetRawPixel(Screen(), 0, 0, 0x00FF0000);
    SetRawPixel(Screen(), 1, 0, 0x00FF0000);
    const uint8_t coverage[2] = { 255, 0 };
    const Span span { 0, 0, 2 };
    Screen()->FillSpansWithCoverage(&span, 1, Color(0, 0, 255, 255), DrawMode::Normal, coverage, 0, 0, 2, nullptr);
    // Weight 255: the colour part (255 * 255) >> 8 = 254 weighted to 253; red
    // keeps 255 / 256 of its old value, which rounds down to nothing.
    EXPECT_EQ(RawPixel(Screen(), 0, 0) & 0xFFFFFF, 0x0000FDu);
    // Weight 0: the pixel keeps its colour.
    EXPECT_EQ(RawPixel(Screen(), 1, 0) & 0xFFFFFF, 0xFF0000u);
    // A count of zero is passed with a real span pointer; nothing is checked afterwards, so the
    // call only has to return.
    Screen()->FillSpansWithCoverage(&span, 0, Color(0, 0, 255, 255), DrawMode::Normal, coverage, 0, 0, 2, nullptr);
}

TEST_F(DisplayTest, PalettisedImageDropsItsSurfaceUntilDrawnAgain)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    std::vector<uint32_t> pixels = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000 };
    DDImage image(dd);
    image.SetPixels(pixels.data(), 2, 2, true);
    ASSERT_TRUE(image.PrepareSurface());
    ASSERT_TRUE(image.ConvertToPalette());
    EXPECT_FALSE(image.HasSurface());
    Graphics g(Screen());
    // The image now has palette pixels and no surface, and this draw must still find the right
    // colours: source pixel (1, 0) is green.
    g.DrawImage(&image, 0, 0);
    EXPECT_EQ(RawPixel(Screen(), 1, 0) & 0xFFFFFF, 0x00FF00u);
}

} // namespace
