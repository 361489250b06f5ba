// The developer tools on a headless display: the screenshot key during demo
// playback numbers its files after the highest one present, and the image dump
// writes its list with a picture and a thumbnail of every live image.
#include "DisplayFixture.h"

#include "framework/core/Common.h"
#include "framework/display/D3DInterface.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/Files.h"
#include "support/TempFolder.h"

#include <memory>

namespace {

// Presses debug keys and calls the developer tools on a small headless display, then checks the
// files, message box text and overlay state they leave behind. The fixture opens a 20 x 10
// display, sends the app's data folder to a temporary folder and marks the app as playing, so each
// test reads its results back through temp. The tests that depend on time compare the slept total
// before and after, or put in a clock they move by hand.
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
        // Playback is switched off before the base class takes the display down.
        app->playing = false;
        DisplayTest::TearDown();
        // The data folder setting is not a member of the fixture and would outlive it, so it is
        // replaced before temp is destroyed.
        SetAppDataFolder("");
    }

    TempFolder temp;
};

TEST_F(DevToolsTest, ScreenshotKeyNumbersAfterTheHighestFile)
{
    Screen()->FillRect(Rect(0, 0, 20, 10), Color(10, 200, 30), DrawMode::Normal);
    // One odd pixel off the diagonal makes a shifted or transposed picture fail the comparison
    // below.
    Screen()->FillRect(Rect(3, 4, 1, 1), Color(255, 0, 0), DrawMode::Normal);

    // No matching file: image1.png.
    temp.Write("_screenshots/notes.png.txt", "x");
    EXPECT_TRUE(app->HandleDebugKey(kF11));
    EXPECT_TRUE(platform::FileExists(temp / "_screenshots/image1.png"));

    // With image1 from the first key press, the folder now holds 1, 3 and 10. Filling the first
    // gap would give 2, and taking the last name in text order (image3) would give 4; only a
    // numeric maximum gives 11.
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
    // The top byte is masked off, so only the colour has to match.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(picture->bits[y * 20 + x] & 0xFFFFFF, RawPixel(Screen(), x, y) & 0xFFFFFF) << x << "," << y;
    // Index 83 is the red pixel at (3, 4); it must differ from the background, so a picture of one
    // flat colour cannot pass.
    EXPECT_NE(picture->bits[4 * 20 + 3], picture->bits[0]);
    // The display keeps drawing on its surface.
    Screen()->FillRect(Rect(0, 0, 1, 1), Color(0, 0, 255), DrawMode::Normal);
    // The mask keeps red and green. The pixel was (10, 200, 30) before, so zero in both shows that
    // the blue fill arrived.
    EXPECT_EQ(RawPixel(Screen(), 0, 0) & 0xFFFF00, 0u);
}

TEST_F(DevToolsTest, ImageDumpWritesItsListAndPictures)
{
    std::vector<uint32_t> pixels(12 * 5, 0xFF336699);
    MemoryImage big(app.get());
    // The image has to stay alive until the dump has run, because the list covers live images.
    big.SetPixels(pixels.data(), 12, 5, true);
    big.name = "images/big.png";
    temp.Write("_dump/stale.txt", "old");
    app->DumpImages();
    // A dump does not keep what an earlier one left in its folder.
    EXPECT_FALSE(platform::FileExists(temp / "_dump/stale.txt"));
    const std::string list = temp.Read("_dump/imagelist.html");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(list.rfind("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>", 0), 0u);
    EXPECT_NE(list.find("Total Image Allocation: "), std::string::npos);
    EXPECT_NE(list.find("images/big.png"), std::string::npos);
    EXPECT_NE(list.find("12 x 5<BR>"), std::string::npos);
    EXPECT_NE(list.find("<TD>Totals</TD>"), std::string::npos);
    // The closing tags are 31 characters long (8 + 9 + 7 + 7), and nothing may follow them.
    EXPECT_EQ(list.substr(list.size() - 31), "</TABLE></CENTER></BODY></HTML>");
    // Every listed image has its picture and thumbnail.
    int rows = 0;
    for (size_t at = list.find("<A HREF=img"); at != std::string::npos; at = list.find("<A HREF=img", at + 1))
        ++rows;
    // Without a row the loop below would check nothing and pass.
    ASSERT_GT(rows, 0);
    for (int n = 0; n < rows; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "_dump/img%04d.png", n);
        EXPECT_TRUE(platform::FileExists(temp / name)) << name;
        std::snprintf(name, sizeof(name), "_dump/thumb%04d.jpg", n);
        EXPECT_TRUE(platform::FileExists(temp / name)) << name;
    }
}

TEST_F(DevToolsTest, VideoStatsGiveTheDisplaysMemoryAndTextures)
{
    // 8 << 20 bytes are 8,192 KB, the total expected in the text.
    Facility().SetVideoMemory(8u << 20);
    const uint64_t used = Facility().VideoMemoryInUse();
    ASSERT_GT(used, 0u); // the primary and the draw surface
    if (!dd->d3dInterface)
        dd->d3dInterface = std::make_unique<D3DInterface>(dd);
    MemoryImage a(app.get()), b(app.get()), c(app.get());
    // Only the format and the byte count are filled in; the figures checked below come from these.
    auto texture = [](int format, uint64_t bytes) {
        auto* data = new D3DTextureData;
        data->format = format;
        data->bytes = bytes;
        return data;
    };
    dd->d3dInterface->AdoptTextures(&a, texture(D3DTextureData::A8R8G8B8, 4096));
    // 3,071 bytes: with the 4,096 above, this format holds 7,167 bytes, which truncates to 6 KB.
    // Rounding to the nearest would give 7.
    dd->d3dInterface->AdoptTextures(&b, texture(D3DTextureData::A8R8G8B8, 2048 + 1023));
    dd->d3dInterface->AdoptTextures(&c, texture(D3DTextureData::R5G6B5, 1024));

    headless->HeadlessMessageBoxes().Clear();
    app->ShowVideoStats();
    ASSERT_EQ(headless->HeadlessMessageBoxes().ShownBoxes().size(), 1u);
    const std::string text = WideToNarrow(headless->HeadlessMessageBoxes().ShownBoxes()[0].text);
    const std::string usedKb = WideToNarrow(FormatWithThousands(static_cast<int32_t>(used / 1024)));
    EXPECT_NE(text.find("Video Memory: " + usedKb + "/8,192 KB\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Texture Memory: 7 KB\r\n"), std::string::npos) << text; // 8191 bytes, truncated
    EXPECT_NE(text.find("A8R8G8B8: 2 - 6 KB\r\nA4R4G4B4: 0 - 0 KB\r\nR5G6B5: 1 - 1 KB\r\nPalette8: 0 - 0 KB"),
        std::string::npos)
        << text;
    dd->d3dInterface->ReleaseTextures();
}

TEST_F(DevToolsTest, DemoKeysSetSpeedStepAndOverlay)
{
    EXPECT_TRUE(app->HandleDebugKey(kF10));
    EXPECT_EQ(app->stepMode, 1);
    // The result does not tell whether a key did something: this one toggles the overlay and still
    // returns false, as the unused 'Q' does.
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
    // 49 pauses of 100 make 4,900, which is what 50 tries with a pause between them add up to.
    EXPECT_EQ(Clock().TotalSlept() - sleptBefore, 49u * 100u);
    // The file in the way is neither deleted nor overwritten.
    EXPECT_EQ(temp.Read("_dump"), "in the way");
}

} // namespace

namespace {

// Whether some pixel is black (rgb 0) or, for white text drawn with coverage, light grey or brighter.
bool HasColor(MemoryImage* image, uint32_t rgb)
{
    const uint32_t* p = image->GetPixels();
    for (size_t i = 0; i < size_t(image->width) * size_t(image->height); ++i) {
        uint32_t r = (p[i] >> 16) & 0xFF, g = (p[i] >> 8) & 0xFF, b = p[i] & 0xFF;
        // rgb only picks the test: anything but 0 accepts a pixel with all three channels above
        // 160, so (161, 161, 161) counts and pure red does not.
        if (rgb == 0 ? (p[i] & 0xFFFFFF) == 0 : (r > 160 && g > 160 && b > 160))
            return true;
    }
    return false;
}

TEST_F(DevToolsTest, OverlaysDrawTheirTextOnBlack)
{
    EXPECT_FALSE(app->HandleDebugKey(kF3));
    ASSERT_TRUE(app->overlayOn);
    app->UpdateFpsOverlay();
    EXPECT_EQ(app->overlayFrameRate, 0); // the first second after switching on shows 0
    ASSERT_NE(app->overlayCornerImage, nullptr);
    EXPECT_EQ(app->overlayCornerImage->width, 50);
    EXPECT_GT(app->overlayCornerImage->height, 4);
    EXPECT_TRUE(HasColor(app->overlayCornerImage, 0x000000));
    EXPECT_TRUE(HasColor(app->overlayCornerImage, 0xFFFFFF));

    // The mouse position is drawn into the same corner image as the frame rate.
    app->UpdateMouseOverlay(12, 34);
    EXPECT_TRUE(HasColor(app->overlayCornerImage, 0xFFFFFF));
    app->DrawOverlays(); // the corner lies partly outside this small screen: clipped, no harm
}

TEST_F(DevToolsTest, DemoTimeOverlayRedrawsOncePerScaledSecond)
{
    platform::FakeClock clock(5000);
    platform::SetClock(&clock);
    // At a quarter of the speed one demo second lasts 1000 / 0.25 = 4,000 ms of clock time, so
    // 3,999 must not redraw and one more must.
    app->demoSpeed = 0.25;
    app->demoEndUpdate = 100000;
    app->UpdateDemoTimeOverlay();
    ASSERT_NE(app->overlayDemoTimeImage, nullptr);
    uint32_t drawn = app->overlayDemoTimeDrawn;
    clock.Advance(3999);
    app->UpdateDemoTimeOverlay();
    EXPECT_EQ(app->overlayDemoTimeDrawn, drawn);
    clock.Advance(1);
    app->UpdateDemoTimeOverlay();
    EXPECT_EQ(app->overlayDemoTimeDrawn, drawn + 4000);
    // The fake clock is a local variable, so it must be unhooked before it goes out of scope.
    platform::SetClock(nullptr);
}

} // namespace
