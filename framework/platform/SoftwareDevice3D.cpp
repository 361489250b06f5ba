// The software 3-D device: triangles by edge functions sampled at pixel centres
// with a top-left fill rule, attributes interpolated linearly (every vertex has
// rhw 1), textures sampled at texel centres, the stage's texture operations and
// the frame buffer blend in 8-bit integer arithmetic.
#include "framework/platform/SoftwareDevice3D.h"

#include "framework/platform/Device3DPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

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
    default:
        return 0;
    }
}

namespace {

// a x b / 255, rounded.
inline uint32_t Mul255(uint32_t a, uint32_t b)
{
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

using SoftwareTexture3D = MemoryTexture3D;

} // namespace

// The locked render target during one call, with the viewport's pixels.
struct SoftwareDevice3D::Target : SurfacePixels {
    using SurfacePixels::SurfacePixels;
    int32_t left = 0, top = 0, right = 0, bottom = 0; // pixels left <= x < right
};

SoftwareDevice3D::SoftwareDevice3D()
{
    const char guid[] = "ReefcastSoftware";
    std::memcpy(identity.guid.data(), guid, 16);
    identity.driver = "software";
    identity.description = "Reefcast software rasterizer";
    identity.driverYear = 2026;
    identity.videoMemoryBytes = 256ull << 20;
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

DisplayCode SoftwareDevice3D::SetRenderTarget(const std::shared_ptr<DisplaySurface>& target)
{
    if (!IsRenderTargetUsable(target.get()))
        return DDERR_INVALIDPARAMS;
    renderTarget = target;
    viewport = { 0, 0, target->Width(), target->Height() };
    return DD_OK;
}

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
    ++stateCalls;
    if (state < renderStates.size())
        renderStates[state] = value;
    return DD_OK;
}

DisplayCode SoftwareDevice3D::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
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
    texture = given;
    return DD_OK;
}

uint32_t SoftwareDevice3D::Sample(float u, float v) const
{
    auto* t = static_cast<const SoftwareTexture3D*>(texture);
    int32_t w = t->Width(), h = t->Height();
    auto address = [](int32_t i, int32_t size, uint32_t mode) {
        if (mode == ADDRESS3D_CLAMP)
            return std::clamp(i, 0, size - 1);
        i %= size;
        return i < 0 ? i + size : i;
    };
    uint32_t modeU = StageState(TSS3D_ADDRESSU), modeV = StageState(TSS3D_ADDRESSV);
    if (StageState(TSS3D_MAGFILTER) != FILTER3D_LINEAR) {
        int32_t x = static_cast<int32_t>(std::floor(u * static_cast<float>(w)));
        int32_t y = static_cast<int32_t>(std::floor(v * static_cast<float>(h)));
        return t->Texel(address(x, w, modeU), address(y, h, modeV));
    }
    float fu = u * static_cast<float>(w) - 0.5f, fv = v * static_cast<float>(h) - 0.5f;
    float x0f = std::floor(fu), y0f = std::floor(fv);
    uint32_t wx = static_cast<uint32_t>((fu - x0f) * 256.0f), wy = static_cast<uint32_t>((fv - y0f) * 256.0f);
    int32_t x0 = static_cast<int32_t>(x0f), y0 = static_cast<int32_t>(y0f);
    uint32_t c00 = t->Texel(address(x0, w, modeU), address(y0, h, modeV));
    uint32_t c10 = t->Texel(address(x0 + 1, w, modeU), address(y0, h, modeV));
    uint32_t c01 = t->Texel(address(x0, w, modeU), address(y0 + 1, h, modeV));
    uint32_t c11 = t->Texel(address(x0 + 1, w, modeU), address(y0 + 1, h, modeV));
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t top = ((c00 >> shift) & 255) * (256 - wx) + ((c10 >> shift) & 255) * wx;
        uint32_t bottom = ((c01 >> shift) & 255) * (256 - wx) + ((c11 >> shift) & 255) * wx;
        uint32_t value = (top * (256 - wy) + bottom * wy) >> 16;
        result |= std::min(value, 255u) << shift;
    }
    return result;
}

void SoftwareDevice3D::ShadePixel(Target& target, int32_t x, int32_t y, uint32_t diffuse, float u, float v)
{
    uint32_t da = diffuse >> 24, dr = (diffuse >> 16) & 255, dg = (diffuse >> 8) & 255, db = diffuse & 255;
    uint32_t sa = da, sr = dr, sg = dg, sb = db;
    if (texture) {
        uint32_t t = Sample(u, v);
        uint32_t ta = t >> 24;
        sr = Mul255((t >> 16) & 255, dr);
        sg = Mul255((t >> 8) & 255, dg);
        sb = Mul255(t & 255, db);
        switch (StageState(TSS3D_ALPHAOP)) {
        case TOP3D_MODULATE:
            sa = faults.ignoreDiffuseAlpha ? ta : Mul255(ta, da);
            break;
        case TOP3D_SELECTARG2:
            sa = da;
            break;
        default:
            sa = ta;
            break;
        }
    }
    uint32_t result[3] = { sr, sg, sb };
    if (RenderState(RS3D_ALPHABLENDENABLE) && !faults.ignoreBlending) {
        uint32_t d = target.Read(x, y);
        uint32_t dst[3] = { (d >> 16) & 255, (d >> 8) & 255, d & 255 };
        uint32_t src[3] = { sr, sg, sb };
        auto factor = [&](uint32_t blend, int i) -> uint32_t {
            switch (blend) {
            case BLEND3D_ZERO:
                return 0;
            case BLEND3D_ONE:
                return 255;
            case BLEND3D_SRCCOLOR:
                return src[i];
            case BLEND3D_INVSRCCOLOR:
                return 255 - src[i];
            case BLEND3D_SRCALPHA:
                return sa;
            case BLEND3D_INVSRCALPHA:
                return 255 - sa;
            case BLEND3D_DESTALPHA:
                return 255;
            case BLEND3D_INVDESTALPHA:
                return 0;
            case BLEND3D_DESTCOLOR:
                return dst[i];
            case BLEND3D_INVDESTCOLOR:
                return 255 - dst[i];
            default:
                return 0;
            }
        };
        uint32_t srcBlend = RenderState(RS3D_SRCBLEND), destBlend = RenderState(RS3D_DESTBLEND);
        for (int i = 0; i < 3; ++i)
            result[i] = std::min(255u, Mul255(src[i], factor(srcBlend, i)) + Mul255(dst[i], factor(destBlend, i)));
    }
    if (RenderState(RS3D_DITHERENABLE) || faults.alwaysDither) {
        static const int32_t pattern[4] = { -3, 1, 3, -1 };
        int32_t bias = pattern[(x & 1) | ((y & 1) << 1)];
        for (uint32_t& channel : result)
            channel = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(channel) + bias, 0, 255));
    }
    target.Write(x, y, 0xFF000000u | result[0] << 16 | result[1] << 8 | result[2]);
}

void SoftwareDevice3D::DrawTriangle(Target& target, const Vertex3D& a, const Vertex3D& b, const Vertex3D& c)
{
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area == 0 || !std::isfinite(area))
        return;
    // Pixel centres sit on integer coordinates; a card with the shift samples
    // half a pixel further on.
    float centre = faults.halfPixelShift ? 0.5f : 0.0f;
    float minX = std::min({ a.x, b.x, c.x }) - centre, maxX = std::max({ a.x, b.x, c.x }) - centre;
    float minY = std::min({ a.y, b.y, c.y }) - centre, maxY = std::max({ a.y, b.y, c.y }) - centre;
    int32_t x0 = std::max(target.left, static_cast<int32_t>(std::max(-1e6f, std::ceil(minX))));
    int32_t x1 = std::min(target.right - 1, static_cast<int32_t>(std::min(1e6f, std::floor(maxX))));
    int32_t y0 = std::max(target.top, static_cast<int32_t>(std::max(-1e6f, std::ceil(minY))));
    int32_t y1 = std::min(target.bottom - 1, static_cast<int32_t>(std::min(1e6f, std::floor(maxY))));
    const Vertex3D* v[3] = { &a, &b, &c };
    float sign = area > 0 ? 1.0f : -1.0f;
    // An edge owns the pixels on it when it is a top or a left edge.
    auto owns = [&](const Vertex3D& p, const Vertex3D& q) {
        float dx = (q.x - p.x) * sign, dy = (q.y - p.y) * sign;
        return (dy == 0 && dx > 0) || dy < 0;
    };
    bool ownEdge[3] = { owns(b, c), owns(c, a), owns(a, b) };
    for (int32_t y = y0; y <= y1; ++y) {
        float py = static_cast<float>(y) + centre;
        for (int32_t x = x0; x <= x1; ++x) {
            float px = static_cast<float>(x) + centre;
            float w[3];
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
                const Vertex3D& p = *v[(i + 1) % 3];
                const Vertex3D& q = *v[(i + 2) % 3];
                w[i] = ((q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x)) * sign;
                inside = w[i] > 0 || (w[i] == 0 && ownEdge[i]);
            }
            if (!inside)
                continue;
            float total = w[0] + w[1] + w[2];
            float l0 = w[0] / total, l1 = w[1] / total, l2 = w[2] / total;
            uint32_t diffuse = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                float value = l0 * static_cast<float>((a.diffuse >> shift) & 255)
                    + l1 * static_cast<float>((b.diffuse >> shift) & 255)
                    + l2 * static_cast<float>((c.diffuse >> shift) & 255);
                diffuse |= static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)) << shift;
            }
            ShadePixel(target, x, y, diffuse, l0 * a.u + l1 * b.u + l2 * c.u, l0 * a.v + l1 * b.v + l2 * c.v);
        }
    }
}

void SoftwareDevice3D::DrawLine(Target& target, const Vertex3D& a, const Vertex3D& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    float length = std::max(std::fabs(dx), std::fabs(dy));
    if (!std::isfinite(length))
        return;
    // The last pixel of a line is left out, so that strips do not draw their
    // joints twice.
    int32_t steps = static_cast<int32_t>(std::lround(std::min(length, 1e5f)));
    for (int32_t i = 0; i < steps; ++i) {
        float t = static_cast<float>(i) / length;
        int32_t x = static_cast<int32_t>(std::floor(a.x + dx * t + 0.5f));
        int32_t y = static_cast<int32_t>(std::floor(a.y + dy * t + 0.5f));
        if (x >= target.left && x < target.right && y >= target.top && y < target.bottom)
            ShadePixel(target, x, y, a.diffuse, a.u, a.v);
    }
}

DisplayCode SoftwareDevice3D::Clear(uint32_t argb)
{
    if (!renderTarget)
        return DDERR_INVALIDPARAMS;
    SurfaceDescription locked;
    DisplayCode code = renderTarget->Lock(LOCK_WAIT, locked);
    if (DisplayFailed(code))
        return code;
    Target target(locked);
    for (int32_t y = viewport.y; y < viewport.y + viewport.height; ++y)
        for (int32_t x = viewport.x; x < viewport.x + viewport.width; ++x)
            target.Write(x, y, argb);
    renderTarget->Unlock();
    return DD_OK;
}

DisplayCode SoftwareDevice3D::DrawPrimitive(uint32_t primitive, const Vertex3D* vertices, int32_t count)
{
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
    switch (primitive) {
    case PRIM3D_TRIANGLELIST:
        for (int32_t i = 0; i + 2 < count; i += 3)
            DrawTriangle(target, vertices[i], vertices[i + 1], vertices[i + 2]);
        break;
    case PRIM3D_TRIANGLESTRIP:
        for (int32_t i = 0; i + 2 < count; ++i)
            DrawTriangle(target, vertices[i], vertices[i + 1], vertices[i + 2]);
        break;
    case PRIM3D_TRIANGLEFAN:
        for (int32_t i = 1; i + 1 < count; ++i)
            DrawTriangle(target, vertices[0], vertices[i], vertices[i + 1]);
        break;
    case PRIM3D_LINESTRIP:
        for (int32_t i = 0; i + 1 < count; ++i)
            DrawLine(target, vertices[i], vertices[i + 1]);
        break;
    default:
        renderTarget->Unlock();
        return DDERR_INVALIDPARAMS;
    }
    renderTarget->Unlock();
    return DD_OK;
}

} // namespace platform
