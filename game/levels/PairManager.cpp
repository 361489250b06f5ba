// The pairs card grid: reading, the deal, clicks and collection.
#include "game/levels/PairManager.h"

#include "framework/core/Common.h"
#include "framework/core/RandomGenerator.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/Refusals.h"
#include "game/app/EffectsHost.h"
#include "game/app/KindFiles.h"
#include "game/app/RandomPicker.h"
#include "game/app/TextNumbers.h"
#include "game/board/CellConfig.h"

#include <algorithm>

namespace {

// Builds a grid of face-down cards from a level file and plays the pairs game on it. Construction
// reads the settings, then deals: each card drawn by weight gets a partner of the same kind at a
// random empty place, as long as one is left. After that a click changes the list of open cards,
// and Update turns cards toward open or closed by that list and collects an equal pair. The grid
// owns the cards and the open list only points into it, so a card has to leave both before it is
// deleted.
constexpr int kMaxClashes = 100;
// Passes of the one-in-ten place draw before the first empty place is taken.
constexpr int kMaxPlacePasses = 1000;

} // namespace

CPairManager::CPairManager(EffectsHost* app, const std::string& levelPath, PairCollector* collector)
    : app(app)
    , collector(collector)
    , levelPath(levelPath)
    , picker(std::make_unique<CRandomPicker>())
{
    // The settings come first: the grid's size, free places, weights and limits all feed the deal,
    // and an error noted here keeps BuildGrid from making a grid.
    ReadSettings();
    BuildGrid();
}

CPairManager::~CPairManager()
{
    Destroy();
}

void CPairManager::Destroy()
{
    // The grid holds owning raw pointers, so the cards are deleted here; openCards points at the
    // same cards and is emptied without deleting. A second call finds an empty grid and no picker
    // and does nothing more. Width and height keep their values, which is why GetCell also tests
    // for an empty grid.
    for (CPairCard*& card : grid) {
        delete card;
        card = nullptr;
    }
    grid.clear();
    openCards.clear();
    if (picker)
        picker->Clear();
    picker.reset();
    weights.clear();
    freeCells.clear();
    freeMask.clear();
    dealtCounts.clear();
    cardConfigs.clear();
    maxEquals.clear();
}

void CPairManager::ReadSettings()
{
    LevelGrid read;
    // When the grid cannot be read, the default 10 by 10 stays with no kind listed, so the deal
    // finds nothing to pick and leaves the places empty.
    if (!ReadLevelGrid(levelPath, read))
        return;
    width = read.columns;
    height = read.rows;
    cellSize = read.cellSize;
    originX = read.originX;
    originY = read.originY;
    for (const FreeCellEntry& place : read.freePlaces)
        freeCells.emplace_back(place.x, place.y);
    for (const LevelGrid::Kind& kind : read.kinds) {
        picker->Add(kind.path.c_str(), kind.weight);
        // A path listed twice, with weights 2 and 3, counts as 5 here, while the picker gets both
        // entries.
        weights[kind.path] += kind.weight;
    }
    maxEquals = std::move(read.maxEquals);
    // A grid that is empty, absurdly large, made of cards of no size or of
    // cards placed beyond any screen cannot be played; the board refuses such a
    // level, naming the first value out of its range. So is one naming more
    // kinds than a level may.
    if (read.tooManyKinds)
        NoteError(levelPath, "This level cannot be played: " + TooManyKindsRefusal("card") + ".");
    else if (!read.refusals.empty())
        NoteError(levelPath, "This level cannot be played: its card grid's " + read.refusals.front() + ".");
    if (!error.empty())
        width = height = 0; // nothing to walk over
}

void CPairManager::BuildGrid()
{
    if (!error.empty())
        return;
    // Null marks an empty place. The place (column, row) has the index column + row * width: in a
    // grid 10 wide, column 3 of row 2 is 23.
    grid.assign(static_cast<size_t>(width) * static_cast<size_t>(height), nullptr);
    // A level may list many free places; the deal asks about them at every step.
    freeMask.assign(grid.size(), false);
    // Free places outside the grid are dropped, since their index would fall on another place or
    // beyond the mask.
    for (const auto& [column, row] : freeCells)
        if (column >= 0 && column < width && row >= 0 && row < height)
            freeMask[static_cast<size_t>(column + row * width)] = true;
    DealCards();
}

CPairCard* CPairManager::GetCell(int column, int row) const
{
    // Asking beyond the edge gives null, so CollectNeighbours can look around a corner card
    // without tests of its own.
    if (grid.empty() || column < 0 || column >= width || row < 0 || row >= height)
        return nullptr;
    return grid[static_cast<size_t>(column + row * width)];
}

void CPairManager::SetCell(int column, int row, CPairCard* card)
{
    if (grid.empty() || column < 0 || column >= width || row < 0 || row >= height)
        return;
    // The card that stood here is not deleted: whoever replaces or clears it has to free it, as
    // CollectOpenCards does.
    grid[static_cast<size_t>(column + row * width)] = card;
}

bool CPairManager::IsFreeCell(int column, int row) const
{
    if (column < 0 || column >= width || row < 0 || row >= height || freeMask.empty())
        return false;
    return freeMask[static_cast<size_t>(column + row * width)];
}

int CPairManager::CountCardsOfConfig(const std::string& path) const
{
    // This counts the cards still in the grid; dealtCounts keeps the number dealt and does not
    // fall when cards are collected.
    int count = 0;
    for (const CPairCard* card : grid)
        if (card && card->GetConfig().path == path)
            ++count;
    return count;
}

int CPairManager::CountCards() const
{
    return static_cast<int>(std::count_if(grid.begin(), grid.end(), [](const CPairCard* card) { return card; }));
}

int CPairManager::CountEmptyCells() const
{
    if (grid.empty())
        return 0;
    int count = 0;
    for (int column = 0; column < width; ++column)
        for (int row = 0; row < height; ++row)
            if (!GetCell(column, row) && !IsFreeCell(column, row))
                ++count;
    return count;
}

bool CPairManager::PickRandomEmptyCell(int& column, int& row) const
{
    // The empty places in the order of the pass; the full ones draw nothing.
    for (int key : emptyPlaces)
        if (RandomBelow(10) == 9) {
            // This undoes the rank made in DealCards. With a height of 8, rank 19 is column 2 and
            // row 7 - 3 = 4. Each place is taken with a chance of one in ten, so a whole pass can
            // end without a choice and the caller has to ask again.
            column = key / height;
            row = height - 1 - key % height;
            return true;
        }
    return false;
}

bool CPairManager::PickConfig(std::string& path)
{
    // A kind can be picked while its summed weight is above 0 and fewer cards of it have been
    // dealt than its limit. A kind without an entry in maxEquals has no limit.
    const auto pickable = [this](const std::string& candidate) {
        auto weight = weights.find(candidate);
        if (weight == weights.end() || weight->second <= 0)
            return false;
        auto limit = maxEquals.find(candidate);
        if (limit == maxEquals.end())
            return true;
        auto count = dealtCounts.find(candidate);
        return (count == dealtCounts.end() ? 0 : count->second) < limit->second;
    };
    // The picker knows nothing of the limits, so unusable picks are thrown away and drawn again.
    // The full check over the kinds runs once, after the eleventh miss; one check is enough
    // because no card is dealt during a pick. On failure path keeps its old value.
    for (int tries = 0; tries < kMaxPickTries; ++tries) {
        std::string candidate = picker->Pick();
        if (pickable(candidate)) {
            path = std::move(candidate);
            return true;
        }
        // Every listed file at its limit, or weighted 0: picking again would
        // never end.
        if (tries == 10
            && std::none_of(weights.begin(), weights.end(), [&](const auto& entry) { return pickable(entry.first); }))
            return false;
    }
    return false;
}

std::vector<CPairCard*> CPairManager::CollectNeighbours(int column, int row) const
{
    std::vector<CPairCard*> neighbours;
    // Diagonal places count too, so a card has up to eight neighbours; empty places are left out.
    for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr)
            if ((dc != 0 || dr != 0))
                if (CPairCard* card = GetCell(column + dc, row + dr))
                    neighbours.push_back(card);
    return neighbours;
}

bool CPairManager::NeighbourHasPath(int column, int row, const std::string& path) const
{
    for (const CPairCard* card : CollectNeighbours(column, row))
        if (card->GetConfig().path == path)
            return true;
    return false;
}

const PairCardConfig& CPairManager::GetCardConfig(const std::string& path)
{
    return *SharedCardConfig(path);
}

// The reference points into the map and stays valid while further kinds are added, because a
// std::map does not move its entries. Destroy ends it.
const std::shared_ptr<const PairCardConfig>& CPairManager::SharedCardConfig(const std::string& path)
{
    auto found = cardConfigs.find(path);
    if (found == cardConfigs.end()) {
        // Read with the level's load; one it did not read is refused (where
        // nothing reads ahead, read here).
        const std::shared_ptr<const KindFile> file = KindFileForBoard(app ? app->GetPreparedKinds() : nullptr, path);
        std::string refusal;
        // A refused kind is stored like a good one, so its file is not looked up again for the
        // next card.
        auto config = std::make_shared<const PairCardConfig>(CardConfigFromKindFile(path, file.get(), &refusal));
        if (!refusal.empty())
            NoteError(path, "This level cannot be played: the card kind " + path + " " + refusal + ".");
        found = cardConfigs.emplace(path, std::move(config)).first;
    }
    return found->second;
}

void CPairManager::NoteError(const std::string& file, const std::string& text)
{
    // The first reason wins. One noted by ReadSettings prevents the deal; one found while a card
    // is being made leaves the dealing to run on, and the owner learns of it through GetError.
    if (!error.empty())
        return;
    error = text;
    // Named on standard error too, in the words of the level's error box.
    platform::TellRefusedForReason(file, text);
}

PairCardConfig CPairManager::ReadCardConfig(const std::string& path, std::string* refusal)
{
    const std::shared_ptr<const KindFile> file = ReadKindFile(path);
    return CardConfigFromKindFile(path, file.get(), refusal);
}

PairCardConfig CPairManager::CardConfigFromKindFile(const std::string& path, const KindFile* file, std::string* refusal)
{
    // A null file and a refused one both end with the path, no name, and score and oxygen at 0.
    // The null file gives no refusal text.
    PairCardConfig config;
    config.path = path;
    if (file && !file->refusal.empty()) {
        if (refusal)
            *refusal = "cannot be used: " + file->refusal;
    } else if (file) {
        for (const KindFileItem& node : file->items) {
            if (node.element == u"Root_Element") {
                if (const std::u16string* name = node.FindAttribute(u"name")) {
                    // A name is a word, as a cell kind's is: a longer one is
                    // refused before it is narrowed.
                    if (name->size() > kMaxCellKindNameLength) {
                        if (refusal)
                            *refusal
                                = "has a name longer than " + std::to_string(kMaxCellKindNameLength) + " characters";
                        // Starting afresh also drops a score or oxygen value read from earlier
                        // items, and the break keeps later items from filling the kind again.
                        config = PairCardConfig();
                        config.path = path;
                        break;
                    }
                    config.name = WideToNarrow(*name);
                }
                if (const std::u16string* score = node.FindAttribute(u"scores"))
                    config.score = ReadLeadingInt(*score);
            } else if (node.element == u"oxigen") {
                // Each oxigen element gives the card's oxygen anew: one without
                // a value gives none, whatever an earlier one gave.
                const std::u16string* value = node.FindAttribute(u"value");
                config.oxygen = value ? static_cast<float>(ReadLeadingInt(*value)) : 0.0f;
            }
        }
    }
    // The prefix is there even for a kind without a name, so imageId is not empty and the card's
    // own fallback is not used for kinds read here.
    config.imageId = "IMAGE_CELL_" + ToUpperCase(config.name);
    return config;
}

CPairCard* CPairManager::MakeCard(const std::string& path, int column, int row)
{
    // The place must be empty and inside the grid: SetCell hands the card to the grid, which owns
    // it from then on. Both cards of a pair come through here, so dealtCounts counts cards, not
    // pairs.
    auto* card = new CPairCard(app, SharedCardConfig(path));
    ++dealtCounts[path];
    card->SetCell(column, row);
    card->SetSize(cellSize);
    card->SetOrigin(static_cast<float>(originX), static_cast<float>(originY));
    SetCell(column, row, card);
    return card;
}

void CPairManager::DealCards()
{
    // Each empty place by its rank in the deal's order: columns from the left,
    // rows from the bottom.
    emptyPlaces.clear();
    // This walk is the same as the deal's below, so the ranks are pushed in rising order, which
    // the binary search in fill relies on.
    for (int column = 0; column < width; ++column)
        for (int row = height - 1; row >= 0; --row)
            if (!IsFreeCell(column, row) && !GetCell(column, row))
                emptyPlaces.push_back(column * height + (height - 1 - row));
    const auto fill = [this](const std::string& path, int column, int row) {
        // Filling a place also takes its rank off the list, so the random choice of a partner's
        // place cannot land on a card.
        MakeCard(path, column, row);
        const int key = column * height + (height - 1 - row);
        auto found = std::lower_bound(emptyPlaces.begin(), emptyPlaces.end(), key);
        if (found != emptyPlaces.end() && *found == key)
            emptyPlaces.erase(found);
    };

    bool usedUp = false; // every kind at its limit: the rest of the grid stays empty
    for (int column = 0; column < width && !usedUp; ++column) {
        for (int row = height - 1; row >= 0 && !usedUp; --row) {
            if (IsFreeCell(column, row) || GetCell(column, row))
                continue;
            std::string path;
            usedUp = !PickConfig(path);
            // A kind that already lies next to this place is drawn again, up to 100 times; after
            // that the clash is accepted, so a level with a single kind can still be dealt.
            for (int clashes = 0; !usedUp && clashes < kMaxClashes && NeighbourHasPath(column, row, path); ++clashes)
                usedUp = !PickConfig(path);
            if (usedUp)
                break;
            fill(path, column, row);

            if (emptyPlaces.empty())
                continue; // the odd card out has no partner
            int partnerColumn = 0;
            int partnerRow = 0;
            // The first card is already in the grid, so a place beside it counts as a clash and
            // the partner tends to land elsewhere. After 100 clashes the next place is taken as it
            // is, which ends the loop when the last empty places all touch a card of this kind.
            for (int clashes = 0;; ++clashes) {
                bool found = false;
                for (int pass = 0; pass < kMaxPlacePasses && !found; ++pass)
                    found = PickRandomEmptyCell(partnerColumn, partnerRow);
                if (!found) {
                    // Beyond all likelihood; take the first empty place in order.
                    partnerColumn = emptyPlaces.front() / height;
                    partnerRow = height - 1 - emptyPlaces.front() % height;
                }
                if (clashes >= kMaxClashes || !NeighbourHasPath(partnerColumn, partnerRow, path))
                    break;
            }
            fill(path, partnerColumn, partnerRow);
        }
    }
    emptyPlaces.clear();
}

CPairCard* CPairManager::CardAt(float x, float y) const
{
    for (int column = 0; column < width; ++column)
        for (int row = 0; row < height; ++row)
            if (CPairCard* card = GetCell(column, row); card && card->ContainsPoint(x, y))
                return card;
    return nullptr;
}

bool CPairManager::IsOpen(const CPairCard* card) const
{
    return std::find(openCards.begin(), openCards.end(), card) != openCards.end();
}

bool CPairManager::NoPairsLeft() const
{
    std::map<std::string, int> counts;
    // The second card found of one path ends the search. Single cards left over do not count as a
    // pair, and an empty grid gives true.
    for (const CPairCard* card : grid)
        if (card && ++counts[card->GetConfig().path] > 1)
            return false;
    return true;
}

void CPairManager::Update()
{
    // Fading goes first, so a pair whose second card reaches cover 0 in this update is collected
    // in the same update.
    FadeCards();
    ResolveOpenCards(true);
}

void CPairManager::FadeCards()
{
    for (CPairCard* card : grid)
        if (card)
            card->Fade(IsOpen(card));
}

void CPairManager::ResolveOpenCards(bool wait)
{
    if (static_cast<int>(openCards.size()) != cardsPerTurn)
        return;
    // Update waits for the turn to finish, a click does not. The wait looks at the cards opened
    // after the first, not at the first itself.
    if (wait)
        for (size_t i = 1; i < openCards.size(); ++i)
            if (!openCards[i]->IsTurned())
                return;
    // Comparing each card with the one before it is enough: if all neighbours in the list are
    // equal, all are.
    for (size_t i = 1; i < openCards.size(); ++i)
        if (openCards[i]->GetConfig().name != openCards[i - 1]->GetConfig().name)
            return; // unequal cards stay turned until the next click
    CollectOpenCards();
}

void CPairManager::CollectOpenCards()
{
    std::vector<CPairCard*> collected;
    // The swap empties openCards before the collector is called, so a collector that looks at the
    // board finds no open card that is about to be deleted.
    collected.swap(openCards);
    for (CPairCard* card : collected) {
        if (collector)
            collector->OnCardCollected(card);
        int column = 0;
        int row = 0;
        card->GetCell(column, row);
        // The place is cleared before the delete, so the grid does not keep a pointer to a dead
        // card.
        SetCell(column, row, nullptr);
        delete card;
    }
}

void CPairManager::ClearOpenCards()
{
    // The cards stay in the grid; no longer listed as open, they turn back in the next updates.
    openCards.clear();
}

void CPairManager::ToggleCard(CPairCard* card)
{
    app->PlaySound("SOUND_SELECTION", 0);
    // Clicking a single open card again closes it, since it is taken off the list.
    auto found = std::find(openCards.begin(), openCards.end(), card);
    if (found == openCards.end())
        openCards.push_back(card);
    else
        openCards.erase(found);
}

void CPairManager::HandleClick(float x, float y, int clickCode)
{
    if (clickCode != 1)
        return;
    CPairCard* card = CardAt(x, y);
    if (!card)
        return;
    // With a full turn on the table, the click first settles it: an equal pair is collected at
    // once, even while still turning, and unequal cards are closed. The clicked card then opens
    // the next turn. A click on one of two unequal cards therefore leaves that card open and
    // closes the other. Column and row are noted beforehand, as the card may be gone afterwards.
    if (static_cast<int>(openCards.size()) == cardsPerTurn) {
        int column = 0;
        int row = 0;
        card->GetCell(column, row);
        ResolveOpenCards(false);
        ClearOpenCards();
        // The resolve may have collected (and deleted) the very card clicked:
        // the click then ends with it.
        card = GetCell(column, row);
        if (!card)
            return;
    }
    ToggleCard(card);
}

void CPairManager::Draw(Graphics* g, float offsetX, float offsetY, int tick)
{
    for (int column = 0; column < width; ++column)
        for (int row = 0; row < height; ++row)
            if (CPairCard* card = GetCell(column, row))
                card->Draw(g, offsetX, offsetY, tick);
}
