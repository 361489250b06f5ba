// Cell kinds and help texts that a crafted data folder makes as large as its
// bounds allow: kind names of more than a word are refused, and what the board
// keeps of its files (kinds on the largest grid, one huge game text named by
// thousands of help entries) is held once, whatever the number of cells and
// entries, so that the heap holds at most a small multiple of the files' bytes.
#include "BoardTestSupport.h"
#include "game/app/KindFiles.h"
#include "support/PeakHeap.h"
#include "tests/support/CannotRunHere.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace boardtest;

namespace {

constexpr int kSide = CCellManager::kMaxGridSide;

std::string Repeated(const std::string& text, size_t count)
{
    std::string all;
    all.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        all += text;
    return all;
}

size_t FileBytes(const std::string& path)
{
    return static_cast<size_t>(std::filesystem::file_size(path));
}

TEST(CellKindNames, ANameLongerThanAWordIsRefused)
{
    const std::string word64 = Repeated("w", kMaxCellKindNameLength);
    const struct {
        const char* what;
        std::string file;
        std::string name; // as read; empty when refused
        bool refused;
    } cases[] = {
        { "a name of 64 characters", "<Root_Element name=\"" + word64 + "\" scores=\"7\"/>", word64, false },
        { "a name of 65 characters", "<Root_Element name=\"" + word64 + "x\" scores=\"7\"/>", "", true },
        { "a name of 60 000 characters", "<Root_Element name=\"" + Repeated("w", 60000) + "\"/>", "", true },
        // Counted as read: 64 references of 5 bytes are 64 characters, 65 are too many.
        { "64 references", "<Root_Element name=\"" + Repeated("&amp;", 64) + "\"/>", Repeated("&", 64), false },
        { "65 references", "<Root_Element name=\"" + Repeated("&amp;", 65) + "\"/>", "", true },
        // A later root element overwrites the earlier one's name, and is checked too.
        { "a long name after a short one",
            "<Root_Element name=\"crab\"><Root_Element name=\"" + word64 + "xy\"/></Root_Element>", "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.Write("kind.xml", c.file);
        std::string refusal;
        const CCellConfig kind = ReadCellConfigFile(path, &refusal);
        EXPECT_EQ(kind.Name(), c.name);
        EXPECT_EQ(kind.FilePath(), path);
        if (c.refused) {
            EXPECT_EQ(refusal, "its name is longer than 64 characters");
            EXPECT_EQ(kind.scores, 0); // the kind keeps none of the file
        } else {
            EXPECT_EQ(refusal, "");
        }
    }
}

// A kind file is a handful of elements: one longer than 64 KB is refused for
// its length, whatever it holds, and read no further than the bound; one of
// more elements than 64 is refused for them as the 65th begins.
TEST(CellKindNames, AKindFileLongerThanItsBoundIsRefused)
{
    const std::string head = "<Root_Element name=\"crab\" scores=\"7\"/>";
    constexpr size_t kDocumentedBound = 64 * 1024;
    const struct {
        const char* what;
        std::string file;
        const char* refusal;
    } cases[] = {
        { "64 KB", head + "<!--" + std::string(kDocumentedBound - head.size() - 7, 'x') + "-->", "" },
        { "a byte more", head + "<!--" + std::string(kDocumentedBound - head.size() - 6, 'x') + "-->",
            "it is longer than 64 KB" },
        { "a megabyte of elements", head + Repeated("<oxigen value=\"1\"/>", 50000), "it has more than 64 elements" },
        { "64 elements", head + Repeated("<oxigen value=\"1\"/>", 63), "" },
        { "65 elements", head + Repeated("<oxigen value=\"1\"/>", 64), "it has more than 64 elements" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.Write("kind.xml", c.file);
        std::string refusal;
        const CCellConfig kind = ReadCellConfigFile(path, &refusal);
        const bool refused = *c.refusal != 0;
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(kind.Name(), refused ? "" : "crab");
        EXPECT_EQ(kind.scores, refused ? 0 : 7);
    }
}

// A level naming a kind whose name is past the bound is refused by the board
// with the kind's path, before anything is played.
TEST(CellKindNames, ALevelOfARefusedKindIsRefusedByName)
{
    KindFolder folder;
    folder.Write("data/cells/long.xml", "<Root_Element name=\"" + Repeated("n", 60000) + "\"/>");
    const std::string kinds = R"(<CellsConfigs><Cell config="data/cells/a.xml"/><Cell config="data/cells/b.xml"/>)"
                              R"(<Cell config="data/cells/long.xml"/></CellsConfigs>)";
    const std::string level = folder.Write("level.xml", LevelXml(8, 8, kinds));
    FakeBoardServices services;
    TestBoard board(&services, level);
    CCellManager cells(&services, level);
    board.cells = &cells;
    EXPECT_EQ(cells.GetKindFault(),
        "the cell kind data/cells/long.xml cannot be used: its name is longer than 64 characters.");
    board.Tick();
    EXPECT_TRUE(board.IsRefused());
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0],
        "The level " + level
            + " cannot be loaded: the cell kind data/cells/long.xml cannot be used: its name is longer than 64 "
              "characters.");
}

// The largest grid of four kinds, built as a level starts, with the kind files
// and the level as large as they may be where a per-cell copy would cost most:
// each cell refers to its kind, so the grid costs what a grid of plain kinds
// costs and the files add at most a small multiple of their bytes.
TEST(SharedKinds, TheLargestGridHoldsEachKindOnce)
{
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    KindFolder folder;
    // A path the system still opens (under its 4096 bytes), as long as "./" makes it.
    const auto longPath = [](const std::string& file) { return Repeated("./", 2000) + file; };
    const std::string word64 = Repeated("k", kMaxCellKindNameLength - 1);
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> kinds; // path the level names, file contents
        bool refused;
    } cases[] = {
        { "four plain kinds",
            { { "data/cells/k1.xml", "<Root_Element name=\"a\"/>" },
                { "data/cells/k2.xml", "<Root_Element name=\"b\"/>" },
                { "data/cells/k3.xml", "<Root_Element name=\"c\"/>" },
                { "data/cells/k4.xml", "<Root_Element name=\"d\"/>" } },
            false },
        { "names of 64 characters in kind files of nearly 64 KB",
            { { "data/cells/k1.xml", "<Root_Element name=\"" + word64 + "a\"/><!--" + std::string(65000, 'x') + "-->" },
                { "data/cells/k2.xml",
                    "<Root_Element name=\"" + word64 + "b\"/><!--" + std::string(65000, 'x') + "-->" },
                { "data/cells/k3.xml",
                    "<Root_Element name=\"" + word64 + "c\"/><!--" + std::string(65000, 'x') + "-->" },
                { "data/cells/k4.xml",
                    "<Root_Element name=\"" + word64 + "d\"/><!--" + std::string(65000, 'x') + "-->" } },
            false },
        { "paths of 4000 characters",
            { { longPath("data/cells/k1.xml"), "<Root_Element name=\"a\"/>" },
                { longPath("data/cells/k2.xml"), "<Root_Element name=\"b\"/>" },
                { longPath("data/cells/k3.xml"), "<Root_Element name=\"c\"/>" },
                { longPath("data/cells/k4.xml"), "<Root_Element name=\"d\"/>" } },
            false },
        { "names of 60 000 characters",
            { { "data/cells/k1.xml", "<Root_Element name=\"" + std::string(60000, 'a') + "\"/>" },
                { "data/cells/k2.xml", "<Root_Element name=\"" + std::string(60000, 'b') + "\"/>" },
                { "data/cells/k3.xml", "<Root_Element name=\"" + std::string(60000, 'c') + "\"/>" },
                { "data/cells/k4.xml", "<Root_Element name=\"" + std::string(60000, 'd') + "\"/>" } },
            true },
        { "kind files of a megabyte",
            { { "data/cells/k1.xml", "<Root_Element name=\"a\"/><!--" + std::string(1000000, 'x') + "-->" },
                { "data/cells/k2.xml", "<Root_Element name=\"b\"/><!--" + std::string(1000000, 'x') + "-->" },
                { "data/cells/k3.xml", "<Root_Element name=\"c\"/><!--" + std::string(1000000, 'x') + "-->" },
                { "data/cells/k4.xml", "<Root_Element name=\"d\"/><!--" + std::string(1000000, 'x') + "-->" } },
            true },
    };
    size_t plainPeak = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string births = "<CellsConfigs>";
        size_t filesBytes = 0;
        for (const auto& [path, contents] : c.kinds) {
            filesBytes += FileBytes(folder.Write(path.substr(path.rfind("data/")), contents));
            births += "<Cell config=\"" + path + "\" prob=\"1\"/>";
        }
        const std::string level = folder.Write("level.xml", LevelXml(kSide, kSide, births + "</CellsConfigs>"));
        filesBytes += FileBytes(level);
        FakeBoardServices services;
        TestBoard board(&services, level);
        std::unique_ptr<CCellManager> cells;
        SeedRandom(7);
        const size_t peak = testsupport::PeakHeapBytesOf(
            [&] { cells = std::make_unique<CCellManager>(&services, level, CCellManager::Build::FullGrid); });
        ASSERT_EQ(cells->GetColumns() * cells->GetRows(), kSide * kSide);
        ASSERT_NE(cells->GetCell(0, 0), nullptr);
        EXPECT_EQ(cells->GetKindFault().empty(), !c.refused);
        if (plainPeak == 0)
            plainPeak = peak;
        std::cout << c.what << ": peak " << peak << " bytes, files " << filesBytes << " bytes\n";
        ASSERT_LE(peak, plainPeak + 4 * filesBytes);
        cells.reset();
    }
}

// One game text as large as the texts file may make it, named by as many
// per-cell helps as "data/cellHelp.xml" may hold: each help refers to the
// table's text.
TEST(SharedTexts, CellHelpsHoldTheGameTextOnce)
{
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    KindFolder folder;
    const std::string level = folder.Write("level.xml", LevelXml(4, 4, BirthKinds("abcd")));
    FakeBoardServices services; // no profile: every help is read
    services.texts[1070] = std::u16string(15 << 20, u'w');
    size_t plainPeak = 0;
    // Counts that rise: a copy an entry fails at the first.
    for (const int entries : { 0, 1, 20, 1999 }) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        std::string helps = "<CellHelp>";
        for (int i = 0; i < entries; ++i)
            helps += "<DynamicHelp text=\"1070\" image=\"images/help/h\" cellName=\"k" + std::to_string(i) + "\"/>";
        const size_t filesBytes = FileBytes(folder.Write("data/cellHelp.xml", helps + "</CellHelp>"));
        std::unique_ptr<TestBoard> board;
        const size_t peak
            = testsupport::PeakHeapBytesOf([&] { board = std::make_unique<TestBoard>(&services, level); });
        ASSERT_EQ(board->dynamicHelps.size(), static_cast<size_t>(entries));
        if (entries > 0) {
            EXPECT_EQ(&board->dynamicHelps.back().text.Get(), &services.texts[1070]);
        } else {
            plainPeak = peak;
        }
        std::cout << entries << " entries: peak " << peak << " bytes, file " << filesBytes << " bytes\n";
        ASSERT_LE(peak, plainPeak + 16 * filesBytes);
        board.reset();
    }
}

// A per-cell help names a kind: one with a longer name than any kind's could
// never show, and is not read (nor its flag made for the profile).
TEST(SharedTexts, ACellHelpOfALongerNameThanAnyKindsIsDropped)
{
    KindFolder folder;
    const std::string level = folder.Write("level.xml", LevelXml(4, 4, BirthKinds("abcd")));
    folder.Write("data/cellHelp.xml",
        "<CellHelp><DynamicHelp text=\"1\" cellName=\"" + Repeated("c", kMaxCellKindNameLength)
            + "\"/><DynamicHelp text=\"2\" cellName=\"" + Repeated("c", kMaxCellKindNameLength + 1)
            + "\"/><DynamicHelp text=\"3\" cellName=\"" + Repeated("c", 1 << 19) + "\"/></CellHelp>");
    FakeBoardServices services;
    TestBoard board(&services, level);
    ASSERT_EQ(board.dynamicHelps.size(), 1u);
    EXPECT_EQ(board.dynamicHelps[0].cellName.size(), kMaxCellKindNameLength);
    EXPECT_EQ(board.dynamicHelps[0].text, u"text1");
}

} // namespace
