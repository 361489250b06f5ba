// The opener: what it takes and refuses, without blocking and before reading a
// byte; the refusals' words; the stop asked between pieces; the memory a read
// holds whatever the file claims.
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/MappedFile.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"
#include "support/GrowingFile.h"
#include "support/PeakHeap.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;

constexpr FileRow kSmall { "small files", "the small file", 64 * 1024, "the game goes on without it" };
constexpr FileRow kNeeded { "needed files", "the needed file", 1024, "the game cannot go on", true };
constexpr FileRow kQuiet { "a cache", "the cached thing", 1024, "" };

void Sparse(const std::string& path, off_t length)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
}

TEST(FileOpener, TakesRegularFilesWithinTheBoundAndRefusesTheRestByName)
{
    TempFolder temp;
    temp.Write("at.txt", std::string(kSmall.bound, 'a'));
    temp.Write("folder.txt/inside", "x");
    ASSERT_EQ(mkfifo((temp / "pipe.txt").c_str(), 0644), 0); // an open for reading would wait for a writer
    Sparse(temp / "over.txt", off_t(kSmall.bound) + 1);
    Sparse(temp / "huge.txt", off_t { 3 } << 30);
    ASSERT_EQ(symlink("pipe.txt", (temp / "link.txt").c_str()), 0);
    const struct {
        const char* name;
        OpenFault fault;
        const char* said; // empty: nothing named
    } cases[] = {
        { "at.txt", OpenFault::kNone, "" },
        { "missing.txt", OpenFault::kMissing, "" },
        { "pipe.txt", OpenFault::kNotAFile,
            "the small file is not a plain file (a pipe, a device or a folder has its name) and is not read; the game "
            "goes on without it" },
        { "link.txt", OpenFault::kNotAFile,
            "the small file is not a plain file (a pipe, a device or a folder has its name) and is not read; the game "
            "goes on without it" },
        { "folder.txt", OpenFault::kNotAFile,
            "the small file is not a plain file (a pipe, a device or a folder has its name) and is not read; the game "
            "goes on without it" },
        { "over.txt", OpenFault::kTooLarge,
            "the small file is larger than 64 KB and is not read; the game goes on without it" },
        { "huge.txt", OpenFault::kTooLarge,
            "the small file is larger than 64 KB and is not read; the game goes on without it" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> named;
        RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
        const std::string path = temp / c.name;
        {
            OpenedFile opened = OpenToRead(kSmall, path);
            EXPECT_EQ(opened.Fault(), c.fault);
            EXPECT_EQ(opened.IsOpen(), c.fault == OpenFault::kNone);
            if (opened) {
                EXPECT_EQ(opened.Length(), kSmall.bound);
            }
        }
        std::vector<uint8_t> bytes;
        ReadOutcome outcome;
        // Whatever the file, the read holds at most the bound and a piece.
        const size_t peak = testsupport::PeakHeapBytesOf([&] { ReadFileWithin(kSmall, path, bytes, &outcome); });
        EXPECT_EQ(outcome.fault, c.fault);
        EXPECT_EQ(bytes.size(), c.fault == OpenFault::kNone ? kSmall.bound : 0u);
        if (testsupport::PeakHeapMeasured()) {
            EXPECT_LE(peak, kSmall.bound + 64 * 1024 + 4096);
        }
        std::FILE* stream = OpenStreamToRead(kSmall, path);
        EXPECT_EQ(stream != nullptr, c.fault == OpenFault::kNone);
        if (stream)
            std::fclose(stream);
        MappedFile view;
        EXPECT_EQ(view.Open(kSmall, path), c.fault == OpenFault::kNone);
        // Named once a run, however often it is asked for.
        if (*c.said) {
            ASSERT_EQ(named.size(), 1u);
            EXPECT_EQ(named[0], "reefcast: " + path + ": " + c.said + "\n");
        } else {
            EXPECT_TRUE(named.empty()) << named[0];
        }
    }
}

TEST(FileOpener, AMissingFileIsNamedWhenTheGameNeedsItAndAQuietRowNamesNothing)
{
    TempFolder temp;
    Sparse(temp / "big.bin", 4096);
    std::vector<std::string> named;
    RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadFileWithin(kNeeded, temp / "gone.txt", bytes));
    EXPECT_FALSE(ReadFileWithin(kQuiet, temp / "big.bin", bytes));
    EXPECT_FALSE(ReadFileWithin(kNeeded, temp / "big.bin", bytes, nullptr, {}, true)); // quiet by the reader's word
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0], "reefcast: " + temp / "gone.txt" + ": the needed file is missing; the game cannot go on\n");
}

TEST(FileOpener, AReadAsksTheStopBetweenPiecesAndEndsAtIt)
{
    TempFolder temp;
    constexpr FileRow kLarge { "large files", "the large file", 8 << 20, "x" };
    const std::string path = temp.Write("four.bin", std::string(4 << 20, 'x'));
    // The reader's own stop: asked before every piece of 64 KB.
    int asked = 0;
    std::vector<uint8_t> bytes;
    ReadOutcome outcome;
    EXPECT_TRUE(ReadFileWithin(kLarge, path, bytes, &outcome, [&] { return ++asked < 0; }));
    EXPECT_GE(asked, 64);
    EXPECT_EQ(bytes.size(), size_t { 4 } << 20);
    asked = 0;
    EXPECT_FALSE(ReadFileWithin(kLarge, path, bytes, &outcome, [&] { return ++asked == 3; }));
    EXPECT_EQ(outcome.fault, OpenFault::kStopped);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(bytes.empty());
    // A termination request, whoever reads.
    RequestTermination();
    EXPECT_FALSE(ReadFileWithin(kLarge, path, bytes, &outcome));
    ClearTerminationRequest();
    EXPECT_EQ(outcome.fault, OpenFault::kStopped);
}

TEST(FileOpener, AFileThatGrowsWhileItIsReadIsRefusedAtTheBound)
{
    // The length at the open is only what the file said then: a file appended to
    // while it is read is refused once the read passes the bound.
    TempFolder temp;
    const std::string path = temp.Write("growing.bin", std::string(60 * 1024, 'g'));
    std::vector<std::string> named;
    RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
    std::vector<uint8_t> bytes;
    ReadOutcome outcome;
    int pieces = 0;
    EXPECT_FALSE(ReadFileWithin(kSmall, path, bytes, &outcome, [&] {
        if (++pieces == 2) {
            std::FILE* more = std::fopen(path.c_str(), "ab");
            const std::string piece(1 << 20, 'g');
            std::fwrite(piece.data(), 1, piece.size(), more);
            std::fclose(more);
        }
        return false;
    }));
    EXPECT_EQ(outcome.fault, OpenFault::kTooLarge);
    EXPECT_LE(pieces, 3);
    EXPECT_EQ(named.size(), 1u);
}

// Every way the opener gives bytes to a reader, reading a whole file as its
// readers do.
struct OpenerReaderWay {
    const char* name;
    // What the reader took; the fault it ended with.
    std::function<std::pair<uint64_t, OpenFault>(const FileRow&, const std::string&)> read;
};

const OpenerReaderWay kOpenerReaderWays[] = {
    { "OpenedFile::Read",
        [](const FileRow& row, const std::string& path) {
            OpenedFile opened = OpenToRead(row, path);
            uint64_t taken = 0;
            char piece[4096];
            for (long got; (got = opened.Read(piece, sizeof piece)) > 0;)
                taken += uint64_t(got);
            return std::pair { taken, opened.Fault() };
        } },
    { "a stream by fread",
        [](const FileRow& row, const std::string& path) {
            std::FILE* stream = OpenStreamToRead(row, path);
            uint64_t taken = 0;
            char piece[1000];
            for (size_t got; stream && (got = std::fread(piece, 1, sizeof piece, stream)) > 0;)
                taken += got;
            const OpenFault fault = stream ? StreamFault(stream) : OpenFault::kMissing;
            if (stream)
                std::fclose(stream);
            return std::pair { taken, fault };
        } },
    { "a stream by fgetc",
        [](const FileRow& row, const std::string& path) {
            std::FILE* stream = OpenStreamToRead(row, path);
            uint64_t taken = 0;
            while (stream && std::fgetc(stream) != EOF)
                ++taken;
            const OpenFault fault = stream ? StreamFault(stream) : OpenFault::kMissing;
            if (stream)
                std::fclose(stream);
            return std::pair { taken, fault };
        } },
    { "ReadFileWithin",
        [](const FileRow& row, const std::string& path) {
            std::vector<uint8_t> bytes;
            ReadOutcome outcome;
            uint64_t taken = 0;
            // What it held before it gave up: asked before each piece.
            ReadFileWithin(row, path, bytes, &outcome, [&] {
                taken = std::max<uint64_t>(taken, bytes.size());
                return false;
            });
            return std::pair { std::max<uint64_t>(taken, bytes.size()), outcome.fault };
        } },
};

TEST(FileOpener, EveryReaderStopsAtTheBoundOfAFileThatGrowsWhileItIsRead)
{
    // The file is 60 KB at the open and grows by 16 KB before every read the
    // opener makes, up to 4 MB more: past the 64 KB bound long before that.
    for (const OpenerReaderWay& way : kOpenerReaderWays) {
        SCOPED_TRACE(way.name);
        TempFolder temp;
        const std::string path = temp.Write("growing.bin", std::string(60 * 1024, 'g'));
        std::vector<std::string> named;
        RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
        const uint64_t before = OpenerBytesRead();
        std::pair<uint64_t, OpenFault> result;
        {
            testsupport::GrowingFile growing(path, std::string(16 * 1024, 'g'), 4 << 20);
            result = way.read(kSmall, path);
            EXPECT_LT(growing.Added(), uint64_t { 4 << 20 });
        }
        EXPECT_EQ(result.second, OpenFault::kTooLarge);
        EXPECT_LE(result.first, kSmall.bound);
        // Counted by the bytes the reads took from the file: the bound and the one
        // byte that told the file went on.
        EXPECT_LE(OpenerBytesRead() - before, kSmall.bound + 1);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0],
            "reefcast: " + path
                + ": the small file is larger than 64 KB and is not read; the game goes on without it\n");
    }
}

TEST(FileOpener, AFileThatGrowsToTheBoundExactlyIsReadWhole)
{
    for (const OpenerReaderWay& way : kOpenerReaderWays) {
        SCOPED_TRACE(way.name);
        TempFolder temp;
        const std::string path = temp.Write("growing.bin", std::string(1024, 'g'));
        std::vector<std::string> named;
        RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
        std::pair<uint64_t, OpenFault> result;
        {
            testsupport::GrowingFile growing(path, std::string(1024, 'g'), kSmall.bound - 1024);
            result = way.read(kSmall, path);
        }
        EXPECT_EQ(result.second, OpenFault::kNone);
        EXPECT_EQ(result.first, kSmall.bound);
        EXPECT_TRUE(named.empty());
    }
}

TEST(FileOpener, AStreamSeekingPastTheBoundReadsNothingThere)
{
    // A reader that seeks (a picture decoder, the XML reader's look at the end)
    // cannot reach a byte past the bound by moving there first.
    TempFolder temp;
    const std::string path = temp.Write("small.bin", std::string(1000, 's'));
    std::FILE* stream = OpenStreamToRead(kQuiet, path);
    ASSERT_NE(stream, nullptr);
    std::FILE* more = std::fopen(path.c_str(), "ab");
    ASSERT_NE(more, nullptr);
    std::fputs(std::string(2000, 'm').c_str(), more);
    std::fclose(more);
    ASSERT_EQ(std::fseek(stream, long(kQuiet.bound) + 10, SEEK_SET), 0);
    char piece[16];
    EXPECT_EQ(std::fread(piece, 1, sizeof piece, stream), 0u);
    EXPECT_EQ(StreamFault(stream), OpenFault::kTooLarge);
    // Back inside the bound the refusal stands: the file is not what its row
    // admits.
    ASSERT_EQ(std::fseek(stream, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fread(piece, 1, sizeof piece, stream), 0u);
    std::fclose(stream);
    // A stream the opener did not make has no fault of its.
    std::FILE* other = std::tmpfile();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(StreamFault(other), OpenFault::kNone);
    std::fclose(other);
}

} // namespace
