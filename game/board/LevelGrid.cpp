// The level grid reader shared by the match-three and pairs boards.
#include "game/board/LevelGrid.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "game/app/KindFiles.h"
#include "game/app/TextNumbers.h"

#include <set>

#include <cstdlib>

namespace {

// The attribute, when the element has it, into `field` if it lies in low..high;
// else the field keeps its value and the refusal is noted.
void ReadBounded(const XMLNode& node, const char16_t* name, int low, int high, int& field, LevelGrid& grid)
{
    const std::u16string* text = node.FindAttribute(name);
    if (!text)
        return;
    const int value = ReadLeadingInt(*text);
    if (value >= low && value <= high) {
        field = value;
        return;
    }
    // The first value refused for each attribute is noted: a file that repeats
    // the element names at most one refusal for each of its five values.
    const std::string attribute = WideToNarrow(name);
    for (const std::string& noted : grid.refusals)
        if (noted.compare(0, attribute.size() + 1, attribute + " ") == 0)
            return;
    grid.refusals.push_back(attribute + " " + std::to_string(value) + " is not within " + std::to_string(low) + " to "
        + std::to_string(high));
}

} // namespace

bool ReadLevelGrid(const std::string& levelPath, LevelGrid& grid, const std::function<void(const XMLNode&)>& other)
{
    XMLParser parser;
    if (!parser.OpenDocument(levelPath))
        return false;
    // Every kind file named, in any of the level's lists, counts to the bound.
    std::set<std::u16string> kindPaths;
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        if (const char16_t* attribute = KindPathAttribute(node)) {
            if (const std::u16string* path = node.FindAttribute(attribute); path && !kindPaths.count(*path)) {
                if (kindPaths.size() >= kMostLevelKinds) {
                    grid.tooManyKinds = true;
                    continue;
                }
                kindPaths.insert(*path);
            }
        }
        const std::u16string& section = node.section;
        const std::u16string& element = node.value;
        if (section == u"Root_Element" && element == u"CellManagerSettings") {
            ReadBounded(node, u"x_cells_count", 1, LevelGrid::kMaxSide, grid.columns, grid);
            ReadBounded(node, u"y_cells_count", 1, LevelGrid::kMaxSide, grid.rows, grid);
            ReadBounded(node, u"cell_size", 1, LevelGrid::kMaxCellSize, grid.cellSize, grid);
            ReadBounded(node, u"game_arey_x_start", -LevelGrid::kMaxOrigin, LevelGrid::kMaxOrigin, grid.originX, grid);
            ReadBounded(node, u"game_arey_y_start", -LevelGrid::kMaxOrigin, LevelGrid::kMaxOrigin, grid.originY, grid);
        } else if (section == u"Root_Element/CellManagerSettings/FreeCells" && element == u"Cell") {
            FreeCellEntry entry;
            ReadIntAttribute(node, u"x", entry.x);
            ReadIntAttribute(node, u"y", entry.y);
            grid.freePlaces.push_back(entry);
        } else if (section == u"Root_Element/CellManagerSettings/CellsConfigs" && element == u"Cell") {
            LevelGrid::Kind kind;
            if (const std::u16string* config = node.FindAttribute(u"config"))
                kind.path = WideToNarrow(*config);
            if (const std::u16string* prob = node.FindAttribute(u"prob"))
                kind.weight = static_cast<float>(std::strtod(WideToNarrow(*prob).c_str(), nullptr));
            grid.kinds.push_back(std::move(kind));
        } else if (section == u"Root_Element/CellManagerSettings" && element == u"MaxEquals") {
            for (const auto& [name, value] : node.attributes)
                grid.maxEquals["data/cells/" + WideToNarrow(name) + ".xml"] = ReadLeadingInt(value);
        } else if (other) {
            other(node);
        }
    }
    return true;
}

void ReadIntAttribute(const XMLNode& node, const char16_t* name, int& value)
{
    if (const std::u16string* text = node.FindAttribute(name))
        value = ReadLeadingInt(*text);
}
