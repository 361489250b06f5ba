// Data files read ahead into a store and read back from it: the XML reader, the
// file check and the bounds on what one store reads.
#include "framework/core/PreparedFiles.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/Refusals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PreparedParse {
    std::vector<std::string> items;
    bool opened = false;
    bool failed = false;
    std::string error;
    int line = 0;
};

std::string PreparedNarrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

PreparedParse ParsePrepared(const std::string& path)
{
    PreparedParse result;
    XMLParser parser;
    result.opened = parser.OpenDocument(path);
    if (result.opened) {
        XMLNode node;
        while (parser.ReadNextItem(node)) {
            std::string item = std::to_string(static_cast<int>(node.kind)) + " " + PreparedNarrow(node.value);
            for (const auto& attribute : node.attributeOrder)
                item += " " + PreparedNarrow(attribute->first) + "=" + PreparedNarrow(attribute->second);
            result.items.push_back(item + " @" + PreparedNarrow(node.section));
        }
    }
    result.failed = parser.Failed();
    result.error = PreparedNarrow(parser.ErrorMessage());
    result.line = parser.LineNumber();
    return result;
}

// Installs a store on this thread for the test's length.
class PreparedFilesTest : public ::testing::Test {
protected:
    void TearDown() override { InstallPreparedFiles(nullptr); }

    void Install() { InstallPreparedFiles(std::make_shared<const PreparedFiles>(std::move(store))); }

    TempFolder temp;
    PreparedFiles store;
};

TEST_F(PreparedFilesTest, TheReaderReadsTheStoredBytesAsItReadsTheFile)
{
    // Documents the reader takes, breaks on, or decodes from a byte-order mark:
    // each read from its file and then, the file gone, from the store.
    const std::vector<std::string> documents = {
        "<Root_Element a=\"1\" b='x'><Level name=\"one\"/>text &amp; more</Root_Element>",
        "\xEF\xBB\xBF<Root caf\xC3\xA9=\"\xE2\x82\xAC\"/>",
        std::string("\xFF\xFE<\0R\0/\0>\0", 10),
        std::string("\xFE\xFF\0<\0R\0/\0>", 10),
        "<Root><Open></Root>",
        "<Root a=\"unclosed/>",
        "",
        "x",
        std::string(3000, '<'),
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = temp.Write("doc" + std::to_string(i) + ".xml", documents[i]);
        const PreparedParse fromFile = ParsePrepared(path);
        store.Clear();
        ASSERT_EQ(store.Read(path).state, PreparedFiles::State::Bytes);
        Install();
        ASSERT_EQ(std::remove(path.c_str()), 0);
        const PreparedParse fromStore = ParsePrepared(path);
        InstallPreparedFiles(nullptr);
        EXPECT_TRUE(fromStore.opened);
        EXPECT_EQ(fromStore.items, fromFile.items);
        EXPECT_EQ(fromStore.failed, fromFile.failed);
        EXPECT_EQ(fromStore.error, fromFile.error);
        EXPECT_EQ(fromStore.line, fromFile.line);
    }
}

TEST_F(PreparedFilesTest, ANameIsFoundInEverySpellingOfItsSeparators)
{
    const std::string path = temp.Write("data/configs/level_1.xml", "<Root_Element/>");
    store.Read(path);
    const std::string folder = temp.Path();
    for (const std::string& spelling : { folder + "/data/configs/level_1.xml", folder + "/data\\configs\\level_1.xml",
             folder + "//data///configs/./level_1.xml", folder + "/./data/configs/level_1.xml" }) {
        SCOPED_TRACE(spelling);
        ASSERT_NE(store.Find(spelling), nullptr);
        EXPECT_EQ(*store.Find(spelling)->bytes, "<Root_Element/>");
    }
    EXPECT_EQ(store.Find(folder + "/data/configs/level_2.xml"), nullptr);
    // Letters keep their case: on disk another case is another file.
    EXPECT_EQ(store.Find(folder + "/data/configs/LEVEL_1.xml"), nullptr);
    EXPECT_EQ(store.FilesRead(), 1u);
}

TEST_F(PreparedFilesTest, MissingAndTooLargeFilesAreNotedAndTheReaderAnswersAsForTheFile)
{
    const std::string missing = temp / "missing.xml";
    const std::string large = temp.Write("large.xml", "<R>" + std::string(XMLParser::kMaxDocumentBytes, ' ') + "</R>");
    const std::string atBound = temp.Write("bound.xml", "<R/>" + std::string(XMLParser::kMaxDocumentBytes - 4, ' '));
    const PreparedParse missingFromFile = ParsePrepared(missing);
    const PreparedParse largeFromFile = ParsePrepared(large);
    EXPECT_EQ(store.Read(missing).state, PreparedFiles::State::Missing);
    EXPECT_EQ(store.Read(large).state, PreparedFiles::State::TooLarge);
    EXPECT_EQ(store.Read(atBound).state, PreparedFiles::State::Bytes);
    EXPECT_EQ(store.BytesHeld(), static_cast<size_t>(XMLParser::kMaxDocumentBytes));
    Install();
    // Written now: the store's answer stands for the load it was read with.
    temp.Write("missing.xml", "<R/>");
    const PreparedParse missingFromStore = ParsePrepared(missing);
    const PreparedParse largeFromStore = ParsePrepared(large);
    EXPECT_FALSE(missingFromStore.opened);
    EXPECT_EQ(missingFromStore.error, missingFromFile.error);
    EXPECT_FALSE(largeFromStore.opened);
    EXPECT_EQ(largeFromStore.error, largeFromFile.error);
    EXPECT_EQ(largeFromStore.error, "File too large: " + large);
    EXPECT_FALSE(ParsePrepared(atBound).failed);
}

TEST_F(PreparedFilesTest, PastTheCountOfFilesANameIsRefusedWithoutARead)
{
    constexpr size_t kDocumentedFiles = 64; // as the README gives the bound
    std::vector<std::string> paths;
    for (size_t i = 0; i <= kDocumentedFiles; ++i)
        paths.push_back(temp.Write("f" + std::to_string(i) + ".xml", "<R/>"));
    for (size_t i = 0; i < kDocumentedFiles; ++i)
        ASSERT_EQ(store.Read(paths[i]).state, PreparedFiles::State::Bytes) << i;
    const std::string last = paths.back();
    EXPECT_EQ(store.Read(last).state, PreparedFiles::State::OverBound);
    // A name asked for again counts once.
    EXPECT_EQ(store.Read(paths.front()).state, PreparedFiles::State::Bytes);
    EXPECT_EQ(store.FilesRead(), kDocumentedFiles);
    EXPECT_EQ(store.FirstRefused(), last);
    Install();
    const PreparedParse refused = ParsePrepared(last);
    EXPECT_FALSE(refused.opened);
    EXPECT_EQ(refused.error, "Too many data files: " + last);
}

TEST_F(PreparedFilesTest, PastTheTotalOfBytesANameIsRefused)
{
    // Files of just under a megabyte each: the total (16 MB, as the README
    // gives it) is reached before the count (64).
    constexpr size_t kDocumentedFiles = 64;
    constexpr uint64_t kDocumentedBytes = 16u * 1024 * 1024;
    const std::string body = "<R/>" + std::string(XMLParser::kMaxDocumentBytes - 4, ' ');
    size_t held = 0;
    std::string refusedName;
    for (size_t i = 0; i < kDocumentedFiles && refusedName.empty(); ++i) {
        const std::string name = temp.Write("big" + std::to_string(i) + ".xml", body);
        const PreparedFiles::State state = store.Read(name).state;
        if (state == PreparedFiles::State::Bytes)
            ++held;
        else
            refusedName = name;
    }
    EXPECT_FALSE(refusedName.empty());
    EXPECT_LE(store.BytesHeld(), kDocumentedBytes);
    EXPECT_EQ(held, kDocumentedBytes / body.size());
    EXPECT_EQ(store.FirstRefused(), refusedName);
}

TEST_F(PreparedFilesTest, AStoreInstalledOnOneThreadIsNotSeenOnAnother)
{
    const std::string path = temp.Write("level.xml", "<Root_Element from=\"store\"/>");
    store.Read(path);
    Install();
    temp.Write("level.xml", "<Root_Element from=\"file\"/>");
    PreparedParse here = ParsePrepared(path);
    PreparedParse there;
    std::thread other([&] { there = ParsePrepared(path); });
    other.join();
    ASSERT_FALSE(here.items.empty());
    ASSERT_FALSE(there.items.empty());
    EXPECT_NE(here.items.front().find("from=store"), std::string::npos);
    EXPECT_NE(there.items.front().find("from=file"), std::string::npos);
    // A name the store does not hold is read from its file.
    const std::string other2 = temp.Write("other.xml", "<Other/>");
    EXPECT_FALSE(ParsePrepared(other2).failed);
    EXPECT_EQ(InstalledPreparedFiles()->Find(other2), nullptr);
}

// Installed as the only files a thread may read (the main thread, once a
// level's load is taken over), a store answers for its names and refuses every
// other by name, unread, as missing: the reader opens no file, whatever is on
// disk. Installed again without, the thread reads files as before.
TEST_F(PreparedFilesTest, AStoreInstalledAsTheOnlyFilesRefusesEveryOtherNameUnread)
{
    const std::string held = temp.Write("level.xml", "<Root_Element/>");
    const std::string other = temp.Write("comics.xml", "<Page/>");
    store.Read(held);
    std::vector<std::string> lines;
    platform::RefusalCapture capture([&](std::string_view line) { lines.emplace_back(line); });
    InstallPreparedFiles(std::make_shared<const PreparedFiles>(std::move(store)), true);
    EXPECT_FALSE(ParsePrepared(held).failed);
    for (int again = 0; again < 3; ++again) {
        const PreparedParse refused = ParsePrepared(other);
        EXPECT_FALSE(refused.opened);
        EXPECT_TRUE(refused.items.empty());
        const PreparedFiles::Entry* entry = FindPreparedFile(other);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->state, PreparedFiles::State::NotReadAhead);
    }
    ASSERT_EQ(lines.size(), 1u); // named once
    EXPECT_EQ(
        lines[0], "reefcast: " + other + ": it was not read ahead with the level's load; it is taken as missing\n");
    InstallPreparedFiles(std::make_shared<const PreparedFiles>(), false);
    EXPECT_TRUE(ParsePrepared(other).opened);
}

} // namespace
