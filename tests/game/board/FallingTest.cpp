// Gravity, births with their limits and pending bonus kinds, re-rolls,
// reshuffles, coins and the rescue coins of a nearly stuck grid.
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

using namespace boardtest;

namespace {

struct FallCase {
    const char* what;
    std::vector<std::string> before;
    std::string freePlaces; // settings XML
    std::vector<std::string> after;
    int leaving;
};

class Gravity : public testing::TestWithParam<FallCase> { };

TEST_P(Gravity, SettlesEachColumnInOneStep)
{
    const FallCase& c = GetParam();
    GridFixture grid(c.before, c.freePlaces);
    const bool moved = grid.manager->StepFall();
    EXPECT_EQ(moved, c.before != c.after) << c.what;
    EXPECT_EQ(grid.Map(), c.after) << c.what;
    EXPECT_EQ(static_cast<int>(grid.manager->GetLeavingCells().size()), c.leaving) << c.what;
    EXPECT_FALSE(grid.manager->StepFall()) << c.what;
}

const std::string kFreeMiddle = R"(<FreeCells><Cell x="0" y="2"/></FreeCells>)";

INSTANTIATE_TEST_SUITE_P(Columns, Gravity,
    testing::Values(FallCase { "one gap", { "a", ".", "b" }, "", { ".", "a", "b" }, 0 },
        FallCase { "whole column", { "ab", "b.", "..", ".a" }, "", { "..", "..", "ab", "ba" }, 0 },
        // Cells above a free place rest on it; the places below it stay as they are.
        FallCase { "free place", { "a", ".", ".", ".", "b" }, kFreeMiddle, { ".", "a", ".", ".", "b" }, 0 },
        FallCase { "stone above an empty bottom", { "S", "." }, "", { ".", "." }, 1 },
        FallCase { "stone on the bottom", { "a", "S" }, "", { ".", "a" }, 1 },
        FallCase { "part, then stone", { "S", "P" }, "", { ".", "." }, 2 },
        FallCase { "settled", { "ab", "ba" }, "", { "ab", "ba" }, 0 }));

TEST(Gravity, FallingCellsBounceOnArrival)
{
    GridFixture grid({ "a", ".", "." });
    CCell* cell = grid.At(0, 0);
    grid.manager->StepFall();
    EXPECT_EQ(cell->GetLandingPhase(), 1);
    EXPECT_EQ(cell->GetFallDistance(), 2);
    EXPECT_EQ(cell->GetGridPlace(), std::make_pair(0, 2));
}

TEST(Births, FillEmptyPlacesLowestFirstAndSkipFreePlaces)
{
    GridFixture grid({ "b.", "..", ".a", ".." }, BirthKinds("c") + R"(<FreeCells><Cell x="0" y="3"/></FreeCells>)");
    grid.manager->Refill(true);
    EXPECT_EQ(grid.Map(), (std::vector<std::string> { "bc", "cc", "ca", ".c" }));
    // Column 0: rows 2 and 1 are born in that order.
    EXPECT_FLOAT_EQ(grid.At(0, 2)->GetBirthDelay(), 0.0f);
    EXPECT_FLOAT_EQ(grid.At(0, 1)->GetBirthDelay(), 0.1f);
    EXPECT_FLOAT_EQ(grid.At(1, 3)->GetBirthDelay(), 0.0f);
    EXPECT_FLOAT_EQ(grid.At(1, 1)->GetBirthDelay(), 0.1f);
    EXPECT_FLOAT_EQ(grid.At(1, 0)->GetBirthDelay(), 0.2f);
    for (auto [c, r] : { std::pair { 0, 1 }, { 1, 0 } }) {
        EXPECT_TRUE(grid.At(c, r)->IsEnteringFromAbove());
        EXPECT_EQ(grid.At(c, r)->GetPosition().second, 100 - 60); // one place above the grid
    }
}

TEST(Births, LimitsHoldBackAKindButPendingBonusKindsIgnoreThem)
{
    GridFixture grid({ "aa.", "bb.", "...", "..." }, BirthKinds("ab") + R"(<MaxEquals a="2"/>)",
        R"(<Bonuses><Bonus count="2" collect_name="a" bonus_config="data/cells/a.xml"/></Bonuses>)");
    grid.manager->Refill(true);
    EXPECT_EQ(grid.manager->CountCellsOfFile(KindPath('a')), 2);
    for (int c = 0; c < 3; ++c)
        grid.manager->RemoveCell(grid.At(c, 3), true);
    // A row run of two a's queues an a; the next birth takes it despite the limit.
    grid.manager->EvaluateRuns();
    ASSERT_EQ(grid.manager->GetPendingBirths().size(), 1u);
    grid.manager->Refill(true);
    EXPECT_EQ(grid.manager->CountCellsOfFile(KindPath('a')), 3);
    EXPECT_TRUE(grid.manager->GetPendingBirths().empty());
}

TEST(Births, EveryKindAtItsLimitStillGivesAKind)
{
    GridFixture grid({ "ab", ".." }, BirthKinds("ab") + R"(<MaxEquals a="1" b="1"/>)");
    // Once the picks have all failed, the limits give way instead of stalling.
    const std::string path = grid.manager->ChooseBirthConfig(true);
    EXPECT_TRUE(path == KindPath('a') || path == KindPath('b')) << path;
}

TEST(Rerolls, FallingNewbornsOnlyAndBonusKindsKept)
{
    GridFixture grid({ "aaC", "bbb" }, BirthKinds("d"));
    grid.At(0, 0)->MoveTo(0, 0, 500, true, true);
    grid.At(2, 0)->MoveTo(2, 0, 500, true, true);
    CCellConfig coin = grid.At(2, 0)->GetConfig();
    coin.bonus = true;
    grid.At(2, 0)->SetConfig(coin);
    grid.At(0, 1)->MoveTo(0, 1, 500, false, true); // falling, but not a newborn
    grid.manager->RerollFallingNewborns();
    EXPECT_EQ(grid.Map(), (std::vector<std::string> { "daC", "bbb" }));
    grid.manager->RerollMatchedCells({ grid.At(1, 1), grid.At(2, 1) });
    EXPECT_EQ(grid.Map(), (std::vector<std::string> { "daC", "bdd" }));
}

TEST(Reshuffle, GivesOrdinaryCellsNewKindsUntilAMoveExists)
{
    GridFixture grid({ "AaaS", "aaPa", "aaaa" }, BirthKinds("bcde"), "", 3);
    CCellConfig coin = grid.manager->GetCellConfig(KindPath('C'));
    coin.bonus = true;
    grid.At(3, 1)->SetConfig(coin);
    EXPECT_TRUE(grid.manager->Reshuffle());
    const std::vector<std::string> map = grid.Map();
    EXPECT_EQ(map[0][3], 'S');
    EXPECT_EQ(map[1][2], 'P');
    EXPECT_EQ(map[1][3], 'C');
    // The locked a has a new kind, and with it no lock.
    EXPECT_FALSE(grid.At(0, 0)->Kind().locked);
    CCell* found = nullptr;
    EXPECT_TRUE(grid.manager->FindHorizontalThreeMove(found, found, "any")
        || grid.manager->FindVerticalThreeMove(found, found, "any"));
}

TEST(Reshuffle, EndsTheLevelWhenNoMixCanMakeAMove)
{
    GridFixture grid({ "ab", "ba" }, BirthKinds("ab"));
    EXPECT_FALSE(grid.manager->Reshuffle());
    EXPECT_EQ(grid.board->endedWithoutMoves, 1);
}

TEST(Coins, ConvertUpToTheCountOfQualifyingCells)
{
    GridFixture grid({ "aAb", "Kca", "bcd" });
    grid.manager->TurnCellsIntoCoins("a", 0);
    EXPECT_EQ(grid.Map(), (std::vector<std::string> { "aAb", "Kca", "bcd" }));
    // Only two unlocked a's without coins qualify; the draws go on past them.
    grid.manager->TurnCellsIntoCoins("a", 5);
    EXPECT_EQ(grid.Map(), (std::vector<std::string> { "CAb", "KcC", "bcd" }));
    EXPECT_TRUE(grid.At(0, 0)->Kind().bonus);
    EXPECT_EQ(grid.At(0, 0)->Kind().Name(), "coin");
    grid.manager->TurnCellsIntoCoins("rich", 1);
    EXPECT_EQ(SymbolOf(grid.At(0, 1)), 'K');
}

TEST(MoveCount, CountsFindersPerKindName)
{
    GridFixture grid({ "aaba", "cdcb", "eccf" });
    std::vector<std::string> names;
    grid.manager->CollectKindNames(names);
    EXPECT_EQ(names, (std::vector<std::string> { "a", "c", "e", "d", "b", "f" }));
    // a: a row move; c: a row move, found twice over but counted once; no
    // column moves.
    EXPECT_EQ(grid.manager->CountMoves(), 2);
}

TEST(RescueCoins, GoToOneNewbornOfANearlyStuckGrid)
{
    // No moves, many a's: the first a born in a refill carries coins.
    GridFixture grid({ ".....", "abcab", "bcabc", "cabca", "abcab" }, BirthKinds("a"));
    ASSERT_LE(grid.manager->CountMoves(), 2);
    grid.manager->Refill(false);
    int carriers = 0;
    for (int c = 0; c < 5; ++c)
        carriers += grid.At(c, 0)->Kind().birthCoins == 5;
    EXPECT_EQ(carriers, 1);
    EXPECT_EQ(grid.At(0, 0)->Kind().birthCoins, 5);
    // Not while a carrier is on the grid, nor on the first fill.
    grid.manager->RemoveCell(grid.At(1, 0), true);
    grid.manager->RemoveCell(grid.At(2, 0), true);
    grid.manager->Refill(false);
    EXPECT_EQ(grid.At(1, 0)->Kind().birthCoins + grid.At(2, 0)->Kind().birthCoins, 0);
    grid.manager->RemoveCell(grid.At(0, 0), true);
    grid.manager->Refill(true);
    EXPECT_EQ(grid.At(0, 0)->Kind().birthCoins, 0);
}

TEST(RescueCoins, NeverInCompetitions)
{
    GridFixture grid({ ".....", "abcab", "bcabc", "cabca", "abcab" }, BirthKinds("a"), "<AiSettings/>");
    grid.manager->Refill(false);
    EXPECT_EQ(grid.manager->FindCellByName("birth_coin"), nullptr);
}

} // namespace
