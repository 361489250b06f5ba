// The level map's data in the data set the build makes: the campaign in
// "data/levels.xml" with every level file beside it, and the map's pictures in
// the menu group.
#include "game/app/GameAppFixture.h"
#include "tests/support/CannotRunHere.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/SelectLevelScreen.h"

#include <filesystem>

namespace {

class LevelMapDataTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        if (!std::filesystem::exists(std::filesystem::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        platform::SetCurrentFolder(REEFCAST_GAME_FOLDER);
        pak = std::make_unique<PakInterface>();
    }

    void TearDown() override
    {
        pak.reset();
        GameAppTest::TearDown();
    }

    std::unique_ptr<PakInterface> pak;
};

TEST_F(LevelMapDataTest, CampaignStartsWithTheTutorialAndKeepsItsIconsOnTheMap)
{
    std::vector<LevelIconEntry> levels = ReadLevelList("data/levels.xml");
    ASSERT_FALSE(levels.empty());
    // The tutorial start names level 0 this way; its result marks the first icon.
    EXPECT_EQ(levels[0].config, "data\\configs\\level_0.xml");
    int previousNumber = -1;
    for (const LevelIconEntry& level : levels) {
        SCOPED_TRACE(level.config);
        // Levels are played in the order of their numbers.
        EXPECT_GT(LevelNumberOfPath(level.config), previousNumber);
        previousNumber = LevelNumberOfPath(level.config);
        // The icon at its largest pulse (64 x 1.3) stays on the map, clear of the
        // Next button's plate and of the back button in the top right corner.
        const float half = 42;
        EXPECT_GE(level.x - half, 0);
        EXPECT_LE(level.x + half, 1024);
        EXPECT_GE(level.y - half, 0);
        EXPECT_LE(level.y + half, 768);
        const bool onPlate = level.x + half > 452 && level.x - half < 452 + 166 && level.y + half > 644;
        const bool onBack = level.x + half > 1024 - 200 && level.y - half < 50;
        EXPECT_FALSE(onPlate || onBack);
    }
}

// The level files come with the level kinds' data; once any of them is in the
// data set, every level the map lists must be there too, or the map would
// show "still being built" in the middle of the campaign.
TEST_F(LevelMapDataTest, EveryListedLevelFileExistsOnceTheCampaignIsBuilt)
{
    std::vector<LevelIconEntry> levels = ReadLevelList("data/levels.xml");
    bool anyLevel = false;
    for (const LevelIconEntry& level : levels)
        anyLevel = anyLevel || IsFileOnDisk(level.config);
    if (!anyLevel)
        REEFCAST_CANNOT_RUN_HERE("the data set holds none of the campaign's level files yet");
    for (const LevelIconEntry& level : levels)
        EXPECT_TRUE(IsFileOnDisk(level.config)) << level.config;
}

TEST_F(LevelMapDataTest, CompetitionFilesThatExistAreCompetitions)
{
    for (const CompetitionEntry& entry : CCompetitionScreen::Competitions()) {
        SCOPED_TRACE(entry.levelFile);
        if (IsFileOnDisk(entry.levelFile)) {
            EXPECT_TRUE(CSelectLevelScreen::IsCompetitionLevel(entry.levelFile));
        }
    }
}

// The map's look at the built data set's levels and races: each race is known
// by its opponent's section, each level of the campaign as plain, reading each
// file at most once and no further than the map's bound.
TEST_F(LevelMapDataTest, TheMapTellsTheRacesFromTheLevelsOfTheDataSet)
{
    std::vector<LevelIconEntry> levels = ReadLevelList("data/levels.xml");
    const size_t campaign = levels.size();
    for (const CompetitionEntry& entry : CCompetitionScreen::Competitions()) {
        LevelIconEntry race;
        race.config = entry.levelFile;
        levels.push_back(race);
    }
    size_t onDisk = 0;
    for (const LevelIconEntry& level : levels)
        onDisk += IsFileOnDisk(level.config);
    if (onDisk < levels.size())
        REEFCAST_CANNOT_RUN_HERE("the data set holds " << onDisk << " of its " << levels.size() << " level files");
    const OpponentScanWork work = MarkCompetitionLevels(levels, [] { return false; });
    EXPECT_LE(work.filesRead, levels.size());
    EXPECT_LE(work.bytesRead, work.filesRead * static_cast<size_t>(kMostOpponentScanBytes));
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i].competition, i >= campaign) << levels[i].config;
}

} // namespace
