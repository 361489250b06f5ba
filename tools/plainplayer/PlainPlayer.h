// A plain player of the match-three levels and races, for the tests and the
// win-rate tool: it clicks the board as a person does, goes for the open goals
// and fires its shots when they are ready. It can be given a time to think:
// updates of the game spent before each move, as a person spends them finding
// one (150 updates are 1.5 s of the game's 10 ms steps). Its move search is
// here once for every program that plays the levels, whatever clicks for it.
#pragma once

#include "tools/plainplayer/LevelInPlace.h"

#include "framework/widgets/ButtonWidget.h"
#include "game/app/GameApp.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/SimpleBoard.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Updates of the game in one second of its time.
constexpr int kUpdatesPerSecond = 100;

// Updates until the condition holds. A load under way is waited for without
// updates, so that the game before a level is the same on every run however
// busy the machine is.
bool UpdateUntil(GameApp& app, const std::function<bool()>& done, int updates);

// A started game given one player who has switched the helps off, updated until
// its menu is shown; false when the menu never came.
bool ReachMenuAsNewPlayer(GameApp& app);

// The level opened from the menu as the level map opens it, in place, its grid
// dealt again from the seed so that the game is the same on every run.
CSimpleBoard* OpenLevelFromMenu(GameApp& app, const std::string& path, uint32_t seed);

// The goal parts of a level (anchors, the compass): the cells that sink out
// through the bottom row to be collected. Each is on the grid, on its way down
// off the grid, or credited to the player, never none of these: a part lost on
// its way leaves the level unwinnable.
class GoalPartTally {
public:
    // The parts on the grid of a level as dealt, before any is taken.
    explicit GoalPartTally(CSimpleBoard* board);

    // Whether the level has goal parts at all.
    bool Any() const { return !dealt.empty(); }

    // Parts neither held by the grid nor credited (below zero: credited more
    // than once); each kind that does not add up is described in `why`.
    int Missing(CSimpleBoard* board, std::string* why = nullptr) const;

    // The parts of a kind on the grid and sinking off it, not yet credited.
    static int Held(CSimpleBoard* board, const std::string& name);

private:
    std::vector<std::pair<std::string, int>> dealt;
};

// What the plain player chooses, read from the board alone: the programs that
// play through input of their own click what it chooses.
namespace plainmoves {

// The player's goals still open, by name.
std::vector<std::string> OpenGoals(CSimpleBoard* board);

// Whether the board takes the player's move now: playing, not paused, its cells
// still, in place, and the player's turn.
bool TakesAMove(CSimpleBoard* board);

// Where a shot helps most: the nearest cell beneath an open goal part that has
// to sink (coins piled under it can hold it up for long), else the lowest cell
// of an open goal's kind that a shot can hit; null when there is none.
CCell* GoalCell(CSimpleBoard* board);

// The biggest shot kind (1 to 4) whose button is ready; 0 when none is.
int ReadyShot(CSimpleBoard* board);

// Every swap of two neighbours that makes a run, scored: cells taken from below
// an open goal part that sinks (it comes down), then cells of open goal kinds,
// then cells at all. False when no swap makes a run.
bool BestSwap(CSimpleBoard* board, CCell*& first, CCell*& second);

// A swap for the first of the kinds, in their order, that has a run to make
// ("any" for any kind): how a player who wants some kinds, or wants to leave
// some alone, plays. `mover` is clicked first, then `gap`. False when none.
bool SwapOfKinds(CSimpleBoard* board, const std::vector<std::string>& kinds, CCell*& mover, CCell*& gap);

} // namespace plainmoves

class PlainPlayer {
public:
    explicit PlainPlayer(GameApp& app, int thinkingUpdates = 0);

    // Called after every update the player runs (an invariant checked on each).
    std::function<void(CSimpleBoard*)> afterUpdate;
    int shotsFired = 0;
    int moves = 0;

    CSimpleBoard* Board() const;
    void Update(CSimpleBoard* board);
    void Click(float x, float y);
    void ClickCell(const CCell* cell);
    // A click in the middle of a shot button.
    void ClickButton(ButtonWidget* button);

    // Updates until the board takes the player's move; false when the level
    // left play first. A grid without moves is shuffled once the player has
    // read why; a help that opens is read and closed.
    bool WaitForPlayersMove(CSimpleBoard* board);

    // The board takes the move, then the thinking time passes (the air runs
    // on), then the board still takes it.
    bool ThinkOfAMove(CSimpleBoard* board);

    // The biggest ready shot at a cell of an open goal, else the best swap.
    bool PlayTurn(CSimpleBoard* board);

    // Plays until the level leaves the state Playing; the state it ends in.
    SimpleBoardState PlayToTheEnd(CSimpleBoard* board, int maxTurns = 600);

private:
    GameApp& app;
    int thinkingUpdates;
};
