// The software fills, lines and blitters of surface images in every destination
// format (32-bit 8-8-8, 16-bit 5-6-5 and 5-5-5): random destinations and random
// sources of every alpha class, compared pixel by pixel with a plain per-pixel
// evaluation of the same integer arithmetic, plus hand-worked values.
#include "DisplayFixture.h"
#include "SurfaceFormulas.h"

#include "framework/graphics/Graphics.h"

#include <functional>

namespace {

// The mask of a 16-bit pixel spread over 32 bits, with green in the upper half and red and blue in
// the lower. The gaps above the fields are at least five bits wide, so one multiplication by a
// weight of up to 32 scales all three channels without one running into the next: green at its
// largest, 63 * 32 = 2016, still fits in the 11 bits from bit 21 up.
uint32_t K(const Format& f)
{
    return f.is565 ? 0x07E0F81Fu : 0x03E07C1Fu;
}
// Doubles the pixel into both halves and keeps each channel once: 5-6-5 green 0x07E0 becomes
// 0x07E00000, while red and blue stay where they are. F folds the word back.
uint32_t S(const Format& f, uint32_t p)
{
    return (p | p << 16) & K(f);
}
// Spreads like S, but for a native source pixel that still carries its alpha in the top byte. The
// lower half is masked before the two are joined, otherwise alpha bits 24 to 26 would land in the
// green field.
uint32_t N(const Format& f, uint32_t n)
{
    return f.is565 ? ((n << 16) | (n & 0xF81F)) & K(f) : ((n << 16) | (n & 0x7C1F)) & K(f);
}
// Goes from an 8-8-8 colour to the spread layout directly, cutting each channel to its top bits.
// In 5-6-5, 0xFF8040 gives red 0xF800, green 0x04000000 and blue 8, together 0x0400F808.
uint32_t T(const Format& f, uint32_t c)
{
    if (f.is565)
        return ((c & 0xFC00) << 11) + ((c >> 3) & 0x1F) + ((c >> 8) & 0xF800);
    return ((c >> 3) & 0x1F) + ((c >> 9) & 0x7C00) + ((c & 0xF800) << 10);
}
// Brings green down beside red and blue. The upper half keeps its copy of green, so only the lower
// 16 bits of the result are the pixel.
uint32_t F(uint32_t v)
{
    return v | (v >> 16);
}

// Blended copy of one source pixel c onto d (run path), colour (r, g, b, A).
uint32_t RefBlend(const Format& f, uint32_t d, uint32_t c, const Color& color)
{
    // The alpha is read from the converted pixel, and alpha 0 returns the destination before any
    // arithmetic, so no rounding can touch it. In the branches below n is never multiplied by its
    // own alpha; only the destination is scaled down by it.
    uint32_t n = Native(f, c), a = n >> 24;
    if (n < 0x01000000)
        return d;
    // Plain white needs no tint, so n is added as it stands. Sending it through the general
    // formulas would scale it by 255 / 256 and darken it.
    if (color.IsWhite()) {
        if (a == 255)
            return Store(f, n);
        // The weight is cut to 32 steps to fit the spread word: alpha 128 gives 128 >> 3 = 16,
        // half of the destination, and from alpha 249 up the weight is 0 and the destination drops
        // out entirely.
        if (f.packed)
            return Store(f, F(((((256 - a) >> 3) * S(f, d)) >> 5) & K(f)) + n);
        // Without the spread word each channel is scaled on its own with the full 256 steps, so
        // the result can differ from the packed branch in the lowest bits.
        if (f.sixteen) {
            uint32_t r = n;
            for (int k = 0; k < 3; ++k)
                r += (((d & f.m[k]) * (256 - a)) >> 8) & f.m[k];
            return Store(f, r);
        }
        // Red and blue share one multiplication and green has its own. Alpha is at least 1 here,
        // so the weight is at most 255 and the products stay inside 32 bits.
        return n + ((((d & 0xFF00FF) * (256 - a)) >> 8) & 0xFF00FF) + ((((d & 0xFF00) * (256 - a)) >> 8) & 0xFF00);
    }
    // The colour's alpha is folded into its channels once, rounding down: (90, 90, 90, 77) gives
    // 77 * 90 / 255 = 27 for each.
    uint32_t A = static_cast<uint32_t>(color.alpha);
    uint32_t fc[3] = { A * uint32_t(color.red) / 255, A * uint32_t(color.green) / 255, A * uint32_t(color.blue) / 255 };
    // Grey is judged after the alpha is folded in, so (10, 200, 30, 0) counts as grey too: all
    // three factors are 0.
    bool grey = fc[0] == fc[1] && fc[1] == fc[2];
    // An opaque pixel under an opaque colour leaves the destination out. The general sum would
    // still give it a weight of D = 1, enough to tip a channel over to the next value.
    bool tinted = a == 255 && A == 255;
    // Source alpha 128 under colour alpha 100 gives 256 - 50 = 206. With colour alpha 0 the weight
    // is the full 256 and the destination's channels come back unchanged.
    uint32_t D = 256 - a * A / 255;
    if (grey && f.packed) {
        // The factor drops to 32 steps like the destination's weight: 128 becomes 16, and 27
        // becomes 3.
        uint32_t f5 = fc[0] >> 3;
        return Store(
            f, tinted ? F(((N(f, n) * f5) >> 5) & K(f)) : F(((N(f, n) * f5 + S(f, d) * (D >> 3)) >> 5) & K(f)));
    }
    if (grey && !f.sixteen) {
        uint32_t fr = fc[0];
        if (tinted)
            return ((((n & 0xFF00FF) * fr) >> 8) & 0xFF00FF) | ((((n & 0xFF00) * fr) >> 8) & 0xFF00);
        return ((((d & 0xFF00FF) * D + (n & 0xFF00FF) * fr) >> 8) & 0xFF00FF)
            | ((((d & 0xFF00) * D + (n & 0xFF00) * fr) >> 8) & 0xFF00);
    }
    // Tints whose channels differ, and 16-bit formats without the spread word, take each channel
    // alone. Every term is masked to its own field, so the additions cannot carry between
    // channels.
    uint32_t r = 0;
    for (int k = 0; k < 3; ++k)
        r += tinted ? (((n & f.m[k]) * fc[k]) >> 8) & f.m[k]
                    : (((d & f.m[k]) * D + (n & f.m[k]) * fc[k]) >> 8) & f.m[k];
    return Store(f, r);
}

uint32_t RefAdd(const Format& f, uint32_t d, uint32_t c, const Color& color)
{
    // A source whose colour bits are all 0 adds nothing and returns the destination as it is,
    // whatever its alpha.
    uint32_t n = Native(f, c);
    if (!(n & 0xFFFFFF))
        return d;
    uint32_t A = static_cast<uint32_t>(color.alpha);
    uint32_t r = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t fk = A * Component(color.ToARGB(), k) / 255;
        // The sum of the two fields is an index into the clamp table, which saturates it: in a
        // five-bit channel 20 + 20 = 40 reads 31. White skips the factor because 255 / 256 would
        // lose a step, 31 * 255 >> 8 being 30.
        uint32_t index = color.IsWhite() ? ((d & f.m[k]) + (n & f.m[k])) >> f.s[k]
                                         : ((d & f.m[k]) >> f.s[k]) + ((((n & f.m[k]) >> f.s[k]) * fk) >> 8);
        r |= static_cast<uint32_t>(f.clamp[k][index]) << f.s[k];
    }
    return Store(f, r);
}

uint32_t RefFast(const Format& f, uint32_t d, uint32_t c)
{
    // This path starts from the unconverted pixel and weights its colour by alpha here, unlike
    // RefBlend. There is no early return for alpha 0; a weight of 0 gives the destination back by
    // itself.
    uint32_t ca = c >> 24;
    // Interpolates all three channels at once with the top five bits of alpha. Where the source
    // field is the smaller one the unsigned difference wraps; adding the destination wraps it back
    // and the mask clears what spilled into the gaps. The weight ends at 31 / 32, so opaque red
    // over black gives 31 * 31 >> 5 = 30.
    if (f.packed) // the display's order is red above green above blue
        return Store(f, F((S(f, d) + (((c >> 27) * (T(f, c) - S(f, d))) >> 5)) & K(f)));
    // The same interpolation in 256 steps, red and blue together and green apart. Full alpha stops
    // just short here as well: 255 over 0 gives 255 * 255 >> 8 = 254.
    if (!f.sixteen) {
        uint32_t r = 0;
        for (uint32_t M : { 0xFF00FFu, 0xFF00u })
            r |= ((d & M) + ((((c & M) - (d & M)) * ca) >> 8)) & M;
        return r;
    }
    // This form scales both sides and adds half a step before the last shift, so it rounds where
    // the two branches above cut off.
    uint32_t r = 0;
    for (int k = 0; k < 3; ++k)
        r += (((d & f.m[k]) * (256 - ca) + ((Component(c, k) * ca * f.m[k]) >> 8) + (f.m[k] >> 1)) >> 8) & f.m[k];
    return Store(f, r);
}

class SurfaceDrawingTest : public DisplayTest {
protected:
    // Draws with `draw` on a scrambled screen and compares every pixel with
    // `expected` (destination before, x, y) for every layout.
    void CheckAllLayouts(const std::function<void(DDImage*, std::mt19937&)>& draw,
        const std::function<uint32_t(const Format&, uint32_t, int, int)>& expected, const char* what, int width = 23,
        int height = 9)
    {
        // For each layout `draw` runs to its end before `expected` is first called. The tests rely
        // on this order: their draw callbacks fill the captured pixels that the expected callbacks
        // read. An ASSERT that fails here leaves only this helper, and the caller's loops go on.
        for (int layout = 0; layout < 3; ++layout) {
            ASSERT_EQ(OpenLayout(layout, width, height), RESULT_OK);
            // A fixed seed per layout makes a failure repeatable. Scramble and `draw` take from
            // the same generator, so one more random call in either changes all the pixels after
            // it.
            std::mt19937 random(1234 + layout);
            Scramble(Screen(), random);
            // Taken after the scramble and before the drawing, since the formulas need the
            // destination as the blitter found it.
            std::vector<uint32_t> before = RawSurface(Screen());
            Format f = FormatOf(*dd);
            draw(Screen(), random);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t want = expected(f, before[size_t(y) * size_t(width) + size_t(x)], x, y);
                    ASSERT_EQ(RawPixel(Screen(), x, y), want)
                        << what << " in " << LayoutName(layout) << " at " << x << "," << y << std::hex << " from "
                        << before[size_t(y) * size_t(width) + size_t(x)];
                }
            // The application goes away before the next layout is opened, so each round starts
            // with a new one.
            app.reset();
        }
    }
};

TEST_F(SurfaceDrawingTest, BlendedRunPathMatchesThePerPixelReference)
{
    // Chosen to reach the branches of RefBlend: no tint, an opaque tint with differing channels,
    // an opaque grey, two translucent greys, and alpha 0, which must leave the destination as it
    // was.
    const Color colors[] = { Color::White, Color(200, 100, 50, 255), Color(128, 128, 128, 255),
        Color(255, 255, 255, 100), Color(90, 90, 90, 77), Color(10, 200, 30, 0) };
    for (const Color& color : colors) {
        for (bool mirrored : { false, true }) {
            std::vector<uint32_t> pixels;
            // Source columns 2 to 18 and rows 1 to 6 land on columns 3 to 19 and rows 2 to 7 of
            // the 23 x 9 screen. A rim stays free on every side, where a pixel drawn outside the
            // area would show.
            Rect part(2, 1, 17, 6);
            int atX = 3, atY = 2;
            CheckAllLayouts(
                [&](DDImage* screen, std::mt19937& random) {
                    pixels = RandomPixels(random, 21 * 8);
                    // Index 23 is row 1, column 2 of the 21-pixel-wide source, the top-left pixel
                    // of `part`, so a partial alpha lies inside the drawn area whatever the random
                    // pixels are.
                    pixels[21 + 2] = 0x80FFFFFF; // partial alpha: the run path
                    MemoryImage source(app.get());
                    source.SetPixels(pixels.data(), 21, 8, true);
                    if (mirrored)
                        EXPECT_TRUE(screen->BlitMirroredNormal(&source, atX, atY, part, color));
                    else
                        EXPECT_TRUE(screen->BlitNormal(&source, atX, atY, part, color));
                },
                [&](const Format& f, uint32_t d, int x, int y) {
                    if (x < atX || y < atY || x >= atX + part.width || y >= atY + part.height)
                        return d;
                    // Mirroring happens within the part, not the whole image: at x = 3 the column
                    // is 16, which is source column 18, the last one of the part.
                    int column = mirrored ? part.width - 1 - (x - atX) : x - atX;
                    uint32_t c = pixels[size_t(part.y + y - atY) * 21 + size_t(part.x + column)];
                    return RefBlend(f, d, c, color);
                },
                mirrored ? "mirrored blend" : "blend");
        }
    }
}

TEST_F(SurfaceDrawingTest, CopyAndFastPathsMatchThePerPixelReference)
{
    std::vector<uint32_t> pixels;
    for (bool fast : { false, true }) {
        CheckAllLayouts(
            [&](DDImage* screen, std::mt19937& random) {
                pixels = RandomPixels(random, 23 * 9);
                // Every alpha above 0 is raised to 255, so a pixel is either clear or opaque and
                // the expected value is the old destination or the plain source.
                if (!fast) // no partial alpha: the copy path
                    for (uint32_t& p : pixels)
                        if ((p >> 24) != 0)
                            p |= 0xFF000000;
                MemoryImage source(app.get());
                source.SetPixels(pixels.data(), 23, 9, true);
                source.SetFastBlitHint(fast);
                EXPECT_TRUE(screen->BlitNormal(&source, 0, 0, Rect(0, 0, 23, 9), Color::White));
            },
            [&](const Format& f, uint32_t d, int x, int y) {
                uint32_t c = pixels[size_t(y) * 23 + size_t(x)];
                if (fast)
                    return RefFast(f, d, c);
                return (c >> 24) == 0 ? d : Store(f, Native(f, c));
            },
            fast ? "fast" : "copy");
    }
}

TEST_F(SurfaceDrawingTest, AdditiveBlitsMatchThePerPixelReference)
{
    // White takes the untinted sum, the second colour a different factor per channel, and the
    // third has alpha 0, so its factors are 0 and the screen must not change.
    for (const Color& color : { Color::White, Color(255, 128, 0, 200), Color(40, 40, 40, 0) }) {
        for (bool mirrored : { false, true }) {
            std::vector<uint32_t> pixels;
            CheckAllLayouts(
                [&](DDImage* screen, std::mt19937& random) {
                    pixels = RandomPixels(random, 10 * 4);
                    MemoryImage source(app.get());
                    source.SetPixels(pixels.data(), 10, 4, true);
                    if (mirrored)
                        EXPECT_TRUE(screen->BlitMirroredAdditive(&source, 5, 3, Rect(0, 0, 10, 4), color));
                    else
                        EXPECT_TRUE(screen->BlitAdditive(&source, 5, 3, Rect(0, 0, 10, 4), color));
                },
                [&](const Format& f, uint32_t d, int x, int y) {
                    if (x < 5 || y < 3 || x >= 15 || y >= 7)
                        return d;
                    int column = mirrored ? 9 - (x - 5) : x - 5;
                    return RefAdd(f, d, pixels[size_t(y - 3) * 10 + size_t(column)], color);
                },
                "additive");
        }
    }
}

// Sources in runs of one alpha class up to 40 pixels long, as sprites have them,
// so that every span is long enough for the row kernels' whole steps and
// leaves tails of every length.
TEST_F(SurfaceDrawingTest, LongRunsMatchThePerPixelReference)
{
    // 83 is odd, so even a run that fills a whole row leaves a tail after steps of 2, 4, 8 or 16
    // pixels.
    constexpr int kWidth = 83, kHeight = 7;
    auto longRuns = [](std::mt19937& random) {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        const uint32_t alphas[] = { 0, 255, 1, 128, 254 };
        uint32_t alpha = 0;
        // `left` starts at 0, so the first pixel picks a run at once. A new run is at least 1
        // long, which keeps the unsigned counter from passing below 0. Runs are counted through
        // the whole array and may go on into the next row.
        for (size_t i = 0, left = 0; i < pixels.size(); ++i, --left) {
            if (left == 0) {
                left = 1 + random() % 40;
                alpha = random() % 3 == 0 ? 256 : alphas[random() % 5]; // 256: a new alpha every pixel
            }
            uint32_t a = alpha == 256 ? random() % 256 : alpha;
            pixels[i] = (a << 24) | (random() & 0xFFFFFF);
        }
        return pixels;
    };
    const Color colors[] = { Color::White, Color(255, 160, 64, 200), Color(255, 255, 255, 100),
        Color(200, 100, 50, 255), Color(40, 40, 40, 0) };
    for (const Color& color : colors)
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive })
            for (bool mirrored : { false, true }) {
                std::vector<uint32_t> pixels;
                CheckAllLayouts(
                    [&](DDImage* screen, std::mt19937& random) {
                        pixels = longRuns(random);
                        MemoryImage source(app.get());
                        source.SetPixels(pixels.data(), kWidth, kHeight, true);
                        Rect whole(0, 0, kWidth, kHeight);
                        if (mode == DrawMode::Additive)
                            EXPECT_TRUE(mirrored ? screen->BlitMirroredAdditive(&source, 0, 0, whole, color)
                                                 : screen->BlitAdditive(&source, 0, 0, whole, color));
                        else
                            EXPECT_TRUE(mirrored ? screen->BlitMirroredNormal(&source, 0, 0, whole, color)
                                                 : screen->BlitNormal(&source, 0, 0, whole, color));
                    },
                    [&](const Format& f, uint32_t d, int x, int y) {
                        int column = mirrored ? kWidth - 1 - x : x;
                        uint32_t c = pixels[size_t(y) * kWidth + size_t(column)];
                        return mode == DrawMode::Additive ? RefAdd(f, d, c, color) : RefBlend(f, d, c, color);
                    },
                    mode == DrawMode::Additive ? "long additive runs" : "long blended runs", kWidth, kHeight);
            }
}

TEST_F(SurfaceDrawingTest, PalettisedSourcesDrawLikeTheirPixels)
{
    std::vector<uint32_t> pixels;
    CheckAllLayouts(
        [&](DDImage* screen, std::mt19937& random) {
            // Clear, opaque and partial alphas together, in so few colours that the 24 pixels must
            // repeat them. `pixels` keeps the true colours, so the expected values do not depend
            // on the conversion.
            uint32_t palette[5] = { 0x00000000, 0xFF102030, 0x80FF0000, 0xFFFFFFFF, 0x40FFFF00 };
            pixels.resize(8 * 3);
            for (uint32_t& p : pixels)
                p = palette[random() % 5];
            MemoryImage source(app.get());
            source.SetPixels(pixels.data(), 8, 3, true);
            ASSERT_TRUE(source.ConvertToPalette());
            EXPECT_TRUE(screen->BlitNormal(&source, 1, 1, Rect(0, 0, 8, 3), Color::White));
            EXPECT_TRUE(screen->BlitAdditive(&source, 12, 1, Rect(0, 0, 8, 3), Color::White));
        },
        [&](const Format& f, uint32_t d, int x, int y) {
            // The normal blit covers columns 1 to 8 and the additive one columns 12 to 19. They do
            // not overlap, so each pixel is judged by one formula only.
            if (y >= 1 && y < 4 && x >= 1 && x < 9)
                return RefBlend(f, d, pixels[size_t(y - 1) * 8 + size_t(x - 1)], Color::White);
            if (y >= 1 && y < 4 && x >= 12 && x < 20)
                return RefAdd(f, d, pixels[size_t(y - 1) * 8 + size_t(x - 12)], Color::White);
            return d;
        },
        "palettised");
}

// Opaque palettised sprites take the copy path: long visible runs of every
// length between clear ones, whole rows without clear pixels, and a part of
// the image that starts inside a run, each pixel its palette colour.
TEST_F(SurfaceDrawingTest, LongPalettisedRunsCopyTheirColours)
{
    constexpr int kWidth = 61, kHeight = 7;
    std::vector<uint32_t> pixels;
    for (bool keyed : { true, false }) {
        CheckAllLayouts(
            [&](DDImage* screen, std::mt19937& random) {
                pixels.assign(size_t(kWidth) * kHeight, 0);
                for (int y = 0; y < kHeight; ++y) {
                    int x = 0;
                    // Row 0 gets runs of 1, 4, 7, 10, 13 and 16 pixels and a last one of 19 cut to
                    // 10 at the edge. Each row starts one longer, which shifts all its run
                    // borders.
                    for (int run = 1 + y; x < kWidth; run = run % 29 + 3) {
                        // Decided once per run from its starting column, so neighbouring runs can
                        // come out alike and join into a longer one. Without `keyed` no run is
                        // clear.
                        const bool clear = keyed && (x / 7 + y) % 3 == 0;
                        // Each visible pixel draws one of at most 200 colours, so runs are not of
                        // a single colour and a pixel copied from the wrong column is likely to
                        // show.
                        for (int k = 0; k < run && x < kWidth; ++k, ++x)
                            pixels[size_t(y) * kWidth + size_t(x)]
                                = clear ? 0 : 0xFF000000u | (0x0A1F33u * (1 + random() % 200) & 0xFFFFFF);
                    }
                }
                MemoryImage source(app.get());
                source.SetPixels(pixels.data(), kWidth, kHeight, true);
                ASSERT_TRUE(source.ConvertToPalette());
                EXPECT_TRUE(screen->BlitNormal(&source, 0, 0, Rect(0, 0, kWidth, kHeight), Color::White));
                EXPECT_TRUE(screen->BlitNormal(&source, 3, 0, Rect(5, 0, kWidth - 5, 2), Color::White));
            },
            [&](const Format& f, uint32_t d, int x, int y) {
                // The second blit puts source columns 5 to 60 on screen columns 3 to 58, hence x +
                // 2. Its clear pixels leave the first blit showing, so the two blends are nested
                // in drawing order.
                if (y < 2 && x >= 3 && x < kWidth - 2)
                    d = RefBlend(f, RefBlend(f, d, pixels[size_t(y) * kWidth + size_t(x)], Color::White),
                        pixels[size_t(y) * kWidth + size_t(x + 2)], Color::White);
                else
                    d = RefBlend(f, d, pixels[size_t(y) * kWidth + size_t(x)], Color::White);
                return d;
            },
            keyed ? "keyed palettised runs" : "opaque palettised rows", kWidth, kHeight);
    }
}

TEST_F(SurfaceDrawingTest, FillsMatchThePerPixelReference)
{
    for (const Color& color : { Color(255, 255, 255), Color(10, 200, 77), Color(10, 200, 77, 100), Color(255, 0, 0, 0),
             Color(255, 0, 0, 128) }) {
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
            Rect area(2, 1, 15, 6);
            CheckAllLayouts([&](DDImage* screen, std::mt19937&) { screen->FillRect(area, color, mode); },
                [&](const Format& f, uint32_t d, int x, int y) -> uint32_t {
                    if (x < area.x || y < area.y || x >= area.x + area.width || y >= area.y + area.height)
                        return d;
                    uint32_t A = uint32_t(color.alpha);
                    uint32_t c[3] = { uint32_t(color.red), uint32_t(color.green), uint32_t(color.blue) };
                    uint32_t r = 0;
                    // The colour is weighted by alpha with a division by 255, then cut to the
                    // channel's width: red 255 at alpha 128 gives 128, which is 16 in five bits.
                    if (mode == DrawMode::Additive) {
                        for (int k = 0; k < 3; ++k) {
                            uint32_t v = (A * c[k] / 255) >> (8 - f.w[k]);
                            r |= uint32_t(f.clamp[k][v + ((d & f.m[k]) >> f.s[k])]) << f.s[k];
                        }
                        return Store(f, r);
                    }
                    // Opaque fills ignore the destination. 16-bit formats scale by (c + 1) / 256,
                    // so 255 fills the field completely; the 32-bit format scales by c / 256.
                    if (A == 255) {
                        for (int k = 0; k < 3; ++k)
                            r |= ((f.m[k] * (f.sixteen ? c[k] + 1 : c[k])) >> 8) & f.m[k];
                        return Store(f, r);
                    }
                    // The colour's share is rounded by a shift and then raised by one: green 200
                    // at alpha 100 gives (20000 + 127) >> 8 = 78, used as 79 / 256.
                    for (int k = 0; k < 3; ++k) {
                        r += ((f.m[k] * (((A * c[k] + (f.sixteen ? 128 : 127)) >> 8) + 1)) >> 8) & f.m[k];
                        r += (((d & f.m[k]) * (256 - A) + (f.sixteen ? f.m[k] : 0)) >> 8) & f.m[k];
                    }
                    return Store(f, r);
                },
                "fill");
        }
    }
}

TEST_F(SurfaceDrawingTest, LinesBlendEachSteppedPixel)
{
    for (const Color& color : { Color(200, 100, 50), Color(200, 100, 50, 90) }) {
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
            CheckAllLayouts([&](DDImage* screen, std::mt19937&) { screen->DrawLine(0, 0, 4, 1, color, mode); },
                [&](const Format& f, uint32_t d, int x, int y) -> uint32_t {
                    // The line from (0, 0) to (4, 1) climbs a quarter row per column. At x = 2 it
                    // is exactly half way and still belongs to row 0.
                    bool on = (y == 0 && x <= 2) || (y == 1 && (x == 3 || x == 4));
                    if (!on)
                        return d;
                    uint32_t A = uint32_t(color.alpha);
                    uint32_t c[3] = { uint32_t(color.red), uint32_t(color.green), uint32_t(color.blue) };
                    uint32_t r = 0;
                    // Outside additive mode lines add half of m before the shift, which fills do
                    // not, so the two formulas cannot be shared.
                    for (int k = 0; k < 3; ++k) {
                        uint32_t m = f.m[k];
                        if (mode == DrawMode::Additive)
                            r |= uint32_t(f.clamp[k][((d & m) >> f.s[k]) + ((A * c[k] / 255) >> (8 - f.w[k]))])
                                << f.s[k];
                        else if (A == 255)
                            r |= ((c[k] * m + (m >> 1)) >> 8) & m;
                        else
                            r += (((((A * c[k] + 128) >> 8) * m) + (m >> 1)) >> 8 & m)
                                + ((((d & m) * (256 - A) + (m >> 1)) >> 8) & m);
                    }
                    return Store(f, r);
                },
                "line");
        }
    }
}

// Worked values.

TEST_F(DisplayTest, LineWalksTheExpectedPixels)
{
    ASSERT_EQ(Open(12, 8, true), RESULT_OK);
    struct Case {
        double x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    };
    // The third case is the second drawn backwards and must light the same pixels. The fourth
    // shows that fractional ends are cut, not rounded: 2.7 starts at column 2. A line of no length
    // still lights one pixel.
    const Case cases[] = {
        { 0, 0, 3, 3, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } },
        { 0, 0, 4, 1, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 1 }, { 4, 1 } } },
        { 4, 1, 0, 0, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 1 }, { 4, 1 } } },
        { 2.7, 5.0, 9.2, 5.0, { { 2, 5 }, { 3, 5 }, { 4, 5 }, { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 5 }, { 9, 5 } } },
        { 6, 6, 6, 6, { { 6, 6 } } },
    };
    for (const Case& c : cases) {
        // Black wipes the line of the case before, since any pixel that is not black counts as lit
        // below.
        Screen()->FillRect(Rect(0, 0, 12, 8), Color(0, 0, 0), DrawMode::Normal);
        Screen()->DrawLine(c.x1, c.y1, c.x2, c.y2, Color(255, 255, 255), DrawMode::Normal);
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                if (RawPixel(Screen(), x, y) & 0xFFFFFF)
                    lit.emplace_back(x, y);
        // The scan goes row by row but pairs sort by x first, so both lists are sorted before they
        // are compared.
        std::sort(lit.begin(), lit.end());
        std::vector<std::pair<int, int>> want = c.pixels;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(lit, want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(DisplayTest, WorkedFillAndBlitValues)
{
    // Set before Open so that the display comes up in 5-6-5; the raw values expected below are
    // 16-bit words.
    Facility().SetDesktopFormat(platform::DisplayPixelFormat::Rgb565());
    ASSERT_EQ(Open(8, 4, true), RESULT_OK);
    DDImage* screen = Screen();
    screen->FillRect(Rect(0, 0, 1, 1), Color(255, 255, 255), DrawMode::Normal);
    EXPECT_EQ(RawPixel(screen, 0, 0), 0xFFFFu);
    screen->FillRect(Rect(1, 0, 1, 1), Color(0, 0, 0), DrawMode::Normal);
    screen->FillRect(Rect(1, 0, 1, 1), Color(255, 0, 0, 128), DrawMode::Additive);
    EXPECT_EQ(RawPixel(screen, 1, 0), 0x8000u); // red field 16
    // The red field goes from 16 to 32, clamped to 31, and then from 31 to 47, clamped to 31
    // again: a full channel must stay full.
    screen->FillRect(Rect(1, 0, 1, 1), Color(255, 0, 0, 128), DrawMode::Additive);
    screen->FillRect(Rect(1, 0, 1, 1), Color(255, 0, 0, 128), DrawMode::Additive);
    EXPECT_EQ(RawPixel(screen, 1, 0), 0xF800u); // saturated at 31

    MemoryImage red(app.get());
    uint32_t redPixel = 0xFFFF0000;
    red.SetPixels(&redPixel, 1, 1, true);
    screen->FillRect(Rect(2, 0, 2, 1), Color(0, 0, 0), DrawMode::Normal);
    screen->BlitNormal(&red, 2, 0, Rect(0, 0, 1, 1), Color(255, 255, 255, 254)); // the run path
    red.SetFastBlitHint(true);
    screen->BlitNormal(&red, 3, 0, Rect(0, 0, 1, 1), Color::White);
    EXPECT_EQ(RawPixel(screen, 3, 0), 0xF000u); // the fast path stops at 30 of 31
    // With the hint off the same opaque pixel is copied instead of interpolated and keeps its full
    // 31.
    red.SetFastBlitHint(false);
    screen->BlitNormal(&red, 2, 0, Rect(0, 0, 1, 1), Color::White);
    EXPECT_EQ(RawPixel(screen, 2, 0), 0xF800u);

    // Additive 5-6-5: red 20 + 20 saturates at 31, green 40 + 40 at 63, no carry.
    SetRawPixel(screen, 4, 0, (20u << 11) | (40u << 5));
    // The 8-bit values come out as 164 and 162, whose top five and six bits are again 20 and 40.
    // Blue stays 0, so a carry out of green or red would show in the result.
    uint32_t addPixel = 0xFF000000 | (20u * 255 / 31) << 16 | (40u * 255 / 63 + 1) << 8;
    MemoryImage add(app.get());
    add.SetPixels(&addPixel, 1, 1, true);
    screen->BlitAdditive(&add, 4, 0, Rect(0, 0, 1, 1), Color::White);
    EXPECT_EQ(RawPixel(screen, 4, 0), 0xFFE0u);

    // Grey (128, 128, 128) scales opaque pixels by 16 / 32: white's 31, 63, 31
    // become 15, 31, 15.
    uint32_t white = 0xFFFFFFFF;
    MemoryImage whiteImage(app.get());
    whiteImage.SetPixels(&white, 1, 1, true);
    screen->BlitNormal(&whiteImage, 5, 0, Rect(0, 0, 1, 1), Color(128, 128, 128));
    EXPECT_EQ(RawPixel(screen, 5, 0), (15u << 11) | (31u << 5) | 15u);
}

TEST_F(DisplayTest, LongRunsWalkLikeShortOnes)
{
    ASSERT_EQ(Open(600, 2, true), RESULT_OK);
    // 599 equal translucent pixels form one long run, ended by the opaque black one, which the
    // loop below leaves out.
    std::vector<uint32_t> pixels(600, 0x80336699);
    pixels[599] = 0xFF000000;
    MemoryImage source(app.get());
    source.SetPixels(pixels.data(), 600, 1, true);
    Screen()->FillRect(Rect(0, 0, 600, 2), Color(255, 255, 255), DrawMode::Normal);
    Screen()->BlitNormal(&source, 0, 0, Rect(0, 0, 600, 1), Color::White);
    // One pixel of the same source over the same white gives the reference value, so the test
    // needs no blending formula of its own.
    Screen()->BlitNormal(&source, 0, 1, Rect(0, 0, 1, 1), Color::White);
    for (int x = 0; x < 599; ++x)
        ASSERT_EQ(RawPixel(Screen(), x, 0), RawPixel(Screen(), 0, 1)) << x;
}

TEST_F(DisplayTest, MirroredDrawPutsTheFirstColumnLast)
{
    ASSERT_EQ(Open(16, 2, true), RESULT_OK);
    uint32_t pixels[3] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF };
    MemoryImage source(app.get());
    source.SetPixels(pixels, 3, 1, true);
    Graphics g(Screen());
    // The picture covers columns 10 to 12, so 10 is its left edge after mirroring: red, first in
    // the source, ends at 12 and blue at 10.
    g.DrawImageMirrored(&source, 10, 0, Rect(0, 0, 3, 1));
    EXPECT_EQ(RawPixel(Screen(), 12, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(RawPixel(Screen(), 10, 0) & 0xFFFFFF, 0x0000FFu);
}

} // namespace
