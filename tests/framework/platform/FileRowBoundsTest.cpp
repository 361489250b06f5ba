// Every row of the opener read past its bound: for each kind of file the program
// reads, a file one byte longer than its bound (sparse) is refused through the
// row, and one at the bound is taken. The bounds are written out here, apart
// from the rows, so that a row whose bound drifts (a slip of a factor, a bound
// taken out) fails here and not only in the docs.
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace {

using namespace platform;

constexpr uint64_t kRowBoundsKB = 1024;
constexpr uint64_t kRowBoundsMB = 1024 * 1024;

// The bound each row must hold, by the row's name in the docs' table.
const std::map<std::string, uint64_t> kExpectedRowBounds {
    { "`main.pak`", 2048 * kRowBoundsMB - 1 },
    { "pictures:", 320 * kRowBoundsMB },
    { "sounds:", 128 * kRowBoundsMB },
    { "music:", 64 * kRowBoundsMB },
    { "the decoded-sound cache", 128 * kRowBoundsMB },
    { "font descriptors", 1 * kRowBoundsMB },
    { "image fonts' widths files", 1 * kRowBoundsMB },
    { "particle files", 1 * kRowBoundsMB },
    { "XML data files", 1 * kRowBoundsMB },
    { "game texts", 16 * kRowBoundsMB },
    { "credits", 1 * kRowBoundsMB },
    { "settings", 1 * kRowBoundsMB },
    { "profiles", 4 * kRowBoundsMB },
    { "the video card lists", 1 * kRowBoundsMB },
    { "demo files", 256 * kRowBoundsMB - 1 },
    { "the crash reporter's map file", 16 * kRowBoundsMB },
    { "the play link", 64 * kRowBoundsKB },
    { "ModVal source files", 16 * kRowBoundsMB },
};

void MakeSparseRowFile(const std::string& path, uint64_t length)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(length)), 0);
    ::close(fd);
}

TEST(FileRowBounds, EveryRowRefusesAFileOneBytePastItsBoundAndTakesOneAtIt)
{
    TempFolder temp;
    RefusalCapture capture([](std::string_view) {});
    size_t rows = 0;
    for (const FileRow* row : files::AllRows()) {
        const std::string name(row->file);
        SCOPED_TRACE(name);
        ++rows;
        const auto expected = kExpectedRowBounds.find(name);
        ASSERT_NE(expected, kExpectedRowBounds.end()) << "a row this test does not know: give it its bound here";
        const std::string over = temp / "over.bin", at = temp / "at.bin";
        MakeSparseRowFile(over, expected->second + 1);
        MakeSparseRowFile(at, expected->second);
        const OpenedFile refused = OpenToRead(*row, over, true);
        EXPECT_EQ(refused.Fault(), OpenFault::kTooLarge);
        EXPECT_FALSE(refused.IsOpen());
        OpenedFile taken = OpenToRead(*row, at, true);
        EXPECT_EQ(taken.Fault(), OpenFault::kNone);
        EXPECT_EQ(taken.Length(), expected->second);
        // Read at the bound's end: the last byte is given, and the file ends there.
        if (taken) {
            ASSERT_EQ(taken.Seek(int64_t(expected->second) - 1, SEEK_SET), int64_t(expected->second) - 1);
            char last[2];
            EXPECT_EQ(taken.Read(last, sizeof last), 1);
            EXPECT_EQ(taken.Read(last, sizeof last), 0);
        }
        // The same file grown by one byte after the open is refused at that byte.
        if (taken) {
            MakeSparseRowFile(at, expected->second + 1);
            char next;
            errno = 0;
            EXPECT_EQ(taken.Read(&next, 1), -1);
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(taken.Fault(), OpenFault::kTooLarge);
        }
    }
    EXPECT_EQ(rows, kExpectedRowBounds.size());
}

} // namespace
