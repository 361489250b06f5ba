/*
 * Exercises the platform file functions on a real file system: path lookup, wildcard search,
 * atomic replacement, open modes, folder calls and the per-user folders. The tests of pure text
 * rules run tables of input and expected output, while those that touch the disk work inside a
 * TempFolder of their own. The atomic-write tests judge a write by what it leaves in the folder as
 * well as by its result. Some tests change state that belongs to the whole process, such as the
 * current folder, HOME or the file-size limit, so the order of their steps matters.
 */
#include "framework/platform/Files.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/MappedFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

using namespace platform;

// Components are looked up on disk one after another, and from the first that is not there the
// rest stays as given: in "/data/missing/level_1.xml" only "data" becomes "Data". A trailing slash
// survives and an empty path stays empty.
TEST(TranslatePath, MapsBackslashesAndFindsComponentsInAnyCase)
{
    TempFolder temp;
    temp.Write("Data/Configs/Level_1.xml", "x");
    const std::string root = temp.Path();
    const struct {
        std::string given;
        std::string expected;
    } cases[] = {
        { root + "\\data\\configs\\level_1.XML", root + "/Data/Configs/Level_1.xml" },
        { root + "/DATA/Configs/LEVEL_1.xml", root + "/Data/Configs/Level_1.xml" },
        { root + "\\Data\\Configs\\Level_1.xml", root + "/Data/Configs/Level_1.xml" },
        { root + "/data/missing/level_1.xml", root + "/Data/missing/level_1.xml" },
        { root + "/data/configs/", root + "/Data/Configs/" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslatePath(c.given), c.expected) << c.given;
}

// A relative path is resolved against the current folder and comes back relative, without the
// folder put in front.
TEST(TranslatePath, WorksOnRelativePaths)
{
    TempFolder temp;
    temp.Write("Music/Menu_Music.ogg", "x");
    // The current folder is shared by the whole process, so it is kept here and put back before
    // temp goes out of scope. The checks in between are EXPECTs, which let the test run on to that
    // step even when they fail.
    std::string saved = CurrentFolder();
    ASSERT_TRUE(SetCurrentFolder(temp.Path()));
    EXPECT_EQ(TranslatePath("music\\menu_music.ogg"), "Music/Menu_Music.ogg");
    EXPECT_TRUE(FileExists("MUSIC\\MENU_MUSIC.OGG"));
    ASSERT_TRUE(SetCurrentFolder(saved));
}

// Only the text counts, so none of these paths need exist. In "/a//b/./c/../d" the empty part and
// the "." vanish and ".." takes away "c", which leaves "/a/b/d". A ".." at the root stays at the
// root, a relative path gains a leading slash, and a trailing slash is dropped. Names that merely
// contain dots, such as "..b", are ordinary names.
TEST(LexicalPath, FollowsDotsWithoutTheFileSystem)
{
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        { "/a//b/./c/../d", "/a/b/d" },
        { "/a/b/../../..", "/" },
        { "/../x", "/x" },
        { "a/./b/", "/a/b" },
        { "/a/..b/c..", "/a/..b/c.." },
        { "", "/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LexicalPath(c.given), c.expected) << c.given;
}

// Case is ignored, "*" also stands for no characters at all, and "?" needs exactly one. The odd
// rule is ".*" at the end: it matches a name with no dot too, so "*.*" finds "noext" and
// "readme.*" finds "readme".
TEST(MatchesWildcard, FollowsTheDirectorySearchRules)
{
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        { "a.xml", "*.xml", true },
        { "A.XML", "*.xml", true },
        { "a.xmlx", "*.xml", false },
        { "noext", "*.*", true },
        { "a.b.c", "*.*", true },
        { "7.dmo", "*.dmo", true },
        { "velaapp3.dmo", "velaapp*.dmo", true },
        { "velaapp.dmo", "velaapp*.dmo", true },
        { "x.dmo", "velaapp*.dmo", false },
        { "abc", "a?c", true },
        { "ac", "a?c", false },
        { "readme", "readme.*", true },
        { "exact.txt", "EXACT.TXT", true },
        { "", "*", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(DirectorySearch, ListsMatchesWithAttributesSizesAndTimes)
{
    TempFolder temp;
    temp.Write("Saves/1.dmo", "12345");
    temp.Write("Saves/2.DMO", "1");
    temp.Write("Saves/notes.txt", "");
    // A folder whose name fits the pattern must be listed beside the files, told apart only by its
    // attribute bit.
    std::filesystem::create_directory(temp / "Saves/sub.dmo");

    DirectorySearch search;
    FindData found;
    std::set<std::string> names;
    // First already delivers a match in found, so the loops here are do-while: a plain while on
    // Next would lose that first entry.
    ASSERT_TRUE(search.First(temp.Path() + "\\saves\\*.dmo", found));
    do {
        names.insert(found.fileName);
        if (found.fileName == "1.dmo") {
            EXPECT_EQ(found.fileSize, 5u);
            EXPECT_EQ(found.attributes & kFileAttributeDirectory, 0u);
            // Any time after the 1970 epoch shows that the field was filled in from the file,
            // without tying the test to a clock reading.
            EXPECT_GT(found.lastWriteTime, kFileTimeUnixEpoch);
        }
        if (found.fileName == "sub.dmo") {
            EXPECT_NE(found.attributes & kFileAttributeDirectory, 0u);
        }
    } while (search.Next(found));
    // Names are gathered in a set because a directory has no promised order. "2.DMO" is kept in
    // the case it has on disk, and notes.txt is filtered out.
    EXPECT_EQ(names, (std::set<std::string> { "1.dmo", "2.DMO", "sub.dmo" }));

    // The same object starts new searches after the earlier one has run out. A folder without a
    // match and a folder that does not exist both answer false.
    EXPECT_FALSE(search.First(temp / "Saves/*.png", found));
    EXPECT_FALSE(search.First(temp / "Nowhere/*.*", found));

    ASSERT_TRUE(search.First(temp / "saves/*.*", found));
    std::set<std::string> all;
    do
        all.insert(found.fileName);
    while (search.Next(found));
    // With "*.*" the entries for the folder itself and its parent are listed too, so callers that
    // walk a tree have to skip them.
    EXPECT_TRUE(all.count(".") && all.count("..") && all.count("notes.txt"));
}

// The unit is 100 ns, so a second is 10,000,000 units and the 500 ns of the second argument are 5.
// The large constant is the span from 1601 to 1970: 11,644,473,600 seconds times ten million.
TEST(FileTime, CountsHundredNanosecondsSince1601)
{
    EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000ULL);
    EXPECT_EQ(FileTimeFromUnix(1, 500), 116444736000000000ULL + 10000000ULL + 5ULL);
}

// Neither "deep" nor "deep/er" exists before the first write, which has to make both. The second
// write meets an existing file and must replace it whole.
TEST(WriteFileAtomically, ReplacesTheFileAndCreatesFolders)
{
    TempFolder temp;
    std::string path = temp.Path() + "\\deep\\er\\profile.dat";
    ASSERT_TRUE(WriteFileAtomically(path, "first", 5));
    EXPECT_EQ(temp.Read("deep/er/profile.dat"), "first");
    ASSERT_TRUE(WriteFileAtomically(path, "second!", 7));
    EXPECT_EQ(temp.Read("deep/er/profile.dat"), "second!");
    // Nothing but the file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp / "deep/er"), {}), 1);
}

TEST(WriteFileAtomically, AFailedWriteKeepsTheOldFile)
{
    TempFolder temp;
    std::string path = temp / "settings.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "old contents", 12));

    // Make every write past 16 bytes fail, as a full disk would.
    std::string big(4096, 'n');
    // Declared outside the block so that the result outlives the limit: the checks below run once
    // the limit has gone. The 12 old bytes fit under 16, the 4096 new ones do not.
    bool written;
    {
        ScopedFileSizeLimit limit(16);
        written = WriteFileAtomically(path, big.data(), big.size());
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(temp.Read("settings.ini"), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1); // no temporary file left
}

// Writes killed part-way leave temporaries; the next write of the file removes
// them, but never one that a writer still has open, here or in another process.
TEST(WriteFileAtomically, RemovesTheTemporariesOfKilledWritesOnly)
{
    TempFolder temp;
    const std::string path = temp / "x.dat";
    temp.Write(".x.dat.a1B2c3", "half a write");
    temp.Write(".x.dat.Zz9900", "");
    temp.Write(".y.dat.a1B2c3", "another file's");
    // An flock on the open descriptor marks this temporary as in use. Its name has the same shape
    // as the abandoned ones, so the lock is all that can save it.
    const int ours = open((temp / ".x.dat.Ours01").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(ours, 0);
    ASSERT_EQ(flock(ours, LOCK_EX), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child plays a writer in another process. It also inherits the descriptor in ours, which
    // shares one lock with the parent's.
    const pid_t other = fork();
    if (other == 0) {
        const int fd = open((temp / ".x.dat.Other1").c_str(), O_RDWR | O_CREAT, 0600);
        const char done = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &done, 1);
        // The child must stay alive, as its lock ends with it. pause returns after a handled
        // signal, hence the loop.
        for (;;)
            pause();
    }
    // With the parent's write end closed, the read below sees end of file if the child dies early,
    // rather than waiting for ever.
    close(ready[1]);
    char done = 0;
    // Waiting for this byte makes sure the child holds its lock before the write under test looks
    // for stale files.
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    ASSERT_EQ(done, 'y');
    auto left = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
            names.insert(entry.path().filename().string());
        return names;
    };

    ASSERT_TRUE(WriteFileAtomically(path, "new", 3));
    // The two unlocked ".x.dat." files are gone and both locked ones stay. ".y.dat.a1B2c3" is
    // unlocked as well but belongs to another target, so it is not touched.
    EXPECT_EQ(left(), (std::set<std::string> { "x.dat", ".x.dat.Ours01", ".x.dat.Other1", ".y.dat.a1B2c3" }));
    kill(other, SIGKILL);
    // Reaping the child makes certain that its descriptors are closed and its lock released before
    // the next write.
    waitpid(other, nullptr, 0);
    ASSERT_TRUE(WriteFileAtomically(path, "newer", 5));
    EXPECT_EQ(left(), (std::set<std::string> { "x.dat", ".x.dat.Ours01", ".y.dat.a1B2c3" }));
    // This frees the lock only because the child is gone: its inherited copy of the descriptor
    // would have kept it. The call below then finds exactly one stale file, ".x.dat.Ours01".
    close(ours);
    EXPECT_EQ(RemoveStaleTemporaries(path), 1);
    EXPECT_EQ(temp.Read("x.dat"), "newer");
}

// The folder is synced after each rename, so a power loss keeps the new file.
TEST(WriteFileAtomically, SyncsTheFolderAfterTheRename)
{
    TempFolder temp;
    // The counter may already have been raised by earlier writes in this process, so only the
    // difference from here is checked.
    const uint64_t before = FolderSyncCount();
    ASSERT_TRUE(WriteFileAtomically(temp / "a.dat", "one", 3));
    ASSERT_TRUE(WriteFileAtomically(temp / "a.dat", "two", 3));
    EXPECT_EQ(FolderSyncCount(), before + 2);
    std::string big(4096, 'n');
    {
        ScopedFileSizeLimit limit(16);
        EXPECT_FALSE(WriteFileAtomically(temp / "a.dat", big.data(), big.size()));
    }
    EXPECT_EQ(FolderSyncCount(), before + 2); // nothing renamed, nothing synced
}

// Writing through a symbolic link must change the file at the end of the chain and leave the link
// a link. A plain rename onto the link's path would put a regular file in its place.
TEST(WriteFileAtomically, ReplacesTheFileALinkNamesAndKeepsItsMode)
{
    TempFolder temp;
    std::string real = temp.Write("store/real.ini", "old");
    // Mode 0600 differs from the 0644 expected of a newly made file, so a lost mode would show.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(real, temp / "absolute.ini");
    std::filesystem::create_symlink("store/real.ini", temp / "relative.ini");
    std::filesystem::create_symlink("relative.ini", temp / "chained.ini");
    std::filesystem::create_symlink("store/new.ini", temp / "dangling.ini");

    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        { "absolute.ini", "store/real.ini" }, { "relative.ini", "store/real.ini" }, { "chained.ini", "store/real.ini" },
        { "dangling.ini", "store/new.ini" }, // the file it names is made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Each link's own name serves as the contents. Three rows share one target, and a row
        // cannot pass on what the row before it wrote.
        ASSERT_TRUE(WriteFileAtomically(temp / c.link, c.link, std::strlen(c.link)));
        EXPECT_TRUE(std::filesystem::is_symlink(temp / c.link));
        EXPECT_EQ(temp.Read(c.target), c.link);
    }
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(temp / "store/new.ini").permissions() & std::filesystem::perms::all,
        static_cast<std::filesystem::perms>(0644));
    // The two entries are real.ini and new.ini. Temporaries are looked for here because this is
    // the folder the targets live in.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp / "store"), {}), 2); // no temporary left
}

TEST(Files, AnythingButARegularFileCountsAsMissing)
{
    // A FIFO would hold an open for reading until a writer came, and one for
    // writing until a reader came; a folder opens but cannot be read.
    TempFolder temp;
    ASSERT_EQ(mkfifo((temp / "main.pak").c_str(), 0644), 0);
    std::filesystem::create_directories(temp / "folder.xml");
    for (const char* name : { "main.pak", "folder.xml" }) {
        SCOPED_TRACE(name);
        std::string path = temp / name;
        EXPECT_EQ(OpenFile(path, "ab"), nullptr);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(ReadFileWithin(files::kXml, path, bytes, nullptr, {}, true));
        MappedFile view;
        EXPECT_FALSE(view.Open(files::kPakArchive, path));
    }
    // Opening for writing from scratch is refused on the FIFO just as appending is, and returns
    // instead of waiting for a reader.
    EXPECT_EQ(OpenFile(temp / "main.pak", "wb"), nullptr);

    // Regular files open in the writing modes, and those still create them.
    std::string path = temp.Write("plain.txt", "abc");
    for (const char* mode : { "w", "wb", "wt", "a", "ab", "at" }) {
        SCOPED_TRACE(mode);
        std::FILE* file = OpenFile(path, mode);
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    std::FILE* created = OpenFile(temp / "new.txt", "w");
    ASSERT_NE(created, nullptr);
    std::fputs("new", created);
    std::fclose(created);
    EXPECT_EQ(temp.Read("new.txt"), "new");
}

// The refusal depends on the mode or flags and not on the file. Any "+" is refused because it
// reads as well as writes, and strings outside the accepted set, such as "", "x" or "bw", fail the
// same way.
TEST(Files, TheGeneralOpenWritesOnlyAndReadingThroughItIsRefused)
{
    // A read goes through the opener within its row's bound: every mode that
    // reads, and every descriptor open that reads, is refused here, on a plain
    // file that is there to be read.
    TempFolder temp;
    const std::string path = temp.Write("plain.txt", "abc");
    for (const char* mode : { "r", "rb", "rt", "r+", "r+b", "w+", "w+b", "a+", "ab+", "x", "wx", "", "bw" }) {
        SCOPED_TRACE(mode);
        // Cleared so that EINVAL below must come from this call and not from the row before.
        errno = 0;
        std::FILE* file = OpenFile(path, mode);
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(errno, EINVAL);
        if (file)
            std::fclose(file);
    }
    for (const int flags : { O_RDONLY, O_RDWR, O_RDWR | O_CREAT, O_RDONLY | O_NOFOLLOW }) {
        SCOPED_TRACE(flags);
        errno = 0;
        const int fd = OpenRegularFile(path, flags, 0644);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, EINVAL);
        if (fd >= 0)
            ::close(fd);
    }
    // Nothing was truncated by a refused "w+".
    EXPECT_EQ(temp.Read("plain.txt"), "abc");
    // The counterpart of the refusals: write-only with O_CREAT is accepted and makes the file.
    const int fd = OpenRegularFile(temp / "written.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

// The steps build on each other: "a" cannot be removed while "b" is inside it, and "a/b" has to
// outlive the removal of "c" to serve as the folder that DeleteFile refuses. Lookups such as
// "A/F.TXT" find the entries in any case.
TEST(Folders, CreateRemoveAndDelete)
{
    TempFolder temp;
    EXPECT_TRUE(CreateFolderPath(temp.Path() + "\\a\\b\\c"));
    EXPECT_TRUE(IsDirectory(temp / "A/B/C"));
    EXPECT_FALSE(CreateFolder(temp / "a")); // exists
    EXPECT_FALSE(RemoveFolder(temp / "a")); // not empty
    EXPECT_TRUE(RemoveFolder(temp / "a/b/c"));
    temp.Write("a/f.txt", "x");
    EXPECT_FALSE(DeleteFile(temp / "a/b")); // a folder is not a file
    EXPECT_TRUE(DeleteFile(temp / "A/F.TXT"));
    EXPECT_FALSE(FileExists(temp / "a/f.txt"));
}

TEST(UserFolders, ComeFromTheEnvironment)
{
    TempFolder temp; // points both variables into itself
    EXPECT_EQ(UserDataFolder(), temp.Path() + "/data-home");
    EXPECT_EQ(UserConfigFolder(), temp.Path() + "/config-home");
    const char* home = std::getenv("HOME");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    // The pointer itself is later tested only for null, which tells an unset HOME from an empty
    // one.
    std::string savedHome = home ? home : "";
    // A relative value is passed over as if unset, so the answer falls back to ".local/share"
    // under HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share");
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
