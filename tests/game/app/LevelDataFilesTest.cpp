// The walk that reads a level's data files ahead: what it follows, what it
// leaves, its bounds, and the reader of the tree and the file check answering
// from what it read.
#include "game/app/LevelDataFiles.h"
#include "framework/core/PreparedFiles.h"
#include "framework/platform/Refusals.h"
#include "game/app/XmlTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class LevelDataFilesTest : public ::testing::Test {
protected:
    void TearDown() override { InstallPreparedFiles(nullptr); }

    std::string Previous(const std::string& level) { return level + ".previous.xml"; }

    TempFolder temp;
    PreparedFiles files;
};

TEST_F(LevelDataFilesTest, TheLevelsComicsContinuationsAndTheirPreviousLevelsAreReadButNotKindFiles)
{
    const std::string end = temp.Write("end_1.xml", "<Page image=\"images/end\"/>");
    const std::string page2 = temp.Write("start_2.xml", "<Page/>");
    const std::string page1 = temp.Write("start_1.xml", "<Page next=\"" + page2 + "\"/>");
    const std::string kind = temp.Write("pearl.xml", "<Cell/>");
    const std::string next = temp.Write("next.xml", "<Root_Element game_comics_end=\"" + end + "\"/>");
    const std::string level = temp.Write("level.xml",
        "<Root_Element game_comics=\"" + page1 + "\" include_level=\"" + next + "\"><CellManagerSettings>"
            + "<CellsConfigs><Cell config=\"" + kind + "\"/></CellsConfigs></CellManagerSettings></Root_Element>");
    temp.Write("level.xml.previous.xml", "<Root_Element/>");
    ASSERT_TRUE(PrepareLevelDataFiles(files, level, [this](const std::string& path) { return Previous(path); }, {}));
    for (const std::string& path : { level, page1, page2, next, end, Previous(level) }) {
        SCOPED_TRACE(path);
        ASSERT_NE(files.Find(path), nullptr);
        EXPECT_EQ(files.Find(path)->state, PreparedFiles::State::Bytes);
    }
    // The continued level's previous level is asked for too; it is not there.
    ASSERT_NE(files.Find(Previous(next)), nullptr);
    EXPECT_EQ(files.Find(Previous(next))->state, PreparedFiles::State::Missing);
    // Kind files are read with the kinds.
    EXPECT_EQ(files.Find(kind), nullptr);
    EXPECT_TRUE(files.FirstRefused().empty());

    // The tree reader takes the page from the store once its file is gone.
    auto store = std::make_shared<const PreparedFiles>(std::move(files));
    InstallPreparedFiles(store);
    ASSERT_EQ(std::remove(page1.c_str()), 0);
    XmlTreeReading reading;
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(page1, &reading));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->FindAttribute("next"), nullptr);
    EXPECT_EQ(root->FindAttribute("next")->value, page2);
    // A name noted missing stays missing for the load, whatever is written now.
    temp.Write("next.xml.previous.xml", "<Root_Element/>");
    std::unique_ptr<CXmlTreeNode> missing(LoadXmlTree(Previous(next), &reading));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(reading.refusal, XmlTreeRefusal::Missing);
}

TEST_F(LevelDataFilesTest, ALevelNamingMoreFilesThanTheBoundIsRefusedByName)
{
    // Pages that each name the next: a chain longer than the store holds (64
    // files, as the README gives the bound).
    constexpr size_t kDocumentedBound = 64;
    const size_t pages = kDocumentedBound + 10;
    for (size_t i = 0; i < pages; ++i)
        temp.Write("page" + std::to_string(i) + ".xml",
            "<Page next=\"" + temp / ("page" + std::to_string(i + 1) + ".xml") + "\"/>");
    const std::string level = temp.Write("level.xml", "<Root_Element game_comics=\"" + temp / "page0.xml" + "\"/>");
    std::vector<std::string> told;
    platform::RefusalCapture capture([&](std::string_view line) { told.emplace_back(line); });
    ASSERT_TRUE(PrepareLevelDataFiles(files, level, {}, {}));
    EXPECT_EQ(files.FilesRead(), kDocumentedBound);
    ASSERT_FALSE(files.FirstRefused().empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(files.FirstRefused()), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(level), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("more than 64 data files"), std::string::npos) << told[0];
    // The refused page is not read on the main thread later either.
    auto store = std::make_shared<const PreparedFiles>(std::move(files));
    InstallPreparedFiles(store);
    XmlTreeReading reading;
    std::unique_ptr<CXmlTreeNode> refused(LoadXmlTree(store->FirstRefused(), &reading));
    EXPECT_EQ(refused, nullptr);
}

TEST_F(LevelDataFilesTest, TheStopEndsTheWalk)
{
    const std::string page = temp.Write("page.xml", "<Page/>");
    std::string body = "<Root_Element>";
    for (int i = 0; i < 5000; ++i)
        body += "<Item a=\"" + std::to_string(i) + "\"/>";
    body += "<Last game_comics=\"" + page + "\"/></Root_Element>";
    const std::string level = temp.Write("level.xml", body);
    int asked = 0;
    // Stops once the walk is within the level's items.
    EXPECT_FALSE(PrepareLevelDataFiles(files, level, {}, [&] { return ++asked > 3; }));
    EXPECT_EQ(files.Find(page), nullptr);
    EXPECT_GT(asked, 3);
}

} // namespace
