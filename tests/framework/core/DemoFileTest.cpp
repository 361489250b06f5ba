#include "framework/core/DemoFile.h"
#include "framework/platform/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Little-endian demo file fields, written by hand for files the writer never makes.
class DemoBytes {
public:
    DemoBytes& UInt32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(value >> (8 * i));
        return *this;
    }
    DemoBytes& UInt16(uint16_t value)
    {
        bytes += static_cast<char>(value);
        bytes += static_cast<char>(value >> 8);
        return *this;
    }
    DemoBytes& Text(const std::string& text)
    {
        bytes += text;
        return *this;
    }
    // Magic, version, seed and the product version text.
    DemoBytes& Header(uint32_t version, const std::string& product)
    {
        return UInt32(kDemoFileMagic)
            .UInt32(version)
            .UInt32(1234)
            .UInt16(static_cast<uint16_t>(product.size()))
            .Text(product);
    }
    const std::string& Bytes() const { return bytes; }

private:
    std::string bytes;
};

TEST(DemoFile, WrittenFilesReadBack)
{
    TempFolder temp;
    DemoStream recording;
    recording.WriteDisplayMode(0, true, 60);
    recording.WriteKeyDown(40, 13);
    std::vector<DemoMarker> markers = { { "start", 0 }, { "boss", 1234 } };
    // The folder does not exist yet: it is created.
    std::string path = temp / "appdata/velaapp.dmo";
    ASSERT_TRUE(WriteDemoFile(path, 0xDEADBEEF, "1.0", markers, 77, recording.Bits()));

    DemoFileContents contents;
    std::string error;
    ASSERT_TRUE(ReadDemoFile(path, "1.0", contents, error)) << error;
    EXPECT_EQ(contents.version, 2u);
    EXPECT_EQ(contents.randomSeed, 0xDEADBEEF);
    EXPECT_EQ(contents.productVersion, "1.0");
    ASSERT_EQ(contents.markers.size(), 2u);
    EXPECT_EQ(contents.markers[1].name, "boss");
    EXPECT_EQ(contents.markers[1].updateCount, 1234);
    EXPECT_EQ(contents.demoLength, 77);
    EXPECT_EQ(contents.commands.ByteLength(), recording.Bits().ByteLength());

    DemoStream playback;
    playback.StartPlayback(contents.commands);
    ASSERT_TRUE(playback.PeekCommand(0));
    bool windowed = false;
    int32_t rate = 0;
    ASSERT_TRUE(playback.TakeDisplayMode(windowed, rate));
    EXPECT_TRUE(windowed);
    EXPECT_EQ(rate, 60);

    // The file's layout: header, marker block of count + (name, update) records, length, stream.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
    const size_t markerBlock = 4 + 2 + 5 + 4 + 2 + 4 + 4;
    EXPECT_EQ(bytes.size(), 14 + 3 + 4 + markerBlock + 4 + recording.Bits().ByteLength());
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[3], 0x42);
    EXPECT_EQ(bytes[17], markerBlock);
}

TEST(DemoFile, ReadingRefusesBrokenFiles)
{
    TempFolder temp;
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        { "magic", DemoBytes().UInt32(0x12345678).UInt32(2).Bytes(), "Invalid demo file." },
        { "empty", "", "Invalid demo file." },
        { "product", DemoBytes().Header(2, "1.0").UInt32(0).UInt32(5).Text("x").Bytes(),
            "This demo file appears to be for '1.0'" },
        { "no stream", DemoBytes().Header(1, "2.5").UInt32(10).Bytes(), "Invalid demo file." },
        { "block too long", DemoBytes().Header(2, "2.5").UInt32(9).UInt32(0).UInt32(1).Text("x").Bytes(),
            "Invalid demo file." },
        { "fewer markers", DemoBytes().Header(2, "2.5").UInt32(4).UInt32(3).UInt32(10).Text("x").Bytes(),
            "Invalid demo file." },
    };
    for (const auto& c : cases) {
        std::string path = temp.Write(std::string(c.name) + ".dmo", c.bytes);
        DemoFileContents contents;
        std::string error;
        EXPECT_FALSE(ReadDemoFile(path, "2.5", contents, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }

    DemoFileContents contents;
    std::string error;
    EXPECT_FALSE(ReadDemoFile(temp / "missing.dmo", "2.5", contents, error));
    EXPECT_EQ(error, "Demo file not found: " + temp / "missing.dmo");
}

TEST(DemoFile, FilesLargerThanTheBitBufferAreRefusedUnread)
{
    // A valid start, then zeros up to one byte more than a bit buffer holds (the
    // file is sparse: it takes no room on disk, and it is not read).
    TempFolder temp;
    std::string path = temp.Write("huge.dmo", DemoBytes().Header(1, "2.5").UInt32(10).Text("x").Bytes());
    std::filesystem::resize_file(path, static_cast<uintmax_t>(Buffer::kMaxBytes) + 1);
    DemoFileContents contents;
    std::string error;
    EXPECT_FALSE(ReadDemoFile(path, "2.5", contents, error));
    EXPECT_EQ(error, "Invalid demo file.");
}

TEST(DemoFile, OlderFilesHaveNoMarkerBlock)
{
    TempFolder temp;
    std::string path = temp.Write("v1.dmo", DemoBytes().Header(1, "2.5").UInt32(300).Text("\x01\x02").Bytes());
    DemoFileContents contents;
    std::string error;
    ASSERT_TRUE(ReadDemoFile(path, "2.5", contents, error)) << error;
    EXPECT_EQ(contents.version, 1u);
    EXPECT_EQ(contents.randomSeed, 1234u);
    EXPECT_TRUE(contents.markers.empty());
    EXPECT_EQ(contents.demoLength, 300);
    EXPECT_EQ(contents.commands.ByteLength(), 2);
    EXPECT_EQ(contents.commands.TakeByte(), 1);
}

TEST(DemoFile, LongVersionTextsAreCutAndNeverMatch)
{
    TempFolder temp;
    std::string product(300, 'v');
    std::string path
        = temp.Write("long.dmo", DemoBytes().Header(2, product).UInt32(4).UInt32(0).UInt32(1).Text("x").Bytes());
    DemoFileContents contents;
    std::string error;
    EXPECT_FALSE(ReadDemoFile(path, product, contents, error));
    EXPECT_EQ(error, "This demo file appears to be for '" + std::string(255, 'v') + "'");
}

TEST(DemoFile, NumberedDemosAreCountedAndTheOldestDeleted)
{
    TempFolder temp;
    for (const char* name : { "velaapp1.dmo", "velaapp3.dmo", "velaapp.dmo", "other7.dmo", "velaappx.dmo" })
        temp.Write(std::string("demos/") + name, "x");
    std::string folder = temp / "demos";

    EXPECT_EQ(ListNumberedDemos(folder, "velaapp", 5, true), 3);
    EXPECT_TRUE(platform::FileExists(folder + "/velaapp1.dmo")); // fewer than 5: nothing deleted
    EXPECT_EQ(ListNumberedDemos(folder, "velaapp", 2, true), 3);
    EXPECT_FALSE(platform::FileExists(folder + "/velaapp1.dmo"));
    EXPECT_TRUE(platform::FileExists(folder + "/velaapp3.dmo"));
    EXPECT_EQ(ListNumberedDemos(folder, "velaapp", 1, false), 3);
    EXPECT_TRUE(platform::FileExists(folder + "/velaapp3.dmo"));

    EXPECT_EQ(ListNumberedDemos(temp / "nothing", "velaapp", 1, true), 0);
    EXPECT_EQ(ListNumberedDemos(folder, "other", 1, false), 7);
}

} // namespace
