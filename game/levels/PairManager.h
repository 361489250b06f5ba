// The card grid of a pairs level: reads its layout and card kinds from the level
// file, deals the cards face down in pairs, turns them two at a time on the
// player's clicks, collects two of one kind and turns unequal ones back. The
// pairs board owns it, forwards clicks, updates and draws it, and is told of
// every collected card. Grid places are (column, row), row 0 at the top. Main
// thread only (it draws from the process-wide random generator).
#pragma once

#include "game/board/LevelGrid.h"
#include "game/levels/PairCard.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CRandomPicker;
struct KindFile;
class EffectsHost;
class Graphics;

// Told of each card of a collected pair while the card still exists.
class PairCollector {
public:
    virtual ~PairCollector() = default;
    virtual void OnCardCollected(CPairCard* card) = 0;
};

class CPairManager {
public:
    static constexpr int kMaxGridSide = LevelGrid::kMaxSide;
    // Tries of one pick before the cell files count as used up.
    static constexpr int kMaxPickTries = 1000;

    CPairManager(EffectsHost* app, const std::string& levelPath, PairCollector* collector);
    ~CPairManager();
    CPairManager(const CPairManager&) = delete;
    CPairManager& operator=(const CPairManager&) = delete;

    // One update while the board is played: turn the cards, then collect a
    // matching pair once its cards are fully turned.
    void Update();
    // x, y in design units; only the left single click (code 1) counts.
    void HandleClick(float x, float y, int clickCode);
    void Draw(Graphics* g, float offsetX, float offsetY, int tick);
    bool NoPairsLeft() const;
    void Destroy();

    // Empty when the level's grid can be played; else why it cannot.
    const std::string& GetError() const { return error; }

    CPairCard* GetCell(int column, int row) const;
    void SetCell(int column, int row, CPairCard* card);
    CPairCard* CardAt(float x, float y) const;
    bool IsOpen(const CPairCard* card) const;
    bool IsFreeCell(int column, int row) const;
    int CountCardsOfConfig(const std::string& path) const;
    int CountEmptyCells() const;
    int CountCards() const;
    const std::vector<CPairCard*>& GetOpenCards() const { return openCards; }
    const PairCardConfig& GetCardConfig(const std::string& path);
    // The kind every card of the cell file shares, read the first time it is asked
    // for; a kind the level cannot use (a name longer than a cell kind's may be)
    // refuses the level (GetError).
    const std::shared_ptr<const PairCardConfig>& SharedCardConfig(const std::string& path);
    // `refusal`, when given, says why a file cannot be used ("has a name longer
    // than 64 characters"); the kind then has no name.
    static PairCardConfig ReadCardConfig(const std::string& path, std::string* refusal = nullptr);
    // The same from the file's items as read ahead (KindFiles.h); a null file is
    // a file that cannot be opened.
    static PairCardConfig CardConfigFromKindFile(
        const std::string& path, const KindFile* file, std::string* refusal = nullptr);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetCellSize() const { return cellSize; }
    int GetOriginX() const { return originX; }
    int GetOriginY() const { return originY; }

private:
    void ReadSettings();
    // Notes the first reason the level cannot be played, naming the file on
    // standard error as well.
    void NoteError(const std::string& file, const std::string& text);
    void BuildGrid();
    void DealCards();
    bool PickRandomEmptyCell(int& column, int& row) const;
    // False when no listed cell file can be picked any more.
    bool PickConfig(std::string& path);
    std::vector<CPairCard*> CollectNeighbours(int column, int row) const;
    bool NeighbourHasPath(int column, int row, const std::string& path) const;
    CPairCard* MakeCard(const std::string& path, int column, int row);
    void FadeCards();
    void ResolveOpenCards(bool wait);
    void ToggleCard(CPairCard* card);
    void ClearOpenCards();
    void CollectOpenCards();

    EffectsHost* app;
    PairCollector* collector;
    std::string levelPath;
    std::vector<CPairCard*> grid; // owned; column + row * width
    std::unique_ptr<CRandomPicker> picker;
    std::map<std::string, float> weights; // of the listed cell files, summed per path
    std::vector<std::pair<int, int>> freeCells;
    std::vector<bool> freeMask; // the free places inside the grid, by grid index
    std::map<std::string, std::shared_ptr<const PairCardConfig>> cardConfigs;
    int width = 10;
    int height = 10;
    int originY = 100;
    int originX = 100;
    int cellSize = 60;
    int cardsPerTurn = 2;
    std::vector<CPairCard*> openCards;
    std::map<std::string, int> maxEquals;
    std::map<std::string, int> dealtCounts; // cards made of each cell file
    std::vector<int> emptyPlaces; // while dealing: the empty places' ranks in the deal's order
    std::string error;
};
