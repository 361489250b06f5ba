// The surface image's blitters side by side with the in-memory image's: the same
// 256 x 256 sprite (opaque middle, falling alpha edge, transparent corners) drawn
// onto a 1024 x 768 destination across twelve places, by MemoryImage into 32-bit
// words and by DDImage into the display's draw surface in 32-bit 8-8-8 and 16-bit
// 5-6-5 and 5-5-5 (the headless display), and by pixman onto x8r8g8b8, r5g6b5 and
// x1r5g5b5 images of the same size; the palettised sprite is drawn by pixman from
// the same colours in 32-bit words. After the runs a table prints each surface case's time divided
// by the in-memory one's and by pixman's on the same depth (below 1.0: the
// surface is faster).
#include "framework/core/VelaAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include "CpuTimeReporter.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Twelve places of 256 x 256 tile the 1024 x 768 destination exactly, four across and three down.
// PlaceX and PlaceY have that 4 x 3 split written in, and MakeSprite has a centre and radii that
// fit only a side of 256, so a new size here means changes there too.
constexpr int kSpriteSize = 256;
constexpr int kDestWidth = 1024;
constexpr int kDestHeight = 768;
constexpr int kPlaces = 12;

// Walks the places row by row and starts over after twelve draws. For i = 7 the column is 7 % 4 =
// 3, so x = 768, and PlaceY gives 7 / 4 = 1, so y = 256. The largest corner is (768, 512), so a
// whole sprite fits at each place and nothing is clipped.
int PlaceX(int64_t i)
{
    return int(i % kPlaces % 4) * kSpriteSize;
}
int PlaceY(int64_t i)
{
    return int(i % kPlaces / 4) * kSpriteSize;
}

// Builds the round sprite as unpremultiplied ARGB words. The seed is fixed, so each call gives the
// same colours, and the two forms differ in alpha alone: with opaque set, alpha is either 255 or
// 0, with no values between. Clear pixels still carry noise in their colour bits.
std::vector<uint32_t> MakeSprite(bool opaque)
{
    std::vector<uint32_t> words(size_t(kSpriteSize) * kSpriteSize);
    uint32_t seed = 12345;
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x) {
            seed = seed * 1664525 + 1013904223;
            // The centre lies between pixels 127 and 128, which keeps the disc symmetric. Alpha
            // falls over the 38 pixels from radius 90 to 128: at d = 109 it is 255 * 19 / 38 =
            // 127. The corner pixels, about 180 away, get 0.
            double d = std::hypot(x - 127.5, y - 127.5);
            uint32_t alpha = d < 90 ? 255 : d < 128 ? uint32_t(255 * (128 - d) / 38) : 0;
            if (opaque)
                alpha = d < 128 ? 255 : 0;
            words[size_t(y) * kSpriteSize + size_t(x)] = (alpha << 24) | (seed >> 8);
        }
    return words;
}

// The keyed sprite's shape in 255 colours and transparent corners: its
// palettised form draws from one byte a pixel.
std::vector<uint32_t> MakePalettedSprite()
{
    std::vector<uint32_t> words = MakeSprite(true);
    // The hashed index runs from 0 to 254, and multiplying by an odd constant keeps the results
    // distinct under the 24-bit mask: index 2 gives 0xFF02060A. With the single clear word 0 that
    // makes at most 256 different values, which one byte can index. Index 0 is opaque black and
    // stays apart from the clear word by its alpha.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = words[i] >> 24 ? 0xFF000000u | ((uint32_t(i * 2654435761u >> 24) % 255) * 0x010305u & 0xFFFFFF) : 0;
    return words;
}

// The values index kCaseNames, so both lists must keep the same order, and a new case goes before
// CaseCount. It also needs a branch in Draw, whose default draws nothing, while the default in
// Pixman composites the sprite with OVER.
enum Case { Alpha, Keyed, Fast, Tinted, Faded, Additive, Mirrored, Fill, OpaqueFill, Paletted, CaseCount };
const char* const kCaseNames[CaseCount]
    = { "alpha sprite", "keyed opaque sprite", "fast-hint sprite", "tinted sprite", "faded sprite", "additive sprite",
          "mirrored sprite", "partial-alpha FillRect", "opaque FillRect", "palettised keyed sprite" };
// Draw and Pixman both take their colours from these three, so the two sides blend the same
// values. The opaque fill's 40, 120, 200 is written out in each of them instead and has to be
// changed in both.
const Color kTint(255, 160, 64, 200);
const Color kFade(255, 255, 255, 160);
const Color kFill(40, 120, 200, 128);

// One display per destination format; the in-memory destination needs none.
struct Stage {
    // Declared first so that it is destroyed last: when main returns early, the images still go
    // before the application.
    std::unique_ptr<VelaAppBase> app;
    std::unique_ptr<MemoryImage> alphaSprite, keyedSprite, palettedSprite, memoryDest;
};

// Points at the Stage local to main. The benchmark functions reach the sprites and the display
// through it, so it must be set before OpenDisplay and the runs.
Stage* gStage = nullptr;

// Builds a new application, display and set of sprites for one layout. The 16-bit format is set
// before InitDisplay brings the display up. On false the stage may be partly filled, and main
// gives up.
bool OpenDisplay(int depth, const platform::DisplayPixelFormat& sixteen)
{
    platform::GetHeadlessPlatform()->HeadlessDisplay().SetSixteenBitFormat(sixteen);
    gStage->app = std::make_unique<VelaAppBase>();
    VelaAppBase& app = *gStage->app;
    app.width = kDestWidth;
    app.height = kDestHeight;
    app.colorDepth = depth;
    app.ddInterface = std::make_unique<DDInterface>(&app);
    platform::WindowHandle window = platform::GetWindowSystem().CreateWindow(
        platform::WS_EX_TOPMOST, "BenchWindow", u"bench", platform::WS_POPUP, 0, 0, kDestWidth, kDestHeight);
    if (app.ddInterface->InitDisplay(window, false) != RESULT_OK)
        return false;
    std::vector<uint32_t> alpha = MakeSprite(false), keyed = MakeSprite(true);
    gStage->alphaSprite = std::make_unique<MemoryImage>(&app);
    gStage->alphaSprite->SetPixels(alpha.data(), kSpriteSize, kSpriteSize, true);
    gStage->keyedSprite = std::make_unique<MemoryImage>(&app);
    gStage->keyedSprite->SetPixels(keyed.data(), kSpriteSize, kSpriteSize, true);
    std::vector<uint32_t> paletted = MakePalettedSprite();
    gStage->palettedSprite = std::make_unique<MemoryImage>(&app);
    gStage->palettedSprite->SetPixels(paletted.data(), kSpriteSize, kSpriteSize, true);
    // Without a palette the palettised case would not time what its name says, so a failed
    // conversion fails the whole setup.
    if (!gStage->palettedSprite->ConvertToPalette())
        return false;
    gStage->memoryDest = std::make_unique<MemoryImage>(&app);
    std::vector<uint32_t> dest(size_t(kDestWidth) * kDestHeight, 0xFF204060);
    gStage->memoryDest->SetPixels(dest.data(), kDestWidth, kDestHeight, true);
    return true;
}

// Makes one draw of a case at place i. It takes the base image type, so InMemory and OnSurface
// time the same calls and differ only in the destination.
void Draw(MemoryImage* dest, Case which, int64_t i)
{
    Rect whole(0, 0, kSpriteSize, kSpriteSize);
    int x = PlaceX(i), y = PlaceY(i);
    switch (which) {
    case Alpha:
        dest->DrawImageAt(gStage->alphaSprite.get(), x, y, whole, Color::White, DrawMode::Normal);
        break;
    case Keyed:
        dest->DrawImageAt(gStage->keyedSprite.get(), x, y, whole, Color::White, DrawMode::Normal);
        break;
    case Fast:
        // The other cases share this sprite, so the hint is taken off again straight after the
        // draw. Both hint calls fall within the timed step.
        gStage->alphaSprite->SetFastBlitHint(true);
        dest->DrawImageAt(gStage->alphaSprite.get(), x, y, whole, Color::White, DrawMode::Normal);
        gStage->alphaSprite->SetFastBlitHint(false);
        break;
    case Tinted:
        dest->DrawImageAt(gStage->alphaSprite.get(), x, y, whole, kTint, DrawMode::Normal);
        break;
    case Faded:
        dest->DrawImageAt(gStage->alphaSprite.get(), x, y, whole, kFade, DrawMode::Normal);
        break;
    case Additive:
        dest->DrawImageAt(gStage->alphaSprite.get(), x, y, whole, Color::White, DrawMode::Additive);
        break;
    case Mirrored:
        dest->DrawImageMirrored(gStage->alphaSprite.get(), x, y, whole, Color::White, DrawMode::Normal);
        break;
    case Fill:
        dest->FillRect(Rect(x, y, kSpriteSize, kSpriteSize), kFill, DrawMode::Normal);
        break;
    case OpaqueFill:
        dest->FillRect(Rect(x, y, kSpriteSize, kSpriteSize), Color(40, 120, 200), DrawMode::Normal);
        break;
    case Paletted:
        dest->DrawImageAt(gStage->palettedSprite.get(), x, y, whole, Color::White, DrawMode::Normal);
        break;
    default:
        break;
    }
}

// The destination is not cleared between draws or cases, so each draw blends onto what earlier
// ones left. An item is one pixel of the sprite's square, 65536 a draw, clear corners included.
void InMemory(benchmark::State& state, Case which)
{
    MemoryImage* dest = gStage->memoryDest.get();
    dest->ForceAlphaFlags(false, false);
    int64_t i = 0;
    for (auto _ : state)
        Draw(dest, which, i++);
    state.SetItemsProcessed(state.iterations() * kSpriteSize * kSpriteSize);
}

// The lock and unlock stand outside the loop, so their cost is not in the time per draw. The
// screen image is fetched anew on each run because OpenDisplay replaces the display for each
// layout.
void OnSurface(benchmark::State& state, Case which)
{
    DDImage* screen = gStage->app->ddInterface->GetScreenImage();
    // The widget manager's paint pass keeps the screen image locked; so does this.
    screen->LockSurface();
    int64_t i = 0;
    for (auto _ : state)
        Draw(screen, which, i++);
    screen->UnlockSurface();
    state.SetItemsProcessed(state.iterations() * kSpriteSize * kSpriteSize);
}

// Pixman's operators expect colour already multiplied by alpha. Adding 127 rounds to nearest: 200
// at alpha 128 gives (25600 + 127) / 255 = 100. A clear pixel becomes 0 throughout, so its
// leftover noise cannot be added to the destination by OVER or ADD.
std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& words)
{
    std::vector<uint32_t> out(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t w = words[i], a = w >> 24;
        auto ch = [&](int shift) { return (((w >> shift) & 0xFF) * a + 127) / 255; };
        out[i] = (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
    return out;
}

// The same drawing by pixman onto an opaque destination of the same depth: OVER
// (a solid mask for the tint, a mirroring transform), ADD, and rectangle fills.
void Pixman(benchmark::State& state, Case which, pixman_format_code_t format)
{
    const int depth = PIXMAN_FORMAT_BPP(format);
    // The palettised words need no multiplying: each is either fully opaque or 0.
    std::vector<uint32_t> alpha = Premultiplied(MakeSprite(false)), keyed = Premultiplied(MakeSprite(true)),
                          paletted = MakePalettedSprite();
    // Pixman draws straight into this memory. It is sized for 32-bit words, so the 16-bit formats,
    // with a stride of two bytes a pixel, use only the first half.
    std::vector<uint32_t> destWords(size_t(kDestWidth) * kDestHeight, 0xFF204060);
    // The additive destination keeps its alpha (opaque), as ours does; on
    // x8r8g8b8 pixman would take a slow path for the add.
    pixman_image_t* dest = depth == 32
        ? pixman_image_create_bits(which == Additive ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kDestWidth, kDestHeight,
            destWords.data(), kDestWidth * 4)
        : pixman_image_create_bits(format, kDestWidth, kDestHeight, destWords.data(), kDestWidth * 2);
    pixman_image_t* sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize,
        which == Keyed          ? keyed.data()
            : which == Paletted ? paletted.data()
                                : alpha.data(),
        kSpriteSize * 4);
    // The tint goes in the mask, each channel apart (component alpha); the
    // fade is a mask of alpha alone.
    const Color& maskColour = which == Faded ? kFade : kTint;
    // Multiplying by 257 widens 8 bits to 16, taking 255 to 65535. For the tint's green, 160 * 200
    // / 255 = 125, which becomes 32125.
    auto premultiplied = [&](int c) { return uint16_t(c * maskColour.alpha / 255 * 257); };
    pixman_color_t tint = { premultiplied(maskColour.red), premultiplied(maskColour.green),
        premultiplied(maskColour.blue), uint16_t(maskColour.alpha * 257) };
    pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
    // Without component alpha pixman would use only the mask's alpha, and the tint would fade the
    // sprite without colouring it.
    if (which == Tinted)
        pixman_image_set_component_alpha(mask, 1);
    pixman_color_t fill
        = { uint16_t(kFill.red * kFill.alpha / 255 * 257), uint16_t(kFill.green * kFill.alpha / 255 * 257),
              uint16_t(kFill.blue * kFill.alpha / 255 * 257), uint16_t(kFill.alpha * 257) };
    pixman_color_t opaque = { 40 * 257, 120 * 257, 200 * 257, 0xFFFF };
    // A pixman transform maps destination positions to source positions. The scale sends x to -x
    // and the translation then adds 256, so the pixel centre 0.5 samples 255.5, the last column.
    // Without the translation each sample would fall left of the sprite.
    if (which == Mirrored) {
        pixman_transform_t mirror;
        pixman_transform_init_identity(&mirror);
        pixman_transform_scale(&mirror, nullptr, pixman_int_to_fixed(-1), pixman_int_to_fixed(1));
        pixman_transform_translate(&mirror, nullptr, pixman_int_to_fixed(kSpriteSize), 0);
        pixman_image_set_transform(sprite, &mirror);
        pixman_image_set_filter(sprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    int64_t i = 0;
    for (auto _ : state) {
        int x = PlaceX(i), y = PlaceY(i);
        ++i;
        pixman_rectangle16_t rect = { int16_t(x), int16_t(y), kSpriteSize, kSpriteSize };
        switch (which) {
        case Tinted:
        case Faded:
            pixman_image_composite32(PIXMAN_OP_OVER, sprite, mask, dest, 0, 0, 0, 0, x, y, kSpriteSize, kSpriteSize);
            break;
        case Additive:
            pixman_image_composite32(PIXMAN_OP_ADD, sprite, nullptr, dest, 0, 0, 0, 0, x, y, kSpriteSize, kSpriteSize);
            break;
        case Fill:
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &fill, 1, &rect);
            break;
        case OpaqueFill:
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, dest, &opaque, 1, &rect);
            break;
        // The alpha, keyed, fast-hint, mirrored and palettised cases end here; they differ only in
        // the sprite's pixels and transform chosen before the loop.
        default:
            pixman_image_composite32(PIXMAN_OP_OVER, sprite, nullptr, dest, 0, 0, 0, 0, x, y, kSpriteSize, kSpriteSize);
            break;
        }
        benchmark::DoNotOptimize(destWords.data());
    }
    state.SetItemsProcessed(state.iterations() * kSpriteSize * kSpriteSize);
    // The images refer to the vectors' memory without owning it, so they are released while the
    // vectors still exist.
    pixman_image_unref(mask);
    pixman_image_unref(sprite);
    pixman_image_unref(dest);
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // OpenDisplay creates its window by this class name, so the class has to be registered first.
    platform::GetWindowSystem().RegisterWindowClass(
        "BenchWindow",
        [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
            return platform::GetWindowSystem().DefWindowProc(w, m, wp, lp);
        },
        0);
    benchmark::Initialize(&argc, argv);
    // One reporter serves the runs of all three layouts, because the closing table compares times
    // across them.
    CpuTimeReporter reporter;
    Stage stage;
    gStage = &stage;
    // The display's layouts, each beside pixman's image of the same layout.
    struct Layout {
        int depth;
        platform::DisplayPixelFormat sixteen;
        const char* label;
        pixman_format_code_t pixmanFormat;
        const char* pixmanLabel;
    };
    const Layout layouts[] = {
        { 32, platform::DisplayPixelFormat::Rgb565(), "surface 888", PIXMAN_x8r8g8b8, "pixman 888" },
        { 16, platform::DisplayPixelFormat::Rgb565(), "surface 565", PIXMAN_r5g6b5, "pixman 565" },
        { 16, platform::DisplayPixelFormat::Rgb555(), "surface 555", PIXMAN_x1r5g5b5, "pixman 555" },
    };
    for (const Layout& layout : layouts) {
        if (!OpenDisplay(layout.depth, layout.sixteen)) {
            std::fprintf(stderr, "the headless display could not be made\n");
            return 1;
        }
        // Cases left from the previous layout would otherwise run again under their old names, but
        // on the new display.
        benchmark::ClearRegisteredBenchmarks();
        // The in-memory cases do not depend on the display's depth, so they run in the 32-bit pass
        // alone and serve as the base for all three layouts.
        for (int c = 0; c < CaseCount; ++c) {
            // The in-memory image has no mirrored copy of its own.
            if (layout.depth == 32 && c != Mirrored)
                benchmark::RegisterBenchmark((std::string("memory/") + kCaseNames[c]).c_str(), InMemory, Case(c));
            benchmark::RegisterBenchmark((std::string(layout.label) + "/" + kCaseNames[c]).c_str(), OnSurface, Case(c));
            // Captured by value because the benchmark runs after this loop body, and its local,
            // are gone.
            const pixman_format_code_t format = layout.pixmanFormat;
            benchmark::RegisterBenchmark((std::string(layout.pixmanLabel) + "/" + kCaseNames[c]).c_str(),
                [format](benchmark::State& state, Case which) { Pixman(state, which, format); }, Case(c));
        }
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // The images go before the application they belong to.
        stage.alphaSprite.reset();
        stage.keyedSprite.reset();
        stage.palettedSprite.reset();
        stage.memoryDest.reset();
        stage.app.reset();
    }
    std::printf("\n%-26s %13s %13s %13s %13s %13s %13s\n", "surface / other", "888 / memory", "565 / memory",
        "555 / memory", "888 / pixman", "565 / pixman", "555 / pixman");
    for (int c = 0; c < CaseCount; ++c) {
        // Looks times up by the names built at registration, so the labels here must match those
        // in layouts. A surface time of 2 against a base of 4 prints 0.50. Where the base is not
        // above zero the cell shows 0.00 instead of dividing by it.
        auto ratio = [&](const char* label, const char* other) {
            double t = reporter.Time(std::string(label) + "/" + kCaseNames[c]);
            double base = reporter.Time(std::string(other) + "/" + kCaseNames[c]);
            return base > 0 ? t / base : 0.0;
        };
        std::printf("%-26s %13.2f %13.2f %13.2f %13.2f %13.2f %13.2f\n", kCaseNames[c], ratio("surface 888", "memory"),
            ratio("surface 565", "memory"), ratio("surface 555", "memory"), ratio("surface 888", "pixman 888"),
            ratio("surface 565", "pixman 565"), ratio("surface 555", "pixman 555"));
    }
    // The loop has already released the images and the application, so nothing in the stage
    // outlives the platform.
    gStage = nullptr;
    platform::StopPlatform();
    return 0;
}
