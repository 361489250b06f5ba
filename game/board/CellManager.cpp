// The cell manager's data, the level file's cell settings, construction of the
// first grid and destruction; the cell-kind cache and its id map.
#include "game/board/CellManager.h"

#include "framework/audio/SoundInstance.h"
#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/Refusals.h"
#include "game/app/BoardAppServices.h"
#include "game/app/GameLog.h"
#include "game/app/KindFiles.h"
#include "game/app/RandomPicker.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/MatchBoardRules.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Leading white space, a sign and the leading digits, as the runtime reads them;
// 0 without digits, and values beyond int saturate.
int ToInt(const std::u16string& text)
{
    const std::string narrow = WideToNarrow(text);
    const long value = std::strtol(narrow.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float ToFloat(const std::u16string& text)
{
    const std::string narrow = WideToNarrow(text);
    return static_cast<float>(std::strtod(narrow.c_str(), nullptr));
}

void ReadInt(const XMLNode& node, const char16_t* name, int& value)
{
    if (const std::u16string* text = node.FindAttribute(name))
        value = ToInt(*text);
}

std::string ReadText(const XMLNode& node, const char16_t* name)
{
    const std::u16string* text = node.FindAttribute(name);
    return text ? WideToNarrow(*text) : std::string();
}

} // namespace

CCellManager::CCellManager(BoardAppServices* app, const std::string& levelPath, Build build)
    : app(app)
    , levelPath(levelPath)
    , birthPicker(std::make_unique<CRandomPicker>())
{
    ReadSettings();
    // A level refused for its kinds makes no cells: the board refuses it at its
    // first update.
    if (build == Build::FullGrid && kindFault.empty()) {
        CreateGrid();
        BuildFirstGrid();
    } else {
        grid.assign(static_cast<size_t>(columns * rows), nullptr);
    }
    selectedExplosionSound = app->CreateSoundInstance("SOUND_SCAT_SELECTED");
}

CCellManager::~CCellManager()
{
    for (CCell*& cell : grid) {
        delete cell;
        cell = nullptr;
    }
    if (selectedExplosionSound)
        selectedExplosionSound->Release();
    for (CCell* cell : leavingCells)
        delete cell;
}

void CCellManager::ReadSettings()
{
    LevelGrid read;
    read.columns = columns;
    read.rows = rows;
    read.cellSize = cellSize;
    read.originX = areaX;
    read.originY = areaY;
    const bool opened = ReadLevelGrid(levelPath, read, [this](const XMLNode& node) {
        const std::u16string& section = node.section;
        const std::u16string& element = node.value;
        if (section == u"Root_Element/CellManagerSettings/CollectCells" && element == u"Cell") {
            CollectCellEntry entry;
            ReadInt(node, u"x", entry.x);
            ReadInt(node, u"y", entry.y);
            entry.config = ReadText(node, u"config");
            collectPlaces.push_back(entry);
        } else if (section == u"Root_Element/Bonuses" && element == u"Bonus") {
            BonusRule rule;
            ReadInt(node, u"count", rule.count);
            rule.collectName = ReadText(node, u"collect_name");
            rule.bonusConfig = ReadText(node, u"bonus_config");
            if (rule.count > 0)
                bonusRules.push_back(rule);
        } else if (section == u"Root_Element" && element == u"AiSettings") {
            competition = true;
            if (const std::u16string* text = node.FindAttribute(u"see_coeff"))
                seeChance = static_cast<float>(ToInt(*text));
            if (const std::u16string* text = node.FindAttribute(u"think_time"))
                thinkTime = ToFloat(*text);
            if (const std::u16string* text = node.FindAttribute(u"see_four_coeff"))
                fourChance = static_cast<float>(ToInt(*text));
        } else if (section == u"Root_Element/CellManagerSettings/DynamicDifficulty" && element == u"Cell") {
            const std::u16string* prob = node.FindAttribute(u"prob");
            dynamicDifficulty[ReadText(node, u"config")] = prob ? ToFloat(*prob) : 0.0f;
        }
    });
    if (!opened)
        return;
    if (read.tooManyKinds)
        NoteKindFault(levelPath, TooManyKindsRefusal("cell") + ".");
    // A grid of no places, of thousands of places or of places without size
    // cannot be played or drawn: such values keep the defaults. Each is named
    // once a run, however often the level is played.
    for (const std::string& refusal : read.refusals)
        platform::TellRefusedForReason(levelPath, refusal + "; the default is kept");
    columns = read.columns;
    rows = read.rows;
    cellSize = read.cellSize;
    areaX = read.originX;
    areaY = read.originY;
    freePlaces = std::move(read.freePlaces);
    for (const LevelGrid::Kind& kind : read.kinds)
        birthPicker->Add(kind.path.c_str(), kind.weight);
    birthLimits = std::move(read.maxEquals);
}

void CCellManager::CreateGrid()
{
    for (CCell* cell : grid)
        delete cell;
    grid.assign(static_cast<size_t>(columns * rows), nullptr);
    Refill(true);
}

void CCellManager::BreakStartRuns(int& rerollsLeft)
{
    std::vector<CCell*> matched;
    while (rerollsLeft > 0 && FindMatches(matched)) {
        RerollMatchedCells(matched);
        --rerollsLeft;
    }
}

void CCellManager::BuildFirstGrid()
{
    int rerollsLeft = 50;
    BreakStartRuns(rerollsLeft);
    int passes = 0;
    while (!FindAnyMove("any", hintFirst, hintSecond)) {
        // Kinds that can never line up (one kind only, stones, an empty kind
        // list) would keep this loop going for ever.
        if (++passes >= kMaxStartPasses) {
            playable = false;
            GameLog(levelPath + ": the level's cell kinds make no move");
            break;
        }
        RerollFallingNewborns();
        phase = PHASE_RESOLVING_MATCHES;
        BreakStartRuns(rerollsLeft);
    }
    for (int column = 0; column < columns; ++column) {
        CCell* cell = GetCell(column, rows - 1);
        if (cell && cell->Kind().stone)
            cell->SetConfig(GetCellConfig("data/cells/oxygen.xml"));
    }
    if (HasRemovableCells())
        phase = PHASE_RESOLVING_MATCHES;
    for (const CollectCellEntry& entry : collectPlaces)
        if (CCell* cell = GetCell(entry.x, entry.y))
            cell->SetConfig(GetCellConfig(entry.config));
}

void CCellManager::NoteKindFault(const std::string& file, const std::string& fault)
{
    if (!kindFault.empty())
        return;
    kindFault = fault;
    // Named on standard error too, in the words of the level's error box.
    platform::TellRefusedForReason(file, "the level " + levelPath + " cannot be loaded: " + fault);
}

CCellConfig CCellManager::ReadCellConfig(const std::string& path)
{
    // The kind files were read with the level's load; one it did not read is
    // refused (a manager made where nothing reads ahead reads the file).
    const std::shared_ptr<const KindFile> file = KindFileForBoard(app->GetPreparedKinds(), path);
    std::string refusal;
    CCellConfig config = CellConfigFromKindFile(path, file.get(), &refusal);
    if (!refusal.empty())
        NoteKindFault(path, "the cell kind " + path + " cannot be used: " + refusal + ".");
    return config;
}

CCellConfig CCellManager::GetCellConfig(const std::string& path)
{
    auto found = kindCache.find(path);
    if (found != kindCache.end())
        return found->second;
    CCellConfig config = ReadCellConfig(path);
    config.kindId = GetKindId(config.Name());
    config.fileId = GetKindId(path);
    kindCache[path] = config;
    return config;
}

int CCellManager::GetKindId(const std::string& text)
{
    auto found = idMap.find(text);
    if (found != idMap.end())
        return found->second;
    const int id = static_cast<int>(idMap.size());
    idMap[text] = id;
    return id;
}

int CCellManager::CountCellsOfFile(const std::string& path)
{
    const int id = GetKindId(path);
    int count = 0;
    for (const CCell* cell : grid)
        if (cell && cell->Kind().fileId == id)
            ++count;
    return count;
}

CBaseBoard* CCellManager::Board() const
{
    return app->GetCurrentBoard();
}

MatchBoardRules* CCellManager::Rules() const
{
    return dynamic_cast<MatchBoardRules*>(app->GetCurrentBoard());
}

void CCellManager::SetSwapPair(CCell* first, CCell* second)
{
    swapFirst = first;
    swapSecond = second;
}

void CCellManager::SetOpponentPair(CCell* first, CCell* second)
{
    opponentFirst = first;
    opponentSecond = second;
}
