#include "game/app/GameTexts.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/TextEncoding.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// A hostile 100 MB file is refused without being read: the table stays empty and
// the refusal is said.
TEST(GameTexts, OversizedFilesAreRefusedUnread)
{
    TempFolder folder;
    const std::string saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
    // A whole table followed by a sparse run of zeros: no disk space is used.
    std::filesystem::resize_file(folder.Write("data/gametexts.txt", Utf16Bytes(kTable, true)), 100 << 20);
    std::vector<std::string> messages;
    CGameTexts texts;
    {
        platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
        texts.Load();
    }
    platform::SetCurrentFolder(saved);
    EXPECT_EQ(texts.GetCount(), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("gametexts.txt"), std::string::npos);
}

} // namespace
