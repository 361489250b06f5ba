// The in-memory image's resampled drawing side by side with SDL's software
// renderer and pixman's transformed compositing: particles (turned, scaled
// textured quads drawn as triangles through the particle fillers) and the
// bilinear rotation of a sprite. After the runs a table prints each case as a
// ratio of our time to theirs.
#include "framework/core/VelaAppBase.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/rasterizer/TriangleFillerTable.h"

#include "CpuTimeReporter.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Draws the same cases with three contenders and compares their CPU time. MakeCases lists the
// combinations, main registers each one under "case/contender", and after the runs it looks the
// times up by those same names. Each contender builds its images from the same fixed seeds and
// prepares its buffers before the timed loop, so the inputs agree from run to run. Particles go
// through Corners for all three, while rotations take their place and angle from the iteration
// number. Destinations are not restored between iterations, so later draws blend over earlier
// ones.
constexpr int kDestWidth = 1024;
constexpr int kDestHeight = 768;
constexpr int kTexture = 64; // particle texture
constexpr int kParticles = 300;
constexpr int kSprite = 256; // rotated sprite
// Four columns and three rows of 256-pixel sprites fill the 1024 x 768 destination exactly, so the
// sizes and this count have to change together.
constexpr int kPlaces = 12; // a 4 x 3 grid of sprite places

// Advances the caller's seed in place, wrapping at 2^32, so the order of the calls decides which
// value each draw gets.
uint32_t Lcg(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

// A round image: opaque in the middle, an edge of falling alpha, transparent
// corners (or opaque throughout); the colours are noise.
std::vector<uint32_t> MakeRound(int size, bool alpha)
{
    std::vector<uint32_t> words(size_t(size) * size_t(size));
    uint32_t seed = 12345;
    // For a size of 64 the alpha is full up to 22.4 pixels from the middle and reaches zero at 32;
    // at a distance of 29.6 it is 255 * 2.4 / 9.6, cut to 63.
    const double middle = (size - 1) / 2.0, inner = size * 0.35, outer = size * 0.5;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - middle, y - middle);
            uint32_t a = !alpha ? 255 : d < inner ? 255 : d < outer ? uint32_t(255 * (outer - d) / (outer - inner)) : 0;
            // The shift leaves 24 bits, so the noise cannot spill into the alpha byte. Colours are
            // not multiplied by alpha; Premultiplied does that for pixman.
            words[size_t(y) * size_t(size) + size_t(x)] = (a << 24) | (Lcg(seed) >> 8);
        }
    return words;
}

std::vector<uint32_t> MakeDestination(bool opaque)
{
    std::vector<uint32_t> words(size_t(kDestWidth) * kDestHeight);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (opaque ? 0xFF000000u : uint32_t(i % 256) << 24) | uint32_t(i * 2654435761u >> 8);
    return words;
}

// Pixman's operators expect colours already multiplied by alpha, unlike the straight words the
// other two contenders get.
std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& words)
{
    std::vector<uint32_t> out(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t w = words[i], a = w >> 24;
        // Adding 127 rounds to the nearest value: a channel of 200 at alpha 127 is 99.6 and
        // becomes 100. Alpha 255 leaves a channel as it is.
        auto ch = [&](int shift) { return (((w >> shift) & 0xFF) * a + 127) / 255; };
        out[i] = (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
    return out;
}

// One particle: a square of `size` pixels turned by `angle` about its centre.
struct Particle {
    // Position and size are in pixels, the angle in radians.
    float x, y, size, angle;
};

// The fixed seed gives each contender the same 300 particles. Sizes run from 24 to 72 pixels, and
// centres stay at least 40 pixels from the edges. The half diagonal of a 72-pixel square is about
// 51, so a large one can still reach past the destination and has to be clipped.
std::vector<Particle> MakeParticles()
{
    std::vector<Particle> particles;
    uint32_t seed = 777;
    for (int i = 0; i < kParticles; ++i) {
        float size = 24 + float(Lcg(seed) % 49);
        float x = 40 + float(Lcg(seed) % (kDestWidth - 80));
        float y = 40 + float(Lcg(seed) % (kDestHeight - 80));
        float angle = float(Lcg(seed) % 6283) / 1000;
        particles.push_back({ x, y, size, angle });
    }
    return particles;
}

// The corners of a particle in strip order: top-left, top-right, bottom-left,
// bottom-right of the texture.
void Corners(const Particle& p, float xs[4], float ys[4])
{
    const float c = std::cos(p.angle) * p.size / 2, s = std::sin(p.angle) * p.size / 2;
    const float dx[4] = { -1, 1, -1, 1 }, dy[4] = { -1, -1, 1, 1 };
    for (int k = 0; k < 4; ++k) {
        xs[k] = p.x + dx[k] * c + dy[k] * s;
        ys[k] = p.y - dx[k] * s + dy[k] * c;
    }
}

// The drawing of one case, the same for every contender.
struct Case {
    // Borrowed pointer: the text has to outlive each copy of the case, up to the table printed at
    // the end.
    const char* name;
    bool rotation; // else particles
    bool alphaTexture;
    bool tint;
    // Ours passes this on for particles only; the rotation cases all set it, and pixman and SDL
    // follow it in both kinds.
    bool bilinear;
    bool opaqueDest; // 888 destination, else 8888 with alpha
    // Ours draws particles with DrawMode::Normal whatever this says, so a particle case has to
    // leave it false for the contenders to match.
    bool additive;
};

std::vector<Case> MakeCases()
{
    std::vector<Case> cases;
    // Static, so that the pointers stored in the cases stay valid after the return. The reserve
    // matters too: growth would move the strings, and a short string may keep its characters
    // inside itself, which would leave earlier pointers dangling. One call adds 16 names.
    static std::vector<std::string> names;
    names.reserve(32);
    for (int alpha = 0; alpha < 2; ++alpha)
        for (int tint = 0; tint < 2; ++tint)
            for (int bilinear = 0; bilinear < 2; ++bilinear)
                for (int opaque = 0; opaque < 2; ++opaque) {
                    names.push_back(std::string("particles ") + (alpha ? "alpha" : "opaque") + (tint ? " tint" : "")
                        + (bilinear ? " bilinear" : " point") + (opaque ? " 888" : " 8888"));
                    cases.push_back(
                        { names.back().c_str(), false, alpha != 0, tint != 0, bilinear != 0, opaque != 0, false });
                }
    cases.push_back({ "rotation", true, true, false, true, false, false });
    cases.push_back({ "rotation tint", true, true, true, true, false, false });
    cases.push_back({ "rotation additive", true, true, false, true, false, true });
    return cases;
}

const Color kTint(255, 200, 120, 180);

// Column and row of the grid: iteration 6 falls in column 2 of row 1, at (512, 256), and iteration
// 12 starts over at the origin.
int PlaceX(int64_t i)
{
    return int(i % kPlaces % 4) * kSprite;
}
int PlaceY(int64_t i)
{
    return int(i % kPlaces / 4) * kSprite;
}
// Radians from 0.3 to 2.75 in 50 steps. Together with the 12 places the sequence repeats after 300
// iterations.
double Angle(int64_t i)
{
    return 0.3 + 0.05 * double(i % 50);
}

void Ours(benchmark::State& state, const Case& c)
{
    InitTriangleFillerTable();
    VelaAppBase app;
    MemoryImage texture(&app), dest(&app);
    const int size = c.rotation ? kSprite : kTexture;
    std::vector<uint32_t> textureWords = MakeRound(size, c.alphaTexture);
    texture.SetPixels(textureWords.data(), size, size, true);
    std::vector<uint32_t> destWords = MakeDestination(c.opaqueDest);
    dest.SetPixels(destWords.data(), kDestWidth, kDestHeight, true);
    // SetPixels gets true for both kinds of destination, so the opaque cases are told apart here.
    dest.ForceAlphaFlags(!c.opaqueDest, !c.opaqueDest);
    const Rect clip(0, 0, kDestWidth, kDestHeight);
    const Color color = c.tint ? kTint : Color::White;

    std::vector<TriangleVertex> vertices;
    for (const Particle& p : MakeParticles()) {
        float xs[4], ys[4];
        Corners(p, xs, ys);
        const float us[4] = { 0, 1, 0, 1 }, vs[4] = { 0, 0, 1, 1 };
        // Splits the strip corners into two triangles that share the diagonal from 1 to 2 and have
        // the same winding. The 300 particles give 1800 vertices, built once outside the timed
        // loop.
        for (int k : { 0, 1, 2, 1, 3, 2 })
            vertices.push_back({ xs[k], ys[k], us[k], vs[k], 0 });
    }
    int64_t i = 0;
    for (auto _ : state) {
        if (c.rotation) {
            dest.DrawImageRotated(&texture, float(PlaceX(i)), float(PlaceY(i)), Rect(0, 0, kSprite, kSprite), clip,
                color, c.additive ? DrawMode::Additive : DrawMode::Normal, Angle(i), kSprite / 2, kSprite / 2);
        } else {
            dest.DrawTexturedTriangles(
                &texture, vertices.data(), int(vertices.size() / 3), clip, color, DrawMode::Normal, 0, 0, c.bilinear);
        }
        ++i;
        benchmark::DoNotOptimize(dest.pixels.get());
    }
}

void Pixman(benchmark::State& state, const Case& c)
{
    const int size = c.rotation ? kSprite : kTexture;
    std::vector<uint32_t> textureWords = Premultiplied(MakeRound(size, c.alphaTexture));
    std::vector<uint32_t> destWords = Premultiplied(MakeDestination(c.opaqueDest));
    // Pixman works directly on the vectors' memory, so they have to outlive the images. The
    // x8r8g8b8 formats ignore the top byte and count as opaque.
    pixman_image_t* texture = pixman_image_create_bits(
        c.alphaTexture ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, size, size, textureWords.data(), size * 4);
    pixman_image_t* dest = pixman_image_create_bits(
        c.opaqueDest ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, kDestWidth, kDestHeight, destWords.data(), kDestWidth * 4);
    // Multiplying by 257 widens 8 bits to the full 16-bit range: 255 becomes 65535 and 200 becomes
    // 51400.
    pixman_color_t tint = { uint16_t(kTint.red * 257), uint16_t(kTint.green * 257), uint16_t(kTint.blue * 257),
        uint16_t(kTint.alpha * 257) };
    pixman_image_t* mask = c.tint ? pixman_image_create_solid_fill(&tint) : nullptr;
    pixman_image_set_filter(texture, c.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    // Samples outside the texture are transparent, so the corners of the bounding box around a
    // turned square add nothing.
    pixman_image_set_repeat(texture, PIXMAN_REPEAT_NONE);
    const pixman_op_t op = c.additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;

    // Composites the texture turned by `angle` and scaled by `scale` about its
    // centre, which lands on (cx, cy); the transform maps destination pixels back
    // to the texture.
    // The composite covers the turned square's bounding box and no more, so that
    // pixman is given the pixels ours draws.
    auto draw = [&](double cx, double cy, double angle, double scale) {
        // This is the inverse of the turn in Corners, hence the division by the scale. The offsets
        // below send (cx, cy) to the texture's middle. With size 64, angle 0, scale 0.5 and cx
        // 100, c0 is 2 and the x offset is 32 - 200 = -168, so the left edge at x = 84 maps to
        // texel 0.
        const double c0 = std::cos(angle) / scale, s0 = std::sin(angle) / scale, half = size / 2.0;
        pixman_transform_t t;
        pixman_transform_init_identity(&t);
        t.matrix[0][0] = pixman_double_to_fixed(c0);
        t.matrix[0][1] = pixman_double_to_fixed(-s0);
        t.matrix[0][2] = pixman_double_to_fixed(half - c0 * cx + s0 * cy);
        t.matrix[1][0] = pixman_double_to_fixed(s0);
        t.matrix[1][1] = pixman_double_to_fixed(c0);
        t.matrix[1][2] = pixman_double_to_fixed(half - s0 * cx - c0 * cy);
        pixman_image_set_transform(texture, &t);
        Particle quad { float(cx), float(cy), float(size * scale), float(angle) };
        float xs[4], ys[4];
        Corners(quad, xs, ys);
        // Rounding outwards keeps partly covered pixels on all four sides inside the box.
        const int left = int(std::floor(*std::min_element(xs, xs + 4)));
        const int top = int(std::floor(*std::min_element(ys, ys + 4)));
        const int right = int(std::ceil(*std::max_element(xs, xs + 4)));
        const int bottom = int(std::ceil(*std::max_element(ys, ys + 4)));
        // The source origin equals the destination origin because the transform expects
        // destination coordinates; starting at 0, 0 would shift the picture.
        pixman_image_composite32(op, texture, mask, dest, left, top, 0, 0, left, top, right - left, bottom - top);
    };
    const std::vector<Particle> particles = MakeParticles();
    int64_t i = 0;
    for (auto _ : state) {
        if (c.rotation) {
            // draw wants the centre, so half a sprite is added to the top-left place that the
            // other contenders pass.
            draw(PlaceX(i) + kSprite / 2.0, PlaceY(i) + kSprite / 2.0, Angle(i), 1.0);
        } else {
            // One composite per particle, with its transform and box worked out inside the timed
            // loop. A 48-pixel particle has the scale 48 / 64 = 0.75.
            for (const Particle& p : particles)
                draw(p.x, p.y, p.angle, p.size / size);
        }
        ++i;
        benchmark::DoNotOptimize(destWords.data());
    }
    // The mask is null in untinted cases, and pixman_image_unref does not accept null.
    if (mask)
        pixman_image_unref(mask);
    pixman_image_unref(dest);
    pixman_image_unref(texture);
}

void Sdl(benchmark::State& state, const Case& c)
{
    const int size = c.rotation ? kSprite : kTexture;
    std::vector<uint32_t> textureWords = MakeRound(size, c.alphaTexture);
    std::vector<uint32_t> destWords = MakeDestination(c.opaqueDest);
    // Both surfaces use the vectors' memory without owning it, so freeing a surface leaves the
    // words to the vectors.
    SDL_Surface* dest = SDL_CreateRGBSurfaceWithFormatFrom(destWords.data(), kDestWidth, kDestHeight, 32,
        kDestWidth * 4, c.opaqueDest ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* image
        = SDL_CreateRGBSurfaceWithFormatFrom(textureWords.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(dest);
    SDL_Texture* texture = renderer ? SDL_CreateTextureFromSurface(renderer, image) : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetTextureBlendMode(texture, c.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, c.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const Color color = c.tint ? kTint : Color::White;
    const SDL_Color vertexColor = { Uint8(color.red), Uint8(color.green), Uint8(color.blue), Uint8(color.alpha) };
    if (c.tint) {
        // SDL_RenderCopyExF has no colour argument, so a rotation can get its tint only from the
        // texture's colour and alpha modulation.
        SDL_SetTextureColorMod(texture, Uint8(color.red), Uint8(color.green), Uint8(color.blue));
        SDL_SetTextureAlphaMod(texture, Uint8(color.alpha));
    }

    std::vector<SDL_Vertex> vertices;
    for (const Particle& p : MakeParticles()) {
        float xs[4], ys[4];
        Corners(p, xs, ys);
        const float us[4] = { 0, 1, 0, 1 }, vs[4] = { 0, 0, 1, 1 };
        for (int k : { 0, 1, 2, 1, 3, 2 })
            vertices.push_back({ { xs[k], ys[k] }, vertexColor, { us[k], vs[k] } });
    }
    int64_t i = 0;
    for (auto _ : state) {
        if (c.rotation) {
            SDL_FRect to = { float(PlaceX(i)), float(PlaceY(i)), float(kSprite), float(kSprite) };
            // SDL turns clockwise in degrees; ours turns counter-clockwise.
            SDL_RenderCopyExF(
                renderer, texture, nullptr, &to, -Angle(i) * 180 / std::numbers::pi, nullptr, SDL_FLIP_NONE);
        } else {
            SDL_RenderGeometry(renderer, texture, vertices.data(), int(vertices.size()), nullptr, 0);
        }
        // SDL may queue draw calls; the flush makes the drawing happen within the iteration that
        // is timed.
        SDL_RenderFlush(renderer);
        ++i;
        benchmark::DoNotOptimize(destWords.data());
    }
    // The texture goes before its renderer, which would otherwise destroy it first, and the
    // renderer before the surface it draws into.
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(image);
    SDL_FreeSurface(dest);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<Case> cases = MakeCases();
    using Body = void (*)(benchmark::State&, const Case&);
    // These names become the suffixes of the benchmark names and have to match the ones looked up
    // for the table.
    const std::pair<const char*, Body> contenders[] = { { "ours", Ours }, { "pixman", Pixman }, { "sdl", Sdl } };
    for (const Case& c : cases)
        for (const auto& [name, body] : contenders)
            benchmark::RegisterBenchmark((std::string(c.name) + "/" + name).c_str(), body, c)
                ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto time = [&](const Case& c, const char* who) { return reporter.Time(std::string(c.name) + "/" + who); };
    std::printf("\nCPU time of our drawing relative to the others (below 1.0: ours is faster)\n");
    std::printf("%-40s %10s %10s\n", "case", "/ pixman", "/ sdl");
    for (const Case& c : cases) {
        double ours = time(c, "ours");
        // A time of zero counts as no result: without ours the row is left out, while a missing
        // rival prints n/a. A ratio of 0.50 means ours took half the CPU time.
        if (ours == 0)
            continue;
        std::printf("%-40s", c.name);
        for (const char* other : { "pixman", "sdl" }) {
            double t = time(c, other);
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
