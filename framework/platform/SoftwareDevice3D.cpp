// The software 3-D device: triangles by edge functions sampled at pixel centres
// with a top-left fill rule, attributes interpolated linearly (every vertex has
// rhw 1), textures sampled at texel centres, the stage's texture operations and
// the frame buffer blend in 8-bit integer arithmetic. A triangle is walked row by
// row: the pixels inside a row are shaded into a row buffer, which is then
// blended with the target's row and stored in one loop.
#include "framework/platform/SoftwareDevice3D.h"

#include "framework/platform/Device3DPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

// Draws through a fixed chain: the setters store states, texture and viewport, and DrawPrimitive
// locks the render target, has MakeShading take a snapshot of those states, and sends each
// triangle or line to DrawTriangle or DrawLine. These put shaded colours into rowSource, and
// WriteSpan blends, dithers and stores them before the target is unlocked. SetRenderTarget has to
// come first, since it resets the viewport and BeginScene refuses to start without a target;
// SetViewport may then narrow it. The row buffers are shared by all drawing, so ReserveRows must
// run before any pixel is shaded.
int32_t TexelBytes(uint32_t format)
{
    switch (format) {
    case TEXEL3D_A8R8G8B8:
        return 4;
    case TEXEL3D_A4R4G4B4:
    case TEXEL3D_R5G6B5:
        return 2;
    case TEXEL3D_PALETTE8:
        return 1;
    // An unknown format has size 0, which a caller can tell from every real texel size.
    default:
        return 0;
    }
}

namespace {

// a x b / 255, rounded.
inline uint32_t Mul255(uint32_t a, uint32_t b)
{
    // Exact rounding without a division, for factors of 0 to 255. For 128 and 255, t is 32768, t
    // >> 8 adds 128, and 32896 >> 8 gives 128 again, so 255 acts as one.
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

using SoftwareTexture3D = MemoryTexture3D;

} // namespace

// The locked render target during one call, with the viewport's pixels.
struct SoftwareDevice3D::Target : SurfacePixels {
    using SurfacePixels::SurfacePixels;
    // DrawPrimitive fills these from the viewport. Clear leaves them at 0, because it takes its
    // rows straight from the viewport and clips nothing.
    int32_t left = 0, top = 0, right = 0, bottom = 0; // pixels left <= x < right
};

SoftwareDevice3D::SoftwareDevice3D()
{
    const char guid[] = "ReefcastSoftware";
    // The text is exactly 16 characters long, so the copy fills the 16 bytes and leaves out the
    // terminating zero.
    std::memcpy(identity.guid.data(), guid, 16);
    identity.driver = "software";
    identity.description = "Reefcast software rasterizer";
    identity.driverYear = 2026;
    identity.videoMemoryBytes = 256ull << 20;
    // Only states with a starting value other than 0 are listed. The arrays start zeroed, so alpha
    // blending and dithering are off until they are set.
    renderStates[RS3D_SRCBLEND] = BLEND3D_ONE;
    renderStates[RS3D_DESTBLEND] = BLEND3D_ZERO;
    renderStates[RS3D_CULLMODE] = CULL3D_CCW;
    stageStates[TSS3D_COLOROP] = TOP3D_MODULATE;
    stageStates[TSS3D_ALPHAOP] = TOP3D_SELECTARG1;
    stageStates[TSS3D_MAGFILTER] = FILTER3D_POINT;
    stageStates[TSS3D_MINFILTER] = FILTER3D_POINT;
    stageStates[TSS3D_ADDRESSU] = ADDRESS3D_WRAP;
    stageStates[TSS3D_ADDRESSV] = ADDRESS3D_WRAP;
}

uint32_t SoftwareDevice3D::RenderState(uint32_t state) const
{
    return state < renderStates.size() ? renderStates[state] : 0;
}

uint32_t SoftwareDevice3D::StageState(uint32_t state) const
{
    return state < stageStates.size() ? stageStates[state] : 0;
}

// A refused target leaves the previous target and viewport in place. An accepted one is kept alive
// by the shared pointer, and the viewport is reset to all of it, so that an older, larger viewport
// cannot reach outside the new surface.
DisplayCode SoftwareDevice3D::SetRenderTarget(const std::shared_ptr<DisplaySurface>& target)
{
    if (!IsRenderTargetUsable(target.get()))
        return DDERR_INVALIDPARAMS;
    renderTarget = target;
    viewport = { 0, 0, target->Width(), target->Height() };
    return DD_OK;
}

// Drawing clips to the viewport and not to the surface, so this check is what keeps later writes
// inside the target.
DisplayCode SoftwareDevice3D::SetViewport(const Viewport3D& given)
{
    if (!renderTarget || !IsViewportInside(given, *renderTarget))
        return DDERR_INVALIDPARAMS;
    viewport = given;
    return DD_OK;
}

DisplayCode SoftwareDevice3D::BeginScene()
{
    if (inScene || !renderTarget)
        return D3DERR_SCENE_IN_SCENE;
    // The scene is only a flag that DrawPrimitive checks; the surface is locked for each draw and
    // not for the whole scene.
    inScene = true;
    return DD_OK;
}

DisplayCode SoftwareDevice3D::EndScene()
{
    if (!inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    inScene = false;
    return DD_OK;
}

DisplayCode SoftwareDevice3D::SetRenderState(uint32_t state, uint32_t value)
{
    // Each call counts, even one whose state number is too large to be stored; such a call still
    // succeeds.
    ++stateCalls;
    if (state < renderStates.size())
        renderStates[state] = value;
    return DD_OK;
}

DisplayCode SoftwareDevice3D::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    // Counted before the stage is checked, so a refused call for another stage shows in stateCalls
    // too.
    ++stateCalls;
    if (stage != 0)
        return DDERR_INVALIDPARAMS;
    if (state < stageStates.size())
        stageStates[state] = value;
    return DD_OK;
}

DisplayCode SoftwareDevice3D::CreateTexture(
    int32_t width, int32_t height, uint32_t format, std::shared_ptr<Texture3D>& out)
{
    // Cleared first, so that a refused request leaves the caller with null and not with an earlier
    // texture.
    out.reset();
    if (!IsTextureRequestValid(caps, width, height, format))
        return DDERR_INVALIDPARAMS;
    out = std::make_shared<SoftwareTexture3D>(width, height, format);
    return DD_OK;
}

DisplayCode SoftwareDevice3D::SetTexture(uint32_t stage, Texture3D* given)
{
    if (stage != 0)
        return DDERR_INVALIDPARAMS;
    // A plain pointer is kept, so the caller must keep the texture alive until another one or null
    // is set. Its type is checked only when something is drawn.
    texture = given;
    return DD_OK;
}

namespace {

// floor(f) as an integer; values beyond a billion are taken as a billion.
inline int32_t FloorToInt(float f)
{
    // The limits come before the cast because converting a float outside the integer's range is
    // undefined. A NaN fails the first comparison and becomes minus a billion.
    f = f > -1e9f ? (f < 1e9f ? f : 1e9f) : -1e9f;
    auto i = static_cast<int32_t>(f);
    // The cast cuts towards zero, so negative fractions need a step down: -0.25 becomes 0, which
    // is greater than -0.25, and the result is -1.
    return static_cast<float>(i) > f ? i - 1 : i;
}

inline int32_t Address(int32_t i, int32_t size, bool clamp)
{
    // Most samples fall inside the texture: no division for them.
    if (i >= 0 && i < size)
        return i;
    if (clamp)
        return std::clamp(i, 0, size - 1);
    // The remainder keeps the sign of i, so a negative one is moved up by the size: with size 4,
    // -1 stays -1 and becomes 3, while 5 becomes 1. The size must be at least 1.
    i %= size;
    return i < 0 ? i + size : i;
}

// One blend factor of a channel (the destination's alpha counts as opaque).
inline uint32_t BlendFactor(uint32_t blend, uint32_t src, uint32_t dst, uint32_t sa)
{
    switch (blend) {
    case BLEND3D_ZERO:
        return 0;
    case BLEND3D_ONE:
        return 255;
    case BLEND3D_SRCCOLOR:
        return src;
    case BLEND3D_INVSRCCOLOR:
        return 255 - src;
    case BLEND3D_SRCALPHA:
        return sa;
    case BLEND3D_INVSRCALPHA:
        return 255 - sa;
    case BLEND3D_DESTALPHA:
        return 255;
    case BLEND3D_INVDESTALPHA:
        return 0;
    case BLEND3D_DESTCOLOR:
        return dst;
    case BLEND3D_INVDESTCOLOR:
        return 255 - dst;
    // An unknown factor counts as zero, so that side adds nothing to the pixel.
    default:
        return 0;
    }
}

} // namespace

// The states of one draw call, read once: the texture's texels with their
// addressing and filter, the stage's alpha operation, the blend and dithering.
struct SoftwareDevice3D::Shading {
    // Points into the bound texture's own memory, so a Shading must not outlive the draw it was
    // made for.
    const uint8_t* texels = nullptr; // null: no texture
    int32_t pitch = 0;
    uint32_t format = 0;
    const uint32_t* palette = nullptr;
    int32_t width = 0, height = 0;
    bool clampU = false, clampV = false;
    bool linear = false;
    uint32_t alphaOp = 0;
    bool ignoreDiffuseAlpha = false;
    bool blend = false;
    uint32_t srcBlend = 0, destBlend = 0;
    bool dither = false;

    // Both coordinates go through Address, so callers may pass any integers. Sample relies on this
    // when it asks for the neighbour x0 + 1 at the texture's right edge.
    uint32_t Texel(int32_t x, int32_t y) const
    {
        return TexelArgb(texels + static_cast<size_t>(Address(y, height, clampV)) * static_cast<size_t>(pitch),
            Address(x, width, clampU), format, palette);
    }

    uint32_t Sample(float u, float v) const
    {
        if (!linear)
            return Texel(FloorToInt(u * static_cast<float>(width)), FloorToInt(v * static_cast<float>(height)));
        // Texel i has its centre at i + 0.5, hence the half subtracted. With a width of 4, u = 0.5
        // gives 1.5, halfway between texels 1 and 2, and u = 0.625 gives exactly texel 2.
        float fu = u * static_cast<float>(width) - 0.5f, fv = v * static_cast<float>(height) - 0.5f;
        int32_t x0 = FloorToInt(fu), y0 = FloorToInt(fv);
        auto x0f = static_cast<float>(x0), y0f = static_cast<float>(y0);
        // Weights are in 256ths. A tiny negative coordinate can round up to a weight of 256; its
        // partner is then 0, so the pair still adds up to 256.
        uint32_t wx = static_cast<uint32_t>((fu - x0f) * 256.0f), wy = static_cast<uint32_t>((fv - y0f) * 256.0f);
        uint32_t c00 = Texel(x0, y0), c10 = Texel(x0 + 1, y0);
        uint32_t c01 = Texel(x0, y0 + 1), c11 = Texel(x0 + 1, y0 + 1);
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // Each direction's weights add up to 256, so the sum carries a factor of 65536 that
            // the shift by 16 removes, cutting the fraction: 0 and 255 mixed half and half in one
            // row give 127.
            uint32_t top = ((c00 >> shift) & 255) * (256 - wx) + ((c10 >> shift) & 255) * wx;
            uint32_t bottom = ((c01 >> shift) & 255) * (256 - wx) + ((c11 >> shift) & 255) * wx;
            uint32_t value = (top * (256 - wy) + bottom * wy) >> 16;
            result |= std::min(value, 255u) << shift;
        }
        return result;
    }

    // The colour and alpha the stage hands to the blend, as 0xAARRGGBB.
    uint32_t Source(uint32_t diffuse, float u, float v) const
    {
        // Without a texture the vertex colour passes through whole, and the alpha operation is not
        // applied.
        if (!texels)
            return diffuse;
        uint32_t da = diffuse >> 24, dr = (diffuse >> 16) & 255, dg = (diffuse >> 8) & 255, db = diffuse & 255;
        uint32_t t = Sample(u, v);
        uint32_t ta = t >> 24;
        uint32_t sr = Mul255((t >> 16) & 255, dr);
        uint32_t sg = Mul255((t >> 8) & 255, dg);
        uint32_t sb = Mul255(t & 255, db);
        uint32_t sa;
        switch (alphaOp) {
        case TOP3D_MODULATE:
            sa = ignoreDiffuseAlpha ? ta : Mul255(ta, da);
            break;
        case TOP3D_SELECTARG2:
            sa = da;
            break;
        // This also serves TOP3D_SELECTARG1, the starting value: the texture's alpha is taken
        // unchanged.
        default:
            sa = ta;
            break;
        }
        return sa << 24 | sr << 16 | sg << 8 | sb;
    }
};

SoftwareDevice3D::Shading SoftwareDevice3D::MakeShading() const
{
    Shading shading;
    // The static cast is valid only because DrawPrimitive has already dropped a texture of any
    // other type. With no texture, texels stays null and Source returns the vertex colour.
    if (auto* t = static_cast<const SoftwareTexture3D*>(texture)) {
        shading.texels = t->Texels();
        shading.pitch = t->Pitch();
        shading.format = t->Format();
        shading.palette = t->Palette();
        shading.width = t->Width();
        shading.height = t->Height();
    }
    // Every addressing mode other than clamp is treated as wrap.
    shading.clampU = StageState(TSS3D_ADDRESSU) == ADDRESS3D_CLAMP;
    shading.clampV = StageState(TSS3D_ADDRESSV) == ADDRESS3D_CLAMP;
    shading.linear = StageState(TSS3D_MAGFILTER) == FILTER3D_LINEAR;
    shading.alphaOp = StageState(TSS3D_ALPHAOP);
    shading.ignoreDiffuseAlpha = faults.ignoreDiffuseAlpha;
    shading.blend = RenderState(RS3D_ALPHABLENDENABLE) && !faults.ignoreBlending;
    shading.srcBlend = RenderState(RS3D_SRCBLEND);
    shading.destBlend = RenderState(RS3D_DESTBLEND);
    shading.dither = RenderState(RS3D_DITHERENABLE) || faults.alwaysDither;
    return shading;
}

// The buffers only grow, so a smaller viewport reuses them. At least one element is kept because
// DrawLine writes to rowSource[0]. Growing can move the memory, so this must not run while a
// pointer into a buffer is in use.
void SoftwareDevice3D::ReserveRows()
{
    const auto pixels = static_cast<size_t>(std::max(viewport.width, 1));
    if (rowSource.size() < pixels)
        rowSource.resize(pixels);
    if (rowTarget.size() < pixels)
        rowTarget.resize(pixels);
}

// Works in place on rowSource, so its source colours are gone afterwards and the caller must
// refill the buffer from index 0.
void SoftwareDevice3D::WriteSpan(Target& target, const Shading& shading, int32_t x, int32_t y, int32_t count)
{
    uint32_t* row = rowSource.data();
    if (shading.blend) {
        uint32_t* under = rowTarget.data();
        target.ReadRow(x, y, count, under);
        const uint32_t srcBlend = shading.srcBlend, destBlend = shading.destBlend;
        // These two pairs of factors get their own formulas to spare the inner loop two switches
        // per channel. Their results must stay equal to the general formula's; adding dc unscaled
        // is the same as multiplying it by 255 / 255.
        const bool over = srcBlend == BLEND3D_SRCALPHA && destBlend == BLEND3D_INVSRCALPHA;
        const bool added = srcBlend == BLEND3D_SRCALPHA && destBlend == BLEND3D_ONE;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t s = row[i], d = under[i];
            uint32_t sa = s >> 24;
            uint32_t result = 0;
            // Only red, green and blue are blended, and the top byte of the result stays 0. With
            // source 200, alpha 128 and target 100, the "over" case gives 100 + 50 = 150.
            for (int shift = 16; shift >= 0; shift -= 8) {
                uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
                uint32_t value;
                if (over)
                    value = Mul255(sc, sa) + Mul255(dc, 255 - sa);
                else if (added)
                    value = Mul255(sc, sa) + dc;
                else
                    value = Mul255(sc, BlendFactor(srcBlend, sc, dc, sa))
                        + Mul255(dc, BlendFactor(destBlend, sc, dc, sa));
                // Additive blending can pass 255, and without the limit the excess would spill
                // into the next channel.
                result |= std::min(255u, value) << shift;
            }
            row[i] = result;
        }
    }
    if (shading.dither) {
        // The four offsets add up to 0, so an even area keeps its mean: 100 becomes 97 and 101 on
        // even rows, 103 and 99 on odd ones. Using the target's own coordinates lets the pattern
        // run on unbroken across neighbouring spans.
        static const int32_t pattern[4] = { -3, 1, 3, -1 };
        for (int32_t i = 0; i < count; ++i) {
            int32_t px = x + i;
            int32_t bias = pattern[(px & 1) | ((y & 1) << 1)];
            uint32_t result = 0;
            for (int shift = 16; shift >= 0; shift -= 8) {
                auto channel = static_cast<int32_t>((row[i] >> shift) & 255);
                result |= static_cast<uint32_t>(std::clamp(channel + bias, 0, 255)) << shift;
            }
            row[i] = result;
        }
    }
    target.WriteRow(x, y, count, row);
}

void SoftwareDevice3D::DrawTriangle(
    Target& target, const Shading& shading, const Vertex3D& a, const Vertex3D& b, const Vertex3D& c)
{
    // Twice the signed area, positive when a, b, c run clockwise on a screen whose y points down.
    // Zero would leave nothing to divide the weights by, and infinite or NaN coordinates give an
    // area that is not finite.
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area == 0 || !std::isfinite(area))
        return;
    // Pixel centres sit on integer coordinates; a card with the shift samples
    // half a pixel further on.
    float centre = faults.halfPixelShift ? 0.5f : 0.0f;
    // Pixel x is sampled at x + centre, so subtracting the centre turns the bounds into pixel
    // numbers. A left bound of 0.2 starts at pixel 1 normally, but at pixel 0 with the shift.
    float minX = std::min({ a.x, b.x, c.x }) - centre, maxX = std::max({ a.x, b.x, c.x }) - centre;
    float minY = std::min({ a.y, b.y, c.y }) - centre, maxY = std::max({ a.y, b.y, c.y }) - centre;
    // The four limits are inclusive, hence the 1 taken from right and bottom. A triangle wholly
    // outside the viewport gets a first limit past its last one, and nothing is shaded.
    int32_t x0 = std::max(target.left, static_cast<int32_t>(std::max(-1e6f, std::ceil(minX))));
    int32_t x1 = std::min(target.right - 1, static_cast<int32_t>(std::min(1e6f, std::floor(maxX))));
    int32_t y0 = std::max(target.top, static_cast<int32_t>(std::max(-1e6f, std::ceil(minY))));
    int32_t y1 = std::min(target.bottom - 1, static_cast<int32_t>(std::min(1e6f, std::floor(maxY))));
    const Vertex3D* v[3] = { &a, &b, &c };
    // Multiplying by this sign makes the edge functions positive inside for either winding.
    float sign = area > 0 ? 1.0f : -1.0f;
    // An edge owns the pixels on it when it is a top or a left edge.
    auto owns = [&](const Vertex3D& p, const Vertex3D& q) {
        // With the winding evened out, a top edge runs to the right and a left edge runs upwards.
        // Two triangles side by side run along their common edge in opposite directions, so just
        // one owns its pixels and none is blended twice.
        float dx = (q.x - p.x) * sign, dy = (q.y - p.y) * sign;
        return (dy == 0 && dx > 0) || dy < 0;
    };
    // Edge i lies opposite vertex i, the same order weigh uses, so w[i] is also the weight of
    // vertex i.
    bool ownEdge[3] = { owns(b, c), owns(c, a), owns(a, b) };
    // The edge functions at a pixel centre, and whether the pixel is inside.
    auto weigh = [&](float px, float py, float w[3]) {
        for (int i = 0; i < 3; ++i) {
            const Vertex3D& p = *v[(i + 1) % 3];
            const Vertex3D& q = *v[(i + 2) % 3];
            w[i] = ((q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x)) * sign;
            // Written as a negated test so that a NaN is rejected as well. After an early return
            // the later weights are unset, so w may be read only when the result is true.
            if (!(w[i] > 0 || (w[i] == 0 && ownEdge[i])))
                return false;
        }
        return true;
    };
    // On screen-sized coordinates a row's pixels inside lie within a pixel of
    // where the edges cross the row, and equal colours at the corners give
    // that colour everywhere; the exact test then runs only there.
    bool onScreen = true;
    for (const Vertex3D* p : v)
        onScreen = onScreen && std::fabs(p->x) <= 1e5f && std::fabs(p->y) <= 1e5f;
    const bool flat = onScreen && a.diffuse == b.diffuse && b.diffuse == c.diffuse;
    uint32_t* row = rowSource.data();
    for (int32_t y = y0; y <= y1; ++y) {
        float py = static_cast<float>(y) + centre;
        int32_t left = x0, right = x1;
        for (int i = 0; i < 3 && onScreen && left <= right; ++i) {
            const Vertex3D& p = *v[(i + 1) % 3];
            const Vertex3D& q = *v[(i + 2) % 3];
            double slope = static_cast<double>(q.y - p.y);
            // A level edge never crosses a row at a single point. The row limits and the exact
            // test deal with it.
            if (slope == 0)
                continue;
            double cross = static_cast<double>(p.x)
                + static_cast<double>(q.x - p.x) * static_cast<double>(py - p.y) / slope - centre;
            // A nearly level edge, extended beyond its ends, can cross the row very far away; the
            // limit keeps the casts below in range.
            cross = std::clamp(cross, -2e6, 2e6);
            // When the edge function grows with x, the inside lies to the right and the edge
            // bounds the left, otherwise the right. The extra pixel absorbs rounding: a crossing
            // at 3.2 gives a left limit of 2 or a right limit of 5.
            if (-slope * sign > 0)
                left = std::max(left, static_cast<int32_t>(std::floor(cross)) - 1);
            else
                right = std::min(right, static_cast<int32_t>(std::ceil(cross)) + 1);
        }
        int32_t count = 0;
        // Goes one step past the right limit so that a run reaching it is still written by the
        // same branch.
        for (int32_t x = left; x <= right + 1; ++x) {
            float w[3];
            if (x > right || !weigh(static_cast<float>(x) + centre, py, w)) {
                if (count > 0)
                    WriteSpan(target, shading, x - count, y, count);
                count = 0;
                continue;
            }
            // The weights divided by their sum are each vertex's share. For (0,0), (4,0), (0,4),
            // pixel (1,1) has weights 8, 4 and 4, so the shares are 0.5, 0.25 and 0.25.
            float total = w[0] + w[1] + w[2];
            float l0 = w[0] / total, l1 = w[1] / total, l2 = w[2] / total;
            uint32_t diffuse = 0;
            if (flat && total > 0 && std::isfinite(total)) {
                diffuse = a.diffuse;
            } else {
                for (int shift = 0; shift < 32; shift += 8) {
                    float value = l0 * static_cast<float>((a.diffuse >> shift) & 255)
                        + l1 * static_cast<float>((b.diffuse >> shift) & 255)
                        + l2 * static_cast<float>((c.diffuse >> shift) & 255);
                    // Rounding in the shares can push a value slightly outside 0 to 255, which
                    // would otherwise disturb the other channels.
                    diffuse |= static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)) << shift;
                }
            }
            row[count++] = shading.Source(diffuse, l0 * a.u + l1 * b.u + l2 * c.u, l0 * a.v + l1 * b.v + l2 * c.v);
        }
    }
}

void SoftwareDevice3D::DrawLine(Target& target, const Shading& shading, const Vertex3D& a, const Vertex3D& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    // The longer axis sets the number of steps, so the line moves at most about one pixel per step
    // and has no gaps.
    float length = std::max(std::fabs(dx), std::fabs(dy));
    if (!std::isfinite(length))
        return;
    // The last pixel of a line is left out, so that strips do not draw their
    // joints twice.
    int32_t steps = static_cast<int32_t>(std::lround(std::min(length, 1e5f)));
    // From (0,0) to (4,2) there are 4 steps, giving (0,0), (1,1), (2,1) and (3,2). A line that
    // rounds to length 0 has no steps, so the division by length is never reached for it.
    for (int32_t i = 0; i < steps; ++i) {
        float t = static_cast<float>(i) / length;
        int32_t x = static_cast<int32_t>(std::floor(a.x + dx * t + 0.5f));
        int32_t y = static_cast<int32_t>(std::floor(a.y + dy * t + 0.5f));
        if (x >= target.left && x < target.right && y >= target.top && y < target.bottom) {
            // The whole line takes the colour and texture position of its first vertex. The buffer
            // is refilled for each pixel because WriteSpan may have replaced its contents.
            rowSource[0] = shading.Source(a.diffuse, a.u, a.v);
            WriteSpan(target, shading, x, y, 1);
        }
    }
}

// Fills the viewport only, needs no open scene, and ignores blending and dithering because it
// bypasses WriteSpan.
DisplayCode SoftwareDevice3D::Clear(uint32_t argb)
{
    if (!renderTarget)
        return DDERR_INVALIDPARAMS;
    SurfaceDescription locked;
    DisplayCode code = renderTarget->Lock(LOCK_WAIT, locked);
    if (DisplayFailed(code))
        return code;
    Target target(locked);
    ReserveRows();
    std::fill_n(rowSource.begin(), viewport.width, argb);
    for (int32_t y = viewport.y; y < viewport.y + viewport.height; ++y)
        target.WriteRow(viewport.x, y, viewport.width, rowSource.data());
    renderTarget->Unlock();
    return DD_OK;
}

DisplayCode SoftwareDevice3D::DrawPrimitive(uint32_t primitive, const Vertex3D* vertices, int32_t count)
{
    // Failed draws count too. The test fault comes next, before the arguments are looked at or the
    // target is locked.
    ++drawCalls;
    if (faults.failDraws != DD_OK)
        return faults.failDraws;
    if (!inScene || !renderTarget || !vertices || count < 0)
        return DDERR_INVALIDPARAMS;
    SurfaceDescription locked;
    DisplayCode code = renderTarget->Lock(LOCK_WAIT, locked);
    if (DisplayFailed(code))
        return code;
    Target target(locked);
    target.left = viewport.x;
    target.top = viewport.y;
    target.right = viewport.x + viewport.width;
    target.bottom = viewport.y + viewport.height;
    // A texture of another device is not sampled.
    if (texture && !dynamic_cast<SoftwareTexture3D*>(texture))
        texture = nullptr;
    // Must follow the check above, which MakeShading's cast depends on. That check also unbinds
    // the foreign texture for later draws.
    const Shading shading = MakeShading();
    ReserveRows();
    switch (primitive) {
    case PRIM3D_TRIANGLELIST:
        // Leftover vertices are ignored: 7 vertices make two triangles.
        for (int32_t i = 0; i + 2 < count; i += 3)
            DrawTriangle(target, shading, vertices[i], vertices[i + 1], vertices[i + 2]);
        break;
    case PRIM3D_TRIANGLESTRIP:
        // Every second triangle of a strip has the opposite winding. DrawTriangle accepts both, so
        // no vertices are swapped; 5 vertices make three triangles.
        for (int32_t i = 0; i + 2 < count; ++i)
            DrawTriangle(target, shading, vertices[i], vertices[i + 1], vertices[i + 2]);
        break;
    case PRIM3D_TRIANGLEFAN:
        for (int32_t i = 1; i + 1 < count; ++i)
            DrawTriangle(target, shading, vertices[0], vertices[i], vertices[i + 1]);
        break;
    case PRIM3D_LINESTRIP:
        // Since each segment omits its last pixel, the strip's final end point is not drawn.
        for (int32_t i = 0; i + 1 < count; ++i)
            DrawLine(target, shading, vertices[i], vertices[i + 1]);
        break;
    default:
        // The target is already locked here, so this exit has to unlock it as well.
        renderTarget->Unlock();
        return DDERR_INVALIDPARAMS;
    }
    renderTarget->Unlock();
    return DD_OK;
}

} // namespace platform
