#include "game/app/GameTexts.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/TextEncoding.h"
#include "support/TempFolder.h"
#include "tools/pakwriter/PakWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A text table as an editor saves it, with carriage returns before line feeds.
const std::u16string kTable = u"\x3A3\x3BF comments and headings are skipped\r\n"
                              u"-1 Reef title\r\n"
                              u"25 first words\\nmore words\r\n"
                              u"7  word\r\n"
                              u"0 zero cannot be defined\r\n"
                              u"letter line\r\n"
                              u" 5 starts with a space\r\n"
                              u"\r\n"
                              u"12\r\n"
                              u"30 old\r\n"
                              u"30 new\r\n"
                              u"40 Gr\xFC\xDF\x65 \x41F\x440\x438\x432\x435\x442\tend";

std::string Utf16Bytes(const std::u16string& text, bool byteOrderMark)
{
    std::string bytes = byteOrderMark ? "\xFF\xFE" : "";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string Utf8Bytes(const std::u16string& text)
{
    return "\xEF\xBB\xBF" + platform::Utf16ToUtf8(text);
}

void ExpectTheTable(const CGameTexts& texts, const std::string& encoding)
{
    SCOPED_TRACE(encoding);
    EXPECT_EQ(texts.GetText(-1), u"Reef title");
    EXPECT_EQ(texts.GetText(25), u"first words\nmore words");
    EXPECT_EQ(texts.GetText(7), u" word");
    EXPECT_EQ(texts.GetText(12), u"");
    EXPECT_EQ(texts.GetText(30), u"new");
    EXPECT_EQ(texts.GetText(40), u"Gr\xFC\xDF\x65 \x41F\x440\x438\x432\x435\x442    end");
    EXPECT_EQ(texts.GetText(5), u"");
    EXPECT_EQ(texts.GetText(99), u"");
    EXPECT_EQ(texts.GetCount(), 6u); // -1, 7, 12, 25, 30, 40
}

TEST(GameTexts, ReadTheSameFromEveryUnicodeForm)
{
    const std::pair<std::string, std::string> forms[] = {
        { "UTF-16LE with mark", Utf16Bytes(kTable, true) },
        { "UTF-16LE without mark", Utf16Bytes(kTable, false) },
        { "UTF-8 with mark", Utf8Bytes(kTable) },
    };
    for (const auto& [encoding, bytes] : forms) {
        CGameTexts texts;
        texts.LoadFromBytes(bytes);
        ExpectTheTable(texts, encoding);
    }
}

TEST(GameTexts, OnlyACarriageReturnBeforeALineFeedIsDropped)
{
    EXPECT_EQ(DecodeUnicodeText(Utf16Bytes(u"a\rb\r\nc\r", false)), u"a\rb\nc\r");
    EXPECT_EQ(DecodeUnicodeText(std::string("\xFF\xFEz", 3)), u""); // half a unit
}

TEST(GameTexts, LoadsFromTheDataFolderOrStaysEmpty)
{
    TempFolder folder;
    const std::string saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
    CGameTexts missing;
    missing.Load();
    EXPECT_EQ(missing.GetCount(), 0u);
    EXPECT_EQ(missing.GetText(-1), u"");

    folder.Write("data/gametexts.txt", Utf16Bytes(kTable, true));
    CGameTexts texts;
    texts.Load();
    platform::SetCurrentFolder(saved);
    ExpectTheTable(texts, "from disk");
}

// A file on disk that cannot be taken (a hostile 100 MB file, a named pipe that
// would hold the open, a folder, none at all) is refused without being read and
// named on standard error; the data archive's copy is read instead when the
// data set has one, else the table stays empty.
TEST(GameTexts, ARefusedFileIsNamedAndTheArchivesCopyReadInstead)
{
    const struct {
        const char* what;
        std::function<void(TempFolder&)> make;
        const char* reason;
    } cases[] = {
        { "100 MB",
            [](TempFolder& folder) {
                // A whole table followed by a sparse run of zeros: no disk space is used.
                std::filesystem::resize_file(folder.Write("data/gametexts.txt", Utf16Bytes(kTable, true)), 100 << 20);
            },
            "the game texts file is larger than 16 MB and is not read" },
        { "a named pipe",
            [](TempFolder& folder) {
                std::filesystem::create_directories(folder / "data");
                ASSERT_EQ(mkfifo((folder / "data/gametexts.txt").c_str(), 0644), 0);
            },
            "the game texts file is not a plain file (a pipe, a device or a folder has its name) and is not read" },
        { "a folder", [](TempFolder& folder) { folder.Write("data/gametexts.txt/inside", "1 x\n"); },
            "the game texts file is not a plain file (a pipe, a device or a folder has its name) and is not read" },
        { "missing", [](TempFolder&) {}, "the game texts file is missing" },
    };
    // The archive's copy, as the data set's main.pak holds one.
    std::vector<uint8_t> archive;
    std::string error;
    const std::string copy = Utf8Bytes(u"-1 Archive title\n7 archived\n");
    ASSERT_TRUE(BuildPakArchive(
        { { "data\\gametexts.txt", std::vector<uint8_t>(copy.begin(), copy.end()), 0 } }, archive, error))
        << error;
    const std::string saved = platform::CurrentFolder();
    for (const auto& c : cases) {
        for (bool withArchive : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (withArchive ? ", an archive with a copy" : ", no archive"));
            TempFolder folder;
            c.make(folder);
            ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
            std::unique_ptr<PakInterface> pak;
            if (withArchive) {
                ASSERT_TRUE(platform::WriteFileAtomically(folder / "main.pak", archive.data(), archive.size()));
                pak = std::make_unique<PakInterface>();
                ASSERT_TRUE(pak->LoadPakFile("main.pak"));
            }
            std::vector<std::string> named;
            CGameTexts texts;
            {
                platform::RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
                texts.Load();
            }
            pak.reset();
            platform::SetCurrentFolder(saved);
            ASSERT_EQ(named.size(), 1u);
            EXPECT_EQ(named[0],
                std::string("reefcast: data/gametexts.txt: ") + c.reason
                    + "; the game's words come from main.pak, or the menus show none\n");
            if (withArchive) {
                EXPECT_EQ(texts.GetText(-1), u"Archive title");
                EXPECT_EQ(texts.GetText(7), u"archived");
            } else {
                EXPECT_EQ(texts.GetCount(), 0u);
            }
        }
    }
}

} // namespace

// The table holds at most 16384 texts: the line of a further number is not read
// (another text of a number held is), and the file is named. The stop is asked
// as the lines are read, and leaves the lines read so far.
TEST(GameTexts, TheTableIsBoundedInTextsAndAsksTheStop)
{
    std::string file = "\xEF\xBB\xBF";
    for (int id = 1; id <= 16385; ++id)
        file += std::to_string(id) + " t" + std::to_string(id) + "\n";
    file += "7 again\n";
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    {
        CGameTexts texts;
        texts.LoadFromBytes(file);
        EXPECT_EQ(texts.GetCount(), 16384u);
        EXPECT_EQ(texts.GetText(16384), u"t16384");
        EXPECT_TRUE(texts.GetText(16385).empty());
        // The lines after the first past the bound are not read.
        EXPECT_EQ(texts.GetText(7), u"t7");
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_NE(refusals[0].find("data/gametexts.txt: it holds more than 16384 texts"), std::string::npos)
            << refusals[0];
    }
    {
        CGameTexts texts;
        int asked = 0;
        texts.LoadFromBytes(file, [&] { return ++asked > 2; });
        EXPECT_EQ(asked, 3);
        // Asked before the first line, then every few thousand.
        EXPECT_GT(texts.GetCount(), 0u);
        EXPECT_LT(texts.GetCount(), 16384u);
    }
}
