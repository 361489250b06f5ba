// The names a level's load reads pictures for, bounded: those past the bound
// listed to be refused, the walk ended past those and when the run stops; and a
// load's totals of what it reads and decodes.
#include "game/app/LevelPictures.h"
#include "game/app/LoadTotals.h"

#include "framework/graphics/ImageLib.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// A blank PNG of `side` x `side` written in the folder; its path.
std::string BlankPng(const TempFolder& folder, const std::string& name, int side)
{
    ImageLib::Image picture;
    EXPECT_TRUE(picture.Allocate(side, side));
    const std::string file = folder / name;
    EXPECT_TRUE(ImageLib::WritePNGImage(file, picture));
    return file;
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
    } cases[] = {
        { 10, 10, 0 },
        { kNames, kNames, 0 },
        { kNames + 1, kNames, 1 },
        { kNames + kPast, kNames, kPast },
        { 4 * kNames, kNames, kPast },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.named);
        const LevelPictureNames list = ListLevelPictureNames(LevelNaming(folder, test.named), {});
        EXPECT_EQ(list.names.size(), test.listed + fixed);
        EXPECT_EQ(list.pastBound.size(), test.past);
        // The fixed names first, read whatever the level names; then the
        // level's own, in its order.
        EXPECT_EQ(list.names.front(), BoardPictureNames().front());
        EXPECT_TRUE(Lists(list.names, BoardPictureNames().back()));
        EXPECT_EQ(list.names[fixed], "images/p0");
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
    EXPECT_LT(list.names.size(), kMostLevelPictureNames + BoardPictureNames().size());
}

TEST(LoadTotalsTest, ALoadPastAnyOfItsTotalsRefusesTheRestByName)
{
    TempFolder folder;
    const std::string file = BlankPng(folder, "reef.png", 10);
    const uint64_t fileBytes = std::filesystem::file_size(file);
    const uint64_t lots = uint64_t { 1 } << 30;
    const auto reading = [&](LoadTotals&) { std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false)); };
    const auto xml = [](LoadTotals& totals) { totals.CountXml(10, 1000); };
    const struct {
        const char* what;
        LoadSpending most;
        LoadRead read; // the kind of read admitted
        std::function<void(LoadTotals&)> spend;
        int admitted; // spendings admitted before the load reads no more
        const char* words;
    } cases[] = {
        // Each read gives 100 pixels, passes over 100 in its decode.
        { "pixels", { lots, lots, 250, lots, lots }, LoadRead::Picture, reading, 3,
            "has decoded 300 pixels, the 250 one load may" },
        { "decoding", { lots, 250, lots, lots, lots }, LoadRead::Picture, reading, 3, "decoding has passed over" },
        // The pictures' files may be three quarters of the bytes: 1.5 files.
        { "bytes", { 2 * fileBytes, lots, lots, lots, lots }, LoadRead::Picture, reading, 2,
            "the load's pictures have read" },
        { "bytes of other files", { 2500, lots, lots, lots, lots }, LoadRead::Data,
            [](LoadTotals& totals) { totals.CountFile(1000); }, 3,
            "the load has read 3 KB of files, the 3 KB one load may" },
        { "XML items", { lots, lots, lots, 25, lots }, LoadRead::Data, xml, 3, "30 XML items, the 25 one load may" },
        { "XML memory", { lots, lots, lots, lots, 2500 }, LoadRead::Data, xml, 3,
            "XML items hold 3 KB, the 3 KB one load may" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> refusals;
        platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
        LoadTotals totals(c.most);
        int admitted = 0;
        while (admitted < 10
            && totals.Admit("images/a" + std::to_string(admitted), "the object shows without it", c.read)) {
            c.spend(totals);
            ++admitted;
        }
        EXPECT_EQ(admitted, c.admitted);
        EXPECT_TRUE(totals.Passed(c.read));
        EXPECT_FALSE(totals.Admit("images/late", "the object shows without it", c.read));
        ASSERT_EQ(refusals.size(), 2u);
        EXPECT_NE(refusals[0].find("images/a" + std::to_string(admitted)), std::string::npos) << refusals[0];
        EXPECT_NE(refusals[0].find(c.words), std::string::npos) << refusals[0];
        EXPECT_NE(refusals[0].find("; the object shows without it"), std::string::npos) << refusals[0];
        EXPECT_NE(refusals[1].find("images/late"), std::string::npos) << refusals[1];
        // A new load counts from its beginning.
        totals.Begin();
        EXPECT_FALSE(totals.Passed(c.read));
    }
}

// The shares of one load: the pictures spend none of what the data files may
// read, and while a group's resources are read they may spend half of their
// part, the rest kept for what follows.
TEST(LoadTotalsTest, ThePicturesSpendNeitherTheDataFilesShareNorWhatFollowsTheGroup)
{
    TempFolder folder;
    const std::string file = BlankPng(folder, "reef.png", 10); // 100 pixels, 100 of decoding
    const auto read = [&] { std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false)); };
    const uint64_t lots = uint64_t { 1 } << 30;
    // 1000 pixels of decoding: the group's resources may spend 500 of them.
    LoadTotals totals({ 4000, 1000, lots, 100, lots });
    totals.BeginGroupShare();
    int groupReads = 0;
    while (groupReads < 20 && totals.Admit("images/g" + std::to_string(groupReads))) {
        read();
        ++groupReads;
    }
    EXPECT_EQ(groupReads, 5);
    EXPECT_NE(totals.PassedReason().find("the 500 a group's resources may"), std::string::npos)
        << totals.PassedReason();
    totals.EndGroupShare();
    // What follows the group has the other half.
    int laterReads = 0;
    while (laterReads < 20 && totals.Admit("images/l" + std::to_string(laterReads))) {
        read();
        ++laterReads;
    }
    EXPECT_EQ(laterReads, 5);
    // The pictures' files are within 3000 bytes; the data files may read to
    // 4000 whatever the pictures did, and their XML items count apart.
    EXPECT_TRUE(totals.Passed(LoadRead::Picture));
    EXPECT_FALSE(totals.Passed(LoadRead::Data));
    totals.CountFile(2999);
    EXPECT_TRUE(totals.Admit("data/cells/late.xml", "its kind cannot be used", LoadRead::Data));
    totals.CountXml(100, 0);
    EXPECT_FALSE(totals.Admit("data/cells/later.xml", "its kind cannot be used", LoadRead::Data));
}

// A decode under way when its load passes the total stops between its rows,
// the picture given up for that reason; the decodes before it are whole.
TEST(LoadTotalsTest, ADecodeThatPassesTheTotalStopsThere)
{
    TempFolder folder;
    const std::string file = BlankPng(folder, "tall.png", 100);
    // 10 000 pixels of decoding a picture: the second passes 15 000 halfway.
    LoadTotals totals({ uint64_t { 1 } << 30, 15000, uint64_t { 1 } << 30, 1000, 1000 });
    LoadTotalStop stop(totals);
    ASSERT_NE(std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false)), nullptr);
    EXPECT_EQ(std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false)), nullptr);
    EXPECT_EQ(ImageLib::LastDecodeFailure().fault, ImageLib::DecodeFault::PastLoadTotal);
    EXPECT_NE(ImageLib::LastDecodeFailure().Describe().find("decoding has passed over"), std::string::npos)
        << ImageLib::LastDecodeFailure().Describe();
    // Stopped at the row that passed it.
    EXPECT_EQ(totals.Spent().decodeWork, 15000u);
    // Not remembered against the file: another load reads it.
    totals.Begin();
    EXPECT_NE(std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(file, false)), nullptr);
}
