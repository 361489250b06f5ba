// Goal parts leave the grid only by sinking out through its bottom, and each one
// is credited exactly once however the cells beneath it were taken: by a run, a
// shot, an explosion, or the fall of the part itself. Whatever happens, the parts
// on the grid, the parts still sinking and the parts credited add up to the parts
// the grid started with, after every tick of the turn machine.
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>

using namespace boardtest;

namespace {

struct PartTally {
    int onGrid = 0;
    int sinking = 0;
    int credited = 0;
    int takenWithoutCredit = 0;

    int Total() const { return onGrid + sinking + credited; }
};

PartTally TallyParts(const GridFixture& grid)
{
    PartTally tally;
    for (int c = 0; c < grid.manager->GetColumns(); ++c)
        for (int r = 0; r < grid.manager->GetRows(); ++r)
            if (const CCell* cell = grid.At(c, r); cell && cell->Kind().collectPart)
                ++tally.onGrid;
    for (const CCell* cell : grid.manager->GetLeavingCells())
        if (cell->Kind().collectPart)
            ++tally.sinking;
    tally.credited = static_cast<int>(std::count(grid.board->killed.begin(), grid.board->killed.end(), "part"));
    tally.takenWithoutCredit
        = static_cast<int>(std::count(grid.board->killed.begin(), grid.board->killed.end(), "part!"));
    return tally;
}

// Takes every cell a shot of the kind covers at the centre of the place, as the
// player's shot does.
void Shoot(GridFixture& grid, int shotKind, int column, int row)
{
    const auto [x, y] = grid.At(column, row)->GetCentre();
    for (CCell* cell : grid.manager->GetShotCells(static_cast<int>(x), static_cast<int>(y), shotKind))
        grid.manager->RemoveCell(cell, true);
}

struct PartCase {
    const char* what;
    std::vector<std::string> map;
    // What takes cells away before the turn machine settles the grid; nothing
    // when the grid already holds a run.
    std::function<void(GridFixture&)> act;
    int credited; // parts credited once the grid has settled; -1 when the new kinds decide it
};

void PrintTo(const PartCase& c, std::ostream* out)
{
    *out << c.what;
}

// The case's words run together, each begun in capitals: a test name.
std::string CaseName(const testing::TestParamInfo<PartCase>& info)
{
    std::string name;
    bool wordStart = true;
    for (const char* p = info.param.what; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (!std::isalnum(ch)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch);
        wordStart = false;
    }
    return name;
}

class GoalParts : public testing::TestWithParam<PartCase> { };

TEST_P(GoalParts, AreCreditedOnceWhateverTakesThemOffTheGrid)
{
    const PartCase& c = GetParam();
    // New cells are of kinds that never make a run with the grid's own.
    GridFixture grid(c.map, BirthKinds("def"));
    const int parts = TallyParts(grid).onGrid;
    if (c.act)
        c.act(grid);
    grid.manager->SetPhase(PHASE_FALLING);
    // Five seconds of play: long enough for any part to sink out of sight.
    for (int tick = 0; tick < 500; ++tick) {
        grid.manager->Update();
        const PartTally tally = TallyParts(grid);
        ASSERT_EQ(tally.Total(), parts) << c.what << ": a part lost at tick " << tick << " (" << tally.onGrid
                                        << " on the grid, " << tally.sinking << " sinking, " << tally.credited
                                        << " credited)";
        ASSERT_EQ(tally.takenWithoutCredit, 0) << c.what << ", tick " << tick;
    }
    const PartTally end = TallyParts(grid);
    if (c.credited >= 0) {
        EXPECT_EQ(end.credited, c.credited) << c.what;
    }
    EXPECT_EQ(end.sinking, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Ways, GoalParts,
    testing::Values(
        // The run is taken as soon as the grid is still, and a part in the
        // small bounce after its fall counts as still: it sinks from the
        // middle of that bounce.
        PartCase { "a run taken from under a part that has just fallen onto it", { "Pbc", ".cb", "aaa" }, nullptr, 1 },
        PartCase { "a run taken from under a resting part", { "bcb", "Pcd", "aaa" }, nullptr, 1 },
        // The lower part sinks at once; the upper one falls to the bottom row
        // and sinks from there.
        PartCase { "a run taken from under two parts", { "Pbc", "Pcb", "aaa" }, nullptr, 2 },
        PartCase { "a part that falls to the bottom row", { "Pbc", ".cb", ".bc" }, nullptr, 1 },
        PartCase { "a part on the bottom row", { "bcb", "cbc", "Pcb" }, nullptr, 1 },
        // A bomb around the part takes its neighbours but never the part.
        PartCase { "a bomb shot at the part", { "bcb", "cPc", "bcb" },
            [](GridFixture& grid) { Shoot(grid, SHOT_BOMB, 1, 1); }, 1 },
        PartCase { "a line shot through the bottom row", { "bcb", "cPc", "bcb" },
            [](GridFixture& grid) { Shoot(grid, SHOT_LINE, 0, 2); }, 1 },
        PartCase { "a simple shot at the part itself", { "bcb", "cPc", "bcb" },
            [](GridFixture& grid) { Shoot(grid, SHOT_SIMPLE, 1, 1); }, 0 },
        PartCase { "an explosion beside and below the part", { "bcbc", "cbPb", "bcbc", "cbcb" },
            [](GridFixture& grid) { grid.manager->Explode(1, 2); }, 1 },
        PartCase { "a reshuffle", { "bcbc", "cbPb", "bcbc", "cbcb" },
            [](GridFixture& grid) { grid.manager->Reshuffle(); }, -1 }),
    CaseName);

} // namespace
