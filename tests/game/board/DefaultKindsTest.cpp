// The cell kinds of the default data set read as the engine expects them.
#include "game/board/CellConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

TEST(DefaultKinds, EveryFileNamesItsKindAndTheEnginesOwnKindsExist)
{
    std::set<std::string> files;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(REEFCAST_DATA_FOLDER "/cells")) {
        const CCellConfig kind = ReadCellConfigFile(entry.path().string());
        const std::string file = entry.path().stem().string();
        EXPECT_FALSE(kind.Name().empty()) << file;
        EXPECT_NE(kind.Name(), "any") << file; // the move finders' wildcard
        files.insert(file);
        names.insert(kind.Name());
        if (kind.Name() == "oxygen") {
            EXPECT_GT(kind.oxygenValue, 0);
        }
    }
    EXPECT_TRUE(files.count("oxygen") && files.count("coin"));
    const CCellConfig stone = ReadCellConfigFile(REEFCAST_DATA_FOLDER "/cells/stone.xml");
    EXPECT_TRUE(stone.stone);
    // Six plain gems at least, so that a level can mix kinds that read apart.
    int plain = 0;
    for (const char* gem : { "pearl", "coral", "sapphire", "emerald", "amber", "amethyst" })
        plain += names.count(gem) ? 1 : 0;
    EXPECT_EQ(plain, 6);
}

} // namespace
