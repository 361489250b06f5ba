// The names a level's load reads pictures for, bounded: those past the bound
// listed to be refused, the walk ended past those and when the run stops; and a
// load's totals of what it reads.
#include "game/app/LevelPictures.h"

#include "framework/graphics/ImageLib.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A level whose objects name `count` pictures ("images/p0" ...).
std::string LevelNaming(const TempFolder& folder, size_t count)
{
    std::string xml = "<Root_Element><BackgroundObjects>";
    for (size_t i = 0; i < count; ++i)
        xml += "<BackgroundObject name=\"images/p" + std::to_string(i) + "\" pos=\"0 0\"/>";
    xml += "</BackgroundObjects></Root_Element>";
    return folder.Write("level_" + std::to_string(count) + ".xml", xml);
}

// The tests' own folder is the working folder: no helps file of a data set there.
class LevelPictureNamesTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved = platform::CurrentFolder();
        ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
    }
    void TearDown() override { platform::SetCurrentFolder(saved); }

    TempFolder folder;
    std::string saved;
};

bool Lists(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST_F(LevelPictureNamesTest, NamesPastTheBoundAreListedToBeRefusedAndTheWalkEndsPastThose)
{
    const size_t fixed = BoardPictureNames().size();
    // As the README gives the bound: 256 names a level's load reads; as many
    // again past it are listed to be refused by name.
    constexpr size_t kNames = 256, kPast = 256;
    const struct {
        size_t named;
        size_t listed;
        size_t past;
        bool beyond;
    } cases[] = {
        { 10, 10, 0, false },
        { kNames, kNames, 0, false },
        { kNames + 1, kNames, 1, false },
        { kNames + kPast, kNames, kPast, false },
        { 4 * kNames, kNames, kPast, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.named);
        const LevelPictureNames list = ListLevelPictureNames(LevelNaming(folder, test.named), {});
        EXPECT_EQ(list.names.size(), test.listed + fixed);
        EXPECT_EQ(list.pastBound.size(), test.past);
        EXPECT_EQ(list.beyond, test.beyond);
        // The level's own first, in its order; the fixed names are read whatever the level names.
        EXPECT_EQ(list.names.front(), "images/p0");
        EXPECT_TRUE(Lists(list.names, BoardPictureNames().back()));
        if (test.past > 0) {
            EXPECT_EQ(list.pastBound.front(), "images/p" + std::to_string(kNames));
        }
    }
}

TEST_F(LevelPictureNamesTest, TheWalkAsksTheStopWithinAFile)
{
    const std::string level = LevelNaming(folder, 2000);
    int asked = 0;
    // Going on at the file's start, stopping at the next question.
    const LevelPictureNames list = ListLevelPictureNames(level, [&] { return ++asked > 1; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(list.pastBound.empty());
    EXPECT_FALSE(list.beyond);
    EXPECT_LT(list.names.size(), kMostLevelPictureNames + BoardPictureNames().size());
}

TEST(PictureLoadTotalsTest, ALoadPastItsTotalRefusesTheRestByName)
{
    TempFolder folder;
    ImageLib::Image picture;
    ASSERT_TRUE(picture.Allocate(10, 10));
    const std::string file = folder / "reef.png";
    ASSERT_TRUE(ImageLib::WritePNGImage(file, picture));

    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    // By pixels: 100 a picture, 250 in all.
    {
        PictureLoadTotals totals(uint64_t { 1 } << 30, 250);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(totals.Admit("images/a" + std::to_string(i)));
            std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false));
        }
        EXPECT_TRUE(totals.Passed());
        EXPECT_FALSE(totals.Admit("images/late"));
        EXPECT_FALSE(totals.Admit("images/later"));
    }
    // By bytes: the file's bytes twice.
    {
        PictureLoadTotals totals(2 * std::filesystem::file_size(file) - 1, uint64_t { 1 } << 30);
        EXPECT_TRUE(totals.Admit("images/b0"));
        std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false));
        EXPECT_TRUE(totals.Admit("images/b1"));
        std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false));
        EXPECT_FALSE(totals.Admit("images/b2"));
    }
    ASSERT_EQ(refusals.size(), 3u);
    EXPECT_NE(refusals[0].find("images/late"), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[0].find("million"), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[1].find("images/later"), std::string::npos) << refusals[1];
    EXPECT_NE(refusals[2].find("images/b2"), std::string::npos) << refusals[2];
    EXPECT_NE(refusals[2].find("the object shows without it"), std::string::npos) << refusals[2];
}
