// The developer tools on a headless display: the screenshot key during demo
// playback numbers its files after the highest one present, and the image dump
// writes its list with a picture and a thumbnail of every live image.
#include "DisplayFixture.h"

#include "framework/core/Common.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/Files.h"
#include "support/TempFolder.h"

#include <memory>

namespace {

constexpr uint32_t kF10 = 0x79, kF11 = 0x7A, kF3 = 0x72;

class DevToolsTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        SetAppDataFolder(temp.Path() + "/");
        ASSERT_EQ(Open(20, 10, true), RESULT_OK);
        app->playing = true;
    }
    void TearDown() override
    {
        app->playing = false;
        DisplayTest::TearDown();
        SetAppDataFolder("");
    }

    TempFolder temp;
};

TEST_F(DevToolsTest, ScreenshotKeyNumbersAfterTheHighestFile)
{
    Screen()->FillRect(Rect(0, 0, 20, 10), Color(10, 200, 30), DrawMode::Normal);
    Screen()->FillRect(Rect(3, 4, 1, 1), Color(255, 0, 0), DrawMode::Normal);

    // No matching file: image1.png.
    temp.Write("_screenshots/notes.png.txt", "x");
    EXPECT_TRUE(app->HandleDebugKey(kF11));
    EXPECT_TRUE(platform::FileExists(temp / "_screenshots/image1.png"));

    temp.Write("_screenshots/image3.png", "x");
    temp.Write("_screenshots/image10.png", "x");
    EXPECT_TRUE(app->HandleDebugKey(kF11));
    const std::string written = temp / "_screenshots/image11.png";
    ASSERT_TRUE(platform::FileExists(written));
    EXPECT_FALSE(platform::FileExists(temp / "_screenshots/image12.png"));

    // The file holds the frame.
    std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(written, false));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 20);
    ASSERT_EQ(picture->height, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(picture->bits[y * 20 + x] & 0xFFFFFF, RawPixel(Screen(), x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_NE(picture->bits[4 * 20 + 3], picture->bits[0]);
    // The display keeps drawing on its surface.
    Screen()->FillRect(Rect(0, 0, 1, 1), Color(0, 0, 255), DrawMode::Normal);
    EXPECT_EQ(RawPixel(Screen(), 0, 0) & 0xFFFF00, 0u);
}

TEST_F(DevToolsTest, ImageDumpWritesItsListAndPictures)
{
    std::vector<uint32_t> pixels(12 * 5, 0xFF336699);
    MemoryImage big(app.get());
    big.SetPixels(pixels.data(), 12, 5, true);
    big.name = "images/big.png";
    temp.Write("_dump/stale.txt", "old");
    app->DumpImages();
    EXPECT_FALSE(platform::FileExists(temp / "_dump/stale.txt"));
    const std::string list = temp.Read("_dump/imagelist.html");
    EXPECT_EQ(list.rfind("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>", 0), 0u);
    EXPECT_NE(list.find("Total Image Allocation: "), std::string::npos);
    EXPECT_NE(list.find("images/big.png"), std::string::npos);
    EXPECT_NE(list.find("12 x 5<BR>"), std::string::npos);
    EXPECT_NE(list.find("<TD>Totals</TD>"), std::string::npos);
    EXPECT_EQ(list.substr(list.size() - 31), "</TABLE></CENTER></BODY></HTML>");
    // Every listed image has its picture and thumbnail.
    int rows = 0;
    for (size_t at = list.find("<A HREF=img"); at != std::string::npos; at = list.find("<A HREF=img", at + 1))
        ++rows;
    ASSERT_GT(rows, 0);
    for (int n = 0; n < rows; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "_dump/img%04d.png", n);
        EXPECT_TRUE(platform::FileExists(temp / name)) << name;
        std::snprintf(name, sizeof(name), "_dump/thumb%04d.jpg", n);
        EXPECT_TRUE(platform::FileExists(temp / name)) << name;
    }
}

TEST_F(DevToolsTest, DemoKeysSetSpeedStepAndOverlay)
{
    EXPECT_TRUE(app->HandleDebugKey(kF10));
    EXPECT_EQ(app->stepMode, 1);
    EXPECT_FALSE(app->HandleDebugKey(kF3));
    EXPECT_TRUE(app->overlayOn);
    EXPECT_FALSE(app->HandleDebugKey(kF3));
    EXPECT_FALSE(app->overlayOn);
    EXPECT_FALSE(app->HandleDebugKey('Q'));
}

} // namespace

namespace {

TEST_F(DevToolsTest, ImageDumpGivesUpWhenItsFolderCannotBeMade)
{
    // A file in the folder's place: the folder can never be made.
    temp.Write("_dump", "in the way");
    const uint32_t sleptBefore = Clock().TotalSlept();
    app->DumpImages();
    EXPECT_EQ(Clock().TotalSlept() - sleptBefore, 49u * 100u);
    EXPECT_EQ(temp.Read("_dump"), "in the way");
}

} // namespace
