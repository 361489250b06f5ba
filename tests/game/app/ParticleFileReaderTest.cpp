// Reading particle files: the definition block at its offsets, the tagged records
// (of which only the blend flag stays), and files that are short, cut or hostile.
#include "ParticleFileFixtures.h"

#include "game/app/ParticleEffect.h"
#include "game/app/ParticleFileReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ReadResult {
    bool blend = false;
    std::vector<ParticleRecord> records;
};

// The definition has to be read first: it moves the source past the 128-byte block, so the record
// reader starts on the first tag. The blend flag goes in by reference and keeps startBlend if no
// whole blend record is found.
ReadResult ReadRecordsOf(const std::vector<uint8_t>& file, bool startBlend = false)
{
    MemoryParticleSource source(file.data(), file.size());
    ParticleDefinition definition;
    ReadParticleDefinition(source, definition);
    ReadResult result;
    result.blend = startBlend;
    ReadParticleRecords(source, result.blend, &result.records);
    return result;
}

TEST(ParticleFile, DefinitionFieldsComeFromTheirOffsets)
{
    std::vector<uint8_t> block(128, 0);
    // Lays a word down low byte first, the order the file uses: -7 is 0xFFFFFFF9 and becomes F9 FF
    // FF FF.
    auto put = [&](size_t at, uint32_t word) {
        for (size_t i = 0; i < 4; ++i)
            block[at + i] = uint8_t(word >> (8 * i));
    };
    auto putFloat = [&](size_t at, float value) { put(at, std::bit_cast<uint32_t>(value)); };
    put(0, 0xDEADBEEF); // the image slot: ignored
    put(4, uint32_t(-7));
    putFloat(8, -1.0f);
    putFloat(16, 2.5f);
    putFloat(24, 3.0f);
    // This field is a single byte. Bytes 29 to 31 stay zero and the next float starts at 32.
    block[28] = 1;
    putFloat(32, 0.25f);
    putFloat(60, -4.0f);
    putFloat(88, 0.5f); // colour start red
    // Four floats from 88 fill 88 to 103, so the end colour starts at 104 and its index 3 lies at
    // 104 + 12 = 116.
    putFloat(116, 0.75f); // colour end alpha
    putFloat(124, 0.125f);
    MemoryParticleSource source(block.data(), block.size());
    ParticleDefinition d;
    EXPECT_EQ(ReadParticleDefinition(source, d), 128u);
    // Still zero although the block holds 0xDEADBEEF there: the stored slot is dropped on reading.
    EXPECT_EQ(d.imageSlot, 0u);
    EXPECT_EQ(d.emissionRate, -7);
    EXPECT_EQ(d.effectLifetime, -1.0f);
    EXPECT_EQ(d.lifeMax, 2.5f);
    EXPECT_EQ(d.spread, 3.0f);
    EXPECT_EQ(d.relative, 1);
    EXPECT_EQ(d.speedMin, 0.25f);
    EXPECT_EQ(d.tangentialMax, -4.0f);
    EXPECT_EQ(d.colourStart[0], 0.5f);
    EXPECT_EQ(d.colourEnd[3], 0.75f);
    EXPECT_EQ(d.alphaVariation, 0.125f);
}

TEST(ParticleFile, OnlyTheLastWholeBlendRecordCounts)
{
    struct Case {
        const char* name;
        PsiBytes file;
        bool blend;
        size_t records;
    };
    // Nearly every file ends in a blend record, so the flag comes out right only if each record
    // before it was passed over by its exact length. In the second case that is 1 + 8 bytes for
    // the position and 1 + 4 + 16 for the area, then 0, 1 turns blend on: three records. Unknown
    // tags count as records too, so 9, 200 and the blend pair also give three. In the text cut
    // short, the trailing 0, 0 belongs to the text and must not be taken for a record that turns
    // blend off.
    const std::vector<Case> cases = {
        { "definition alone", PsiBytes(), false, 0 },
        { "position, area of two points, blend",
            PsiBytes().Byte(1).Float(3).Float(4).Byte(3).Word(2).Word(1).Word(2).Word(3).Word(4).Bytes({ 0, 1 }), true,
            3 },
        { "second blend record wins", PsiBytes().Bytes({ 0, 1, 0, 0 }), false, 2 },
        { "unknown tags are one byte each", PsiBytes().Bytes({ 9, 200, 0, 1 }), true, 3 },
        { "text passed over", PsiBytes().Byte(2).Word(3).Bytes({ 'a', 'b', 'c', 0, 1 }), true, 2 },
        { "negative count means no points", PsiBytes().Byte(4).Word(uint32_t(-5)).Bytes({ 0, 1 }), true, 2 },
        { "path settings", PsiBytes().Byte(5).Word(1).Word(2).Bytes({ 0, 1 }), true, 2 },
        // Cut short: the reading ends and keeps what came before.
        { "text longer than the file", PsiBytes().Bytes({ 0, 1 }).Byte(2).Word(1000).Bytes({ 'x', 0, 0 }), true, 1 },
        { "blend byte missing", PsiBytes().Bytes({ 0, 1, 0 }), true, 1 },
        { "position cut", PsiBytes().Bytes({ 0, 1, 1 }).Float(1), true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult result = ReadRecordsOf(c.file.bytes);
        EXPECT_EQ(result.blend, c.blend);
        EXPECT_EQ(result.records.size(), c.records);
    }
}

TEST(ParticleFile, HugePointCountsStopAtTheEndOfTheFile)
{
    // About 2^31 points announced, one present: reading one point at a time to
    // the announced count would take minutes. It ends at the end of the file.
    for (ParticleRecordTag tag : { ParticleRecordTag::EmissionArea, ParticleRecordTag::Path }) {
        PsiBytes file;
        // Words 5 and 6 form the one whole point. Word 7 is only half of a second, so the data
        // runs out inside a point, not between two. The leading 0, 1 shows that what was read
        // before the cut survives.
        file.Bytes({ 0, 1 }).Byte(uint8_t(tag)).Word(0x7FFFFFFF).Word(5).Word(6).Word(7);
        ReadResult result = ReadRecordsOf(file.bytes);
        EXPECT_TRUE(result.blend);
        EXPECT_EQ(result.records.size(), 1u); // the cut record is not kept
    }
}

TEST(ParticleFile, ShortFilesLeaveTheRestOfTheDefinitionZero)
{
    ParticleDefinition full;
    full.emissionRate = 50;
    full.effectLifetime = 2;
    full.lifeMin = 1;
    full.alphaVariation = 1;
    const ParticleDefinitionBytes bytes = EncodeParticleDefinition(full);
    // Fourteen bytes are the image slot (0 to 3), the rate (4 to 7), the lifetime (8 to 11) and
    // the first two of the four bytes at 12.
    MemoryParticleSource source(bytes.data(), 14); // the rate, the lifetime, half of life minimum
    ParticleDefinition d;
    // The return value is the number of bytes actually read, not the size of the block.
    EXPECT_EQ(ReadParticleDefinition(source, d), 14u);
    EXPECT_EQ(d.emissionRate, 50);
    EXPECT_EQ(d.effectLifetime, 2.0f);
    EXPECT_EQ(d.lifeMin, 0.0f); // 1.0f's low bytes are zero
    // Stored at 124, far past the cut, so the 1 set above never arrives.
    EXPECT_EQ(d.alphaVariation, 0.0f);
}

TEST(ParticleFile, WrittenRecordsReadBackUnchanged)
{
    ParticleDefinition d;
    d.emissionRate = 120;
    d.effectLifetime = -1;
    d.colourEnd[2] = 0.5f;
    // One record for each tag from 0 to 5, each filling only the payload its tag carries. The two
    // point lists differ in length, so a count written wrongly would shift every record after it.
    std::vector<ParticleRecord> records(6);
    records[0].tag = 0;
    records[0].blend = 1;
    records[1].tag = 1;
    records[1].position[0] = 12.5f;
    records[1].position[1] = -3;
    records[2].tag = 2;
    records[2].text = "bubbles";
    records[3].tag = 3;
    records[3].points = { { 1, 2 }, { -3, 4 } };
    records[4].tag = 4;
    records[4].points = { { 7, 8 } };
    records[5].tag = 5;
    records[5].settings[0] = 1;
    records[5].settings[1] = 2;
    const std::vector<uint8_t> file = WriteParticleFile(d, records);
    MemoryParticleSource source(file.data(), file.size());
    ParticleDefinition back;
    ReadParticleDefinition(source, back);
    // Starts false, so only the written record with tag 0 can make it true.
    bool blend = false;
    std::vector<ParticleRecord> backRecords;
    ReadParticleRecords(source, blend, &backRecords);
    EXPECT_EQ(back, d);
    EXPECT_TRUE(blend);
    EXPECT_EQ(backRecords, records);
}

TEST(ParticleFile, LoadFromFileKeepsTheDefinitionAndBlendFlag)
{
    TempFolder folder;
    ParticleDefinition d;
    d.emissionRate = 30;
    d.spinEnd = 2;
    PsiBytes bytes(d);
    bytes.bytes[0] = 0xAB; // the stored image slot has no effect
    // The position record stands in front of the blend record, so the loader has to step over its
    // nine bytes to find the flag.
    bytes.Byte(1).Float(1).Float(2).Bytes({ 0, 1 });
    const std::string path = folder.Write("particles/spark.psi", bytes.String());

    auto effect = CParticleEffect::LoadFromFile(path, nullptr, 0, true);
    ParticleDefinition copy;
    effect->CopyDefinition(copy);
    EXPECT_EQ(copy, d);
    EXPECT_TRUE(effect->blend);
    // Loading does not start the effect: it comes back stopped and without particles.
    EXPECT_TRUE(effect->IsStopped());
    EXPECT_EQ(effect->GetLiveCount(), 0);

    // The same file with the last argument false: the blend record is there but does not reach the
    // effect.
    auto withoutExtras = CParticleEffect::LoadFromFile(path, nullptr, 0, false);
    EXPECT_FALSE(withoutExtras->blend);

    auto missing = CParticleEffect::LoadFromFile(folder / "particles/none.psi", nullptr, 0, true);
    // The copy still holds the values of the first effect, so equality with a default definition
    // shows that they were overwritten. A file that cannot be found still yields an effect, with
    // default settings.
    missing->CopyDefinition(copy);
    EXPECT_EQ(copy, ParticleDefinition());
    EXPECT_FALSE(missing->blend);
}

} // namespace
