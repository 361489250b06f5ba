// A colour of alpha 0 changes no pixel, whichever way it is drawn: every draw of
// the image interface (blits, stretches, rotation, matrix, triangles, fills,
// lines and spans), in either mode, onto the display's surfaces in 32 and 16
// bits, onto a surface image that draws on its memory pixels and onto a plain
// in-memory image. The drawing state skips such draws altogether, and a skipped
// draw must look like a drawn one. The triangle fillers are set up as the
// application sets them up, so the matrix and triangle draws really rasterize.
#include "DisplayFixture.h"
#include "SurfaceFormulas.h"

#include "framework/graphics/Matrix3x3.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/rasterizer/TriangleFillerTable.h"

#include <functional>

namespace {

// The positions in AllDraws are written for this size. The part drawn at (14, 11), for instance,
// is 6 by 5 and ends at column 20 and row 16, and that call is given no clip rectangle.
constexpr int kWidth = 24;
constexpr int kHeight = 18;
constexpr int kSourceWidth = 9;
constexpr int kSourceHeight = 8;

// Source pixels with every kind of alpha, so that skipped, blended and opaque
// pixels all occur.
std::vector<uint32_t> SourcePixels(std::mt19937& random, bool opaque)
{
    // An opaque alpha is listed twice, so about a quarter of the pixels are opaque and an eighth
    // wholly clear; 1 and 254 are the values right beside the two ends.
    const uint32_t alphas[] = { 0, 255, 255, 1, 9, 128, 240, 254 };
    std::vector<uint32_t> pixels(size_t(kSourceWidth * kSourceHeight));
    // An opaque set takes one random number for each pixel and a mixed set takes two, so changing
    // one set also changes what the same generator yields afterwards.
    for (uint32_t& p : pixels)
        p = ((opaque ? 255u : alphas[random() % 8]) << 24) | (random() & 0xFFFFFF);
    return pixels;
}

// The pointers do not own the images. They point at locals of the running test, which have to
// outlive the draws.
struct Sources {
    MemoryImage* blended; // partly transparent pixels
    MemoryImage* opaque; // every pixel opaque
    MemoryImage* palette; // partly transparent, through a colour table
};

using Draw = std::function<void(Image&, const Sources&, const Color&, DrawMode)>;

// The name does more than label a failure: EveryCaseDrawsWithAVisibleColour leaves out cases by
// comparing it, so renaming "polygon" or "antialiased line" means changing that test too.
struct DrawCase {
    std::string name;
    Draw draw;
};

// Sets the upper left 2 by 2 part of an identity matrix and leaves the rest, so the matrix itself
// moves nothing and the place comes from the x and y of the draw call. Turned(2, 0, 0, 2) doubles
// the size.
Matrix3x3 Turned(float a, float b, float c, float d)
{
    Matrix3x3 m;
    m.LoadIdentity();
    m.m[0][0] = a;
    m.m[0][1] = b;
    m.m[1][0] = c;
    m.m[1][1] = d;
    return m;
}

// Builds 25 cases for each of the three sources and 11 that need no source, 86 in all. The stored
// functions capture by value, so they stay usable after the locals here are gone.
std::vector<DrawCase> AllDraws()
{
    // The first rectangle is the whole source; the inner one leaves out the source's edges on
    // every side, taking columns 1 to 6 and rows 1 to 5.
    const Rect part(0, 0, kSourceWidth, kSourceHeight), inner(1, 1, 6, 5);
    // The first clip is the whole destination and cuts only what would leave it; the narrow one
    // lets columns 3 to 14 and rows 2 to 10 through.
    const Rect clip(0, 0, kWidth, kHeight), narrow(3, 2, 12, 9);
    std::vector<DrawCase> cases;
    for (int which = 0; which < 3; ++which) {
        // Picks the source when the case runs, not when it is built, because the images do not
        // exist yet here. The index is captured by value since the loop has moved on by then.
        auto src = [which](const Sources& s) { return which == 0 ? s.blended : which == 1 ? s.opaque : s.palette; };
        const std::string from = which == 0 ? " (blended)" : which == 1 ? " (opaque)" : " (palette)";
        // This helper captures by reference and is used only within the same turn of the loop.
        // What it stores holds copies of src and draw.
        auto add = [&](const std::string& name, auto draw) {
            cases.push_back({ name + from,
                [src, draw](Image& to, const Sources& s, const Color& c, DrawMode m) { draw(to, src(s), c, m); } });
        };
        add("at", [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) { to.DrawImageAt(s, 2, 1, part, c, m); });
        add("at, part",
            [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) { to.DrawImageAt(s, 14, 11, inner, c, m); });
        add("mirrored",
            [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) { to.DrawImageMirrored(s, 3, 2, part, c, m); });
        add("at float", [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
            // Fractional in both directions, so the source pixels do not fall on destination
            // pixels.
            to.DrawImageAtFloat(s, 2.5f, 1.25f, part, clip, c, m);
        });
        add("at float, whole", [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
            // Whole coordinates through the same float call. The 9 by 8 image covers columns 4 to
            // 12 and rows 3 to 10, which lies inside the narrow clip, so nothing is cut.
            to.DrawImageAtFloat(s, 4.0f, 3.0f, part, narrow, c, m);
        });
        add("rotated", [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
            to.DrawImageRotated(s, 4, 3, part, clip, c, m, 0.6, 4, 3);
        });
        add("rotated, half turn", [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
            // The angle is a little more than pi, so the image does not land exactly upside down
            // on the pixel grid.
            to.DrawImageRotated(s, 6, 5, part, narrow, c, m, 3.3, 2, 2);
        });
        for (bool quick : { true, false }) {
            const std::string how = quick ? ", quick" : ", filtered";
            add("stretched" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                // Enlarges 9 by 8 to 15 by 9, so neither axis has a whole-number scale.
                to.DrawImageStretched(s, Rect(1, 1, 15, 9), part, clip, c, m, quick);
            });
            add("stretched, own size" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                // The target is as large as the source, so the stretching call is met with nothing
                // to scale.
                to.DrawImageStretched(s, Rect(5, 4, kSourceWidth, kSourceHeight), part, clip, c, m, quick);
            });
            add("stretched, shrunk" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                // Shrinks 9 by 8 to 5 by 4. The target starts at column 2 and the narrow clip at
                // column 3, so the first column is cut away as well.
                to.DrawImageStretched(s, Rect(2, 3, 5, 4), part, narrow, c, m, quick);
            });
            add("stretched mirrored" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                to.DrawImageStretchedMirrored(s, Rect(1, 1, 15, 9), part, clip, c, m, quick);
            });
        }
        for (bool smooth : { true, false }) {
            const std::string how = smooth ? ", smooth" : ", point";
            add("matrix, identity" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                to.DrawImageWithMatrix(s, 9, 6, Turned(1, 0, 0, 1), clip, c, m, part, smooth);
            });
            add("matrix, turned" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                to.DrawImageWithMatrix(s, 11.5f, 8.0f, Turned(1.3f, 0.4f, -0.5f, 1.1f), clip, c, m, part, smooth);
            });
            add("matrix, clipped" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                // The inner part is 5 rows high and doubled to 10, while the narrow clip has 9
                // rows, so some of it is cut wherever the image is anchored.
                to.DrawImageWithMatrix(s, 6, 5, Turned(2, 0, 0, 2), narrow, c, m, inner, smooth);
            });
            add("triangles" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                // The two triangles share the edge from (3, 1) to (18, 16) and together make a
                // four-sided shape with the whole source across it. Their vertex colours are 0,
                // unlike those of the next case.
                TriangleVertex tri[6] = {};
                tri[0] = { 1, 12, 0, 1, 0 };
                tri[1] = { 18, 16, 1, 1, 0 };
                tri[2] = { 3, 1, 0, 0, 0 };
                tri[3] = { 3, 1, 0, 0, 0 };
                tri[4] = { 22, 2, 1, 0, 0 };
                tri[5] = { 18, 16, 1, 1, 0 };
                to.DrawTexturedTriangles(s, tri, 2, clip, c, m, 0.5f, 0.0f, smooth);
            });
            add("triangles, vertex colours" + how, [=](Image& to, MemoryImage* s, const Color& c, DrawMode m) {
                TriangleVertex tri[3] = {};
                // These vertices bring alphas of their own, 0xFF, 0x80 and 0xF0. With a draw
                // colour of alpha 0 the result must still be no change, so a vertex alpha may not
                // take the place of the draw's.
                tri[0] = { 1, 12, 0, 1, 0xFF20C040u };
                tri[1] = { 20, 16, 1, 1, 0x80FF0000u };
                tri[2] = { 3, 1, 0, 0, 0xF00000FFu };
                to.DrawTexturedTriangles(s, tri, 1, clip, c, m, 0.0f, 0.5f, smooth);
            });
        }
    }
    // The untextured and colour-only draws.
    cases.push_back({ "triangles, untextured", [](Image& to, const Sources&, const Color& c, DrawMode m) {
                         TriangleVertex tri[3] = {};
                         tri[0] = { 1, 12, 0, 0, 0xFF20C040u };
                         tri[1] = { 20, 16, 0, 0, 0xC0FF0000u };
                         tri[2] = { 3, 1, 0, 0, 0xF00000FFu };
                         // No source image is passed, so the texture coordinates above are all
                         // left at 0.
                         to.DrawTexturedTriangles(nullptr, tri, 1, Rect(0, 0, kWidth, kHeight), c, m, 0, 0, false);
                     } });
    cases.push_back({ "fill rect",
        [](Image& to, const Sources&, const Color& c, DrawMode m) { to.FillRect(Rect(2, 3, 9, 7), c, m); } });
    cases.push_back({ "fill rect, all", [](Image& to, const Sources&, const Color& c, DrawMode m) {
                         to.FillRect(Rect(0, 0, kWidth, kHeight), c, m);
                     } });
    cases.push_back({ "outline rect",
        [](Image& to, const Sources&, const Color& c, DrawMode m) { to.OutlineRect(Rect(1, 2, 12, 9), c, m); } });
    cases.push_back(
        { "line", [](Image& to, const Sources&, const Color& c, DrawMode m) { to.DrawLine(1, 2, 20, 9, c, m); } });
    cases.push_back({ "line, steep",
        [](Image& to, const Sources&, const Color& c, DrawMode m) { to.DrawLine(14, 1, 9, 16, c, m); } });
    cases.push_back({ "line, flat",
        [](Image& to, const Sources&, const Color& c, DrawMode m) { to.DrawLine(2, 7, 19, 7, c, m); } });
    cases.push_back({ "antialiased line", [](Image& to, const Sources&, const Color& c, DrawMode m) {
                         // One line is wider than it is high, the other higher than wide and
                         // running to the left; both have fractional ends.
                         to.DrawLineAntialiased(1.5, 2.25, 20.75, 12.5, c, m);
                         to.DrawLineAntialiased(15.5, 0.5, 3.25, 16.75, c, m);
                     } });
    cases.push_back({ "spans", [](Image& to, const Sources&, const Color& c, DrawMode m) {
                         // A span is given as row, first column and length. The second fills a
                         // whole row and the third ends exactly at the right edge, 18 + 6 = 24.
                         const Span spans[] = { { 2, 3, 9 }, { 3, 0, kWidth }, { 5, 18, 6 } };
                         to.FillSpans(spans, 3, c, m);
                     } });
    cases.push_back({ "spans with coverage", [](Image& to, const Sources&, const Color& c, DrawMode m) {
                         // Static, but refilled with the same values on every call, so a case
                         // gives the same picture each time. As 37 is odd, any 256 entries in a
                         // row hold every coverage value once, 0 included.
                         static uint8_t coverage[kWidth * kHeight];
                         for (size_t i = 0; i < sizeof coverage; ++i)
                             coverage[i] = uint8_t(i * 37 % 256);
                         // Row 3, column 4 lies in the span that fills row 3, so at least one
                         // drawn pixel is sure to be fully covered.
                         coverage[3 * kWidth + 4] = 255;
                         const Span spans[] = { { 2, 3, 9 }, { 3, 0, kWidth }, { 5, 18, 6 } };
                         to.FillSpansWithCoverage(spans, 3, c, m, coverage, 0, 0, kWidth, nullptr);
                     } });
    cases.push_back({ "polygon", [](Image& to, const Sources&, const Color& c, DrawMode m) {
                         const PolygonVertex points[] = { { 2, 2 }, { 20, 4 }, { 14, 15 }, { 3, 11 } };
                         to.FillPolygonHardware(points, 4, Rect(0, 0, kWidth, kHeight), c, m, 0, 0, 0);
                     } });
    return cases;
}

// The destinations: the display's screen in each checked layout, a surface image
// with alpha (which draws on its memory pixels) and a plain in-memory image.
enum class Target { Screen888, Screen565, Screen555, SurfaceImageWithAlpha, MemoryPixels };

const char* TargetName(Target t)
{
    switch (t) {
    case Target::Screen888:
        return "screen 888";
    case Target::Screen565:
        return "screen 565";
    case Target::Screen555:
        return "screen 555";
    case Target::SurfaceImageWithAlpha:
        return "surface image with alpha";
    default:
        return "in-memory image";
    }
}

class TransparentTintTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        InitTriangleFillerTable();
    }

    // Draws every case in both modes on a fresh destination and checks that
    // nothing visible changed.
    void CheckTarget(Target target, const Color& hidden)
    {
        // The off-screen targets use layout 0 too: they draw nothing on the screen, but their
        // images are still made from the application or its display.
        const int layout = target == Target::Screen565 ? 1 : target == Target::Screen555 ? 2 : 0;
        // A failed ASSERT leaves only this function, so the caller has to ask HasFatalFailure
        // before going on.
        ASSERT_EQ(OpenLayout(layout, kWidth, kHeight), RESULT_OK);
        DrawEveryCase(target, hidden);
        // The images went with the function; the application goes after them.
        app.reset();
    }

    void DrawEveryCase(Target target, const Color& hidden)
    {
        // Each target has its own fixed seed, so its three colours meet the same images and a
        // failure can be repeated.
        std::mt19937 random(17 + int(target));
        const std::vector<uint32_t> blendedPixels = SourcePixels(random, false);
        const std::vector<uint32_t> opaquePixels = SourcePixels(random, true);
        MemoryImage blended(app.get()), opaque(app.get()), palette(app.get());
        blended.SetPixels(blendedPixels.data(), kSourceWidth, kSourceHeight, true);
        opaque.SetPixels(opaquePixels.data(), kSourceWidth, kSourceHeight, true);
        std::vector<uint32_t> few(blendedPixels);
        for (uint32_t& p : few)
            p &= 0xFFF0F0F0; // few enough colours for a table
        palette.SetPixels(few.data(), kSourceWidth, kSourceHeight, true);
        // If this failed, the palette cases would run on an ordinary image and no longer reach the
        // colour table paths.
        ASSERT_TRUE(palette.ConvertToPalette());
        const Sources sources { &blended, &opaque, &palette };

        std::vector<uint32_t> destPixels(size_t(kWidth * kHeight));
        for (size_t i = 0; i < destPixels.size(); ++i) {
            // Transparent, partly and wholly opaque destination pixels.
            const uint32_t alphas[] = { 0, 1, 128, 255, 255 };
            // A row has 24 pixels and the alphas repeat after 5, so the pattern shifts from row to
            // row: row 0 starts with alpha 0, row 1 with entry 24 % 5 = 4, which is 255.
            destPixels[i] = (alphas[i % 5] << 24) | (random() & 0xFFFFFF);
        }
        const bool onScreen = target == Target::Screen888 || target == Target::Screen565 || target == Target::Screen555;
        std::unique_ptr<MemoryImage> offScreen;
        if (target == Target::SurfaceImageWithAlpha) {
            auto image = std::make_unique<DDImage>(dd);
            image->SetPixels(destPixels.data(), kWidth, kHeight, true);
            offScreen = std::move(image);
        } else if (target == Target::MemoryPixels) {
            offScreen = std::make_unique<MemoryImage>(app.get());
            offScreen->SetPixels(destPixels.data(), kWidth, kHeight, true);
        }
        const Format f = FormatOf(*dd);
        // On the screen only the bits of the three colour masks count. In a 555 layout they give
        // 0x7FFF, so the unused top bit may differ. Off the screen every bit is compared, alpha
        // included.
        const uint32_t shown = onScreen ? f.m[0] | f.m[1] | f.m[2] : 0xFFFFFFFFu;
        // Returns a copy, so the picture taken before a draw is not changed by the draw.
        auto pixels = [&]() {
            if (onScreen)
                return RawSurface(Screen());
            return std::vector<uint32_t>(offScreen->GetPixels(), offScreen->GetPixels() + kWidth * kHeight);
        };
        // Done once, ahead of all draws: as none of them may change a pixel, each later one still
        // finds this content. The off-screen images were filled from destPixels instead.
        if (onScreen)
            Scramble(Screen(), random);
        Image& to = onScreen ? static_cast<Image&>(*Screen()) : *offScreen;

        for (const DrawCase& c : AllDraws())
            for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
                // Taken anew for every draw, so a difference belongs to the case and mode named in
                // the message.
                const std::vector<uint32_t> before = pixels();
                c.draw(to, sources, hidden, mode);
                const std::vector<uint32_t> after = pixels();
                for (size_t i = 0; i < after.size(); ++i)
                    ASSERT_EQ(after[i] & shown, before[i] & shown)
                        << c.name << (mode == DrawMode::Normal ? ", normal" : ", additive") << " on "
                        << TargetName(target) << " at " << i % kWidth << "," << i / kWidth << " with colour "
                        << hidden.red << "," << hidden.green << "," << hidden.blue;
            }
    }
};

TEST_F(TransparentTintTest, AColourOfAlphaZeroChangesNoPixelOnAnyDrawingPath)
{
    // Alpha is 0 in all three, and only the other channels differ. A path that chooses a shortcut
    // by red, green and blue alone, for plain white say, must still change nothing.
    const Color hidden[] = { Color(200, 100, 50, 0), Color(255, 255, 255, 0), Color(0, 0, 0, 0) };
    for (Target target : { Target::Screen888, Target::Screen565, Target::Screen555, Target::SurfaceImageWithAlpha,
             Target::MemoryPixels })
        for (const Color& color : hidden) {
            SCOPED_TRACE(TargetName(target));
            CheckTarget(target, color);
            // Without this the loop would carry on with the next colour or target after a run that
            // had already stopped early.
            if (HasFatalFailure())
                return;
        }
}

// The draws above do change pixels with a colour that is only nearly
// transparent, so the check is not vacuous: every case reaches the pixels.
TEST_F(TransparentTintTest, EveryCaseDrawsWithAVisibleColour)
{
    // Only the first layout is used; the question here is whether each case reaches pixels, not
    // how each format stores them.
    ASSERT_EQ(OpenLayout(0, kWidth, kHeight), RESULT_OK);
    std::mt19937 random(5);
    const std::vector<uint32_t> blendedPixels = SourcePixels(random, false);
    const std::vector<uint32_t> opaquePixels = SourcePixels(random, true);
    MemoryImage blended(app.get()), opaque(app.get()), palette(app.get());
    blended.SetPixels(blendedPixels.data(), kSourceWidth, kSourceHeight, true);
    opaque.SetPixels(opaquePixels.data(), kSourceWidth, kSourceHeight, true);
    std::vector<uint32_t> few(blendedPixels);
    for (uint32_t& p : few)
        p &= 0xFFF0F0F0;
    palette.SetPixels(few.data(), kSourceWidth, kSourceHeight, true);
    ASSERT_TRUE(palette.ConvertToPalette());
    const Sources sources { &blended, &opaque, &palette };
    for (const DrawCase& c : AllDraws()) {
        if (c.name == "polygon")
            continue; // drawn only by the 3-D device
        for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
            if (c.name == "antialiased line" && mode == DrawMode::Additive)
                continue; // a surface has no additive antialiased line
            // Scrambled before each draw, unlike in DrawEveryCase, because these draws do change
            // the surface. Additive fills one after another could bring pixels to full brightness,
            // where a further draw shows no difference.
            Scramble(Screen(), random);
            const std::vector<uint32_t> before = RawSurface(Screen());
            c.draw(*Screen(), sources, Color(200, 100, 50, 160), mode);
            // EXPECT lets the loop go on, so one run lists every case that drew nothing.
            EXPECT_NE(RawSurface(Screen()), before) << c.name << (mode == DrawMode::Normal ? ", normal" : ", additive");
        }
    }
}

} // namespace
