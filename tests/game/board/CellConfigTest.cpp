// Cell-kind files and the kind cache with its id map.
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

using namespace boardtest;

namespace {

// One row of the table below: a kind file's text and the fields the reader should get from it. The
// flags default to false and the rows fill them by position, so a field added in the middle would
// shift the values of the rows that list flags.
struct KindFileCase {
    const char* contents;
    const char* name;
    float oxygen;
    int scores;
    int birthCoins;
    bool locked = false;
    bool stone = false;
    bool explosion = false;
    bool bonus = false;
    bool canMirror = false;
    bool collectPart = false;
};

class CellKindFile : public testing::TestWithParam<KindFileCase> { };

TEST_P(CellKindFile, ReadsItsFields)
{
    const KindFileCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.Write("kind.xml", c.contents);
    const CCellConfig kind = ReadCellConfigFile(path);
    EXPECT_EQ(kind.FilePath(), path);
    EXPECT_EQ(kind.Name(), c.name);
    EXPECT_EQ(kind.oxygenValue, c.oxygen);
    EXPECT_EQ(kind.scores, c.scores);
    EXPECT_EQ(kind.birthCoins, c.birthCoins);
    EXPECT_EQ(kind.locked, c.locked);
    EXPECT_EQ(kind.stone, c.stone);
    EXPECT_EQ(kind.explosion, c.explosion);
    EXPECT_EQ(kind.bonus, c.bonus);
    EXPECT_EQ(kind.canMirror, c.canMirror);
    EXPECT_EQ(kind.collectPart, c.collectPart);
    // Numbers come from a manager's id map, which this kind never went through, so it still has
    // -1.
    EXPECT_EQ(kind.kindId, -1);
    EXPECT_FALSE(kind.activated || kind.bubble || kind.bubblePopped);
}

// Flags go by number: "2" and "7" set theirs, "0" and "abc" do not. A blank and a sign may stand
// before a number and text after it, so " +40xyz" gives 40. In the last row the oxigen tag is cut
// off before its end, so its value 1 is not taken, while the 3 scores are.
INSTANTIATE_TEST_SUITE_P(Files, CellKindFile,
    testing::Values(
        // Oxygen is read as a whole number, sign included.
        KindFileCase { R"(<Root_Element name="fish"><oxigen value="2.5"/></Root_Element>)", "fish", 2, 0, 0 },
        KindFileCase { R"(<Root_Element name="fish"><oxigen value="-3"/></Root_Element>)", "fish", -3, 0, 0 },
        KindFileCase { R"(<Root_Element name="x" locked="2" bonus="1" can_mirror="7" collectPart="1"/>)", "x", 0, 0, 0,
            true, false, false, true, true, true },
        KindFileCase { R"(<Root_Element name="x" locked="0" bonus="abc"/>)", "x", 0, 0, 0 },
        KindFileCase { R"(<Root_Element name="x" scores=" +40xyz"/>)", "x", 0, 40, 0 },
        // The elements are found wherever they stand; a later one overwrites.
        KindFileCase {
            R"(<Root_Element name="rock"><a><b><stone/></b></a></Root_Element>)", "rock", 0, 0, 0, false, true },
        KindFileCase { R"(<Root_Element name="x"><birth_coins count="2"/><birth_coins count="4"/><explosion/>
            </Root_Element>)",
            "x", 0, 0, 4, false, false, true },
        // A broken file keeps what was read before the break.
        KindFileCase { R"(<Root_Element name="half" scores="3"><oxigen value="1")", "half", 0, 3, 0 }));

TEST(CellKindFile, MissingFileGivesAKindWithoutNameOrFlags)
{
    const CCellConfig kind = ReadCellConfigFile("/nonexistent/kind.xml");
    EXPECT_EQ(kind.FilePath(), "/nonexistent/kind.xml");
    EXPECT_EQ(kind.Name(), "");
    EXPECT_EQ(kind.scores, 0);
    EXPECT_FALSE(kind.stone || kind.locked);
}

TEST(KindCache, NamesAndPathsShareOneIdMapInOrderOfFirstUse)
{
    // The grid is empty, so the ids start at 0 with the first call below. A kind's name is entered
    // before its path: a takes 0 and 1, b takes 2 and 3.
    GridFixture grid({ "..." });
    CCellManager& cells = *grid.manager;
    const CCellConfig a = cells.GetCellConfig(KindPath('a'));
    EXPECT_EQ(a.kindId, 0);
    EXPECT_EQ(a.fileId, 1);
    const CCellConfig b = cells.GetCellConfig(KindPath('b'));
    EXPECT_EQ(b.kindId, 2);
    EXPECT_EQ(b.fileId, 3);
    // A second file of the same name matches it but is counted apart.
    const CCellConfig lockedA = cells.GetCellConfig(KindPath('A'));
    // This file's kind is also named "a", so it shares 0, and only its path takes a new number.
    EXPECT_EQ(lockedA.kindId, 0);
    EXPECT_EQ(lockedA.fileId, 4);
    // The cache answers again without reading.
    EXPECT_EQ(cells.GetCellConfig(KindPath('a')).fileId, 1);
    // The same file under another spelling is another entry.
    EXPECT_EQ(cells.GetCellConfig("./" + KindPath('a')).fileId, 5);
}

TEST(KindCache, CountsCellsPerFileAndEntersUnknownPaths)
{
    GridFixture grid({ "aAa", "bab" });
    CCellManager& cells = *grid.manager;
    // Counted by path, not by name: two in the first row and one in the second, without the locked
    // A that is also named "a".
    EXPECT_EQ(cells.CountCellsOfFile(KindPath('a')), 3);
    EXPECT_EQ(cells.CountCellsOfFile(KindPath('A')), 1);
    // Asking for an unseen text uses up the next number, so the path asked for below gets before +
    // 1.
    const int before = cells.GetKindId("never read");
    EXPECT_EQ(cells.CountCellsOfFile("data/cells/never.xml"), 0);
    EXPECT_EQ(cells.GetKindId("data/cells/never.xml"), before + 1);
}

} // namespace
