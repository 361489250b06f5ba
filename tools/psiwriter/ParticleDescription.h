// The readable form of a ".psi" particle file that the data set is written in:
// one "key values..." line per definition field or record, '#' starting a
// comment. Definition fields may come in any order (missing ones are 0); record
// lines become the file's tagged records in the order they are written.
//
//   emission_rate 40          effect_lifetime -1       life 0.6 1.4
//   direction 0               spread 0.8               relative 0
//   speed 0.3 0.9             gravity -40 -20          radial 0 0
//   tangential -5 5           size 0.2 0.6 0.3         spin 0 1 0.5
//   colour_start 1 1 1 1      colour_end 1 1 1 0       colour_variation 0.1
//   alpha_variation 0         reserved 0 0 0
//   records: blend 1 | position x y | text rest of the line | area x y x y ...
//            | path x y ... | path_settings a b | tag n (a bare tag byte)
#pragma once

#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleFileReader.h"

#include <string>
#include <vector>

struct ParticleDescription {
    ParticleDefinition definition;
    std::vector<ParticleRecord> records;

    bool operator==(const ParticleDescription&) const = default;
};

// Parses a description; false with a message naming the line on an unknown key,
// a wrong number of values or a value that is not a number.
bool ParseParticleDescription(const std::string& text, ParticleDescription& out, std::string& error);
// The description of a definition and its records; parsing it gives them back
// exactly (floats are written in their shortest exact form).
std::string DescribeParticleFile(const ParticleDescription& description);
// Reads the bytes of a ".psi" file with the game's own reader, records included.
ParticleDescription ReadParticleFileBytes(const std::vector<uint8_t>& bytes);
