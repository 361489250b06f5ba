// The check that every file the game reads comes through the opener: planted
// reads around it, in every form, are caught; the opener's own reads, the
// program's writes and files outside the watched folders are not. The plays of
// the end-to-end tests run with the check on (EndToEndDriver.h).
#include "tests/support/OpenWatch.h"
#include "tests/support/TempFolder.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/MappedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::OpenWatch;

// A helper that hides the stream it reads by.
std::string FirstWord(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Extraction stops at white space, so the fixture's "Reefcast\n" gives "Reefcast" without the
    // line end; a file that cannot be opened gives an empty word.
    std::string word;
    in >> word;
    return word;
}

// An unbounded whole-file read: its own open, then everything there is.
std::vector<uint8_t> ReadEverything(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t piece[4096];
        // A return of 0 ends the loop, at the end of the file or on an error. The nine bytes of
        // the fixture's text come in one short piece, and the next call returns 0. A failed open
        // also yields an empty vector, so callers cannot tell it from an empty file.
        for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;)
            bytes.insert(bytes.end(), piece, piece + got);
        std::fclose(file);
    }
    return bytes;
}

// Both files are written in SetUp, before a test makes its OpenWatch, so preparing them lies
// outside the watched span.
class OpenWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        text = folder.Write("data/credits.txt", "Reefcast\n");
        ImageLib::Image picture;
        ASSERT_TRUE(picture.Allocate(2, 2));
        picture.bits[0] = 0xFF00FF00;
        picture_ = folder / "images/p.png";
        ASSERT_TRUE(ImageLib::WritePNGImage(picture_, picture));
    }

    TempFolder folder;
    std::string text;
    std::string picture_;
};

TEST_F(OpenWatchTest, EveryReadAroundTheOpenerIsCaught)
{
    // Each row pairs a label for the trace with one way of reading. The lambdas use the fixture's
    // members by reference and return nothing, as ASSERT needs; a failed ASSERT leaves only its
    // lambda, and the loop below still checks the watch.
    const struct {
        const char* plant;
        std::function<void()> read;
    } plants[] = {
        { "std::ifstream",
            [&] {
                std::ifstream in(text, std::ios::binary);
                EXPECT_TRUE(in.good());
            } },
        { "fopen",
            [&] {
                std::FILE* file = std::fopen(text.c_str(), "rb");
                ASSERT_NE(file, nullptr);
                std::fclose(file);
            } },
        { "fopen for update",
            [&] {
                // "a+" allows reading but does not truncate, so the text stays whole for the later
                // rows that compare or need its contents.
                std::FILE* file = std::fopen(text.c_str(), "a+");
                ASSERT_NE(file, nullptr);
                std::fclose(file);
            } },
        { "freopen",
            [&] {
                std::FILE* file = std::tmpfile();
                ASSERT_NE(file, nullptr);
                // The temporary file only supplies a stream to reopen. freopen closes it whether
                // or not the new open succeeds, so after a null result there is nothing left to
                // close.
                file = std::freopen(text.c_str(), "rb", file);
                ASSERT_NE(file, nullptr);
                std::fclose(file);
            } },
        { "open",
            [&] {
                const int fd = ::open(text.c_str(), O_RDONLY);
                ASSERT_GE(fd, 0);
                ::close(fd);
            } },
        { "openat from the folder",
            [&] {
                const int dir = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
                ASSERT_GE(dir, 0);
                // The name is relative to the descriptor and goes through "..", so the string
                // passed here does not contain the watched folder's path. The directory is closed
                // before the check, so a failed ASSERT does not leak it.
                const int fd = ::openat(dir, "data/../data/credits.txt", O_RDWR);
                ::close(dir);
                ASSERT_GE(fd, 0);
                ::close(fd);
            } },
        { "a relative path from the working folder",
            [&] {
                const std::string saved = platform::CurrentFolder();
                ASSERT_TRUE(platform::SetCurrentFolder(folder.Path() + "/data"));
                std::ifstream in("credits.txt");
                // The working folder belongs to the whole process, so it is put back before the
                // result is checked; the stream is already open and does not need it any more.
                platform::SetCurrentFolder(saved);
                EXPECT_TRUE(in.good());
            } },
        { "an unbounded whole-file read", [&] { EXPECT_FALSE(ReadEverything(text).empty()); } },
        { "open64 for reading and writing",
            [&] {
                const int fd = ::open64(text.c_str(), O_RDWR);
                ASSERT_GE(fd, 0);
                ::close(fd);
            } },
        { "a library's own file functions",
            [&] {
                png_image image {};
                image.version = PNG_IMAGE_VERSION;
                // libpng opens the file itself from the name. The version must be set before this
                // call, which returns nonzero on success; png_image_free then drops the read
                // state, as the pixels are never asked for.
                EXPECT_NE(png_image_begin_read_from_file(&image, picture_.c_str()), 0);
                png_image_free(&image);
            } },
        { "a helper function", [&] { EXPECT_EQ(FirstWord(text), "Reefcast"); } },
        { "std::make_unique<std::ifstream>",
            [&] {
                auto in = std::make_unique<std::ifstream>(text);
                EXPECT_TRUE(in->good());
            } },
        { "std::vector<std::ifstream>",
            [&] {
                std::vector<std::ifstream> streams;
                streams.emplace_back(text);
                EXPECT_TRUE(streams.back().good());
            } },
        { "std::fstream for reading and writing",
            [&] {
                std::fstream both(text, std::ios::in | std::ios::out);
                EXPECT_TRUE(both.good());
            } },
        { "a command's child process",
            [&] {
                // The file is opened by cat, in another process. pclose waits for that process to
                // end, so its read is over before the loop looks at the watch.
                std::FILE* child = ::popen(("cat '" + text + "' > /dev/null").c_str(), "r");
                ASSERT_NE(child, nullptr);
                ::pclose(child);
            } },
        { "a shell command", [&] { EXPECT_EQ(std::system(("cat '" + text + "' > /dev/null").c_str()), 0); } },
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.plant);
        // A fresh watch for each row keeps one row's opens from counting for the next.
        OpenWatch watch({ folder.Path() });
        plant.read();
        EXPECT_GE(watch.Opens().size(), 1u) << "not caught";
    }
}

// A static object that reads a file, as a planted fault would: only when the
// test below runs this program again with the file's name set.
struct OpenWatchEarlyReadPlant {
    // Runs during static initialisation, before main and thus before any test makes a watch.
    // Without the variable it opens nothing.
    OpenWatchEarlyReadPlant()
    {
        if (const char* path = std::getenv("REEFCAST_OPEN_WATCH_EARLY_READ")) {
            std::ifstream in(path);
            (void)in.good();
        }
    }
} openWatchEarlyReadPlant;

TEST_F(OpenWatchTest, AFileReadByAStaticObjectBeforeMainFailsTheProgram)
{
    char self[4096];
    // readlink does not end the string with a zero, so one byte of the buffer is held back for it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const auto run = [&](const std::string& plant) {
        // The one case, whatever shard of the program this run is (a shard
        // without a case would set up nothing).
        const std::string command
            = std::string("env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT ")
            + (plant.empty() ? "" : "REEFCAST_OPEN_WATCH_EARLY_READ='" + plant + "' ") + "'" + self
            + "' --gtest_filter=OpenWatchTest.TheOpenerWritesAndOtherFoldersPass 2>&1";
        // The output is read to its end before pclose, so the child cannot block on a full pipe.
        // If popen fails, the loop is skipped and the status is -1, which the plain run's check
        // for 0 reports.
        std::FILE* child = ::popen(command.c_str(), "r");
        std::string said;
        char piece[4096];
        for (size_t got; child && (got = std::fread(piece, 1, sizeof piece, child)) > 0;)
            said.append(piece, got);
        const int status = child ? ::pclose(child) : -1;
        return std::pair { status, said };
    };
    // The control run: the same case must pass without the variable, so that the second run's
    // failure can be put down to the early read.
    const auto [plainStatus, plainSaid] = run("");
    EXPECT_EQ(plainStatus, 0) << plainSaid;
    const auto [status, said] = run(text);
    EXPECT_NE(status, 0);
    EXPECT_NE(said.find("files read before main"), std::string::npos) << said;
    EXPECT_NE(said.find(text), std::string::npos) << said;
}

// The test above runs this case by name in a child process, so a new name here must also go into
// its filter.
TEST_F(OpenWatchTest, TheOpenerWritesAndOtherFoldersPass)
{
    TempFolder elsewhere(false);
    const std::string outside = elsewhere.Write("x.txt", "outside");
    OpenWatch watch({ folder.Path() });

    std::vector<uint8_t> bytes;
    // These steps use the same two files as the planted reads, so only the way they are opened
    // differs.
    EXPECT_TRUE(platform::ReadFileWithin(platform::files::kCredits, text, bytes));
    std::FILE* stream = platform::OpenStreamToRead(platform::files::kCredits, text);
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    platform::MappedFile view;
    EXPECT_TRUE(view.Open(platform::files::kPakArchive, text));
    PakFileHandle* handle = PakFileOpen(text, "rb", platform::files::kCredits);
    ASSERT_NE(handle, nullptr);
    PakFileClose(handle);
    ImageLib::Image* picture = ImageLib::GetImage(picture_, true);
    EXPECT_NE(picture, nullptr);
    delete picture;

    EXPECT_TRUE(platform::WriteFileAtomically(folder / "data/new.txt", "new", 3));
    std::FILE* log = platform::OpenFile(folder / "log.txt", "w");
    ASSERT_NE(log, nullptr);
    std::fclose(log);
    // A plain stream that goes around the platform functions, but opens the file for writing only.
    std::ofstream written(folder / "out.txt");
    written << "x";
    written.close();
    // A direct read like the first planted one; it passes because its file lies outside the folder
    // given to the watch.
    std::ifstream other(outside);
    EXPECT_TRUE(other.good());

    EXPECT_TRUE(watch.Opens().empty()) << watch.Describe();
}

} // namespace
