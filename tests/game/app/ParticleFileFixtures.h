// Building ".psi" bytes in tests: a definition block with chosen fields, followed
// by hand-written record bytes, so each test shows the bytes it reads.
#pragma once

#include "game/app/ParticleDefinition.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class PsiBytes {
public:
    explicit PsiBytes(const ParticleDefinition& definition = ParticleDefinition())
    {
        const ParticleDefinitionBytes block = EncodeParticleDefinition(definition);
        bytes.assign(block.begin(), block.end());
    }
    PsiBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    PsiBytes& Bytes(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    PsiBytes& Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    PsiBytes& Float(float value) { return Word(std::bit_cast<uint32_t>(value)); }
    std::string String() const { return std::string(bytes.begin(), bytes.end()); }

    std::vector<uint8_t> bytes;
};
