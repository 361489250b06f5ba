// A level's load on the built data set past what one load may spend: the
// game's own load (the loading thread, from the menu's start of the level)
// stops the decode that passes the total and refuses the pictures after it by
// name, and the level plays without them.
#include "DataSetGame.h"

#include "tests/framework/graphics/ImageLibFixtures.h"

#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

class LevelLoadTotalsTest : public DataSetGameTest {
protected:
    void SetUp() override
    {
        DataSetGameTest::SetUp();
        ImageLib::ForgetRefusedFiles();
    }
    void TearDown() override
    {
        ImageLib::ForgetRefusedFiles();
        DataSetGameTest::TearDown();
    }
};

} // namespace

TEST_F(LevelLoadTotalsTest, ALevelPastTheDecodingTotalPlaysWithoutWhatPassedIt)
{
    // A grey progressive JPEG of 2048 x 2048 pixels whose first scan comes 60
    // more times: 66 scans (within the 100 a JPEG may have), 4 194 304 pixels
    // each, 277 million pixels of decoding, past the 256 million one load may.
    std::vector<uint8_t> grey(size_t { 2048 } * 2048);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 2654435761u >> 24);
    const Bytes file = RepeatFirstJpegScan(MakeJPEG(2048, 2048, 1, grey, 75, true), 60);
    std::vector<std::string> names;
    std::string objects;
    for (int i = 0; i < 3; ++i) {
        names.push_back(userFolders / ("deep" + std::to_string(i)));
        std::ofstream(names.back() + ".jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        objects += "<BackgroundObject name=\"" + names.back() + "\" pos=\"0 0\"/>";
    }
    const std::string level = userFolders.Write(
        "deep_level.xml", FourKindLevel("", "<BackgroundObjects>" + objects + "</BackgroundObjects>"));

    StartGame();
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    StartLevel(level);
    ASSERT_TRUE(UpdateUntil(
        [&] { return app->GetBoard() && app->widgetManager->HasChild(app->GetBoard()) && !app->GetLoadScreen(); },
        2000000));

    // The first decode stopped where it passed the total, named for it; the
    // others refused unread with the total's reason.
    const auto refusalOf = [&](const std::string& name) {
        for (const std::string& line : refusals)
            if (line.find(name + ":") != std::string::npos || line.find(name + ".jpg:") != std::string::npos)
                return line;
        return std::string();
    };
    const std::string first = refusalOf(names[0]);
    EXPECT_NE(first.find("its load reached its total while it was decoded"), std::string::npos) << first;
    EXPECT_NE(first.find("decoding has passed over"), std::string::npos) << first;
    for (int i = 1; i < 3; ++i) {
        const std::string line = refusalOf(names[i]);
        EXPECT_NE(line.find("the 256 million one load may; the object shows without it"), std::string::npos) << line;
    }
    // The level plays without them; what the game shows with every level (the
    // boards' cursors, sparks and helps) was read before them.
    for (const std::string& name : names)
        EXPECT_EQ(app->GetCachedImage(name), nullptr) << name;
    for (const std::string& line : refusals)
        for (const char* every : { "images/cursors/", "images/help/", "images/predmet/", "images/particles/" })
            EXPECT_EQ(line.find(every), std::string::npos) << line;
    EXPECT_NE(app->GetCachedImage("images/cursors/simple_shoot"), nullptr);
    EXPECT_NE(app->GetCachedImage("images/help/help"), nullptr);
}
