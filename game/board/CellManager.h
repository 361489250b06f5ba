// The grid of one match-three level. It owns the cells, knows the grid's
// geometry and the level's cell settings, finds and removes runs, lets cells
// fall and new ones be born, reshuffles a grid without moves, and answers the
// move searches that the hint, the births, the computer opponent and the turn
// machine rely on. Places are (column, row), row 0 at the top; every scan runs
// column by column, each column from row 0 down, and the first hit wins.
// One manager per open match-three board; main thread only.
//
// Sources: data, settings and lifecycle (CellManager.cpp); grid access and cell
// queries (CellManagerGrid.cpp); move search and match tests
// (CellManagerSearch.cpp); matching, runs and removal (CellManagerMatch.cpp);
// falling, births and reshuffles (CellManagerFall.cpp); player input and drawing
// (CellManagerInput.cpp); the computer opponent (CellManagerOpponent.cpp); the
// turn phases (CellManagerTurns.cpp).
#pragma once

#include "game/board/CellConfig.h"
#include "game/board/LevelGrid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BoardAppServices;
class CBaseBoard;
class CCell;
class PaintedPieces;
class CRandomPicker;
class Graphics;
class MatchBoardRules;
class SoundInstance;

enum CellManagerPhase : int {
    PHASE_WAITING_FOR_MOVE = 0,
    PHASE_RESOLVING_MATCHES = 1,
    PHASE_FALLING = 2,
    PHASE_REFILLING_AND_CHECKING_MOVES = 3,
    PHASE_AI_THINKING = 4,
};

// A place that is given a kind when the manager is made.
struct CollectCellEntry {
    int x = 0;
    int y = 0;
    std::string config;
};

// A run of exactly `count` cells of the named kind ("any" for every kind) queues
// `bonusConfig` for the next birth.
struct BonusRule {
    std::string collectName;
    int count = 0;
    std::string bonusConfig;
};

class CCellManager {
public:
    // How far construction goes: a whole first grid, or only the settings and an
    // empty grid that the caller fills place by place (editors and tests).
    enum class Build { FullGrid, EmptyGrid };

    // Bounds on loops that would otherwise repeat until chance allows: passes
    // of the start-up move search, birth picks against the birth limits, and
    // whole reshuffles.
    static constexpr int kMaxStartPasses = 200;
    static constexpr int kMaxBirthPicks = 100;
    static constexpr int kMaxReshuffles = 200;
    static constexpr int kMaxGridSide = LevelGrid::kMaxSide;
    static constexpr int kMaxCellSize = LevelGrid::kMaxCellSize;
    static constexpr int kMaxAreaOffset = LevelGrid::kMaxOrigin;

    CCellManager(BoardAppServices* app, const std::string& levelPath, Build build = Build::FullGrid);
    ~CCellManager();
    CCellManager(const CCellManager&) = delete;
    CCellManager& operator=(const CCellManager&) = delete;

    // Data and settings.
    void ReadSettings();
    void CreateGrid();
    // False when the level's kinds could not make a first grid with a move
    // within the bound; the board then refuses the level.
    bool IsPlayable() const { return playable; }
    // Why a kind file the level names was refused (the first one), as the
    // board's refusal of the level says it; empty when none was.
    const std::string& GetKindFault() const { return kindFault; }

    // Cell kinds. Each file is read once a level; its kind, texts shared, is
    // kept in the kind table.
    CCellConfig ReadCellConfig(const std::string& path);
    // Notes the first reason the level cannot be loaded, naming the file on
    // standard error as well.
    void NoteKindFault(const std::string& file, const std::string& fault);
    CCellConfig GetCellConfig(const std::string& path);
    int GetKindId(const std::string& text);
    int CountCellsOfFile(const std::string& path);

    // Grid access and cell queries.
    CCell* GetCell(int column, int row) const;
    void SetCell(int column, int row, CCell* cell);
    CCell* CellAtPoint(int x, int y) const;
    bool AreAllCellsStill() const;
    // The board at rest: the turn machine waits for a move (or the rival thinks),
    // no cell falls, slides, bounces or waits to drop in, and none sinks out.
    bool IsAtRest() const;
    void ForgetCell(CCell* cell);
    bool IsFreeCellPlace(int column, int row) const;
    int FindLandingRow(int column, int row) const;
    CCell* FindCellByName(const std::string& query) const;
    void UpdateCells();
    void StartCellTimers();
    void ScaleDifficultyWeights(int restarts);
    void ResetIdleTime(bool force);
    void HandleMouseUp(int x, int y, int clickCount);
    bool IsPlayersTurn() const { return !opponentsTurn; }
    bool IsPlayersMove() const { return !opponentsMove; }
    bool IsCompetition() const { return competition; }
    bool HasCollectCells() const { return !collectPlaces.empty(); }

    // Player input and drawing. Points are window pixels; the manager divides
    // them by the screen scale. The click code is a MouseClickCode.
    void HandleMouseDown(int x, int y, int clickCode);
    void HandleMouseDrag(int x, int y);
    // Exchanges the two cells' grid places at once and slides each to the other's.
    void StartSwap(CCell* first, CCell* second, float speed);
    void Draw(Graphics& g);
    void DrawFreeCells(Graphics& g, std::pair<float, float> offset);
    void DrawHint(Graphics& g, std::pair<float, float> offset);
    // Where the two hint arrows are drawn (in screen pixels) and which way they point.
    struct HintArrows {
        bool shown = false;
        bool upright = false;
        float forwardX = 0, forwardY = 0, backwardX = 0, backwardY = 0;
    };
    HintArrows PlaceHintArrows(std::pair<float, float> offset) const;
    // What Draw would draw now, as pieces: each cell, the leaving cells, the
    // free places and the hint.
    void DescribeDrawing(PaintedPieces& pieces) const;
    // The pair the hint's arrows point between while they are shown; nulls when not.
    std::pair<CCell*, CCell*> ShownHintPair() const;
    // One swing of the hint's arrows.
    void StepHint();

    // Turn phases: one tick of the turn machine (10 ms of game time).
    void Update();
    // Milliseconds of wall-clock time; bounds only the breaking of runs that
    // births made. Tests hand in a clock of their own.
    using Clock = std::function<uint64_t()>;
    void SetClock(Clock clock);
    int GetComboCount() const { return comboCount; }
    void SetComboCount(int count) { comboCount = count; }
    bool IsMoveStarted() const { return moveStarted; }
    void SetMoveStarted(bool started) { moveStarted = started; }
    const std::vector<CCell*>& GetShotPreviewCells() const { return shotPreviewCells; }

    // Computer opponent: makes its choice into the opponent pair, or into the
    // opponent shot cells with the shooting flag set.
    void ChooseAiMove();
    bool IsOpponentShooting() const { return opponentShoots; }
    const std::vector<CCell*>& GetOpponentShotCells() const { return opponentShotCells; }
    float GetThinkTimer() const { return thinkTimer; }
    float GetCursorFrame() const { return cursorFrame; }
    void SetCursorFrame(float frame) { cursorFrame = frame; }

    // Move search and match tests.
    bool HasRemovableCells() const;
    bool HasMatches() const;
    bool FindHorizontalThreeMove(CCell*& gap, CCell*& mover, const std::string& filter) const;
    bool FindVerticalThreeMove(CCell*& gap, CCell*& mover, const std::string& filter) const;
    bool FindHorizontalFourMove(CCell*& gap, CCell*& mover, const std::string& filter) const;
    bool FindVerticalFourMove(CCell*& gap, CCell*& mover, const std::string& filter) const;
    std::pair<float, float> MeasureRunCross(int column, int row, int& rightCount) const;

    // Matching, runs and removal.
    bool FindMatches(std::vector<CCell*>& cells) const;
    int EvaluateRuns();
    void OnRun(int length, const std::string& kindName, int column, int row);
    void PlayRemovalSounds(const std::vector<CCell*>& cells);
    bool CollectBlock(int column, int row, std::vector<CCell*>& cells) const;
    void Explode(int column, int row);
    std::vector<CCell*> GetShotCells(int x, int y, int shotKind) const;
    // Hands one cell to the board's removal; when the board lets it go the place
    // is emptied, the cell forgotten and deleted. True when it went.
    bool RemoveCell(CCell* cell, bool count);

    // Falling, births and reshuffles.
    bool StepFall();
    void Refill(bool initial);
    std::string ChooseBirthConfig(bool usePending);
    void RerollMatchedCells(const std::vector<CCell*>& cells);
    void RerollFallingNewborns();
    // False when no kind mix with a move was found within the bound; the board
    // has then been told to end the level.
    bool Reshuffle();
    void TurnCellsIntoCoins(const std::string& kindName, int count);
    int CountMoves() const;
    void CollectKindNames(std::vector<std::string>& names) const;

    // Geometry and state.
    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    int GetCellSize() const { return cellSize; }
    int GetAreaX() const { return areaX; }
    int GetAreaY() const { return areaY; }
    int GetPhase() const { return phase; }
    void SetPhase(int newPhase) { phase = newPhase; }
    float GetIdleTime() const { return idleTime; }
    void SetIdleTime(float seconds) { idleTime = seconds; }
    CCell* GetSelectedCell() const { return selectedCell; }
    void SetSelectedCell(CCell* cell) { selectedCell = cell; }
    // The grid takes no more moves: nothing is selected, no ring of the
    // player's shows, and a press held on the grid drags nothing.
    void DropSelection();
    std::pair<CCell*, CCell*> GetSwapPair() const { return { swapFirst, swapSecond }; }
    void SetSwapPair(CCell* first, CCell* second);
    std::pair<CCell*, CCell*> GetHintPair() const { return { hintFirst, hintSecond }; }
    std::pair<CCell*, CCell*> GetOpponentPair() const { return { opponentFirst, opponentSecond }; }
    void SetOpponentPair(CCell* first, CCell* second);
    void SetOpponentsMove(bool opponent) { opponentsMove = opponent; }
    void SetOpponentsTurn(bool opponent) { opponentsTurn = opponent; }
    bool IsDragging() const { return dragging; }
    void SetDragging(bool drag) { dragging = drag; }
    const std::vector<std::string>& GetPendingBirths() const { return pendingBirths; }
    const std::map<std::string, int>& GetBirthLimits() const { return birthLimits; }
    const std::vector<BonusRule>& GetBonusRules() const { return bonusRules; }
    const std::vector<FreeCellEntry>& GetFreePlaces() const { return freePlaces; }
    const std::vector<CollectCellEntry>& GetCollectPlaces() const { return collectPlaces; }
    const std::map<std::string, float>& GetDynamicDifficulty() const { return dynamicDifficulty; }
    const std::vector<CCell*>& GetLeavingCells() const { return leavingCells; }
    CRandomPicker& GetBirthPicker() { return *birthPicker; }
    float GetSeeChance() const { return seeChance; }
    float GetFourChance() const { return fourChance; }
    float GetThinkTime() const { return thinkTime; }
    SoundInstance* GetSelectedExplosionSound() const { return selectedExplosionSound; }
    std::pair<float, float> effectPoint { -100.0f, -100.0f };

private:
    // Turn phases.
    void UpdateWaiting();
    void UpdateThinking();
    // False when the no-moves dialog opened: the tick ends there.
    bool UpdateRefilling();
    void UpdateResolving();
    // The move searches of a quiet board and after births; false when the no-
    // moves dialog was opened.
    bool SearchMovesAfterBirths();
    bool SearchMovesOnQuietBoard();
    void ShowComboEffect();
    void ApplyTurnRule(int longest);
    void AdvanceCursorFrame();
    void ShowCursor(const std::string& path);
    void ShowThinkingCursorFrame();
    // The player's swap of the selected cell with q (click or drag).
    void SwapSelectedWith(CCell* q);
    std::pair<int, int> PointerInDesignUnits() const;
    uint64_t NowMilliseconds() const;
    using Finder = bool (CCellManager::*)(CCell*&, CCell*&, const std::string&) const;
    struct FinderCase {
        int run[3]; // indexes of the window cells that must share a kind
        int runCount;
        int gap; // index of the odd cell
        int movers[3][2]; // mover places relative to the scan place
        int moverCount;
    };

    bool FindMove(const std::vector<FinderCase>& cases, bool horizontal, int windowLength, CCell*& gap, CCell*& mover,
        const std::string& filter) const;
    bool FindAnyMove(const std::string& filter, CCell*& gap, CCell*& mover) const;
    bool IsSpent(const CCell* cell) const;
    bool SameKind(const CCell* a, const CCell* b) const;
    CBaseBoard* Board() const;
    MatchBoardRules* Rules() const;
    void BuildFirstGrid();
    void BreakStartRuns(int& rerollsLeft);

    BoardAppServices* app;
    std::string levelPath;
    std::vector<CCell*> grid; // owned
    std::unique_ptr<CRandomPicker> birthPicker;
    std::map<std::string, float> dynamicDifficulty;
    CCell* selectedCell = nullptr;
    int phase = PHASE_WAITING_FOR_MOVE;
    std::vector<FreeCellEntry> freePlaces;
    std::vector<CollectCellEntry> collectPlaces;
    std::map<std::string, CCellConfig> kindCache;
    int columns = 10;
    int rows = 10;
    int areaY = 100;
    int areaX = 100;
    int cellSize = 60;
    std::vector<std::string> pendingBirths;
    std::map<std::string, int> birthLimits;
    std::vector<BonusRule> bonusRules;
    CCell* swapFirst = nullptr;
    CCell* swapSecond = nullptr;
    CCell* hintFirst = nullptr;
    CCell* hintSecond = nullptr;
    CCell* oxygenHintFirst = nullptr;
    CCell* oxygenHintSecond = nullptr;
    float idleTime = 0;
    SoundInstance* selectedExplosionSound = nullptr;
    bool moveStarted = false;
    bool opponentsTurn = false;
    bool competition = false;
    CCell* opponentFirst = nullptr;
    CCell* opponentSecond = nullptr;
    bool opponentsMove = false;
    float seeChance = 0;
    float fourChance = 0;
    float thinkTime = 1.5f;
    bool dragging = false;
    std::map<std::string, int> idMap;
    std::vector<CCell*> leavingCells; // owned
    bool playable = true;
    std::string kindFault;
    int comboCount = 0;
    std::vector<CCell*> shotPreviewCells; // not owned: grid cells
    std::vector<CCell*> opponentShotCells; // not owned: grid cells
    bool opponentShoots = false;
    float thinkTimer = 0;
    float cursorFrame = 0;
    int pressX = 0;
    int pressY = 0;
    float hintOffset = 0;
    float hintDirection = 1;
    Clock clock;
};
