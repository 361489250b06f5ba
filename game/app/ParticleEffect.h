// One particle emitter: up to 500 live particles held inline (an effect never
// allocates per particle), emitted at its definition's rate while it runs,
// moved, aged and recoloured each step in single-precision arithmetic, and drawn
// with one image. Main thread only.
#pragma once

#include "game/app/ParticleDefinition.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Graphics;
class Image;
class ParticleByteSource;

struct Particle {
    float x = 0, y = 0; // design units
    float vx = 0, vy = 0; // design units per step
    float gravity = 0, radial = 0, tangential = 0;
    float spin = 0, spinDelta = 0; // radians per second, its change per second
    float size = 0, sizeDelta = 0;
    float red = 0, green = 0, blue = 0, alpha = 0;
    float redDelta = 0, greenDelta = 0, blueDelta = 0, alphaDelta = 0;
    float age = 0, lifetime = 0; // seconds
};

class CParticleEffect {
public:
    static constexpr int kMaxParticles = 500;
    // Values of the age besides the seconds since start.
    static constexpr float kStopped = -2.0f;
    static constexpr float kEndless = -1.0f;

    // A stopped effect from a copy of the definition, drawn with the image (not
    // owned; null draws nothing).
    static std::unique_ptr<CParticleEffect> InitFromDefinition(const ParticleDefinition& definition, Image* image);
    // An effect from a ".psi" file (pak first, then disk). A file that cannot be
    // opened, or one larger than kMaxParticleFileBytes (refused unread and named
    // on standard error), leaves the empty effect: no emission, stops at once. The
    // frame rate is accepted for the callers' sake: an effect takes one step per
    // update. `stop` ends the reading of the records when it answers true.
    static std::unique_ptr<CParticleEffect> LoadFromFile(const std::string& path, Image* image, float frameRate,
        bool readExtras, const std::function<bool()>& stop = {});

    CParticleEffect(const CParticleEffect&) = delete;
    CParticleEffect& operator=(const CParticleEffect&) = delete;
    ~CParticleEffect() = default;

    // Reads the tagged records after the definition; only the blend flag stays.
    void ReadExtraRecords(ParticleByteSource& source, const std::function<bool()>& stop = {});
    void CopyDefinition(ParticleDefinition& destination) const { destination = definition; }

    // Halt, move (both positions, as the effect is stopped), start.
    void StartAt(float x, float y);
    void Start();
    // Stops emitting; live particles go on until they die.
    void Halt();
    // Stopped: both positions. Running: the current one becomes the previous one,
    // so the next step spreads its particles along the way between them.
    void SetPosition(float x, float y);
    void Update(float dt) { Step(dt); }
    // Whether the display draws through Direct3D is read from the graphics'
    // hardware flag (set when its target is the display's Direct3D target).
    void Render(Graphics& g);

    bool IsStopped() const { return age == kStopped; }
    int GetLiveCount() const { return liveCount; }
    const Particle& GetParticle(int index) const { return particles[index]; }
    const ParticleDefinition& GetDefinition() const { return definition; }
    Image* GetImage() const { return image; }

    // Read and written directly by callers: the spawning caller sets the blend
    // flag from the cached definition; the manager reads the age.
    bool blend = false;
    float age = kStopped;

private:
    CParticleEffect(const ParticleDefinition& definition, Image* image);

    void Step(float dt);
    void AdvanceParticles(float dt);
    void Emit(float dt);
    void EmitOne();

    ParticleDefinition definition;
    Image* image = nullptr; // not owned
    float residue = 0;
    float previousX = 0, previousY = 0;
    float currentX = 0, currentY = 0;
    int liveCount = 0;
    Particle particles[kMaxParticles];
};
