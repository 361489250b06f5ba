// The software blitters side by side with pixman's compositing, SDL's blended
// blits and a plain memcpy of the same bytes (the memory-bandwidth limit). Each
// case draws a 256 x 256 sprite (or fills a 256 x 256 rectangle; the small cases
// a 32 x 32 sprite, the game's own size) onto a 1024 x 768 destination, moving over twelve places so that the
// destination does not stay in cache. After the runs a table prints each case as a ratio.
#include "framework/core/VelaAppBase.h"
#include "framework/graphics/MemoryImage.h"

#include "CpuTimeReporter.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times four contenders, our MemoryImage, pixman, SDL and memcpy, at drawing the same generated
// sprite to the same places. main registers a benchmark for each pairing of case and contender,
// runs them under a CpuTimeReporter, then looks the times up again by name to print ratios. Each
// contender builds its sprite and destination before its timed loop, so the loop holds little more
// than the draw call. A fixed seed and fixed formulas give the contenders of a case equal starting
// pixels, which Pixman alone converts to premultiplied form.
constexpr int kSpriteSize = 256;
constexpr int kDestWidth = 1024;
constexpr int kDestHeight = 768;
constexpr int kPlaces = 12; // a 4 x 3 grid of sprite places across the destination

// The column of draw i, and PlaceY the row: i = 6 gives column 2 and row 1, so (512, 256). Four
// columns and three rows of 256 fill 1024 x 768 exactly, so no draw crosses an edge and clipping
// never enters the timing. Small sprites keep the same spacing.
int PlaceX(int64_t i)
{
    return int(i % kPlaces % 4) * kSpriteSize;
}
int PlaceY(int64_t i)
{
    return int(i % kPlaces / 4) * kSpriteSize;
}

// A round sprite: opaque in the middle, an edge of falling alpha, transparent
// corners; the colours are noise.
std::vector<uint32_t> MakeSprite(int size = kSpriteSize)
{
    std::vector<uint32_t> words(size_t(size) * size);
    uint32_t seed = 12345;
    // The centre lies between pixels when the size is even: 127.5 for 256. The inner radius and
    // the edge width add up to the radius (90 + 38 = 128, or 11.25 + 4.75 = 16 for the small
    // sprite), so alpha falls from 255 to 0 without a jump.
    const double middle = (size - 1) / 2.0, radius = size / 2.0;
    const double inner = radius * 90 / 128, edge = radius * 38 / 128;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            seed = seed * 1664525 + 1013904223;
            double d = std::hypot(x - middle, y - middle);
            // At size 256, a distance of 109 is halfway through the edge: 255 * 19 / 38 gives
            // alpha 127.
            uint32_t alpha = d < inner ? 255 : d < radius ? uint32_t(255 * (radius - d) / edge) : 0;
            // The shift clears the top byte of the noise, leaving it free for alpha. Colours are
            // not multiplied by alpha, so even fully transparent pixels carry noise.
            words[size_t(y) * size + size_t(x)] = (alpha << 24) | (seed >> 8);
        }
    return words;
}

std::vector<uint32_t> MakeDestination(bool opaque)
{
    std::vector<uint32_t> words(size_t(kDestWidth) * kDestHeight);
    // The opaque form sets the top byte to 255 whatever the product leaves there; otherwise alpha
    // varies from pixel to pixel.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (opaque ? 0xFF000000u : uint32_t(i % 256) << 24) | uint32_t(i * 2654435761u >> 8);
    return words;
}

// pixman composites colours already multiplied by alpha, while the generators above make plain
// ones. Adding 127 rounds to the nearest value: channel 200 at alpha 128 becomes 25727 / 255 =
// 100. No channel can exceed its alpha, and alpha 0 gives a zero word.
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

// The cases, each drawn by every contender that has it.
enum Case { AlphaOpaque, AlphaTransparent, Tinted, Faded, Additive, FillPartial, SmallAlpha, SmallFaded, CaseCount };
// Indexed by Case, so the order must follow the enum. The names also form the benchmark names that
// main looks up after the runs.
const char* const kCaseNames[CaseCount]
    = { "alpha sprite onto opaque", "alpha sprite onto transparent", "tinted sprite", "faded sprite", "additive sprite",
          "partial-alpha FillRect", "32 x 32 alpha sprite", "32 x 32 faded sprite" };
// The game's own sprites are 32 x 32; the small cases draw those, the others
// 256 x 256.
constexpr int kSmallSize = 32;
int SizeOf(Case which)
{
    return which == SmallAlpha || which == SmallFaded ? kSmallSize : kSpriteSize;
}
const Color kTint(255, 160, 64, 200);
// White with alpha 160 leaves the colours alone and only weakens the sprite, which is why pixman
// can do it with an alpha mask.
const Color kFade(255, 255, 255, 160);
const Color kFill(40, 120, 200, 128);

void Ours(benchmark::State& state, Case which)
{
    const int size = SizeOf(which);
    VelaAppBase app;
    MemoryImage sprite(&app), dest(&app);
    std::vector<uint32_t> spriteWords = MakeSprite(size);
    sprite.SetPixels(spriteWords.data(), size, size, true);
    std::vector<uint32_t> destWords = MakeDestination(which != AlphaTransparent);
    dest.SetPixels(destWords.data(), kDestWidth, kDestHeight, true);
    // The flags are set by hand to agree with what MakeDestination wrote: only the
    // AlphaTransparent destination has alpha below 255.
    if (which == AlphaTransparent)
        dest.ForceAlphaFlags(true, true);
    else
        dest.ForceAlphaFlags(false, false);
    const Rect source(0, 0, size, size);
    int64_t i = 0;
    // The destination is not reset between draws: the thirteenth lands on the first place again
    // and blends over the earlier result.
    for (auto _ : state) {
        int x = PlaceX(i), y = PlaceY(i);
        ++i;
        switch (which) {
        case AlphaOpaque:
        case AlphaTransparent:
        case SmallAlpha:
            dest.DrawImageAt(&sprite, x, y, source, Color::White, DrawMode::Normal);
            break;
        case Tinted:
            dest.DrawImageAt(&sprite, x, y, source, kTint, DrawMode::Normal);
            break;
        case Faded:
        case SmallFaded:
            dest.DrawImageAt(&sprite, x, y, source, kFade, DrawMode::Normal);
            break;
        case Additive:
            dest.DrawImageAt(&sprite, x, y, source, Color::White, DrawMode::Additive);
            break;
        case FillPartial:
            dest.FillRect(Rect(x, y, size, size), kFill, DrawMode::Normal);
            break;
        default:
            break;
        }
        benchmark::DoNotOptimize(dest.pixels.get());
    }
    // Items are pixels, so the reported rate can be compared between the two sprite sizes.
    state.SetItemsProcessed(state.iterations() * size * size);
}

void Pixman(benchmark::State& state, Case which)
{
    const int size = SizeOf(which);
    std::vector<uint32_t> spriteWords = Premultiplied(MakeSprite(size));
    std::vector<uint32_t> destWords = Premultiplied(MakeDestination(which != AlphaTransparent));
    // pixman uses the vector's memory directly and does not own it, so the words must outlive the
    // image. The stride is in bytes, hence size * 4.
    pixman_image_t* sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, size, size, spriteWords.data(), size * 4);
    // The additive destination keeps its alpha (opaque) as ours does; on
    // x8r8g8b8 pixman would take a slow path for the add.
    pixman_image_t* dest
        = pixman_image_create_bits(which == AlphaTransparent || which == Additive ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
            kDestWidth, kDestHeight, destWords.data(), kDestWidth * 4);
    // The tint goes in the mask, each channel apart (component alpha); the
    // fade is a mask of alpha alone.
    const Color& maskColour = which == Faded || which == SmallFaded ? kFade : kTint;
    // Multiplies by alpha in 8 bits, then widens to pixman's 16: times 257 maps 255 to 65535
    // exactly. The tint's green is 160 * 200 / 255 = 125, then 32125. The division must come
    // before the widening for the result to fit.
    auto premultiplied = [&](int c) { return uint16_t(c * maskColour.alpha / 255 * 257); };
    pixman_color_t tint = { premultiplied(maskColour.red), premultiplied(maskColour.green),
        premultiplied(maskColour.blue), uint16_t(maskColour.alpha * 257) };
    pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
    // Without component alpha pixman reads only the mask's alpha, and the tint's colours would
    // have no effect.
    if (which == Tinted)
        pixman_image_set_component_alpha(mask, 1);
    // The fill colour must be premultiplied too: red 40 at alpha 128 becomes 20, then 5140.
    pixman_color_t fill
        = { uint16_t(kFill.red * kFill.alpha / 255 * 257), uint16_t(kFill.green * kFill.alpha / 255 * 257),
              uint16_t(kFill.blue * kFill.alpha / 255 * 257), uint16_t(kFill.alpha * 257) };
    int64_t i = 0;
    for (auto _ : state) {
        int x = PlaceX(i), y = PlaceY(i);
        ++i;
        switch (which) {
        case AlphaOpaque:
        case AlphaTransparent:
        case SmallAlpha:
            pixman_image_composite32(PIXMAN_OP_OVER, sprite, nullptr, dest, 0, 0, 0, 0, x, y, size, size);
            break;
        case Tinted:
        case Faded:
        case SmallFaded:
            pixman_image_composite32(PIXMAN_OP_OVER, sprite, mask, dest, 0, 0, 0, 0, x, y, size, size);
            break;
        case Additive:
            pixman_image_composite32(PIXMAN_OP_ADD, sprite, nullptr, dest, 0, 0, 0, 0, x, y, size, size);
            break;
        case FillPartial: {
            pixman_rectangle16_t rect = { int16_t(x), int16_t(y), uint16_t(size), uint16_t(size) };
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &fill, 1, &rect);
            break;
        }
        default:
            break;
        }
        benchmark::DoNotOptimize(destWords.data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
    // The images go before the vectors holding their pixels, which are destroyed on return.
    pixman_image_unref(mask);
    pixman_image_unref(dest);
    pixman_image_unref(sprite);
}

void Sdl(benchmark::State& state, Case which)
{
    const int size = SizeOf(which);
    std::vector<uint32_t> spriteWords = MakeSprite(size);
    std::vector<uint32_t> destWords = MakeDestination(which != AlphaTransparent);
    SDL_Surface* sprite
        = SDL_CreateRGBSurfaceWithFormatFrom(spriteWords.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_ARGB8888);
    // The opaque destination uses a format without alpha, so SDL has no destination alpha to
    // compute.
    SDL_Surface* dest = SDL_CreateRGBSurfaceWithFormatFrom(destWords.data(), kDestWidth, kDestHeight, 32,
        kDestWidth * 4, which == AlphaTransparent ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
    SDL_SetSurfaceBlendMode(sprite, which == Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    // SDL multiplies these into the sprite's pixels during the blit, so tint and fade need no
    // mask.
    if (which == Tinted || which == Faded || which == SmallFaded) {
        const Color& tint = which == Tinted ? kTint : kFade;
        SDL_SetSurfaceColorMod(sprite, Uint8(tint.red), Uint8(tint.green), Uint8(tint.blue));
        SDL_SetSurfaceAlphaMod(sprite, Uint8(tint.alpha));
    }
    int64_t i = 0;
    for (auto _ : state) {
        // Built anew for each draw because SDL_BlitSurface writes the clipped rectangle back into
        // it.
        SDL_Rect to = { PlaceX(i), PlaceY(i), size, size };
        ++i;
        SDL_BlitSurface(sprite, nullptr, dest, &to);
        benchmark::DoNotOptimize(destWords.data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
    // Freeing these surfaces leaves the pixels alone, since the vectors own them.
    SDL_FreeSurface(dest);
    SDL_FreeSurface(sprite);
}

// The same destination bytes copied row by row: what the memory system allows.
void Memcpy(benchmark::State& state, Case which)
{
    const int size = SizeOf(which);
    std::vector<uint32_t> spriteWords = MakeSprite(size);
    std::vector<uint32_t> destWords = MakeDestination(true);
    int64_t i = 0;
    for (auto _ : state) {
        int x = PlaceX(i), y = PlaceY(i);
        ++i;
        // Destination rows are 1024 words apart but sprite rows only size words, so one copy
        // cannot cover the sprite. The place (512, 256) starts at word 256 * 1024 + 512 = 262656.
        for (int row = 0; row < size; ++row)
            std::memcpy(
                &destWords[size_t(y + row) * kDestWidth + size_t(x)], &spriteWords[size_t(row) * size], size * 4);
        benchmark::DoNotOptimize(destWords.data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}

} // namespace

int main(int argc, char** argv)
{
    using Body = void (*)(benchmark::State&, Case);
    const std::pair<const char*, Body> contenders[]
        = { { "ours", Ours }, { "pixman", Pixman }, { "sdl", Sdl }, { "memcpy", Memcpy } };
    for (int c = 0; c < CaseCount; ++c)
        for (const auto& [name, body] : contenders) {
            // The pairing is never registered, so its column in the table reads n/a.
            if (body == Sdl && c == FillPartial)
                continue; // SDL has no blended rectangle fill on surfaces
            benchmark::RegisterBenchmark((std::string(kCaseNames[c]) + "/" + name).c_str(), body, Case(c))
                ->Unit(benchmark::kMicrosecond);
        }
    // Takes the library's own options, such as a name filter, from the command line, so it must
    // come before the run.
    benchmark::Initialize(&argc, argv);
    CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Must build the name exactly as the registration above does, or the lookup finds no time.
    auto time = [&](int c, const char* who) { return reporter.Time(std::string(kCaseNames[c]) + "/" + who); };
    std::printf("\nCPU time of our blitter relative to the others (below 1.0: ours is faster)\n");
    std::printf("%-32s %10s %10s %10s\n", "case", "/ pixman", "/ sdl", "/ memcpy");
    for (int c = 0; c < CaseCount; ++c) {
        double ours = time(c, "ours");
        // A case our blitter did not run, for example one filtered out, has nothing to compare and
        // gets no row.
        if (ours == 0)
            continue;
        std::printf("%-32s", kCaseNames[c]);
        for (const char* other : { "pixman", "sdl", "memcpy" }) {
            double t = time(c, other);
            // Guards the division: 50 for ours against 40 for pixman prints 1.25, while a
            // contender without a time prints n/a.
            if (t > 0)
                std::printf(" %10.2f", ours / t);
            else
                std::printf(" %10s", "n/a");
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
