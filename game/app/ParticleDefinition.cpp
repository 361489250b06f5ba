// Byte-order-independent conversion of the particle definition block.
#include "game/app/ParticleDefinition.h"

#include <array>
#include <bit>
#include <cstddef>

namespace {

// The float fields from offset 32 to the end of the block, in file order.
template <typename Definition> auto TrailingFloats(Definition& d)
{
    // The pointers lead into d itself, so decoding writes through them and encoding, given a const
    // definition, reads through the same list; one order serves both ways. The 24 floats of 4
    // bytes fill 96 bytes, from offset 32 to 128. A field moved or dropped here shifts the offset
    // of those after it.
    return std::array { &d.speedMin, &d.speedMax, &d.gravityMin, &d.gravityMax, &d.radialMin, &d.radialMax,
        &d.tangentialMin, &d.tangentialMax, &d.sizeStart, &d.sizeEnd, &d.sizeVariation, &d.spinStart, &d.spinEnd,
        &d.spinVariation, &d.colourStart[0], &d.colourStart[1], &d.colourStart[2], &d.colourStart[3], &d.colourEnd[0],
        &d.colourEnd[1], &d.colourEnd[2], &d.colourEnd[3], &d.colourVariation, &d.alphaVariation };
}

uint32_t WordAt(const ParticleDefinitionBytes& bytes, size_t at)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more cannot run into an
    // int's sign. Low byte first: 0x80, 0x02, 0, 0 gives 0x280, which is 640.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

void PutWord(ParticleDefinitionBytes& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

float FloatAt(const ParticleDefinitionBytes& bytes, size_t at)
{
    // The bits are taken over unchanged, not converted as a number: the word 0x3F800000 becomes
    // 1.0f.
    return std::bit_cast<float>(WordAt(bytes, at));
}

void PutFloat(ParticleDefinitionBytes& bytes, size_t at, float value)
{
    PutWord(bytes, at, std::bit_cast<uint32_t>(value));
}

constexpr size_t kRelativeOffset = 28;
constexpr size_t kTrailingOffset = 32;

} // namespace

ParticleDefinition DecodeParticleDefinition(const ParticleDefinitionBytes& bytes)
{
    ParticleDefinition d;
    // Bytes 0-3 are passed over, so imageSlot keeps its 0 whatever the block holds there.
    d.emissionRate = std::bit_cast<int32_t>(WordAt(bytes, 4));
    d.effectLifetime = FloatAt(bytes, 8);
    d.lifeMin = FloatAt(bytes, 12);
    d.lifeMax = FloatAt(bytes, 16);
    d.direction = FloatAt(bytes, 20);
    d.spread = FloatAt(bytes, 24);
    d.relative = bytes[kRelativeOffset];
    // Carried along unread, so that decoding and encoding a block again gives back the same three
    // bytes.
    for (size_t i = 0; i < 3; ++i)
        d.reserved[i] = bytes[kRelativeOffset + 1 + i];
    size_t at = kTrailingOffset;
    for (float* field : TrailingFloats(d)) {
        *field = FloatAt(bytes, at);
        at += 4;
    }
    return d;
}

ParticleDefinitionBytes EncodeParticleDefinition(const ParticleDefinition& d)
{
    ParticleDefinitionBytes bytes {};
    // Written although decoding ignores it, so a non-zero slot does not survive the round trip.
    PutWord(bytes, 0, d.imageSlot);
    PutWord(bytes, 4, std::bit_cast<uint32_t>(d.emissionRate));
    PutFloat(bytes, 8, d.effectLifetime);
    PutFloat(bytes, 12, d.lifeMin);
    PutFloat(bytes, 16, d.lifeMax);
    PutFloat(bytes, 20, d.direction);
    PutFloat(bytes, 24, d.spread);
    bytes[kRelativeOffset] = d.relative;
    for (size_t i = 0; i < 3; ++i)
        bytes[kRelativeOffset + 1 + i] = d.reserved[i];
    size_t at = kTrailingOffset;
    for (const float* field : TrailingFloats(d)) {
        PutFloat(bytes, at, *field);
        at += 4;
    }
    return bytes;
}
