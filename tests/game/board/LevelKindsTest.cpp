// A level's kind files read ahead of its board: a level naming more kinds than
// the bound is refused by name (in the board's refusal and on standard error)
// without reading the rest; one kind file under many names (spellings, hard
// links) is read once; a stop asked while the kinds are read ends the reading
// within a few items; a grid made from the kinds read ahead opens none of
// their files, and a kind the load did not read is refused, not opened.
#include "BoardTestSupport.h"

#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "game/app/KindFiles.h"
#include "game/app/LoadTotals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace boardtest;

namespace {

namespace fs = std::filesystem;

// Board services that hand the board a store of kinds read ahead.
class PreparedKindServices : public FakeBoardServices {
public:
    const KindFileStore* GetPreparedKinds() override { return &store; }
    KindFileStore store;
};

// The births of the paths: the first four born, the rest of weight 0 (named,
// never born), so that the grid has moves whatever the number named.
std::string CellsNaming(const std::vector<std::string>& paths)
{
    std::string xml = "<CellsConfigs>";
    for (size_t i = 0; i < paths.size(); ++i)
        xml += "<Cell config=\"" + paths[i] + "\" prob=\"" + (i < 4 ? "1" : "0") + "\"/>";
    return xml + "</CellsConfigs>";
}

std::vector<std::string> NumberedKinds(int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back("data/cells/n" + std::to_string(i) + ".xml");
    return paths;
}

TEST(LevelKinds, ALevelNamingMoreKindsThanTheBoundIsRefusedByName)
{
    KindFolder folder;
    // Every kind a plain one of its own: only the count is wrong. One more than
    // the 64 kinds the README gives a level.
    for (int i = 0; i <= 64; ++i)
        folder.Write("data/cells/n" + std::to_string(i) + ".xml",
            "<Root_Element name=\"n" + std::to_string(i) + "\" scores=\"1\"/>");
    const struct {
        const char* what;
        std::string settings;
        bool refused;
    } cases[] = {
        { "64 kinds to be born", CellsNaming(NumberedKinds(64)), false },
        { "65 kinds to be born", CellsNaming(NumberedKinds(65)), true },
        // One kind named again and again is one kind.
        { "four kinds named 1900 times", CellsNaming([] {
             std::vector<std::string> paths;
             for (int i = 0; i < 1900; ++i)
                 paths.push_back("data/cells/n" + std::to_string(i % 4) + ".xml");
             return paths;
         }()),
            false },
        // The lists count together: births and the cells the level places.
        { "60 kinds born and 5 placed",
            CellsNaming(NumberedKinds(60)) + "<CollectCells>" +
                [] {
                    std::string placed;
                    for (int i = 60; i < 65; ++i)
                        placed += "<Cell x=\"0\" y=\"0\" config=\"data/cells/n" + std::to_string(i) + ".xml\"/>";
                    return placed;
                }()
                + "</CollectCells>",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string level = folder.Write("level.xml", LevelXml(8, 8, c.settings));
        std::string told;
        platform::RefusalCapture capture([&](std::string_view line) { told += line; });
        PreparedKindServices services;
        ASSERT_TRUE(services.store.PrepareLevel(level, {}));
        // The fixed kinds besides the level's own, and never past the bound.
        EXPECT_LE(services.store.FilesRead(), 64u + 2);
        TestBoard board(&services, level);
        CCellManager cells(&services, level);
        board.cells = &cells;
        board.Tick();
        EXPECT_EQ(board.IsRefused(), c.refused);
        if (!c.refused) {
            EXPECT_TRUE(services.errors.empty()) << services.errors.front();
            EXPECT_EQ(told, "");
            continue;
        }
        const std::string fault = "it names more than 64 cell kinds.";
        EXPECT_EQ(cells.GetKindFault(), fault);
        ASSERT_EQ(services.errors.size(), 1u);
        EXPECT_EQ(services.errors[0], "The level " + level + " cannot be loaded: " + fault);
        // The same words on standard error, naming the level.
        EXPECT_NE(told.find(level + ": the level " + level + " cannot be loaded: " + fault), std::string::npos) << told;
        // No cell is made of a level that is refused.
        EXPECT_EQ(cells.GetCell(0, 0), nullptr);
    }
}

// 1950 names of one 1 MB kind file (hard links and other spellings of its
// path): the level is refused for its count, the file read once, and refused for
// its length without being read past the bound.
TEST(LevelKinds, OneKindFileUnderManyNamesIsReadOnce)
{
    KindFolder folder;
    const std::string big = folder.Write(
        "data/cells/big.xml", "<Root_Element name=\"big\"/><!--" + std::string((1 << 20) - 100, 'x') + "-->");
    const std::string small = folder.Write("data/cells/one.xml", "<Root_Element name=\"one\" scores=\"3\"/>");
    std::vector<std::string> bigNames;
    for (int i = 0; i < 1950; ++i) {
        const std::string name = "data/cells/link" + std::to_string(i) + ".xml";
        fs::create_hard_link(big, name);
        bigNames.push_back(name);
    }
    // Spellings of one path the system takes as the same file.
    const std::vector<std::string> spellings = { "data/cells/one.xml", "./data/cells/one.xml", "data//cells/one.xml",
        "data/cells/../cells/one.xml", "data/./cells/./one.xml", small };
    const struct {
        const char* what;
        std::vector<std::string> names;
        size_t filesRead; // the fixed kinds (oxygen, coin) counted
        bool tooMany;
    } cases[] = {
        { "six spellings", spellings, 3, false },
        { "1950 hard links", bigNames, 3, true },
        { "32 hard links and six spellings",
            [&] {
                std::vector<std::string> names(bigNames.begin(), bigNames.begin() + 32);
                names.insert(names.end(), spellings.begin(), spellings.end());
                return names;
            }(),
            4, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string level = folder.Write("level.xml", LevelXml(8, 8, CellsNaming(c.names)));
        PreparedKindServices services;
        const uint64_t opensBefore = platform::OpenerOpenCount();
        ASSERT_TRUE(services.store.PrepareLevel(level, {}));
        const uint64_t opens = platform::OpenerOpenCount() - opensBefore;
        EXPECT_EQ(services.store.FilesRead(), c.filesRead);
        // The level, then each name looked at (not read) once, and each file read once.
        const size_t names = std::min<size_t>(c.names.size(), 64);
        EXPECT_LE(opens, 1 + names + c.filesRead + 2);
        const auto one = services.store.Find("./data/cells/one.xml");
        if (std::find(c.names.begin(), c.names.end(), small) != c.names.end()) {
            ASSERT_NE(one, nullptr);
            EXPECT_EQ(one, services.store.Find("data/cells/../cells/one.xml"));
        }
        if (c.names.front() == bigNames.front()) {
            const auto read = services.store.Find(bigNames.front());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->refusal, "it is longer than 64 KB");
            EXPECT_EQ(read, services.store.Find(bigNames[31]));
        }
        // The board made from what was read opens no kind file: the level alone.
        TestBoard board(&services, level);
        const uint64_t boardOpensBefore = platform::OpenerOpenCount();
        CCellManager cells(&services, level);
        EXPECT_EQ(platform::OpenerOpenCount() - boardOpensBefore, 1u);
        board.cells = &cells;
        std::vector<std::string> said;
        {
            platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
            board.Tick();
        }
        ASSERT_EQ(services.errors.size(), 1u);
        // The box's words on standard error too, once, by the file that caused
        // them: a kind's fault was named by its reader as the grid was made (not
        // again here), a grid that can never move by the level.
        if (c.tooMany || c.filesRead == 4) {
            EXPECT_TRUE(said.empty()) << said[0];
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0], "reefcast: " + level + ": " + services.errors[0] + "\n");
        }
        if (c.tooMany)
            EXPECT_EQ(
                services.errors[0], "The level " + level + " cannot be loaded: it names more than 64 cell kinds.");
        else if (c.filesRead == 4) {
            // Named by whichever of its names the board met first.
            const std::string& error = services.errors[0];
            EXPECT_TRUE(std::any_of(bigNames.begin(), bigNames.begin() + 32, [&](const std::string& name) {
                return error
                    == "The level " + level + " cannot be loaded: the cell kind " + name
                    + " cannot be used: it is longer than 64 KB.";
            })) << error;
        } else // one kind only: no move can ever be made
            EXPECT_EQ(services.errors[0], "This level cannot be played: its cells can never make a move.");
    }
}

// The kinds as read ahead make the same grid as the files read by the board.
TEST(LevelKinds, KindsReadAheadMakeTheGridTheFilesMake)
{
    KindFolder folder;
    const std::string level = folder.Write("level.xml", LevelXml(8, 8, BirthKinds("abcdS")));
    FakeBoardServices plainServices;
    PreparedKindServices services;
    ASSERT_TRUE(services.store.PrepareLevel(level, {}));
    SeedRandom(11);
    CCellManager plain(&plainServices, level);
    SeedRandom(11);
    CCellManager ahead(&services, level);
    ASSERT_TRUE(plain.GetKindFault().empty());
    ASSERT_TRUE(ahead.GetKindFault().empty());
    for (int column = 0; column < 8; ++column)
        for (int row = 0; row < 8; ++row) {
            ASSERT_NE(plain.GetCell(column, row), nullptr);
            ASSERT_NE(ahead.GetCell(column, row), nullptr);
            const CCellConfig& a = plain.GetCell(column, row)->Kind();
            const CCellConfig& b = ahead.GetCell(column, row)->Kind();
            EXPECT_EQ(a.Name(), b.Name());
            EXPECT_EQ(a.FilePath(), b.FilePath());
            EXPECT_EQ(a.scores, b.scores);
            EXPECT_EQ(a.stone, b.stone);
            EXPECT_EQ(a.oxygenValue, b.oxygenValue);
        }
    // The files gone, the kinds read ahead still make the grid.
    fs::remove_all("data/cells");
    SeedRandom(11);
    CCellManager afterwards(&services, level);
    ASSERT_NE(afterwards.GetCell(3, 3), nullptr);
    EXPECT_EQ(afterwards.GetCell(3, 3)->Kind().Name(), plain.GetCell(3, 3)->Kind().Name());
}

// A board whose level's load did not read a kind file opens none: with a store
// of kinds read ahead for another level, every kind of this one is refused by
// name as not read ahead, though its file is on the disk and sound.
TEST(LevelKinds, AKindTheLoadDidNotReadIsRefusedAndNotOpened)
{
    KindFolder folder;
    const std::string read = folder.Write("read.xml", LevelXml(8, 8, BirthKinds("abcd")));
    const std::string other = folder.Write("other.xml", LevelXml(8, 8, CellsNaming({ "data/cells/late.xml" })));
    folder.Write("data/cells/late.xml", "<Root_Element name=\"late\" scores=\"5\"/>");
    PreparedKindServices services;
    ASSERT_TRUE(services.store.PrepareLevel(read, {}));
    std::string told;
    platform::RefusalCapture capture([&](std::string_view line) { told += line; });
    CCellManager manager(&services, other);
    EXPECT_EQ(manager.GetKindFault(),
        "the cell kind data/cells/late.xml cannot be used: it was not read ahead with the level's load.");
    EXPECT_NE(told.find("data/cells/late.xml"), std::string::npos) << told;
    EXPECT_NE(told.find("it was not read ahead with the level's load"), std::string::npos) << told;
}

// A kind file holds at most 64 elements; the memory a level's kinds hold is
// counted as allocated (a value of two-byte characters holds twice its file's
// bytes), and the kind file whose reading passes the load's total is refused
// by its own name, as is every one the load reaches after it.
TEST(LevelKinds, KindsAreBoundedInElementsAndCountedInTheLoadsTotal)
{
    KindFolder folder;
    const auto elements = [](int count) {
        std::string xml = "<Root_Element name=\"e\">";
        for (int i = 1; i < count; ++i)
            xml += "<stone/>";
        return xml + "</Root_Element>";
    };
    folder.Write("data/cells/e64.xml", elements(64));
    folder.Write("data/cells/e65.xml", elements(65));
    EXPECT_EQ(ReadKindFile("data/cells/e64.xml")->items.size(), 64u);
    const auto refused = ReadKindFile("data/cells/e65.xml");
    EXPECT_TRUE(refused->items.empty());
    EXPECT_EQ(refused->refusal, "it has more than 64 elements");

    // Six kinds of one 20 000-character value each: 40 000 bytes held apiece.
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(folder.Write("data/cells/w" + std::to_string(i) + ".xml",
            "<Root_Element name=\"w\" note=\"" + std::string(20000, 'w') + "\"/>"));
    const auto wide = ReadKindFile(paths[0]);
    EXPECT_GE(wide->heldBytes, 40000u);
    EXPECT_LT(wide->heldBytes, 42000u);
    const std::string level = folder.Write("level.xml", LevelXml(8, 8, CellsNaming(paths)));
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    // 100 000 bytes for the load's XML: the third file passes it and is the
    // first refused, by its own name.
    LoadTotals totals({ uint64_t { 1 } << 30, uint64_t { 1 } << 30, uint64_t { 1 } << 30, 1000, 100000 });
    KindFileStore store;
    ASSERT_TRUE(store.PrepareLevel(level, {}, &totals));
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        ASSERT_NE(store.Find(paths[i]), nullptr);
        EXPECT_EQ(store.Find(paths[i])->refusal.empty(), i < 2);
    }
    EXPECT_GE(totals.Spent().xmlMemory, 120000u);
    EXPECT_GE(totals.Spent().bytes, 60000u);
    // It and the rest named, the fixed kinds after them among them when they are there.
    ASSERT_GE(refusals.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(refusals[i].find(paths[2 + i]), std::string::npos) << refusals[i];
    EXPECT_NE(refusals[0].find("XML items hold"), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[0].find("its kind cannot be used"), std::string::npos) << refusals[0];
    // The board says why.
    std::string why;
    CellConfigFromKindFile(paths[4], store.Find(paths[4]).get(), &why);
    EXPECT_NE(why.find("XML items hold"), std::string::npos) << why;
}

// A stop asked while the kinds are read ends the reading: between files, and
// within a long file every few items, whatever the file holds.
TEST(LevelKinds, AStopEndsTheReadingWithinAFewItems)
{
    KindFolder folder;
    // A kind file of as many small items as its bound (64 KB) allows
    // (instructions: its elements are bounded in number).
    std::string items = "<Root_Element name=\"many\">";
    size_t count = 1;
    for (; items.size() + 40 < size_t { 64 } * 1024; ++count)
        items += "<?p?>";
    folder.Write("data/cells/many.xml", items + "</Root_Element>");
    for (int i = 0; i < 64; ++i)
        folder.Write("data/cells/n" + std::to_string(i) + ".xml", "<Root_Element name=\"n\"/>");
    {
        // Within a file: the reader asks before it has read more than a few
        // dozen of its thirteen thousand items, and gives up at once.
        int asks = 0;
        const auto file = ReadKindFile("data/cells/many.xml", [&] { return ++asks >= 1; });
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(asks, 1);
        int asksToEnd = 0;
        const auto whole = ReadKindFile("data/cells/many.xml", [&] { return ++asksToEnd < 0; });
        ASSERT_NE(whole, nullptr);
        EXPECT_GT(count, 13000u);
        EXPECT_EQ(whole->items.size(), 1u);
        // Asked at least once every 64 items.
        EXPECT_GE(static_cast<size_t>(asksToEnd) * 64 + 64, count);
    }
    {
        // Between files: a level of 64 kinds stopped after its third question
        // reads no more files.
        const std::string level = folder.Write("level.xml", LevelXml(8, 8, CellsNaming(NumberedKinds(64))));
        KindFileStore store;
        int asks = 0;
        EXPECT_FALSE(store.PrepareLevel(level, [&] { return ++asks > 3; }));
        EXPECT_LE(store.FilesRead(), 3u);
        EXPECT_EQ(asks, 4);
        EXPECT_FALSE(store.HoldsLevel(level));
    }
}

} // namespace
