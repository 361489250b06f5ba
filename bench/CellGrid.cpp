// How long the match-three grid takes for its move search and for one whole
// move (swap, runs found and measured, cells removed, falls and births until the
// grid is quiet), on 8 x 8 and 10 x 10 grids, with the growth between the sizes.
#include "framework/core/RandomGenerator.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/SilentBoardServices.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

class RemovingBoard : public CBaseBoard {
public:
    using CBaseBoard::CBaseBoard;
    bool KillCell(CCell*, bool) override { return true; }
    bool IsLevelWon() override { return false; }
    CCellManager* GetCellManager() override { return nullptr; }
};

// The kind files and a level of the given size in a folder of their own, which
// is the working folder while the benchmark runs.
std::string WriteLevel(int size)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "reefcast_bench_cells";
    std::filesystem::create_directories(folder / "data/cells");
    std::filesystem::current_path(folder);
    const char* kinds[] = { "crab", "shell", "star", "urchin", "kelp", "oxygen" };
    std::string births;
    for (const char* kind : kinds) {
        std::ofstream(std::string("data/cells/") + kind + ".xml") << "<Root_Element name=\"" << kind << "\"/>";
        births += std::string("<Cell config=\"data/cells/") + kind + ".xml\" prob=\"1\"/>";
    }
    const std::string level = "level_" + std::to_string(size) + ".xml";
    std::ofstream(level) << "<Root_Element><CellManagerSettings x_cells_count=\"" << size << "\" y_cells_count=\""
                         << size << "\"><CellsConfigs>" << births
                         << "</CellsConfigs></CellManagerSettings></Root_Element>";
    return level;
}

struct Grid {
    SilentBoardServices services;
    std::unique_ptr<RemovingBoard> board;
    std::unique_ptr<CCellManager> cells;

    explicit Grid(int size)
    {
        const std::string level = WriteLevel(size);
        SeedRandom(12345);
        board = std::make_unique<RemovingBoard>(&services, level);
        services.board = board.get();
        cells = std::make_unique<CCellManager>(&services, level);
    }

    void Resolve()
    {
        std::vector<CCell*> found;
        for (int pass = 0; pass < 200 && cells->FindMatches(found); ++pass) {
            cells->EvaluateRuns();
            for (CCell* cell : found)
                cells->RemoveCell(cell, true);
            while (cells->StepFall()) { }
            cells->Refill(false);
        }
    }
};

// The search the turn machine runs after every move: rows, then columns, for
// any kind. The grid has no move, so both finders scan it whole.
void MoveSearch(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Grid grid(size);
    // Re-kind every cell in a diagonal pattern of three kinds that leaves no move.
    const CCellConfig kinds[] = { grid.cells->GetCellConfig("data/cells/crab.xml"),
        grid.cells->GetCellConfig("data/cells/shell.xml"), grid.cells->GetCellConfig("data/cells/star.xml") };
    for (int c = 0; c < size; ++c)
        for (int r = 0; r < size; ++r)
            grid.cells->GetCell(c, r)->SetConfig(kinds[(c + r) % 3]);
    CCell* gap = nullptr;
    CCell* mover = nullptr;
    for (auto _ : state) {
        const bool found = grid.cells->FindHorizontalThreeMove(gap, mover, "any")
            || grid.cells->FindVerticalThreeMove(gap, mover, "any");
        benchmark::DoNotOptimize(found);
    }
}

// One move of the hint and everything it sets off until the grid is quiet.
void MatchFallBirthCycle(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Grid grid(size);
    grid.Resolve();
    for (auto _ : state) {
        CCell* gap = nullptr;
        CCell* mover = nullptr;
        if (!grid.cells->FindHorizontalThreeMove(gap, mover, "any")
            && !grid.cells->FindVerticalThreeMove(gap, mover, "any")) {
            grid.cells->Reshuffle();
            continue;
        }
        const auto [c1, r1] = gap->GetGridPlace();
        const auto [c2, r2] = mover->GetGridPlace();
        grid.cells->SetCell(c1, r1, mover);
        grid.cells->SetCell(c2, r2, gap);
        gap->SetGridPlace(c2, r2);
        mover->SetGridPlace(c1, r1);
        grid.Resolve();
    }
}

class GrowthReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                nanoseconds[run.benchmark_name()] = run.real_accumulated_time * 1e9 / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path start = std::filesystem::current_path();
    benchmark::RegisterBenchmark("grid/move_search", MoveSearch)->Arg(8)->Arg(10)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("grid/match_fall_birth", MatchFallBirthCycle)
        ->Arg(8)
        ->Arg(10)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime per call, 8 x 8 and 10 x 10 (64 and 100 places, 1.56 times as many)\n");
    for (const char* name : { "grid/move_search", "grid/match_fall_birth" }) {
        const double small = reporter.nanoseconds[std::string(name) + "/8"];
        const double large = reporter.nanoseconds[std::string(name) + "/10"];
        if (small > 0 && large > 0)
            std::printf("%-24s %9.2f us  %9.2f us  growth %.2f\n", name, small / 1000, large / 1000, large / small);
    }
    std::filesystem::current_path(start);
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "reefcast_bench_cells");
    benchmark::Shutdown();
    return 0;
}
