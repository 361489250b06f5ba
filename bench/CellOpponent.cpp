// How long the computer opponent takes to choose on a 10 x 10 grid: a swap
// when it looks for runs of four of each target before its runs of three (the
// widest search it makes), and a shot at its first goal on the board.
#include "framework/core/RandomGenerator.h"
#include "game/app/SilentBoardServices.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/MatchBoardRules.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const char* const kFolder = "reefcast_bench_opponent";

// A competition board whose opponent is short of oxygen and has goals of which
// the first is never on the grid, so that every target is searched.
class CompetitionBoard : public CBaseBoard, public MatchBoardRules {
public:
    using CBaseBoard::CBaseBoard;
    bool KillCell(CCell*, bool) override { return true; }
    bool IsLevelWon() override { return false; }
    CCellManager* GetCellManager() override { return nullptr; }
    bool IsShowingHint() override { return false; }
    bool IsPlayerGoalOpen(const std::string&) override { return true; }
    bool IsAiGoalOpen(const std::string&) override { return true; }
    void GetOpenAiGoals(std::vector<std::string>& names) override
    {
        names.push_back("pearl");
        names.push_back("star");
    }
    float GetAiOxygen() override { return 20; }
    void SpawnExplosionEffect(CCell*) override { }
    void ShowNoTurnsDialog() override { }
    void EndLevelWithoutMoves() override { }
};

std::string WriteLevel()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / kFolder;
    std::filesystem::create_directories(folder / "data/cells");
    std::filesystem::current_path(folder);
    const char* kinds[] = { "crab", "shell", "star", "urchin", "kelp", "oxygen" };
    std::string births;
    for (const char* kind : kinds) {
        std::ofstream(std::string("data/cells/") + kind + ".xml") << "<Root_Element name=\"" << kind << "\"/>";
        births += std::string("<Cell config=\"data/cells/") + kind + ".xml\" prob=\"1\"/>";
    }
    std::ofstream("level.xml") << "<Root_Element><CellManagerSettings x_cells_count=\"10\" y_cells_count=\"10\">"
                                  "<CellsConfigs>"
                               << births
                               << "</CellsConfigs></CellManagerSettings>"
                                  "<AiSettings see_coeff=\"100\" see_four_coeff=\"100\"/></Root_Element>";
    return "level.xml";
}

struct Competition {
    SilentBoardServices services;
    std::unique_ptr<CompetitionBoard> board;
    std::unique_ptr<CCellManager> cells;

    Competition()
    {
        const std::string level = WriteLevel();
        SeedRandom(2024);
        board = std::make_unique<CompetitionBoard>(&services, level);
        services.board = board.get();
        cells = std::make_unique<CCellManager>(&services, level);
    }
};

void ChooseSwap(benchmark::State& state)
{
    Competition game;
    for (auto _ : state) {
        game.cells->ChooseAiMove();
        benchmark::DoNotOptimize(game.cells->GetOpponentPair());
    }
}

void ChooseShot(benchmark::State& state)
{
    Competition game;
    game.board->opponentFullCharge = 4;
    game.board->opponentCharge = 4;
    int shots = 0;
    for (auto _ : state) {
        game.cells->ChooseAiMove();
        shots += game.cells->IsOpponentShooting();
    }
    // About 29 choices in 100 are shots; the rest are swaps.
    state.counters["shots"] = benchmark::Counter(shots, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(ChooseSwap)->Name("opponent/choose_swap_10x10")->Unit(benchmark::kMicrosecond);
BENCHMARK(ChooseShot)->Name("opponent/choose_with_charge_10x10")->Unit(benchmark::kMicrosecond);
