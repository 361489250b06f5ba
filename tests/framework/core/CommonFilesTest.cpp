/*
 * Checks functions that split and join path texts, turn names from data into file names, and
 * create, find and delete files. The text tests run from tables of input and expected result. The
 * disk tests build their trees inside a TempFolder, whose / operator and Write give full paths to
 * pass on. Both kinds of slash are used, since the functions accept either as a separator.
 */
#include "framework/core/Common.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>
#include <utime.h>

namespace {

TEST(MakeAbsolutePath, JoinsAndResolvesLeadingDots)
{
    // The path's separators take the style of its base: img/a.png on C:\data comes out with
    // backslashes throughout. A leading ".." removes one folder from the base, so ../../a.png on
    // data/fonts drops fonts, then data, and leaves a.png. Dots further inside the path stay as
    // they are.
    const struct {
        const char* path;
        const char* base;
        const char* expected;
    } cases[] = {
        { "../img/a.png", "C:/data/fonts", "C:/data/img/a.png" }, { "img/a.png", "C:\\data", "C:\\data\\img\\a.png" },
        { "D:\\x", "C:\\y", "D:\\x" }, { "a/../b.png", "C:/d", "C:/d/a/../b.png" },
        { "./a.png", "data/fonts/", "data/fonts/a.png" }, { "../../a.png", "data/fonts", "a.png" },
        { "../../../a.png", "/x/y", "a.png" }, // the base runs out and the loop stops
        { "/abs/a.png", "data", "/abs/a.png" }, { "a.png", "", "a.png" },
        { "x/y.png", "data\\fonts", "data\\fonts\\x\\y.png" },
        { "..", "C:/data/fonts", "C:/data/fonts/.." }, // a final ".." without a separator stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.path, c.base), c.expected) << c.path << " on " << c.base;
}

TEST(PathParts, SplitNamesAndFolders)
{
    EXPECT_EQ(GetFileStem("a\\b.c\\name.tar.gz"), "name.tar");
    EXPECT_EQ(GetFileStem("a.b\\name"), "name");
    EXPECT_EQ(GetFileStem("plain"), "plain");
    EXPECT_EQ(GetFileStem("dir/.hidden"), "");
    EXPECT_EQ(GetDirectoryPart("name"), "");
    EXPECT_EQ(GetDirectoryPart("a/b\\c.png"), "a/b");
    EXPECT_EQ(RemoveTrailingSlash("a\\"), "a");
    EXPECT_EQ(RemoveTrailingSlash("a/"), "a");
    EXPECT_EQ(RemoveTrailingSlash("a"), "a");
    // An empty folder stays empty; a separator alone would turn it into the root.
    EXPECT_EQ(AddTrailingSlash(""), "");
    EXPECT_EQ(AddTrailingSlash("a"), "a\\");
    EXPECT_EQ(AddTrailingSlash("a/"), "a/");
}

// Separators become "_", a capital becomes "^" and its small letter, and other special bytes
// become "%" and two hex digits. "_", "^" and "%" in the name are escaped too, or "a_b" and "a/b"
// would give the same file. A dot is escaped at the start of the name alone.
TEST(FileNameFromData, MakesOneFileNameInsideTheFolder)
{
    const struct {
        std::string name;
        const char* expected;
    } cases[] = {
        { "sounds/fx/beep", "sounds_fx_beep" },
        { "sounds\\fx\\beep", "sounds_fx_beep" },
        { "../../../home/user/.bashrc", "%2E._.._.._home_user_.bashrc" },
        { "..\\..\\victim", "%2E._.._victim" },
        { "..", "%2E." },
        { ".", "%2E" },
        { "/etc/passwd", "_etc_passwd" },
        { "C:\\x", "^c%3A_x" },
        { "Sounds/Beep", "^sounds_^beep" },
        { "a^b", "a%5Eb" },
        { "a_b", "a%5Fb" },
        { "a b%", "a%20b%25" },
        { std::string("nul\0here", 8), "nul%00here" },
        { "\xFF\x80-x.y", "%FF%80-x.y" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameFromData(c.name), c.expected) << c.name;

    // Too long for a file name: the start, cut before an escape, then "~" and a hash.
    for (const std::string& name : { std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c'),
             std::string(182, 'a') + " " + std::string(100, 'c'),
             std::string(181, 'a') + " " + std::string(100, 'c') }) {
        // The tail is "~" and 16 characters, which leaves 183 for the start. In the third name the
        // escape for the space would take positions 181 to 183, one too many, so the cut falls at
        // 181.
        const std::string file = FileNameFromData(name);
        EXPECT_LE(file.size(), 200u) << file;
        EXPECT_EQ(file.substr(0, 181), FileNameFromData(name.substr(0, 181)));
        EXPECT_EQ(file[file.size() - 17], '~') << file;
        EXPECT_EQ(file.find('%', 181), std::string::npos) << file;
        // The two names differ past the cut, so the hash has to cover the whole name.
        EXPECT_NE(FileNameFromData(name + "d"), file);
    }

    // Any bytes at all: one plain, visible file name, and distinct names stay
    // distinct once their separators are alike, even to a lookup that ignores
    // case ("Beep" and "beep" are two sounds).
    std::mt19937 bytes(20261214);
    std::map<std::string, std::string> seen;
    for (int i = 0; i < 20000; ++i) {
        std::string name(bytes() % 12, '\0');
        // The literal holds 12 characters and its closing null, so % 13 can pick the null as well.
        for (char& c : name) // mostly the bytes that matter, now and then any byte
            c = bytes() % 4 ? "./\\_%aZ9-zA^"[bytes() % 13] : static_cast<char>(bytes());
        const std::string file = FileNameFromData(name);
        ASSERT_EQ(file.find_first_of("/\\"), std::string::npos) << name;
        ASSERT_TRUE(file.empty() || file[0] != '.') << name;
        std::string alike = name, folded = file;
        std::replace(alike.begin(), alike.end(), '\\', '/');
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // emplace leaves an existing entry in place, so the value found is the first name that
        // gave this file, and a clash with a different name fails the next line.
        const auto [at, added] = seen.emplace(folded, alike);
        ASSERT_EQ(at->second, alike) << file;
    }
}

TEST(AppDataFolder, IsStoredWithATrailingSeparator)
{
    SetAppDataFolder("C:\\x");
    EXPECT_EQ(GetAppDataFolder(), "C:\\x\\");
    SetAppDataFolder("C:/x/");
    EXPECT_EQ(GetAppDataFolder(), "C:/x/");
    // An empty folder gets no separator, and ending on it leaves the shared setting empty for what
    // runs next.
    SetAppDataFolder("");
    EXPECT_EQ(GetAppDataFolder(), "");
}

TEST(Folders, CreateAndDeleteTrees)
{
    TempFolder temp;
    std::string root = temp / "tree";
    CreateDirectories(root + "\\a\\b\\c");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
    CreateDirectories(root + "/a/b/c"); // existing folders are fine
    temp.Write("tree/a/file.txt", "x");
    temp.Write("tree/a/b/c/deep.bin", "y");
    temp.Write("tree/top", "z");
    EXPECT_TRUE(DeleteDirectoryTree(root));
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_FALSE(DeleteDirectoryTree(root)); // nothing there any more
    EXPECT_FALSE(DeleteDirectoryTree("a")); // too short to be a folder worth deleting
}

TEST(Folders, DeleteNeverFollowsSymbolicLinks)
{
    TempFolder temp;
    temp.Write("keep/precious.txt", "keep me");
    temp.Write("doomed/file.txt", "x");
    // The link points out of the doomed tree; deletion has to remove the link itself, or
    // precious.txt would go with it.
    std::filesystem::create_directory_symlink(temp / "keep", temp / "doomed/link");
    EXPECT_TRUE(DeleteDirectoryTree(temp / "doomed"));
    EXPECT_FALSE(std::filesystem::exists(temp / "doomed"));
    EXPECT_EQ(temp.Read("keep/precious.txt"), "keep me");
}

TEST(FileTests, FindFilesOnDiskWithTheirTimes)
{
    TempFolder temp;
    std::string file = temp.Write("Data/Level_1.XML", "<x/>");
    // Access time comes first, modification time second. They differ so that the check below shows
    // which one is returned.
    struct utimbuf times = { 1000000000, 1234567890 };
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    EXPECT_TRUE(IsFileOnDisk(file));
    EXPECT_TRUE(IsFileOnDisk(temp.Path() + "\\data\\level_1.xml")); // backslashes, other case
    EXPECT_TRUE(IsFileOnDisk(temp.Path() + "/data/*.xml"));
    EXPECT_FALSE(IsFileOnDisk(temp / "data/missing.xml"));
    EXPECT_EQ(GetFileTimeSeconds(temp.Path() + "\\DATA\\level_1.xml"), 1234567890);
    EXPECT_EQ(GetFileTimeSeconds(temp / "nothing"), 0);
}

TEST(VersionTests, DescribeACurrentPlatform)
{
    EXPECT_FALSE(IsWindows9x());
    EXPECT_TRUE(IsVistaOrLater());
}

} // namespace
