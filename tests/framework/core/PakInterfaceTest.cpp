#include "framework/core/PakInterface.h"
#include "framework/core/PakFormat.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "support/GrowingFile.h"
#include "support/TempFolder.h"
#include "tools/pakwriter/PakWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

std::vector<uint8_t> TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A test that runs inside its own temporary working folder, where archives are
// written with the writer the pakwriter tool uses.
class PakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder = platform::CurrentFolder();
        ASSERT_TRUE(platform::SetCurrentFolder(temp.Path()));
    }
    void TearDown() override { platform::SetCurrentFolder(savedFolder); }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(temp / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    void WriteArchive(const std::string& name, const std::vector<PakWriterEntry>& entries)
    {
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_TRUE(BuildPakArchive(entries, archive, error)) << error;
        WriteFile(name, archive);
    }

    std::string ReadAll(PakFileHandle* handle)
    {
        std::string text;
        for (int c; (c = PakFileGetChar(handle)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

    std::string ReadEntry(const std::string& name, const char* mode = "rb")
    {
        PakFileHandle* handle = PakFileOpen(name, mode, platform::files::kPakArchive);
        if (!handle)
            return "<none>";
        std::string text = ReadAll(handle);
        PakFileClose(handle);
        return text;
    }

    TempFolder temp;
    std::string savedFolder;
};

// Plain archive bytes for malformed archives the writer would never make;
// scrambled before they are written.
class RawArchive {
public:
    RawArchive& UInt32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            plain.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    RawArchive& Byte(uint8_t value)
    {
        plain.push_back(value);
        return *this;
    }
    RawArchive& Text(const std::string& text)
    {
        plain.insert(plain.end(), text.begin(), text.end());
        return *this;
    }
    RawArchive& Entry(const std::string& name, uint32_t size)
    {
        return Byte(0).Byte(static_cast<uint8_t>(name.size())).Text(name).UInt32(size).UInt32(0).UInt32(0);
    }
    std::vector<uint8_t> Scrambled() const
    {
        std::vector<uint8_t> bytes;
        for (uint8_t b : plain)
            bytes.push_back(ScramblePakByte(b));
        return bytes;
    }

private:
    std::vector<uint8_t> plain;
};

TEST(NormalizePakPath, FoldsSeparatorsStepsBackAndUpperCases)
{
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        { "data/images//Fish.png", "DATA\\IMAGES\\FISH.PNG" },
        { "data\\sub\\..\\a.xml", "DATA\\A.XML" },
        { "a\\b\\..\\..\\c", "C" },
        { "..\\x", "..\\X" }, // two dots at the very start stay
        { "a\\.\\b", "A\\.\\B" }, // a single dot component stays
        { "a\\\\/..//b", "B" }, // the separator run after ".." is not written again
        { "main.pak", "MAIN.PAK" },
        { "\xe9t\xe9.png", "\xe9T\xe9.PNG" }, // only a to z change case
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizePakPath(c.name), c.expected) << c.name;
}

TEST(NormalizePakPath, LongNamesAreNormalisedWhole)
{
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "folder/";
    name += "file.xml";
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "FOLDER\\";
    expected += "FILE.XML";
    EXPECT_EQ(NormalizePakPath(name), expected);
}

TEST(NormalizePakPath, DropsTheWorkingFolderFromAbsoluteNames)
{
    std::string cwd = platform::CurrentFolder();
    EXPECT_EQ(NormalizePakPath(cwd + "/data/a.xml"), "DATA\\A.XML");
    EXPECT_EQ(NormalizePakPath("C:\\elsewhere\\a.xml"), "C:\\ELSEWHERE\\A.XML");
}

TEST_F(PakTest, EntriesAreFoundByNormalisedNameForReadingOnly)
{
    WriteArchive("main.pak", { { "data/x.xml", TextBytes("archive"), 0 } });
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));

    for (const char* mode : { "r", "rb", "rt", "RB" })
        EXPECT_EQ(ReadEntry("DATA\\sub\\..\\X.xml", mode), "archive") << mode;

    // Writing and appending always reach the disk.
    platform::CreateFolder("data");
    PakFileHandle* out = PakFileOpen("data/x.xml", "w", platform::files::kPakArchive);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->record, nullptr);
    PakFileClose(out);
    PakFileHandle* append = PakFileOpen("data/x.xml", "a", platform::files::kPakArchive);
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(append->record, nullptr);
    PakFileClose(append);
    EXPECT_EQ(ReadEntry("data/x.xml"), "archive"); // the archive still comes first for reading
    EXPECT_EQ(PakFileOpen("data/missing.xml", "rb", platform::files::kPakArchive), nullptr);
}

TEST_F(PakTest, CharactersComeUnchangedCarriageReturnsIncluded)
{
    WriteArchive("main.pak", { { "lines.txt", TextBytes("A\r\nB"), 0 } });
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));

    PakFileHandle* handle = PakFileOpen("lines.txt", "r", platform::files::kPakArchive);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(handle), "A\r\nB");
    EXPECT_EQ(PakFileGetChar(handle), EOF);

    // A line drops its carriage returns.
    PakFileSeek(handle, 0, SEEK_SET);
    char line[64];
    ASSERT_NE(pak.ReadLine(line, sizeof line, handle), nullptr);
    EXPECT_STREQ(line, "A\n");
    ASSERT_NE(pak.ReadLine(line, sizeof line, handle), nullptr);
    EXPECT_STREQ(line, "B");
    std::strcpy(line, "kept");
    EXPECT_EQ(pak.ReadLine(line, sizeof line, handle), nullptr);
    EXPECT_STREQ(line, "kept");

    // A short buffer ends the line early.
    PakFileSeek(handle, 0, SEEK_SET);
    ASSERT_NE(pak.ReadLine(line, 2, handle), nullptr);
    EXPECT_STREQ(line, "A");

    char16_t wide[4] = u"abc";
    EXPECT_EQ(pak.ReadWideLine(wide, 4, handle), wide);
    EXPECT_EQ(std::u16string(wide), u"abc");
    PakFileClose(handle);
}

TEST_F(PakTest, SeekingIsClampedToTheEntry)
{
    WriteArchive("main.pak", { { "ten.bin", TextBytes("0123456789"), 0 } });
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    PakFileHandle* handle = PakFileOpen("ten.bin", "rb", platform::files::kPakArchive);
    ASSERT_NE(handle, nullptr);

    const struct {
        long offset;
        int origin;
        long expected;
    } cases[] = {
        { -5, SEEK_SET, 0 },
        { 4, SEEK_SET, 4 },
        { 3, SEEK_CUR, 7 },
        { -100, SEEK_CUR, 0 },
        { 50, SEEK_SET, 10 },
        { -3, SEEK_END, 7 },
        { 7, 99, 7 }, // an unknown origin leaves the position
        { 0, SEEK_END, 10 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PakFileSeek(handle, c.offset, c.origin), 0);
        EXPECT_EQ(PakFileTell(handle), c.expected) << c.offset << " from " << c.origin;
    }
    EXPECT_NE(PakFileAtEnd(handle), 0);
    EXPECT_EQ(PakFileGetChar(handle), EOF);
    PakFileClose(handle);
}

TEST_F(PakTest, ReadCountsWholeElementsAndCopiesTheRest)
{
    WriteArchive("main.pak", { { "ten.bin", TextBytes("0123456789"), 0 } });
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    PakFileHandle* handle = PakFileOpen("ten.bin", "rb", platform::files::kPakArchive);
    ASSERT_NE(handle, nullptr);

    char buffer[13] = {};
    EXPECT_EQ(PakFileRead(buffer, 4, 3, handle), 2u);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(PakFileTell(handle), 10);
    EXPECT_EQ(PakFileRead(buffer, 1, 5, handle), 0u);

    PakFileSeek(handle, 2, SEEK_SET);
    EXPECT_EQ(PakFileRead(buffer, 0, 5, handle), 0u);
    EXPECT_EQ(PakFileTell(handle), 2);
    // A huge element count cannot overflow into a small byte count.
    EXPECT_EQ(PakFileRead(buffer, 2, SIZE_MAX / 2 + 2, handle), 4u);
    EXPECT_EQ(PakFileTell(handle), 10);
    PakFileClose(handle);
}

TEST_F(PakTest, UngetStepsBackWithoutGoingBelowZero)
{
    WriteArchive("main.pak", { { "ab", TextBytes("ab"), 0 } });
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    PakFileHandle* handle = PakFileOpen("ab", "rb", platform::files::kPakArchive);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PakFileUngetChar('x', handle), 'x');
    EXPECT_EQ(PakFileTell(handle), 0);
    EXPECT_EQ(PakFileGetChar(handle), 'a');
    PakFileUngetChar('z', handle); // the byte itself is read again, not the character
    EXPECT_EQ(PakFileGetChar(handle), 'a');
    EXPECT_EQ(PakFileGetChar(handle), 'b');
    PakFileClose(handle);
}

TEST_F(PakTest, ALaterArchiveReplacesAnEarlierEntry)
{
    WriteArchive("first.pak", { { "same.txt", TextBytes("first"), 0 }, { "only1.txt", TextBytes("one"), 0 } });
    WriteArchive("second.pak", { { "SAME.TXT", TextBytes("second"), 0 } });
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("first.pak"));
    ASSERT_TRUE(pak.LoadPakFile("second.pak"));
    EXPECT_EQ(ReadEntry("same.txt"), "second");
    EXPECT_EQ(ReadEntry("only1.txt"), "one");
}

TEST_F(PakTest, ArchivesLoadWhateverTheirPathLooksLike)
{
    WriteArchive("main.pak", { { "a.txt", TextBytes("a"), 0 } });
    platform::CreateFolder("packs");
    WriteArchive("packs/extra.pak", { { "b.txt", TextBytes("b"), 0 } });
    PakInterface pak;
    EXPECT_TRUE(pak.LoadPakFile(temp.Path() + "//main.pak"));
    EXPECT_TRUE(pak.LoadPakFile("packs\\..\\packs/extra.pak"));
    EXPECT_EQ(ReadEntry("a.txt"), "a");
    EXPECT_EQ(ReadEntry("b.txt"), "b");
}

TEST_F(PakTest, TheArchivesOwnRecordYieldsItsPlainBytes)
{
    WriteArchive("main.pak", {});
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    PakFileHandle* handle = PakFileOpen("main.pak", "rb", platform::files::kPakArchive);
    ASSERT_NE(handle, nullptr);
    uint8_t bytes[16];
    EXPECT_EQ(PakFileRead(bytes, 1, sizeof bytes, handle), 9u); // magic, version, end marker
    EXPECT_EQ(bytes[0], 0xC0);
    EXPECT_EQ(bytes[3], 0xBA);
    EXPECT_EQ(bytes[8], kPakEndOfDirectoryFlag);
    PakFileClose(handle);
}

// The layer's files on disk read through the opener's stream: one appended to
// while it is read ends at its row's bound, by every way of reading it, whether
// an interface is published or not, and the handle says why.
TEST_F(PakTest, ADiskFileThatGrowsWhileItIsReadEndsAtTheBound)
{
    constexpr platform::FileRow kSmallRow { "small files", "the small file", 64 * 1024, "" };
    const struct {
        const char* way;
        std::function<uint64_t(PakFileHandle*)> read;
    } ways[] = {
        { "PakFileRead",
            [](PakFileHandle* handle) {
                uint64_t taken = 0;
                char piece[3000];
                for (size_t got; (got = PakFileRead(piece, 1, sizeof piece, handle)) > 0;)
                    taken += got;
                return taken;
            } },
        { "PakFileGetChar",
            [](PakFileHandle* handle) {
                uint64_t taken = 0;
                while (PakFileGetChar(handle) != EOF)
                    ++taken;
                return taken;
            } },
    };
    for (const bool published : { false, true }) {
        std::unique_ptr<PakInterface> pak;
        if (published) {
            WriteArchive("main.pak", {});
            pak = std::make_unique<PakInterface>();
            ASSERT_TRUE(pak->LoadPakFile("main.pak"));
        }
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.way) + (published ? ", published" : ", no interface"));
            WriteFile("growing.txt", TextBytes(std::string(1000, 'g')));
            PakFileHandle* handle = PakFileOpen("growing.txt", "rb", kSmallRow);
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(PakFileFault(handle), platform::OpenFault::kNone);
            const uint64_t before = platform::OpenerBytesRead();
            uint64_t taken = 0;
            {
                testsupport::GrowingFile growing(temp / "growing.txt", std::string(8192, 'g'), 4 << 20);
                taken = way.read(handle);
            }
            EXPECT_LE(taken, kSmallRow.bound);
            EXPECT_GE(taken, kSmallRow.bound - 8192);
            EXPECT_LE(platform::OpenerBytesRead() - before, kSmallRow.bound + 1);
            EXPECT_EQ(PakFileFault(handle), platform::OpenFault::kTooLarge);
            PakFileClose(handle);
        }
    }
}

// The mapped archive holds what the file held when it was mapped: grown after,
// its entries and its own record read no further.
TEST_F(PakTest, AnArchiveThatGrowsAfterItIsMappedReadsWhatItWas)
{
    WriteArchive("main.pak", { { "data/x.xml", TextBytes("archive"), 0 } });
    const auto length = std::filesystem::file_size(temp / "main.pak");
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    {
        std::ofstream more(temp / "main.pak", std::ios::binary | std::ios::app);
        more << std::string(1 << 20, 'm');
    }
    EXPECT_EQ(ReadEntry("data/x.xml"), "archive");
    EXPECT_EQ(ReadEntry("main.pak").size(), length);
    PakFileHandle* own = PakFileOpen("main.pak", "rb", platform::files::kPakArchive);
    ASSERT_NE(own, nullptr);
    PakFileSeek(own, 0, SEEK_END);
    EXPECT_EQ(PakFileTell(own), long(length));
    EXPECT_EQ(PakFileFault(own), platform::OpenFault::kNone);
    PakFileClose(own);
}

// The layer reads through the opener and writes through the files facility:
// a mode that is neither a read nor a write it knows is refused, not handed on,
// with an interface published or not, for a file on disk or an entry's name.
TEST_F(PakTest, AModeNeitherAReadNorAWriteItKnowsIsRefused)
{
    WriteArchive("main.pak", { { "data/x.xml", TextBytes("archive"), 0 } });
    WriteFile("disk.txt", TextBytes("disk"));
    for (const bool published : { false, true }) {
        std::unique_ptr<PakInterface> pak;
        if (published) {
            pak = std::make_unique<PakInterface>();
            ASSERT_TRUE(pak->LoadPakFile("main.pak"));
        }
        for (const char* mode : { "r+", "r+b", "rb+", "w+", "w+b", "a+", "ab+", "x", "", "br", "rw", "wx" }) {
            for (const char* name : { "disk.txt", "data/x.xml" }) {
                SCOPED_TRACE(std::string(mode) + " " + name + (published ? ", published" : ", no interface"));
                PakFileHandle* handle = PakFileOpen(name, mode, platform::files::kXml);
                EXPECT_EQ(handle, nullptr);
                if (handle)
                    PakFileClose(handle);
            }
        }
        // What the layer knows still opens.
        for (const char* mode : { "w", "wb", "wt", "a", "ab", "at", "W" }) {
            SCOPED_TRACE(mode);
            PakFileHandle* handle = PakFileOpen("written.txt", mode, platform::files::kXml);
            EXPECT_NE(handle, nullptr);
            PakFileClose(handle);
        }
    }
    EXPECT_EQ(std::filesystem::file_size(temp / "disk.txt"), 4u); // nothing truncated
}

// Each refusal is kept in words that name the archive and say what is wrong
// with it, for the error that a missing picture or sound then brings.
TEST_F(PakTest, NonArchivesAreRefused)
{
    PakInterface pak;
    const auto refusedAs = [&](const char* name, const std::string& problem) {
        const std::string before = pak.GetLoadProblems();
        EXPECT_FALSE(pak.LoadPakFile(name));
        EXPECT_EQ(pak.GetLoadProblems(), (before.empty() ? "" : before + "\n") + name + " " + problem);
    };
    refusedAs("missing.pak", "is missing.");

    WriteFile("empty.pak", {});
    refusedAs("empty.pak", "is empty.");

    const std::string notAnArchive
        = "is not the game's data archive: it is damaged, or another file has taken its name.";
    WriteFile("magic.pak", RawArchive().UInt32(0x12345678).UInt32(0).Byte(0x80).Scrambled());
    refusedAs("magic.pak", notAnArchive);

    WriteFile("version.pak", RawArchive().UInt32(kPakMagic).UInt32(1).Byte(0x80).Scrambled());
    refusedAs("version.pak", notAnArchive);

    WriteFile("short.pak", RawArchive().UInt32(kPakMagic).Scrambled());
    refusedAs("short.pak", notAnArchive);

    // Nor is a FIFO of the name, which is not waited on.
    ASSERT_EQ(mkfifo("fifo.pak", 0644), 0);
    refusedAs("fifo.pak", "is not a plain file, not the game's data archive.");
    ASSERT_TRUE(platform::CreateFolder("folder.pak"));
    refusedAs("folder.pak", "is a folder, not the game's data archive.");

    // Unscrambled bytes are not an archive either.
    std::vector<uint8_t> plain = { 0xC0, 0x4A, 0xC0, 0xBA, 0, 0, 0, 0, 0x80 };
    WriteFile("plain.pak", plain);
    refusedAs("plain.pak", notAnArchive);
}

TEST_F(PakTest, AnEndMarkerFirstGivesAnEmptyArchive)
{
    WriteFile("main.pak", RawArchive().UInt32(kPakMagic).UInt32(0).Byte(0xFF).Entry("a.txt", 0).Scrambled());
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    EXPECT_EQ(ReadEntry("a.txt"), "<none>");
    platform::FindData found;
    PakFindData* search = pak.FindFirst("*", found);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(found.fileName, "main.pak");
    pak.FindClose(search);
}

TEST_F(PakTest, EntriesReachingPastTheEndAreRefused)
{
    // good: 3 bytes; past: claims 100 with 2 left; huge: a size that overflows 32-bit offsets.
    WriteFile("main.pak",
        RawArchive()
            .UInt32(kPakMagic)
            .UInt32(0)
            .Entry("good.txt", 3)
            .Entry("past.txt", 100)
            .Entry("huge.txt", 0xFFFFFFFF)
            .Entry("after.txt", 0)
            .Byte(0x80)
            .Text("abcde")
            .Scrambled());
    // The disk holds a file of one of the refused names, found instead.
    WriteFile("past.txt", TextBytes("disk"));

    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    EXPECT_EQ(ReadEntry("good.txt"), "abc");
    EXPECT_EQ(ReadEntry("past.txt"), "disk");
    EXPECT_EQ(ReadEntry("huge.txt"), "<none>");
    EXPECT_EQ(ReadEntry("after.txt"), "<none>"); // its offset lies past the end too
    EXPECT_EQ(pak.GetLoadProblems(), "main.pak is cut short: 3 of its 4 files lie beyond its end.");
}

TEST_F(PakTest, ADirectoryWithoutItsEndMarkerRefusesTheArchiveWhole)
{
    // Each archive lists "a.txt" with 3 bytes whose data offset would point into
    // the directory itself: it is cut short inside the next entry, or right after
    // a whole entry, before any end marker.
    WriteArchive("main.pak", { { "a.txt", TextBytes("old"), 0 } });
    const std::vector<std::vector<uint8_t>> cutShort = {
        RawArchive().UInt32(kPakMagic).UInt32(0).Entry("a.txt", 3).Byte(0).Byte(200).Text("cut").Scrambled(),
        RawArchive().UInt32(kPakMagic).UInt32(0).Entry("a.txt", 3).Entry("b.txt", 0).Scrambled(),
        RawArchive().UInt32(kPakMagic).UInt32(0).Entry("a.txt", 3).Byte(0).Byte(5).Text("b.t").Scrambled(),
    };
    for (size_t i = 0; i < cutShort.size(); ++i) {
        SCOPED_TRACE(i);
        PakInterface pak;
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));
        WriteFile("cut.pak", cutShort[i]);
        EXPECT_FALSE(pak.LoadPakFile("cut.pak"));
        EXPECT_EQ(pak.GetLoadProblems(), "cut.pak is cut short: its list of files ends early.");
        EXPECT_EQ(ReadEntry("a.txt"), "old"); // the earlier archive's entry stays
        EXPECT_EQ(ReadEntry("b.txt"), "<none>");
    }
}

// A hostile archive of a million empty entries (14 MB) is refused as soon as its
// directory passes the limit, before it has cost a record per entry; at the limit
// every entry is taken.
TEST_F(PakTest, DirectoriesOfMoreEntriesThanTheLimitAreRefusedWhole)
{
    WriteArchive("main.pak", { { "f0", TextBytes("old"), 0 } });
    const struct {
        size_t entries;
        bool taken;
    } cases[] = { { kPakMaxEntries, true }, { kPakMaxEntries + 1, false }, { 1000000, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // Every entry is empty but the last, whose one byte follows the directory.
        RawArchive raw;
        raw.UInt32(kPakMagic).UInt32(0);
        for (size_t i = 0; i < c.entries; ++i)
            raw.Entry("f" + std::to_string(i), i + 1 == c.entries ? 1 : 0);
        WriteFile("many.pak", raw.Byte(0x80).Text("z").Scrambled());

        PakInterface pak;
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));
        std::vector<std::string> messages;
        bool taken;
        {
            platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
            taken = pak.LoadPakFile("many.pak");
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(ReadEntry("f" + std::to_string(c.entries - 1)), c.taken ? "z" : "<none>");
        EXPECT_EQ(ReadEntry("f0"), c.taken ? "" : "old"); // a refused archive replaces nothing
        if (c.taken) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "many.pak lists more than 65536 files and is not used\r\n");
        }
    }
}

TEST_F(PakTest, ASearchPassesAnEntryWithAnEmptyName)
{
    // The empty name sorts first; the search must not take it for "no entry found
    // yet" and start over, for ever.
    WriteFile("main.pak",
        RawArchive().UInt32(kPakMagic).UInt32(0).Entry("", 1).Entry("b.txt", 1).Byte(0x80).Text("xy").Scrambled());
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    platform::FindData found;
    PakFindData* search = pak.FindFirst("*", found);
    ASSERT_NE(search, nullptr);
    std::vector<std::string> names = { found.fileName };
    while (names.size() < 20 && pak.FindNext(search, found))
        names.push_back(found.fileName);
    pak.FindClose(search);
    // The archive's entries in key order, then the disk's ".", ".." and main.pak.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
        (std::vector<std::string> { "", "b.txt", "main.pak" }));
}

TEST_F(PakTest, SearchesListArchiveEntriesThenTheDisk)
{
    WriteArchive("main.pak",
        { { "data/b.xml", TextBytes("12345"), 0x0102030405060708ULL }, { "data/a.xml", TextBytes("1"), 0 },
            { "data/c.png", TextBytes(""), 0 }, { "other/d.xml", TextBytes(""), 0 } });
    platform::CreateFolder("data");
    WriteFile("data/disk.xml", TextBytes("x"));
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));

    platform::FindData found;
    PakFindData* search = pak.FindFirst("data/*.xml", found);
    ASSERT_NE(search, nullptr);
    std::vector<std::string> names = { found.fileName };
    EXPECT_EQ(found.attributes, 0u);
    EXPECT_EQ(found.fileSize, 1u);
    ASSERT_TRUE(pak.FindNext(search, found));
    names.push_back(found.fileName);
    EXPECT_EQ(found.fileSize, 5u);
    EXPECT_EQ(found.lastWriteTime, 0x0102030405060708ULL);
    EXPECT_EQ(found.creationTime, found.lastWriteTime);
    while (pak.FindNext(search, found))
        names.push_back(found.fileName);
    EXPECT_EQ(pak.FindClose(search), 1);
    EXPECT_EQ(names, (std::vector<std::string> { "a.xml", "b.xml", "disk.xml" }));

    // Without a '*' the archive matches nothing; the disk still answers.
    EXPECT_EQ(pak.FindFirst("data\\a.xml", found), nullptr);
    search = pak.FindFirst("data\\disk.xml", found);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(found.fileName, "disk.xml");
    pak.FindClose(search);

    // ".*" after the star matches every ending.
    search = pak.FindFirst("OTHER\\*.*", found);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(found.fileName, "d.xml");
    pak.FindClose(search);
}

TEST_F(PakTest, TheFirstInterfaceIsPublishedUntilItGoes)
{
    EXPECT_EQ(FindPakInterface(), nullptr);
    {
        auto first = std::make_unique<PakInterface>();
        EXPECT_EQ(FindPakInterface(), first.get());
        {
            PakInterface second;
            EXPECT_EQ(FindPakInterface(), first.get());
        }
        EXPECT_EQ(FindPakInterface(), first.get());
        first.reset();
        EXPECT_EQ(FindPakInterface(), nullptr);
    }
    PakInterface third;
    EXPECT_EQ(FindPakInterface(), &third);
}

TEST_F(PakTest, TheDiskFallbackTranslatesWindowsPaths)
{
    platform::CreateFolderPath("data/configs");
    WriteFile("data/configs/x.xml", TextBytes("disk file"));

    // Without an interface the C library's files serve the functions.
    ASSERT_EQ(FindPakInterface(), nullptr);
    EXPECT_EQ(ReadEntry("data\\configs\\x.xml"), "disk file");
    PakFileHandle* handle = PakFileOpen("DATA\\Configs\\X.xml", "rb", platform::files::kPakArchive);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PakFileSeek(handle, 0, SEEK_END), 0);
    EXPECT_EQ(PakFileTell(handle), 9);
    PakFileSeek(handle, 5, SEEK_SET);
    char text[8] = {};
    EXPECT_EQ(PakFileRead(text, 1, 8, handle), 4u);
    EXPECT_STREQ(text, "file");
    EXPECT_NE(PakFileAtEnd(handle), 0);
    PakFileClose(handle);

    // Through an interface whose archive does not hold the file.
    PakInterface pak;
    EXPECT_EQ(ReadEntry("data\\configs\\x.xml"), "disk file");
    handle = PakFileOpen("data\\configs\\x.xml", "r", platform::files::kPakArchive);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PakFileGetChar(handle), 'd');
    EXPECT_EQ(PakFileUngetChar('d', handle), 'd');
    EXPECT_EQ(PakFileGetChar(handle), 'd');
    EXPECT_EQ(PakFileAtEnd(handle), 0);
    PakFileClose(handle);
}

TEST_F(PakTest, EveryEntryOfAWrittenFolderReadsBack)
{
    // Entries of every size up to a few kilobytes, each byte value present.
    std::vector<PakWriterEntry> entries;
    for (int i = 0; i < 40; ++i) {
        PakWriterEntry entry;
        entry.name = "folder" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".bin";
        for (int j = 0; j < i * 97; ++j)
            entry.data.push_back(static_cast<uint8_t>(j * 31 + i));
        entries.push_back(entry);
    }
    WriteArchive("main.pak", entries);
    PakInterface pak;
    ASSERT_TRUE(pak.LoadPakFile("main.pak"));
    for (const PakWriterEntry& entry : entries) {
        PakFileHandle* handle = PakFileOpen(entry.name, "rb", platform::files::kPakArchive);
        ASSERT_NE(handle, nullptr) << entry.name;
        PakFileSeek(handle, 0, SEEK_END);
        ASSERT_EQ(PakFileTell(handle), static_cast<long>(entry.data.size()));
        PakFileSeek(handle, 0, SEEK_SET);
        std::vector<uint8_t> data(entry.data.size() + 1);
        EXPECT_EQ(PakFileRead(data.data(), 1, data.size(), handle), entry.data.size());
        data.pop_back();
        EXPECT_EQ(data, entry.data) << entry.name;
        PakFileClose(handle);
    }
}

} // namespace
