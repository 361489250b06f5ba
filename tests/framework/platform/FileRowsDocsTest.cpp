// The docs and the code held together: every row of the opener's
// (platform::files) has its row in the table of every file the program reads
// (docs/hostile-files.md), stating the bound its reader passes, in the column
// "Opened within". The checker is also shown the faults it exists for: a row of
// the code missing from the table, a different bound, a row named twice.
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::FileRow;

std::string Trim(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t\r");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

std::vector<std::string> Cells(std::string line)
{
    // The first and last '|' frame the row.
    line = Trim(line);
    if (!line.empty() && line.front() == '|')
        line.erase(0, 1);
    if (!line.empty() && line.back() == '|')
        line.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    for (char c : line) {
        if (c == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(Trim(cell));
    return cells;
}

// The rows of the table under the heading, as cells; the header row first.
std::vector<std::vector<std::string>> TableUnder(const std::string& text, const std::string& heading)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    bool under = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) {
            if (under)
                break;
            under = line == "## " + heading;
            continue;
        }
        if (!under || line.rfind("|", 0) != 0)
            continue;
        if (line.rfind("|---", 0) == 0)
            continue;
        rows.push_back(Cells(line));
    }
    return rows;
}

// What is wrong between the code's rows and the table, one line each.
std::vector<std::string> Mismatches(const std::string& docs, const std::vector<const FileRow*>& rows)
{
    std::vector<std::string> faults;
    const auto table = TableUnder(docs, "Every file the program reads");
    if (table.empty())
        return { "no table under \"Every file the program reads\"" };
    size_t fileColumn = SIZE_MAX, boundColumn = SIZE_MAX;
    for (size_t i = 0; i < table[0].size(); ++i) {
        if (table[0][i] == "File")
            fileColumn = i;
        if (table[0][i] == "Opened within")
            boundColumn = i;
    }
    if (fileColumn == SIZE_MAX || boundColumn == SIZE_MAX)
        return { "the table has no column \"File\" or \"Opened within\"" };
    for (const FileRow* row : rows) {
        const std::string name(row->file);
        const std::vector<std::string>* found = nullptr;
        int matches = 0;
        for (size_t r = 1; r < table.size(); ++r) {
            if (table[r].size() > std::max(fileColumn, boundColumn) && table[r][fileColumn].rfind(name, 0) == 0) {
                found = &table[r];
                ++matches;
            }
        }
        if (matches == 0) {
            faults.push_back(name + ": no row of the table");
            continue;
        }
        if (matches > 1) {
            faults.push_back(name + ": " + std::to_string(matches) + " rows of the table");
            continue;
        }
        const std::string stated = (*found)[boundColumn];
        const std::string bound = platform::DescribeBytes(row->bound);
        if (stated != bound)
            faults.push_back(name + ": the table says " + stated + ", the code " + bound);
    }
    return faults;
}

std::string ReadDocs()
{
    std::ifstream in(std::string(REEFCAST_DOCS_FOLDER) + "/hostile-files.md", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<const FileRow*> CodeRows()
{
    const auto rows = platform::files::AllRows();
    return std::vector<const FileRow*>(rows.begin(), rows.end());
}

TEST(FileRowsDocs, EveryRowOfTheCodeHasItsRowAndBoundInTheTable)
{
    const std::string docs = ReadDocs();
    ASSERT_FALSE(docs.empty());
    const auto faults = Mismatches(docs, CodeRows());
    std::string said;
    for (const std::string& fault : faults)
        said += fault + "\n";
    EXPECT_TRUE(faults.empty()) << said;
}

TEST(FileRowsDocs, TheCheckFindsARowMissingABoundChangedAndARowTwice)
{
    const std::string docs = ReadDocs();
    // A row of the code the table lacks.
    constexpr FileRow kUnlisted { "cheat files", "the cheat file", 1024, "none" };
    auto rows = CodeRows();
    rows.push_back(&kUnlisted);
    EXPECT_EQ(Mismatches(docs, rows), std::vector<std::string> { "cheat files: no row of the table" });
    // A bound the table does not state.
    constexpr FileRow kOtherBound { platform::files::kCredits.file, "the credits file", 2 * platform::files::kMB,
        "none" };
    EXPECT_EQ(
        Mismatches(docs, { &kOtherBound }), std::vector<std::string> { "credits: the table says 1 MB, the code 2 MB" });
    // The table's row changed under the code.
    std::string changed = docs;
    const size_t credits = changed.find("\n| credits,");
    ASSERT_NE(credits, std::string::npos);
    const size_t lineEnd = changed.find('\n', credits + 1);
    const size_t cell = changed.rfind("| 1 MB |", lineEnd);
    ASSERT_TRUE(cell != std::string::npos && cell > credits);
    changed.replace(cell, 8, "| 4 MB |");
    EXPECT_EQ(Mismatches(changed, { &platform::files::kCredits }),
        std::vector<std::string> { "credits: the table says 4 MB, the code 1 MB" });
    // A row removed from the table.
    std::string removed = docs;
    removed.erase(credits, lineEnd - credits);
    EXPECT_EQ(Mismatches(removed, { &platform::files::kCredits }),
        std::vector<std::string> { "credits: no row of the table" });
    // Two rows that a reader's row would both name.
    std::string twice = docs;
    twice.insert(lineEnd, docs.substr(credits, lineEnd - credits));
    EXPECT_EQ(
        Mismatches(twice, { &platform::files::kCredits }), std::vector<std::string> { "credits: 2 rows of the table" });
}

} // namespace
