// The in-memory image's rotation: its bounds, the per-row span limits, the
// bilinear sample and the normal, tinted and additive blends, checked against
// hand-worked integer results; and the float-position drawing of Graphics that
// goes through it.
#include "TestDoubles.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/MemoryImageResample.h"
#include "support/FakeGraphicsApp.h"

#include "PixelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

class RotationTest : public PixelTest {
protected:
    // Source pixels with distinct colours.
    static std::vector<uint32_t> Distinct(int width, int height, uint32_t alpha = 255)
    {
        std::vector<uint32_t> words;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                words.push_back(Word(alpha, 30 * x + 20, 40 * y + 10, 255 - 25 * (x + y)));
        return words;
    }
};

TEST_F(RotationTest, BoundsAreTheTurnedCornersCutToTheClip)
{
    RectD bounds;
    ASSERT_TRUE(GetRotatedDrawBounds(10, 20, Rect(5, 5, 4, 2), Rect(0, 0, 100, 100), bounds, 0, 0, 0));
    EXPECT_EQ(bounds, RectD(10, 20, 4, 2));

    // A quarter turn about the top-left corner: the right edge goes up (positive
    // angles turn counter-clockwise on the screen).
    ASSERT_TRUE(
        GetRotatedDrawBounds(10, 20, Rect(0, 0, 4, 2), Rect(0, 0, 100, 100), bounds, 0, 0, std::numbers::pi / 2));
    EXPECT_NEAR(bounds.x, 10, 1e-5);
    EXPECT_NEAR(bounds.y, 16, 1e-5);
    EXPECT_NEAR(bounds.width, 2, 1e-5);
    EXPECT_NEAR(bounds.height, 4, 1e-5);

    // About the centre of a 4 x 2 source the turned box is 2 x 4 around (12, 21).
    ASSERT_TRUE(
        GetRotatedDrawBounds(10, 20, Rect(0, 0, 4, 2), Rect(0, 0, 100, 100), bounds, 2, 1, std::numbers::pi / 2));
    EXPECT_NEAR(bounds.x, 11, 1e-5);
    EXPECT_NEAR(bounds.y, 19, 1e-5);

    ASSERT_TRUE(GetRotatedDrawBounds(10.5f, 20, Rect(0, 0, 4, 2), Rect(0, 0, 12, 21), bounds, 0, 0, 0));
    EXPECT_EQ(bounds, RectD(10.5, 20, 1.5, 1));
    EXPECT_FALSE(GetRotatedDrawBounds(10, 20, Rect(0, 0, 4, 2), Rect(0, 0, 10, 100), bounds, 0, 0, 0));
    EXPECT_FALSE(GetRotatedDrawBounds(10, 20, Rect(0, 0, 0, 2), Rect(0, 0, 100, 100), bounds, 0, 0, 0));
    EXPECT_FALSE(GetRotatedDrawBounds(NAN, 20, Rect(0, 0, 4, 2), Rect(0, 0, 100, 100), bounds, 0, 0, 0));
}

TEST_F(RotationTest, UnturnedAtAWholePositionDrawsTheInnerColumnsAndAllButTheLastRow)
{
    // The sample sits 1/65536 right of and below each texel: the texel weighs
    // (65534 x 255) >> 16 = 254, A = 254 >= 251, and each channel becomes
    // (c x 254) >> 8. The span limits leave out the first column, the last column
    // and the last row.
    const int w = 5, h = 4;
    std::vector<uint32_t> words = Distinct(w, h);
    words[size_t(1) * w + 2] = 0xFFFFFFFFu;
    auto source = Make(w, h, words);
    auto dest = Filled(12, 10, 0xFF000000u);
    dest->DrawImageAtFloat(source.get(), 3, 2, Rect(0, 0, w, h), Rect(0, 0, 12, 10), Color::White, DrawMode::Normal);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            int sx = x - 3, sy = y - 2;
            uint32_t expected = 0xFF000000u;
            if (sx >= 1 && sx <= w - 2 && sy >= 0 && sy <= h - 2) {
                uint32_t s = words[size_t(sy) * w + size_t(sx)];
                expected = Word(255, R(s) * 254 >> 8, G(s) * 254 >> 8, B(s) * 254 >> 8);
            }
            ASSERT_EQ(At(*dest, x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(At(*dest, 5, 3), Word(255, 253, 253, 253)); // white becomes 253
    EXPECT_TRUE(source->drawn);
}

TEST_F(RotationTest, AHalfPixelPositionWeighsNeighboursEqually)
{
    // At x = 0.5 destination column 1 samples u = 0.5: fu = 32769, the two texels
    // weigh (32766 x 255) >> 16 = 127 and (32768 x 255) >> 16 = 127, A = 254.
    // Red (0 + 200) x 127 >> 8 = 99 and (200 + 100) x 127 >> 8 = 148. Row 1 would
    // need a row below the source and is left out.
    auto source = Make(3, 2,
        { Word(255, 0, 0, 0), Word(255, 200, 0, 0), Word(255, 100, 0, 0), Word(255, 0, 0, 0), Word(255, 0, 0, 0),
            Word(255, 0, 0, 0) });
    auto dest = Filled(5, 3, 0);
    dest->DrawImageAtFloat(source.get(), 0.5f, 0, Rect(0, 0, 3, 2), Rect(0, 0, 5, 3), Color::White, DrawMode::Normal);
    std::vector<uint32_t> expected(15, 0);
    expected[1] = Word(255, 99, 0, 0);
    expected[2] = Word(255, 148, 0, 0);
    EXPECT_EQ(Words(*dest), expected);
}

TEST_F(RotationTest, BlendsTintsAndAdditionHandWorked)
{
    struct Case {
        const char* what;
        uint32_t texel;
        Color color;
        DrawMode mode;
        uint32_t before, after;
    };
    const Case cases[] = {
        // Texel alpha 128: weight (65534 x 128) >> 16 = 127, S = (c x 127) >> 8 =
        // (99, 49, 24); k = 129. Over an opaque pixel n = 0: red
        // (((10 x 255) >> 8) x 129 + 256 x 99) / 256 = 103.
        { "translucent over opaque", Word(128, 200, 100, 50), Color::White, DrawMode::Normal, Word(255, 10, 20, 30),
            Word(255, 103, 58, 38) },
        // Over nothing n = (256 x 129) >> 8 = 129: red 256 x 99 / 127 = 199, alpha 126.
        { "translucent over nothing", Word(128, 200, 100, 50), Color::White, DrawMode::Normal, 0,
            Word(126, 199, 98, 48) },
        // A tint scales the weights by its alpha: (254 x 255) >> 8 = 253, still
        // opaque; red (255 x 253 x 256) >> 16 = 252, green
        // (((255 x 253) >> 8) x 129) >> 8 = 126, blue 0.
        { "tinted", 0xFFFFFFFFu, Color(255, 128, 0, 255), DrawMode::Normal, 0, Word(255, 252, 126, 0) },
        // Tint alpha 128 halves the coverage to (254 x 128) >> 8 = 127 and blends.
        { "tinted translucent", 0xFFFFFFFFu, Color(255, 255, 255, 128), DrawMode::Normal, Word(255, 0, 0, 0),
            Word(255, 126, 126, 126) },
        // Additive: (c x 254) >> 8 = (198, 99, 49) added and saturated, alpha kept.
        { "additive", Word(255, 200, 100, 50), Color::White, DrawMode::Additive, Word(77, 20, 20, 20),
            Word(77, 218, 119, 69) },
        { "additive saturates", Word(255, 200, 100, 50), Color::White, DrawMode::Additive, Word(0, 100, 200, 250),
            Word(0, 255, 255, 255) },
        // Additive tint (255, 128, 0, 128): t' = (128, 64, 0); red
        // (((200 x 254) >> 8) x 128) >> 8 = 99, green (100 x 254 x 64) >> 16 = 24.
        { "additive tinted", Word(255, 200, 100, 50), Color(255, 128, 0, 128), DrawMode::Additive, Word(77, 20, 20, 20),
            Word(77, 119, 44, 20) },
        // Any mode but the normal one adds.
        { "mode 2 adds", Word(255, 200, 100, 50), Color::White, static_cast<DrawMode>(2), Word(77, 20, 20, 20),
            Word(77, 218, 119, 69) },
        // A transparent texel gives A = 0 and leaves the pixel.
        { "transparent", 0x00FFFFFFu, Color::White, DrawMode::Normal, Word(3, 4, 5, 6), Word(3, 4, 5, 6) },
    };
    for (const Case& c : cases) {
        // A 3 x 2 source drawn unturned at (0, 0) draws exactly its texel (1, 0).
        auto source = Filled(3, 2, c.texel);
        auto dest = Filled(3, 2, c.before);
        dest->DrawImageRotated(source.get(), 0, 0, Rect(0, 0, 3, 2), Rect(0, 0, 3, 2), c.color, c.mode, 0, 0, 0);
        EXPECT_EQ(At(*dest, 1, 0), c.after) << c.what;
        EXPECT_EQ(At(*dest, 0, 0), c.before) << c.what;
        EXPECT_EQ(At(*dest, 1, 1), c.before) << c.what;
    }
}

TEST_F(RotationTest, AdditiveRotationKeepsEveryDestinationAlpha)
{
    RandomGenerator random;
    random.SetSeed(5);
    std::vector<uint32_t> sourceWords(64), destWords(400);
    for (uint32_t& w : sourceWords)
        w = random.Next();
    for (uint32_t& w : destWords)
        w = random.Next();
    auto source = Make(8, 8, sourceWords);
    auto dest = Make(20, 20, destWords);
    dest->DrawImageRotated(source.get(), 6.3f, 5.1f, Rect(0, 0, 8, 8), Rect(0, 0, 20, 20), Color(90, 200, 30, 170),
        DrawMode::Additive, 0.7, 4, 4);
    std::vector<uint32_t> after = Words(*dest);
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i] >> 24, destWords[i] >> 24) << i;
        changed += after[i] != destWords[i];
    }
    EXPECT_GT(changed, 20);
}

TEST_F(RotationTest, AQuarterTurnMovesTheRightHalfUp)
{
    // Left half red, right half blue, turned a quarter about the centre.
    std::vector<uint32_t> words(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            words[size_t(y) * 8 + size_t(x)] = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
    auto source = Make(8, 8, words);
    auto dest = Filled(30, 30, 0);
    dest->DrawImageRotated(source.get(), 10, 10, Rect(0, 0, 8, 8), Rect(0, 0, 30, 30), Color::White, DrawMode::Normal,
        std::numbers::pi / 2, 4, 4);
    uint32_t top = At(*dest, 14, 12), bottom = At(*dest, 14, 16);
    EXPECT_GT(B(top), 200u);
    EXPECT_EQ(R(top), 0u);
    EXPECT_GT(R(bottom), 200u);
    EXPECT_EQ(B(bottom), 0u);
    EXPECT_EQ(At(*dest, 9, 14), 0u); // outside the turned square
}

TEST_F(RotationTest, RotationNeverSamplesOutsideTheSourceRectangle)
{
    // A red and blue rectangle inside a green frame, at any angle, position and
    // centre: the span limits keep every sample and its neighbours inside, so no
    // green reaches the destination.
    std::vector<uint32_t> words(12 * 10, 0xFF00FF00u);
    for (int y = 2; y < 8; ++y)
        for (int x = 3; x < 10; ++x)
            words[size_t(y) * 12 + size_t(x)] = ((x + y) % 3) ? 0xFFFF0000u : 0xC00000FFu;
    auto source = Make(12, 10, words);
    ASSERT_TRUE(source->ConvertToPalette());
    RandomGenerator random;
    random.SetSeed(31);
    auto uniform = [&](double low, double high) { return low + (high - low) * (random.Next() % 100000) / 100000.0; };
    for (int i = 0; i < 300; ++i) {
        auto dest = Filled(40, 40, 0xFF000000u);
        dest->DrawImageRotated(source.get(), float(uniform(-5, 35)), float(uniform(-5, 35)), Rect(3, 2, 7, 6),
            Rect(0, 0, 40, 40), i % 3 ? Color::White : Color(200, 100, 50, 150),
            i % 4 ? DrawMode::Normal : DrawMode::Additive, uniform(-7, 7), float(uniform(-3, 10)),
            float(uniform(-3, 9)));
        for (uint32_t w : Words(*dest))
            ASSERT_EQ(G(w), 0u) << i;
    }
    EXPECT_TRUE(source->colorTable); // read through the palette, which it keeps
}

TEST_F(RotationTest, AClippedDrawPaintsWhatTheWholeDrawPaintsInsideTheClip)
{
    // A screen painted again only where it changed clips each draw to the
    // changed part: the pixels there must be those of the whole draw, wherever
    // the clip cuts the turned box (half-pixel places, half turns, any angle).
    std::vector<uint32_t> words(9 * 7);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = 0xFF000000u | uint32_t(i * 0x030507u + 0x102030u);
    auto source = Make(9, 7, words);
    RandomGenerator random;
    random.SetSeed(7);
    auto below = [&](int n) { return int(random.Next() % uint32_t(n)); };
    for (int i = 0; i < 200; ++i) {
        const double angles[] = { 0, std::numbers::pi, std::numbers::pi / 2, -std::numbers::pi / 2, 0.7, -2.3 };
        const double angle = angles[i % 6];
        const float x = 8 + float(below(16)) + (i % 3 == 0 ? 0.5f : i % 3 == 1 ? 0.25f : 0.0f);
        const float y = 8 + float(below(16)) + (i % 4 == 0 ? 0.5f : 0.0f);
        const float cx = i % 2 ? 4.5f : 4.0f, cy = i % 2 ? 3.5f : 3.0f;
        auto whole = Filled(40, 40, 0xFF000000u);
        whole->DrawImageRotated(
            source.get(), x, y, Rect(0, 0, 9, 7), Rect(0, 0, 40, 40), Color::White, DrawMode::Normal, angle, cx, cy);
        const Rect clip(int(x) - 2 + below(10), int(y) - 2 + below(8), 1 + below(14), 1 + below(12));
        auto part = Filled(40, 40, 0xFF000000u);
        part->DrawImageRotated(
            source.get(), x, y, Rect(0, 0, 9, 7), clip, Color::White, DrawMode::Normal, angle, cx, cy);
        for (int py = 0; py < 40; ++py)
            for (int px = 0; px < 40; ++px) {
                const bool inside
                    = px >= clip.x && px < clip.x + clip.width && py >= clip.y && py < clip.y + clip.height;
                ASSERT_EQ(At(*part, px, py), inside ? At(*whole, px, py) : 0xFF000000u)
                    << "case " << i << " at " << px << "," << py << " angle " << angle << " place " << x << "," << y;
            }
    }
}

TEST_F(RotationTest, EarlyExitsLeaveTheDestinationAndItsChangeCount)
{
    auto source = Filled(4, 4, 0xFFFFFFFFu);
    auto dest = Filled(10, 10, 0);
    const int before = dest->changeCount;
    auto rotate = [&](Image* from, float x, const Rect& s, double angle) {
        dest->DrawImageRotated(from, x, 2, s, Rect(0, 0, 10, 10), Color::White, DrawMode::Normal, angle, 2, 2);
    };
    rotate(source.get(), 40, Rect(0, 0, 4, 4), 0.3); // bounds outside the clip
    rotate(source.get(), 2, Rect(1, 1, 4, 4), 0.3); // source rectangle beyond the image
    rotate(source.get(), 2, Rect(-1, 0, 4, 4), 0.3);
    rotate(source.get(), 2, Rect(0, 0, 4, 4), NAN);
    rotate(source.get(), INFINITY, Rect(0, 0, 4, 4), 0.3);
    RecordingImage foreign(4, 4);
    rotate(&foreign, 2, Rect(0, 0, 4, 4), 0.3);
    EXPECT_TRUE(foreign.drawn);
    EXPECT_EQ(dest->changeCount, before);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(100, 0u));

    // Far away but finite positions and centres draw nothing and do not fail.
    rotate(source.get(), 1e30f, Rect(0, 0, 4, 4), 0.3);
    dest->DrawImageRotated(
        source.get(), 2, 2, Rect(0, 0, 4, 4), Rect(0, 0, 10, 10), Color::White, DrawMode::Normal, 0.3, 3e9f, -3e9f);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(100, 0u));
}

TEST_F(RotationTest, GraphicsFloatPositionsDrawThroughTheRotation)
{
    const int w = 5, h = 4;
    std::vector<uint32_t> words = Distinct(w, h);
    auto source = Make(w, h, words);
    auto expectedAt = [&](int ox, int oy, const Rect& clip) {
        auto reference = Filled(16, 16, 0);
        reference->DrawImageRotated(
            source.get(), float(ox), float(oy), Rect(0, 0, w, h), clip, Color::White, DrawMode::Normal, 0, 0, 0);
        return Words(*reference);
    };

    // Translation and clip of the context apply; the drawn pixels are those of
    // the unturned rotation at the translated place.
    auto dest = Filled(16, 16, 0);
    Graphics g(dest.get());
    g.Translate(2, 3);
    g.DrawImageAtFloat(source.get(), 1, 1, Rect(0, 0, w, h));
    EXPECT_EQ(Words(*dest), expectedAt(3, 4, Rect(0, 0, 16, 16)));
    EXPECT_NE(At(*dest, 4, 4), 0u);

    auto narrowed = Filled(16, 16, 0);
    Graphics clipped(narrowed.get());
    clipped.NarrowClipRect(0, 0, 5, 16);
    clipped.DrawImageRotatedAtFloat(source.get(), 3, 4, 0, 0, 0);
    EXPECT_EQ(Words(*narrowed), expectedAt(3, 4, Rect(0, 0, 5, 16)));

    // A plain transform drawn at a float position centres the image on it.
    auto transformed = Filled(16, 16, 0);
    Graphics t(transformed.get());
    AffineTransform plain;
    t.DrawImageTransformedAtFloat(source.get(), plain, 5, 5.5f);
    EXPECT_EQ(Words(*transformed), expectedAt(3, 4, Rect(0, 0, 16, 16)));

    // A source rectangle reaching outside the image draws nothing.
    auto refused = Filled(16, 16, 0);
    Graphics r(refused.get());
    Rect beyond(2, 0, w, h);
    r.DrawImageRotatedAtFloat(source.get(), 3, 4, 0.5, 1, 1, &beyond);
    r.DrawImageAtFloat(source.get(), 3, 4, beyond);
    EXPECT_EQ(Words(*refused), std::vector<uint32_t>(256, 0u));
}

TEST_F(RotationTest, GraphicsStretchesReachTheImage)
{
    auto source = Filled(2, 2, 0xFFFFFFFFu);
    auto dest = Filled(8, 8, 0);
    Graphics g(dest.get());
    g.SetQuickStretch(true);
    g.DrawImageScaled(source.get(), 1, 1, 4, 4);
    g.DrawImagePartScaled(source.get(), Rect(5, 5, 2, 2), Rect(1, 1, 2, 2)); // beyond the image: refused
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            ASSERT_EQ(At(*dest, x, y), inside ? Word(255, 254, 254, 254) : 0u) << x << "," << y;
        }
}

} // namespace
