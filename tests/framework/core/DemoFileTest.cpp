#include "framework/core/DemoFile.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "support/FileSizeLimit.h"
#include "support/KilledWriters.h"
#include "support/PeakHeap.h"
#include "support/ReadOnlyFolder.h"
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
    ASSERT_TRUE(platform::ReadFileWithin(platform::files::kDemo, path, bytes));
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

// A recording of `keys` key presses, large enough that writing it takes a while.
DemoStream LongRecording(int keys, int firstKey)
{
    DemoStream recording;
    for (int i = 0; i < keys; ++i)
        recording.WriteKeyDown(i, firstKey + i % 50);
    return recording;
}

// A writer killed at any moment leaves the old demo or a new one, never a mix.
TEST(DemoFile, KilledWritersLeaveAWholeFile)
{
    TempFolder temp;
    const std::string path = temp / "velaapp.dmo";
    const DemoStream first = LongRecording(100, 10), second = LongRecording(60000, 20),
                     third = LongRecording(60000, 30);
    ASSERT_TRUE(WriteDemoFile(path, 1, "1.0", {}, 100, first.Bits()));
    const std::string oldFile = temp.Read("velaapp.dmo");
    std::vector<std::string> wholeFiles { oldFile };
    for (const DemoStream* recording : { &second, &third }) {
        ASSERT_TRUE(WriteDemoFile(temp / "scratch.dmo", 1, "1.0", {}, 60000, recording->Bits()));
        wholeFiles.push_back(temp.Read("scratch.dmo"));
    }

    const KillTrialOutcome outcome = RunKillTrials(
        path, [&](int i) { WriteDemoFile(path, 1, "1.0", {}, 60000, (i % 2 ? third : second).Bits()); }, wholeFiles,
        100, 20261214);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_GT(outcome.newFiles, 0);
}

// A full disk or a read-only folder fails the write and keeps the demo already saved.
TEST(DemoFile, AnUnwritableFolderKeepsTheSavedDemo)
{
    TempFolder temp;
    const std::string path = temp / "velaapp.dmo";
    const DemoStream saved = LongRecording(100, 10), longer = LongRecording(5000, 20);
    ASSERT_TRUE(WriteDemoFile(path, 1, "1.0", {}, 100, saved.Bits()));
    const std::string before = temp.Read("velaapp.dmo");
    auto tryWriting = [&]() -> std::string {
        if (WriteDemoFile(path, 2, "1.0", {}, 5000, longer.Bits()))
            return "the write was reported done";
        if (temp.Read("velaapp.dmo") != before)
            return "the saved demo changed";
        return "";
    };
    {
        ScopedFileSizeLimit limit(before.size() + 16); // full part-way through the new file
        EXPECT_EQ(tryWriting(), "");
    }
    EXPECT_EQ(RunWithReadOnlyFolder(temp.Path(), tryWriting), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1); // no temporary left
}

} // namespace

namespace {

// A version 2 demo file of "2.5" naming `count` markers of empty names, each
// written (six bytes), then a command stream of `streamBytes`.
std::string DemoOfMarkers(int32_t count, size_t streamBytes)
{
    DemoBytes block;
    block.UInt32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
        block.UInt16(0).UInt32(static_cast<uint32_t>(i));
    return DemoBytes()
        .Header(2, "2.5")
        .UInt32(static_cast<uint32_t>(block.Bytes().size()))
        .Text(block.Bytes())
        .UInt32(100)
        .Text(std::string(streamBytes, '\x55'))
        .Bytes();
}

} // namespace

// The markers a file names are bounded before any is made, and a demo file is held
// once as it is read: the heap holds little more than the file, whatever it names.
TEST(DemoFile, ReadingHoldsTheFileOnceAndABoundedNumberOfMarkers)
{
    TempFolder temp;
    const struct {
        const char* what;
        int32_t markers;
        size_t streamBytes;
        const char* error; // empty: read
    } cases[] = {
        { "markers at the bound", kMaxDemoMarkers, 16, "" },
        { "one marker past the bound", kMaxDemoMarkers + 1, 16, "Invalid demo file: it names more than 1024 markers." },
        // 6 MB of markers made some 40 MB of them, 64 MB as their list grew.
        { "a million markers", 1000000, 16, "Invalid demo file: it names more than 1024 markers." },
        // Copied as a text and again byte by byte into the stream: three times
        // the file, and four as the stream grew.
        { "a stream of 8 MB", 3, 8 << 20, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = DemoOfMarkers(c.markers, c.streamBytes);
        const std::string path = temp.Write("markers.dmo", bytes);
        DemoFileContents contents;
        std::string error;
        bool read = false;
        const size_t peak = testsupport::PeakHeapBytesOf([&] { read = ReadDemoFile(path, "2.5", contents, error); });
        EXPECT_EQ(read, *c.error == 0);
        EXPECT_EQ(error, c.error);
        if (read) {
            EXPECT_EQ(contents.markers.size(), static_cast<size_t>(c.markers));
            EXPECT_EQ(contents.commands.ByteLength(), static_cast<int>(c.streamBytes));
            EXPECT_EQ(contents.demoLength, 100);
        }
        if (testsupport::PeakHeapMeasured()) {
            // The file's bytes, the markers' list and the reading's own few KB.
            EXPECT_LE(peak, bytes.size() + kMaxDemoMarkers * 2 * sizeof(DemoMarker) + 64 * 1024);
        }
    }
}
