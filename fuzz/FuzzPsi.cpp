// libFuzzer target: the ".psi" particle-file reader over arbitrary bytes. Whatever
// it reads must write back to bytes that read to the same again, and no count or
// length in the input may make it read or reserve beyond the input.
#include "game/app/ParticleFileReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto read
        = [](const uint8_t* bytes, size_t count, ParticleDefinition& definition, std::vector<ParticleRecord>& records) {
              MemoryParticleSource source(bytes, count);
              ReadParticleDefinition(source, definition);
              bool blend = false;
              ReadParticleRecords(source, blend, &records);
              // Only the game's form of reading (no records kept) must agree on the flag.
              MemoryParticleSource again(bytes, count);
              ParticleDefinition unused;
              ReadParticleDefinition(again, unused);
              bool plainBlend = false;
              ReadParticleRecords(again, plainBlend);
              if (plainBlend != blend)
                  std::abort();
          };
    ParticleDefinition definition;
    std::vector<ParticleRecord> records;
    read(data, size, definition, records);
    const std::vector<uint8_t> written = WriteParticleFile(definition, records);
    ParticleDefinition backDefinition;
    std::vector<ParticleRecord> backRecords;
    read(written.data(), written.size(), backDefinition, backRecords);
    if (WriteParticleFile(backDefinition, backRecords) != written)
        std::abort();
    return 0;
}
