// Emission, simulation and drawing of one particle effect. Each step is written
// out in the order and precision it runs in: a seeded effect must draw the same
// particles on every run, and demos replay against that.
#include "game/app/ParticleEffect.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "framework/rasterizer/TriangleFillerTable.h"
#include "game/app/ParticleFileReader.h"
#include "game/app/ParticleRandom.h"
#include "game/app/ScreenScale.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// Transformed particle images on a software display draw textured triangles with
// texture alpha and tint; the fillers for every destination layout are put (back)
// in the table when a particle file is read.
void RegisterParticleFillers()
{
    for (PixelFormatCode format :
        { PixelFormatCode::Argb8888, PixelFormatCode::Rgb888, PixelFormatCode::Rgb565, PixelFormatCode::Rgb555 }) {
        const int32_t index = TriangleFillIndex(1, 1, 0, 1, format, 0);
        RegisterTriangleFiller(1, 1, 0, 1, format, 0, DefaultTriangleFiller(index));
    }
}

// Truncation toward zero that saturates, for particles that flew far off.
int TruncateToInt(float value)
{
    if (!(value > -2147483648.0f))
        return value < 0 ? INT32_MIN : 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int>(value);
}

// The bytes of a particle file (archive first, then disk), or false when it
// cannot be opened or holds more than the bound (then `tooLarge`). At most one
// byte past the bound is read, whatever the file claims to be.
bool ReadParticleFileBytes(const std::string& path, std::vector<uint8_t>& bytes, bool& tooLarge)
{
    tooLarge = false;
    PakFileHandle* file = PakFileOpen(path, "rb", platform::files::kParticles);
    if (!file)
        return false;
    bytes.resize(kMaxParticleFileBytes + 1);
    size_t total = 0;
    while (total < bytes.size()) {
        const size_t got = PakFileRead(bytes.data() + total, 1, bytes.size() - total, file);
        if (got == 0)
            break;
        total += got;
    }
    PakFileClose(file);
    tooLarge = total > kMaxParticleFileBytes;
    bytes.resize(tooLarge ? 0 : total);
    bytes.shrink_to_fit();
    return !tooLarge;
}

} // namespace

CParticleEffect::CParticleEffect(const ParticleDefinition& definition, Image* image)
    : definition(definition)
    , image(image)
{
    EnsureParticleRandomSeeded();
}

std::unique_ptr<CParticleEffect> CParticleEffect::InitFromDefinition(const ParticleDefinition& definition, Image* image)
{
    return std::unique_ptr<CParticleEffect>(new CParticleEffect(definition, image));
}

std::unique_ptr<CParticleEffect> CParticleEffect::LoadFromFile(
    const std::string& path, Image* image, float /*frameRate*/, bool readExtras, const std::function<bool()>& stop)
{
    std::unique_ptr<CParticleEffect> effect(new CParticleEffect(ParticleDefinition(), image));
    RegisterParticleFillers();
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (!ReadParticleFileBytes(path, bytes, tooLarge)) {
        if (tooLarge)
            platform::TellRefused(path,
                "the particle file is larger than " + std::to_string(kMaxParticleFileBytes >> 20)
                    + " MB and is not read; its effect shows nothing");
        return effect;
    }
    MemoryParticleSource source(bytes.data(), bytes.size());
    ReadParticleDefinition(source, effect->definition);
    if (readExtras)
        effect->ReadExtraRecords(source, stop);
    return effect;
}

void CParticleEffect::ReadExtraRecords(ParticleByteSource& source, const std::function<bool()>& stop)
{
    ReadParticleRecords(source, blend, nullptr, stop);
}

void CParticleEffect::StartAt(float x, float y)
{
    Halt();
    SetPosition(x, y);
    Start();
}

void CParticleEffect::Start()
{
    age = definition.effectLifetime == kEndless ? kEndless : 0.0f;
}

void CParticleEffect::Halt()
{
    age = kStopped;
}

void CParticleEffect::SetPosition(float x, float y)
{
    if (age == kStopped) {
        previousX = currentX = x;
        previousY = currentY = y;
        return;
    }
    previousX = currentX;
    previousY = currentY;
    currentX = x;
    currentY = y;
}

void CParticleEffect::Step(float dt)
{
    if (age >= 0) {
        age += dt;
        if (definition.effectLifetime <= age)
            age = kStopped;
    }
    AdvanceParticles(dt);
    if (age != kStopped)
        Emit(dt);
    previousX = currentX;
    previousY = currentY;
}

void CParticleEffect::AdvanceParticles(float dt)
{
    for (int i = 0; i < liveCount;) {
        Particle& p = particles[i];
        p.age += dt;
        if (p.lifetime <= p.age) {
            // The last particle fills the hole and is advanced in this same step.
            p = particles[liveCount - 1];
            --liveCount;
            continue;
        }
        const float dx = p.x - currentX;
        const float dy = p.y - currentY;
        const float k = FastInverseSqrt(dx * dx + dy * dy);
        const float nx = dx * k;
        const float ny = dy * k;
        const float ax = nx * p.radial + -ny * p.tangential;
        const float ay = ny * p.radial + nx * p.tangential;
        p.vx += ax * dt;
        p.vy += ay * dt;
        p.vy += p.gravity * dt;
        // The velocity is per step, not per second.
        p.x += p.vx;
        p.y += p.vy;
        p.spin += p.spinDelta * dt;
        p.size += p.sizeDelta * dt;
        p.red += p.redDelta * dt;
        p.green += p.greenDelta * dt;
        p.blue += p.blueDelta * dt;
        p.alpha += p.alphaDelta * dt;
        ++i;
    }
}

void CParticleEffect::Emit(float dt)
{
    float e = static_cast<float>(definition.emissionRate) * dt + residue;
    // Truncation toward zero, kept in float so that an absurd rate cannot
    // overflow an integer; the cap below bounds the work.
    float n = std::trunc(e);
    // The first step after a finite effect starts always emits exactly one.
    if (age - dt == 0.0f) {
        e = 1.0f;
        n = 1.0f;
    }
    residue = e - n;
    if (!(n > 0))
        return;
    const int room = kMaxParticles - liveCount;
    const int count = n >= float(room) ? room : static_cast<int>(n);
    for (int i = 0; i < count; ++i)
        EmitOne();
}

void CParticleEffect::EmitOne()
{
    const ParticleDefinition& d = definition;
    Particle& p = particles[liveCount++];
    p = Particle();
    p.lifetime = ParticleRandomRange(d.lifeMin, d.lifeMax);

    // Spread along the way the emitter took since the last step, with a jitter.
    const float t = ParticleRandomRange(0, 1);
    p.x = previousX + (currentX - previousX) * t;
    p.y = previousY + (currentY - previousY) * t;
    p.x += ParticleRandomRange(-2, 2);
    p.y += ParticleRandomRange(-2, 2);

    float angle = static_cast<float>(
        double(ParticleRandomRange(0, d.spread)) + (double(d.direction) - kHalfPi) - double(d.spread) * 0.5);
    if (d.relative != 0)
        angle = static_cast<float>(
            double(angle) + (std::atan2(double(previousY - currentY), double(previousX - currentX)) + kHalfPi));
    p.vx = static_cast<float>(std::cos(double(angle)));
    p.vy = static_cast<float>(std::sin(double(angle)));
    const float speed = ParticleRandomRange(d.speedMin, d.speedMax);
    p.vx *= speed;
    p.vy *= speed;

    p.gravity = ParticleRandomRange(d.gravityMin, d.gravityMax);
    p.radial = ParticleRandomRange(d.radialMin, d.radialMax);
    p.tangential = ParticleRandomRange(d.tangentialMin, d.tangentialMax);

    // Each value starts within its variation's share of the way to the end value
    // and reaches the end value exactly when the particle dies.
    p.size = ParticleRandomRange(d.sizeStart, d.sizeStart + (d.sizeEnd - d.sizeStart) * d.sizeVariation);
    p.sizeDelta = (d.sizeEnd - p.size) / p.lifetime;
    p.spin = ParticleRandomRange(d.spinStart, d.spinStart + (d.spinEnd - d.spinStart) * d.spinVariation);
    p.spinDelta = (d.spinEnd - p.spin) / p.lifetime;
    float* values[4] = { &p.red, &p.green, &p.blue, &p.alpha };
    float* deltas[4] = { &p.redDelta, &p.greenDelta, &p.blueDelta, &p.alphaDelta };
    for (int c = 0; c < 4; ++c) {
        const float variation = c < 3 ? d.colourVariation : d.alphaVariation;
        const float start = d.colourStart[c];
        *values[c] = ParticleRandomRange(start, start + (d.colourEnd[c] - start) * variation);
    }
    for (int c = 0; c < 4; ++c)
        *deltas[c] = (d.colourEnd[c] - *values[c]) / p.lifetime;
}

void CParticleEffect::Render(Graphics& g)
{
    if (!image)
        return;
    const DrawMode oldMode = g.GetDrawMode();
    if (blend && oldMode == DrawMode::Normal)
        g.SetDrawMode(DrawMode::Additive);
    else if (!blend && oldMode == DrawMode::Additive)
        g.SetDrawMode(DrawMode::Normal);
    g.SetTintImages(true);
    const Color oldColor = g.GetColor();
    const float s = gScreenScale;
    const bool accelerated = g.hardwareTarget;
    for (int i = 0; i < liveCount; ++i) {
        const Particle& p = particles[i];
        const uint32_t packed = PackParticleColour(p.red, p.green, p.blue, p.alpha);
        g.SetColor(Color(int32_t((packed >> 16) & 0xFF), int32_t((packed >> 8) & 0xFF), int32_t(packed & 0xFF),
            int32_t(packed >> 24)));
        AffineTransform transform;
        transform.RotateRadians(p.age * p.spin);
        transform.Scale(p.size * s, p.size * s);
        const float x = p.x * s;
        const float y = p.y * s;
        if (accelerated) {
            g.DrawImageTransformedAtFloat(image, transform, x, y);
        } else if (!blend) {
            g.DrawImageTransformed(image, transform, x, y);
        } else {
            // Additive drawing in software: unrotated, stretched over the
            // particle's box.
            const float w = float(image->GetWidth()) * p.size;
            const float h = float(image->GetHeight()) * p.size;
            g.DrawImageScaled(image, TruncateToInt((p.x - w * 0.5f) * s), TruncateToInt((p.y - h * 0.5f) * s),
                TruncateToInt(w * s), TruncateToInt(h * s));
        }
    }
    g.SetColor(oldColor);
    g.SetTintImages(false);
    g.SetDrawMode(oldMode);
}
