// The ".psi" record reader and writer.
#include "game/app/ParticleFileReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

size_t MemoryParticleSource::Read(void* buffer, size_t count)
{
    // The count is cut to what is left, which keeps `at` from passing `size`; otherwise the
    // unsigned subtraction would wrap to a huge number. With 130 bytes and `at` at 128, asking for
    // 4 gives 2.
    const size_t n = std::min(count, size - at);
    // An empty buffer may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0)
        std::memcpy(buffer, data + at, n);
    at += n;
    return n;
}

void MemoryParticleSource::Skip(uint32_t count)
{
    // The count comes from the file and can be anything up to 4294967295; a skip past the end
    // stops at the end, and the next Read then gives 0.
    at += std::min<size_t>(count, size - at);
}

namespace {

bool ReadExactly(ParticleByteSource& source, void* buffer, size_t count)
{
    // Asks once only: a short answer fails, and the bytes it did take are not put back.
    return source.Read(buffer, count) == count;
}

bool ReadWord(ParticleByteSource& source, uint32_t& value)
{
    uint8_t bytes[4];
    // On failure the caller's value is left as it was.
    if (!ReadExactly(source, bytes, 4))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool ReadInt(ParticleByteSource& source, int32_t& value)
{
    uint32_t word;
    if (!ReadWord(source, word))
        return false;
    value = std::bit_cast<int32_t>(word);
    return true;
}

bool ReadFloat(ParticleByteSource& source, float& value)
{
    uint32_t word;
    if (!ReadWord(source, word))
        return false;
    value = std::bit_cast<float>(word);
    return true;
}

// The text's bytes are kept only when asked for, and then read a piece at a
// time, so that a length past the end never reserves more than the file holds.
bool ReadText(ParticleByteSource& source, uint32_t length, std::string* text)
{
    if (!text) {
        // Skipping does not tell whether the text was all there. A text cut short passes here as
        // whole, and the reading ends at the next tag instead.
        source.Skip(length);
        return true;
    }
    char piece[4096];
    while (length > 0) {
        // A length of 10000 is read as 4096, 4096 and 1808 bytes.
        const size_t want = std::min<size_t>(length, sizeof piece);
        const size_t got = source.Read(piece, want);
        // What arrived is added before the check, so a text cut short holds its first part when
        // false is returned.
        text->append(piece, got);
        if (got != want)
            return false;
        length -= uint32_t(want);
    }
    return true;
}

// A count of 0 or less means no points. The count is never trusted for a
// reservation, and the first point the file cannot supply ends the record.
bool ReadPoints(ParticleByteSource& source, int32_t count, std::vector<ParticlePoint>* points)
{
    // The points are read even when nobody keeps them, since the next tag lies behind them.
    for (int32_t i = 0; i < count; ++i) {
        ParticlePoint point;
        if (!ReadInt(source, point.x) || !ReadInt(source, point.y))
            return false;
        if (points)
            points->push_back(point);
    }
    return true;
}

// One record after its tag byte; false when the end cut it short.
bool ReadRecordPayload(ParticleByteSource& source, ParticleRecord& record, bool keep)
{
    // The caller has already filled in the tag. The payload's length follows from it alone, so a
    // wrong size in one case would make the next record's tag be read from the wrong byte.
    switch (static_cast<ParticleRecordTag>(record.tag)) {
    case ParticleRecordTag::Blend:
        return ReadExactly(source, &record.blend, 1);
    case ParticleRecordTag::StartPosition:
        return ReadFloat(source, record.position[0]) && ReadFloat(source, record.position[1]);
    case ParticleRecordTag::Text: {
        uint32_t length;
        return ReadWord(source, length) && ReadText(source, length, keep ? &record.text : nullptr);
    }
    case ParticleRecordTag::EmissionArea:
    case ParticleRecordTag::Path: {
        int32_t count;
        return ReadInt(source, count) && ReadPoints(source, count, keep ? &record.points : nullptr);
    }
    case ParticleRecordTag::PathSettings:
        return ReadInt(source, record.settings[0]) && ReadInt(source, record.settings[1]);
    }
    return true; // any other tag is its tag byte alone
}

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

size_t ReadParticleDefinition(ParticleByteSource& source, ParticleDefinition& definition)
{
    // Zeroed first, so a short file gives zeros for what it lacks: one of 40 bytes still sets
    // speedMin and speedMax (offsets 32 to 39), and the fields after them are 0.
    ParticleDefinitionBytes bytes {};
    size_t total = 0;
    // A source may hand over less than asked before its end; keep asking.
    while (total < bytes.size()) {
        const size_t got = source.Read(bytes.data() + total, bytes.size() - total);
        if (got == 0)
            break;
        total += got;
    }
    // The whole definition is replaced, even when nothing was read; the returned total tells a
    // full block, 128, from a short one.
    definition = DecodeParticleDefinition(bytes);
    return total;
}

bool ReadParticleRecords(
    ParticleByteSource& source, bool& blend, std::vector<ParticleRecord>* records, const std::function<bool()>& stop)
{
    for (size_t read = 0;; ++read) {
        // Zero divides evenly, so `stop` is asked before the first record too, then once every
        // kParticleRecordsBetweenChecks records. Only this gives false; running out of bytes
        // counts as a normal end.
        if (stop && read % kParticleRecordsBetweenChecks == 0 && stop())
            return false;
        ParticleRecord record;
        if (!ReadExactly(source, &record.tag, 1))
            return true;
        // A record cut short is dropped whole: it is not added to the list and cannot change the
        // blend flag.
        if (!ReadRecordPayload(source, record, records != nullptr))
            return true;
        // The last blend record wins, and any non-zero byte means true. Without such a record the
        // caller's value stays.
        if (record.tag == uint8_t(ParticleRecordTag::Blend))
            blend = record.blend != 0;
        if (records)
            records->push_back(std::move(record));
    }
}

std::vector<uint8_t> WriteParticleFile(const ParticleDefinition& definition, const std::vector<ParticleRecord>& records)
{
    const ParticleDefinitionBytes block = EncodeParticleDefinition(definition);
    std::vector<uint8_t> out(block.begin(), block.end());
    for (const ParticleRecord& record : records) {
        out.push_back(record.tag);
        // The fields must go out in the order and widths ReadRecordPayload takes them in. A tag
        // not listed here is written as its byte alone, which is also how it is read.
        switch (static_cast<ParticleRecordTag>(record.tag)) {
        case ParticleRecordTag::Blend:
            out.push_back(record.blend);
            break;
        case ParticleRecordTag::StartPosition:
            PutWord(out, std::bit_cast<uint32_t>(record.position[0]));
            PutWord(out, std::bit_cast<uint32_t>(record.position[1]));
            break;
        case ParticleRecordTag::Text:
            // The length counts bytes and no terminator follows: "abc" takes 8 bytes, the tag, 3
            // as a word, and the three letters.
            PutWord(out, uint32_t(record.text.size()));
            out.insert(out.end(), record.text.begin(), record.text.end());
            break;
        case ParticleRecordTag::EmissionArea:
        case ParticleRecordTag::Path:
            // The count is of points, not bytes: two points take 21 bytes, the tag, the count and
            // 2 times 8.
            PutWord(out, uint32_t(record.points.size()));
            for (const ParticlePoint& point : record.points) {
                PutWord(out, std::bit_cast<uint32_t>(point.x));
                PutWord(out, std::bit_cast<uint32_t>(point.y));
            }
            break;
        case ParticleRecordTag::PathSettings:
            PutWord(out, std::bit_cast<uint32_t>(record.settings[0]));
            PutWord(out, std::bit_cast<uint32_t>(record.settings[1]));
            break;
        }
    }
    return out;
}
