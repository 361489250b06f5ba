// Reading a ".psi" particle file: the 128-byte definition block, then tagged
// records to the end of the file. The game keeps only the definition and the
// blend flag; the other records (start position, text, emission area, path) are
// passed over, or collected for the data tools when they ask.
//
// The reader trusts no length in the file: counts and lengths that run past the
// end stop the reading at the end, so a hostile file costs no more than its size.
// The game reads no file larger than kMaxParticleFileBytes, and a reading asks a
// stop check as it goes, so that neither a large file nor a long one holds a run
// that is ending.
#pragma once

#include "game/app/ParticleDefinition.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The largest particle file the game reads, as the other data files are bounded
// (the XML data files at 1 MB): the data set's files hold the 128-byte block and a
// few records, some hundred bytes, while a file of a megabyte of one-byte records
// is already a million records to read.
inline constexpr size_t kMaxParticleFileBytes = size_t(1) << 20;
// The records read between two asks of the stop check.
inline constexpr size_t kParticleRecordsBetweenChecks = 4096;

// Where the bytes come from.
class ParticleByteSource {
public:
    virtual ~ParticleByteSource() = default;
    // Copies up to size bytes; returns how many were copied.
    virtual size_t Read(void* buffer, size_t size) = 0;
    // Passes over count bytes. A source that cannot tell may pass the end; the
    // next read then finds nothing.
    virtual void Skip(uint32_t count) = 0;
};

class MemoryParticleSource : public ParticleByteSource {
public:
    MemoryParticleSource(const void* data, size_t size)
        : data(static_cast<const uint8_t*>(data))
        , size(size)
    {
    }
    size_t Read(void* buffer, size_t count) override;
    void Skip(uint32_t count) override;

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

enum class ParticleRecordTag : uint8_t {
    Blend = 0,
    StartPosition = 1,
    Text = 2,
    EmissionArea = 3,
    Path = 4,
    PathSettings = 5,
};

struct ParticlePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ParticlePoint&) const = default;
};

// One tagged record as the file holds it; only the fields of its tag are used.
// A tag above 5 has no payload.
struct ParticleRecord {
    uint8_t tag = 0;
    uint8_t blend = 0;
    float position[2] = {};
    std::string text;
    std::vector<ParticlePoint> points;
    int32_t settings[2] = {};
    bool operator==(const ParticleRecord&) const = default;
};

// Reads the definition block: a source shorter than 128 bytes leaves the bytes
// beyond its end at zero. Returns the number of bytes read.
size_t ReadParticleDefinition(ParticleByteSource& source, ParticleDefinition& definition);

// Reads tagged records until a tag byte cannot be read or a record is cut short
// by the end. A later blend record replaces an earlier one. With a record list,
// every whole record is appended to it in file order. `stop`, when given, is asked
// before the first record and after every kParticleRecordsBetweenChecks records;
// false when it ended the reading.
bool ReadParticleRecords(ParticleByteSource& source, bool& blend, std::vector<ParticleRecord>* records = nullptr,
    const std::function<bool()>& stop = {});

// The bytes of a whole file: the block and then the records (the tools write with it).
std::vector<uint8_t> WriteParticleFile(
    const ParticleDefinition& definition, const std::vector<ParticleRecord>& records);
