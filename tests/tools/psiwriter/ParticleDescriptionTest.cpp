// The readable particle description: written to ".psi" bytes and read back by the
// game's reader it gives the same definition and records; the game's effect
// descriptions all parse; mistakes are reported by line.
#include "tools/psiwriter/ParticleDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Keys from blend onwards become records, kept in the order written; the ones before fill the
// definition. blend stands twice to show that a repeated key adds a second record instead of
// replacing the first. The string is raw, so the parser sees the escapes in the text line as two
// characters each.
const char* const kFullDescription = R"(# every key once
emission_rate 250
effect_lifetime 1.5
life 0.25 0.75
direction 3.1415927
spread 0.5
relative 1
speed 0.1 2
gravity -1 1.5
radial -3 4
tangential 5 -6
size 0.5 1.25 0.3
spin -2 2 0.1
colour_start 1 0.5 0.25 1
colour_end 0 0.125 1 0
colour_variation 0.2
alpha_variation 0.4
reserved 1 2 3
blend 1
position 12.5 -40
text a text # with a hash and \\ and \n kept
area 0 0 100 0 100 50
path -5 6
path_settings 3 1
tag 77
blend 0
)";

TEST(ParticleDescription, WrittenFilesReadBackToTheSameDefinition)
{
    ParticleDescription description;
    std::string error;
    ASSERT_TRUE(ParseParticleDescription(kFullDescription, description, error)) << error;
    const ParticleDefinition& d = description.definition;
    EXPECT_EQ(d.emissionRate, 250);
    EXPECT_EQ(d.direction, 3.1415927f);
    // The second value is kept as the maximum even though it is below the first: the pair is not
    // sorted.
    EXPECT_EQ(d.tangentialMax, -6.0f);
    EXPECT_EQ(d.colourEnd[1], 0.125f);
    EXPECT_EQ(d.reserved[2], 3);
    // blend, position, text, area, path, path_settings, tag and the second blend make eight, so
    // the text is at index 2 and the tag at index 6.
    ASSERT_EQ(description.records.size(), 8u);
    // A hash inside a text is part of it, and the two escapes have become one backslash and one
    // line break.
    EXPECT_EQ(description.records[2].text, "a text # with a hash and \\ and \n kept");
    EXPECT_EQ(description.records[3].points.size(), 3u);
    EXPECT_EQ(description.records[6].tag, 77);

    // The round trip runs from description to bytes and back, then from bytes to text and back.
    // Comparing the bytes at the end also catches a difference that the equality of descriptions
    // might not cover.
    const std::vector<uint8_t> bytes = WriteParticleFile(d, description.records);
    const ParticleDescription back = ReadParticleFileBytes(bytes);
    EXPECT_EQ(back, description);
    // The description of the file parses to the same again, and writes the same bytes.
    ParticleDescription again;
    ASSERT_TRUE(ParseParticleDescription(DescribeParticleFile(back), again, error)) << error;
    EXPECT_EQ(again, description);
    EXPECT_EQ(WriteParticleFile(again.definition, again.records), bytes);
}

TEST(ParticleDescription, TheGamesEffectsParse)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(REEFCAST_EFFECTS_FOLDER)) {
        if (entry.path().extension() != ".effect")
            continue;
        // Adds the file's name to any failure below, since all files share the same checks.
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ParticleDescription description;
        std::string error;
        EXPECT_TRUE(ParseParticleDescription(text, description, error)) << error;
        EXPECT_GT(description.definition.lifeMax, 0.0f);
        ++count;
    }
    // Without a lower bound, an empty folder or a changed extension would let the test pass with
    // nothing parsed.
    EXPECT_GE(count, 11);
}

TEST(ParticleDescription, MistakesNameTheirLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : std::vector<Case> {
             { "life 1\n", "line 1: life takes 2 values" },
             { "\n# comment\nspeed 1 fast\n", "line 3: a value of speed is not a number" },
             { "emission_rate 1.5\n", "line 1: a value of emission_rate is not a whole number" },
             { "colour 1 1 1\n", "line 1: unknown key colour" },
             { "blend 300\n", "line 1: blend takes 1 byte (0 to 255)" },
             { "area 1 2 3\n", "line 1: area takes pairs of whole numbers" },
             { "tag 2\n", "line 1: tag is for tags above 5; the others have their own keys" },
             { "text bad \\q\n", "line 1: text has a broken escape (\\\\, \\n or \\xHH)" },
         }) {
        ParticleDescription description;
        std::string error;
        EXPECT_FALSE(ParseParticleDescription(c.text, description, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
