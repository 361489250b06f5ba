// The board test fixtures' longer parts.
#include "BoardTestSupport.h"

#include "framework/graphics/MemoryImage.h"

namespace boardtest {

// Turns text into levels and grids and grids back into text. LevelXml and BirthKinds write the
// level file, the fixture's constructor reads it into a board and an empty cell manager and places
// one cell for each symbol of the map, and Map reads the grid back through SymbolOf. The image
// copy handed out here is a new object, or null when the image is not a memory image.
Image* FakeBoardServices::DuplicateImage(Image* image)
{
    auto* memory = dynamic_cast<MemoryImage*>(image);
    return memory ? new MemoryImage(*memory) : nullptr;
}

// The settings go inside the cell manager's element, where BirthKinds' text belongs, and the other
// text follows it under the root. Both are inserted as they are, without escaping.
std::string LevelXml(int columns, int rows, const std::string& settings, const std::string& after)
{
    return "<Root_Element><CellManagerSettings x_cells_count=\"" + std::to_string(columns) + "\" y_cells_count=\""
        + std::to_string(rows) + "\" cell_size=\"60\" game_arey_x_start=\"100\" game_arey_y_start=\"100\">" + settings
        + "</CellManagerSettings>" + after + "</Root_Element>";
}

std::string BirthKinds(const std::string& symbols)
{
    std::string xml = "<CellsConfigs>";
    for (char symbol : symbols)
        xml += "<Cell config=\"" + KindPath(symbol) + "\" prob=\"1\"/>";
    return xml + "</CellsConfigs>";
}

GridFixture::GridFixture(
    const std::vector<std::string>& map, const std::string& settings, const std::string& after, uint32_t seed)
{
    SeedRandom(seed);
    const int rows = static_cast<int>(map.size());
    // The first row sets the width, so no other row may be shorter: the loops below index each row
    // up to it.
    const int columns = rows ? static_cast<int>(map[0].size()) : 0;
    const std::string level = folder.Write("level.xml", LevelXml(columns, rows, settings, after));
    board = std::make_unique<TestBoard>(&services, level);
    // The grid starts empty, so it holds just the cells the map names; a dot leaves its place
    // empty.
    manager = std::make_unique<CCellManager>(&services, level, CCellManager::Build::EmptyGrid);
    board->cells = manager.get();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (map[static_cast<size_t>(row)][static_cast<size_t>(column)] != '.')
                Place(map[static_cast<size_t>(row)][static_cast<size_t>(column)], column, row);
}

GridFixture::~GridFixture()
{
    manager.reset();
    board.reset();
}

CCell* GridFixture::Place(char symbol, int column, int row)
{
    // The cell that stood here is deleted, so pointers to it are no longer valid. Deleting null,
    // for an empty place, does nothing.
    delete manager->GetCell(column, row);
    auto* cell = new CCell(&services, manager->GetCellConfig(KindPath(symbol)));
    cell->SetSize(manager->GetCellSize());
    cell->SetAreaOrigin(manager->GetAreaX(), manager->GetAreaY());
    cell->SetGridPlace(column, row);
    manager->SetCell(column, row, cell);
    return cell;
}

// The grid and the cells each hold the place, so both are changed; the cells do not slide.
void GridFixture::Swap(CCell* first, CCell* second)
{
    const auto [c1, r1] = first->GetGridPlace();
    const auto [c2, r2] = second->GetGridPlace();
    manager->SetCell(c1, r1, second);
    manager->SetCell(c2, r2, first);
    first->SetGridPlace(c2, r2);
    second->SetGridPlace(c1, r1);
}

char SymbolOf(const CCell* cell)
{
    if (!cell)
        return '.';
    // The kind is found by its file path, and a kind the table lacks gives a question mark.
    for (const auto& [symbol, file] : KindFiles())
        if (cell->Kind().FilePath() == "data/cells/" + file.first + ".xml")
            return symbol;
    return '?';
}

std::vector<std::string> GridFixture::Map() const
{
    std::vector<std::string> map;
    for (int row = 0; row < manager->GetRows(); ++row) {
        std::string line;
        for (int column = 0; column < manager->GetColumns(); ++column)
            line += SymbolOf(manager->GetCell(column, row));
        map.push_back(line);
    }
    return map;
}

} // namespace boardtest
