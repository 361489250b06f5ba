// The fixed 128-byte block at the head of every ".psi" particle file: the ranges
// from which an emitter draws each particle's life, motion, size, spin and colour.
// A plain record; ParticleDefinitionBytes turns it into and out of the file's
// little-endian bytes whatever the host's byte order.
#pragma once

#include <array>
#include <cstdint>

struct ParticleDefinition {
    // The file's bytes 0-3 are never used: an effect keeps its image beside the
    // definition, since a pointer does not fit these four bytes.
    uint32_t imageSlot = 0;
    int32_t emissionRate = 0; // particles per second
    float effectLifetime = 0; // seconds of emission; -1 = endless
    float lifeMin = 0;
    float lifeMax = 0;
    float direction = 0; // radians; 0 points up, larger values turn clockwise
    float spread = 0; // width of the arc of directions, centred on the direction
    uint8_t relative = 0; // non-zero: the direction follows the emitter's motion
    uint8_t reserved[3] = {};
    float speedMin = 0; // design units per simulation step
    float speedMax = 0;
    float gravityMin = 0; // per second
    float gravityMax = 0;
    float radialMin = 0;
    float radialMax = 0;
    float tangentialMin = 0;
    float tangentialMax = 0;
    float sizeStart = 0;
    float sizeEnd = 0;
    float sizeVariation = 0;
    float spinStart = 0;
    float spinEnd = 0;
    float spinVariation = 0;
    float colourStart[4] = {}; // red, green, blue, alpha, 0 to 1
    float colourEnd[4] = {};
    float colourVariation = 0;
    float alphaVariation = 0;

    bool operator==(const ParticleDefinition&) const = default;
};

static_assert(sizeof(ParticleDefinition) == 128, "the definition is the file's 128-byte block");

constexpr int kParticleDefinitionSize = 128;
using ParticleDefinitionBytes = std::array<uint8_t, kParticleDefinitionSize>;

// The block as it is stored (little-endian). Decoding ignores bytes 0-3.
ParticleDefinition DecodeParticleDefinition(const ParticleDefinitionBytes& bytes);
ParticleDefinitionBytes EncodeParticleDefinition(const ParticleDefinition& definition);

// What the game keeps of one particle file for the rest of the run.
struct CachedParticleDefinition {
    ParticleDefinition definition;
    bool blend = false; // the file's additive-blend flag
};
