// The data files read through the game XML tree that are refused for its bounds
// are named on standard error with the bound each passed: the win pictures' list
// (read at start-up), the cells' helps (read by a board) and a page of the picture
// comics, for each of the tree's bounds. A file within them is not named.
#include "DialogTestSupport.h"

#include "framework/platform/Refusals.h"
#include "game/screens/StartComicsPager.h"

#include <string>
#include <vector>

namespace {

using dialogtest::FakeBoard;
using dialogtest::TestApp;

std::string Elements(const char* root, const char* child, int count)
{
    std::string text = std::string("<") + root + ">";
    for (int i = 0; i < count; ++i)
        text += std::string("<") + child + "/>";
    return text + "</" + root + ">";
}

std::string Attributes(const char* root, const char* child, int count)
{
    std::string text = std::string("<") + root + "><" + child;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text + "/></" + root + ">";
}

std::string Large(const char* root, const char* child)
{
    return std::string("<") + root + "><" + child + "/><!--" + std::string(1 << 20, ' ') + "--></" + root + ">";
}

class XmlTreeRefusalTest : public gametest::GameAppTest {
protected:
    // The lines said while a game starts, a board is made and the comics page is shown.
    std::vector<std::string> ReadTheFiles()
    {
        std::vector<std::string> said;
        // The test's game folder has no game texts: that file's own line is not
        // one of these files' refusals.
        platform::RefusalCapture capture([&](std::string_view line) {
            if (line.find("data/gametexts.txt") == std::string_view::npos)
                said.emplace_back(line);
        });
        auto app = MakeApp<TestApp>();
        app->StartUp();
        EXPECT_FALSE(app->shutDown);
        // The win pictures' list is read with the first menu load, and taken up
        // when it ends.
        EXPECT_TRUE(gametest::StepUntilByProgress(
            *app, [&] { return app->loadingHandled.load(); }, 1000));
        {
            FakeBoard board(app.get());
            CStartComicsPager pager(app.get(), "data/story/page.xml");
        }
        app->RequestShutdown();
        return said;
    }
};

TEST_F(XmlTreeRefusalTest, AFilePastABoundOfTheTreeIsNamedWithTheBound)
{
    WriteStartData();
    const struct {
        const char* bound;
        std::string win, help, page;
        const char* passed;
    } cases[] = {
        { "elements", Elements("win", "image", 2001), Elements("CellHelp", "DynamicHelp", 2001),
            Elements("Page", "image", 2001), "has more than 2000 elements" },
        { "attributes", Attributes("win", "image", 65), Attributes("CellHelp", "DynamicHelp", 65),
            Attributes("Page", "image", 65), "has an element of more than 64 attributes" },
        { "size", Large("win", "image"), Large("CellHelp", "DynamicHelp"), Large("Page", "image"),
            "is larger than 1 MB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        folder.Write("data/win_images.xml", c.win);
        folder.Write("data/cellHelp.xml", c.help);
        folder.Write("data/story/page.xml", c.page);
        const std::string passed = c.passed;
        EXPECT_EQ(ReadTheFiles(),
            (std::vector<std::string> { "reefcast: data/win_images.xml: the win pictures' list " + passed
                    + " and is not read; a won level shows no win pictures and the combo words keep their usual "
                      "thresholds\n",
                "reefcast: data/cellHelp.xml: the cells' help file " + passed
                    + " and is not read; no cell's help is shown\n",
                "reefcast: data/story/page.xml: the comics page " + passed
                    + " and is not read; the picture comics show nothing on it and end there\n" }));
    }
}

// At its bounds each is read, and nothing is said; nor of a file that is missing
// or broken (those are no bound's refusal).
TEST_F(XmlTreeRefusalTest, AFileWithinTheBoundsOrMissingOrBrokenIsNotNamed)
{
    WriteStartData();
    folder.Write("data/win_images.xml", Attributes("win", "image", 64));
    folder.Write("data/cellHelp.xml", Elements("CellHelp", "DynamicHelp", 1999));
    folder.Write("data/story/page.xml", "<Page><image");
    EXPECT_TRUE(ReadTheFiles().empty());
    EXPECT_EQ(gWinImages.size(), 1u) << "the list within its bounds was read";
    gWinImages.clear();
}

} // namespace
