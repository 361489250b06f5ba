/*
 * Checks the pak writer at three levels: the rule that turns a path into a stored name, the exact
 * bytes of an archive built in memory, and a real folder packed to disk. Each level uses its own
 * entry point, MakePakEntryName, BuildPakArchive or PackFolder, and refusals are checked by their
 * error text as well as by the result. The folder test closes the loop: it loads the packed file
 * into a PakInterface and then reads entries through the PakFile functions by name, so the pak
 * must be loaded before the reads.
 */
#include "tools/pakwriter/PakWriter.h"
#include "framework/core/PakFormat.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(PakWriter, NamesAreStoredWithBackslashes)
{
    // Repeated and trailing separators are folded away, while absolute paths, drive letters, dot
    // components and the empty name are refused.
    const struct {
        const char* path;
        const char* stored; // null: refused
    } cases[] = {
        { "data/images//Fish.png", "data\\images\\Fish.png" },
        { "data\\a.xml", "data\\a.xml" },
        { "a/", "a" },
        { "/abs/a.xml", nullptr },
        { "C:/a.xml", nullptr },
        { "a/../b", nullptr },
        { "./b", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        std::string stored;
        EXPECT_EQ(MakePakEntryName(c.path, stored), c.stored != nullptr) << c.path;
        if (c.stored) {
            EXPECT_EQ(stored, c.stored);
        }
    }
    std::string stored;
    // The length of a name is stored in a single byte, so 255 characters is the longest that fits.
    EXPECT_TRUE(MakePakEntryName(std::string(255, 'n'), stored));
    EXPECT_FALSE(MakePakEntryName(std::string(256, 'n'), stored));
}

TEST(PakWriter, ArchivesAreScrambledWholeInDirectoryOrder)
{
    std::vector<uint8_t> archive;
    std::string error;
    // The names are given out of alphabetical order on purpose: "b/x" must stay ahead of "a", both
    // in the directory and in the data.
    ASSERT_TRUE(BuildPakArchive({ { "b/x", { 1, 2 }, 0x1122334455667788ULL }, { "a", { 3 }, 0 } }, archive, error));
    std::vector<uint8_t> plain;
    for (uint8_t b : archive)
        plain.push_back(ScramblePakByte(b));
    // Numbers are stored lowest byte first: the size 2 becomes 2, 0, 0, 0 and the time starts with
    // 0x88. An entry is a zero byte, the name's length, the name, four bytes of size and eight of
    // time.
    const std::vector<uint8_t> expected = {
        0xC0, 0x4A, 0xC0, 0xBA, 0, 0, 0, 0, // magic, version
        0, 3, 'b', '\\', 'x', 2, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // first entry
        0, 1, 'a', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // second entry
        0x80, // end marker
        1, 2, 3, // data
    };
    EXPECT_EQ(plain, expected);
    // Guards the comparison above, which would also hold if scrambling left the bytes as they are.
    EXPECT_NE(archive[0], plain[0]);
}

TEST(PakWriter, RefusesWhatTheReaderCouldNotTellApart)
{
    std::vector<uint8_t> archive;
    std::string error;
    // The message quotes the names in their stored form, with backslashes, not as the caller
    // passed them.
    EXPECT_FALSE(BuildPakArchive({ { "Data/A.png", {}, 0 }, { "data/a.PNG", {}, 0 } }, archive, error));
    EXPECT_EQ(error, "Names differ only in case: Data\\A.png and data\\a.PNG");
    EXPECT_FALSE(BuildPakArchive({ { "../up", {}, 0 } }, archive, error));
    EXPECT_EQ(error, "Name cannot be stored in an archive: ../up");

    // More files than the reader takes from one archive.
    std::vector<PakWriterEntry> many(kPakMaxEntries + 1);
    // The names are all different, so the count alone can cause the refusal.
    for (size_t i = 0; i < many.size(); ++i)
        many[i].name = "f" + std::to_string(i);
    EXPECT_FALSE(BuildPakArchive(many, archive, error));
    EXPECT_EQ(error, "The archive would list more than 65536 files");
    // One entry fewer is exactly kPakMaxEntries, which is still accepted.
    many.pop_back();
    EXPECT_TRUE(BuildPakArchive(many, archive, error)) << error;
}

TEST(PakWriter, PackedFoldersReadBackThroughThePakLayer)
{
    TempFolder temp;
    temp.Write("game/data/configs/level_1.xml", "<Level/>");
    // The length is passed because the bytes hold a zero, at which a plain string literal would
    // end.
    temp.Write("game/data/images/Fish.png", std::string("\x89PNG\r\n\x1a\n\0\r", 10));
    temp.Write("game/main.txt", "top");
    std::filesystem::create_symlink(temp / "game/main.txt", temp / "game/link.txt");
    // A fixed old time, so that an archive stamped with the time of packing would fail the
    // comparison at the end.
    std::filesystem::last_write_time(
        temp / "game/main.txt", std::filesystem::file_time_type(std::chrono::seconds(0)) + std::chrono::hours(1));

    std::string error;
    ASSERT_TRUE(PackFolder(temp / "game", temp / "out/main.pak", error)) << error;
    EXPECT_FALSE(PackFolder(temp / "absent", temp / "x.pak", error));
    EXPECT_EQ(error, "Not a folder: " + temp / "absent");

    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile(temp / "out/main.pak"));
    auto read = [](const std::string& name) {
        PakFileHandle* handle = PakFileOpen(name, "rb", platform::files::kPakArchive);
        if (!handle)
            return std::string("<none>");
        char buffer[64];
        size_t size = PakFileRead(buffer, 1, sizeof buffer, handle);
        PakFileClose(handle);
        return std::string(buffer, size);
    };
    // Relative names resolve against the working folder; none of these files is on disk there.
    EXPECT_EQ(read("data\\configs\\level_1.xml"), "<Level/>");
    EXPECT_EQ(read("DATA/IMAGES/fish.png"), std::string("\x89PNG\r\n\x1a\n\0\r", 10));
    EXPECT_EQ(read("main.txt"), "top");
    // The symbolic link is left out of the archive, although its target is packed.
    EXPECT_EQ(read("link.txt"), "<none>");

    platform::FindData found;
    PakFindData* search = pak.FindFirst("*.txt", found);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(found.fileName, "main.txt");
    platform::FindData onDisk;
    ASSERT_TRUE(platform::FindFile(temp / "game/main.txt", onDisk));
    EXPECT_EQ(found.lastWriteTime, onDisk.lastWriteTime);
    pak.FindClose(search);
}

} // namespace
