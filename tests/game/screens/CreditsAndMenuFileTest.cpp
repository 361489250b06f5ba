// The credits scroller's lines, timing and end, and the menu decoration file
// that the main menu and the credits share: colour words (each channel held in
// 0..255), positions, the after-fish flag and full-screen backdrops made opaque.
#include "game/app/GameAppFixture.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Refusals.h"
#include "game/screens/CreditsScroller.h"
#include "game/screens/MainMenuScreen.h"
#include "support/PeakHeap.h"

namespace {

class CreditsTest : public gametest::GameAppTest {
protected:
    void WriteCredits(int lineCount)
    {
        std::string text = "\xEF\xBB\xBF";
        for (int i = 0; i < lineCount; ++i)
            text += (i ? "\n" : "") + std::string("Line ") + std::to_string(i);
        folder.Write("data/credits.txt", text);
    }

    // Updates until the scroller says it has ended; the count of updates.
    static int UpdatesToEnd(CCreditsScroller& credits)
    {
        for (int n = 1; n < 100000; ++n)
            if (credits.Update())
                return n;
        return -1;
    }
};

TEST(CreditLinesTest, LinesAsTheFileHoldsThem)
{
    struct Case {
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    std::vector<Case> cases {
        { "\xEF\xBB\xBF"
          "One\nTwo",
            { u"One", u"Two" } },
        { "\xEF\xBB\xBF"
          "One\n",
            { u"One", u"" } }, // a final line feed leaves an empty last line
        { "\xEF\xBB\xBF"
          "One\r\nTwo\r\n",
            { u"One", u"Two", u"" } },
        { "\xEF\xBB\xBF", { u"" } },
        { "\xEF\xBB\xBF"
          "\n\nA",
            { u"", u"", u"A" } },
        { std::string("\xFF\xFE"
                      "A\0\n\0\xE9\0",
              8),
            { u"A", u"\u00E9" } }, // UTF-16 with its mark
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(CCreditsScroller::SplitCreditLines(cases[i].bytes), cases[i].lines) << "case " << i;
}

TEST_F(CreditsTest, TwentyEightLinesRiseForThirtyOneSecondsAndEndFiveSecondsLater)
{
    WriteCredits(28);
    auto app = MakeApp();
    CCreditsScroller credits(app.get());
    ASSERT_EQ(credits.GetLines().size(), 28u);
    EXPECT_FLOAT_EQ(credits.GetLineY(27), 1450.0f);
    EXPECT_FLOAT_EQ(credits.GetLineY(0), 775.0f);
    EXPECT_FALSE(credits.Update());
    EXPECT_LT(credits.GetLineY(0), 775.0f); // moving from the first update
    for (int i = 1; i < 3100; ++i)
        credits.Update();
    EXPECT_NEAR(credits.GetLineY(27), 675.0f, 0.5f);
    for (int i = 0; i < 200; ++i)
        credits.Update();
    EXPECT_FLOAT_EQ(credits.GetLineY(27), 675.0f); // held at its place
    // The end: the first update with the scroll position below 23 - 28.
    CCreditsScroller again(app.get());
    int updates = UpdatesToEnd(again);
    EXPECT_NEAR(updates, 3600, 2);
    EXPECT_LT(again.GetScrollPosition(), -5.0f);
}

TEST_F(CreditsTest, AFileOfAMillionUnitsKeepsWhatARollShows)
{
    struct Case {
        const char* what;
        std::string text;
        size_t lines; // kept
        size_t longest; // units of the longest line kept, at most
    };
    const Case cases[] = {
        // A line a second: 500 lines roll for eight minutes.
        { "900 000 empty lines", std::string(900000, '\n'), 500, 0 },
        // A line as wide as the screen (1024 pixels): a unit a pixel at least.
        { "one word of 900 000 units", std::string(900000, 'w'), 1, 2200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("data/credits.txt", "\xEF\xBB\xBF" + c.text);
        auto app = MakeApp();
        CCreditsScroller credits(app.get());
        EXPECT_EQ(credits.GetLines().size(), c.lines);
        for (const std::u16string& line : credits.GetLines())
            EXPECT_LE(line.size(), c.longest);
    }
}

TEST_F(CreditsTest, MissingFileShowsOneEmptyLineForAboutNineSeconds)
{
    auto app = MakeApp();
    CCreditsScroller credits(app.get());
    EXPECT_EQ(credits.GetLines(), std::vector<std::u16string> { u"" });
    EXPECT_EQ(credits.GetBackgroundObjectCount(), 0u);
    EXPECT_NEAR(UpdatesToEnd(credits), 900, 2);
}

// A credits file past its 1 MB bound is refused unread and named once: the credits
// show one empty line, and opening them holds no more than with no file at all.
TEST_F(CreditsTest, ACreditsFilePastItsBoundIsRefusedUnread)
{
    auto app = MakeApp();
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    // Without a file, twice: the second with the pictures and fonts already held.
    std::unique_ptr<CCreditsScroller> credits = std::make_unique<CCreditsScroller>(app.get());
    credits.reset();
    const size_t plain = testsupport::PeakHeapBytesOf([&] { credits = std::make_unique<CCreditsScroller>(app.get()); });
    credits.reset();

    std::string names = "\xEF\xBB\xBF";
    while (names.size() <= 8 << 20)
        names += "A Name\n";
    folder.Write("data/credits.txt", names);
    // Read whole, the 8 MB file was held before its size was looked at.
    const size_t peak = testsupport::PeakHeapBytesOf([&] { credits = std::make_unique<CCreditsScroller>(app.get()); });
    EXPECT_EQ(credits->GetLines(), std::vector<std::u16string> { u"" });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0],
        "reefcast: data/credits.txt: the credits file is larger than 1 MB and is not read; the credits show no "
        "names\n");
    if (testsupport::PeakHeapMeasured()) {
        // The bytes read up to the bound, and their growth.
        EXPECT_LE(peak, plain + 2 * (1 << 20));
    }
}

class MenuFileTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        gMenuTextColor = Color(255, 0, 0);
        app = MakeApp();
    }

    void TearDown() override
    {
        app.reset();
        gMenuTextColor = Color(255, 0, 0);
        GameAppTest::TearDown();
    }

    std::vector<MenuBackgroundObject> Load(const std::string& xml, bool readColor = true)
    {
        folder.Write("data/mainMenu.xml", xml);
        return LoadMenuBackground(app.get(), "data/mainMenu.xml", readColor);
    }

    std::unique_ptr<GameApp> app;
};

TEST_F(MenuFileTest, TextColourTakesThreeWordsWithEachChannelHeldInRange)
{
    struct Case {
        const char* value;
        Color expected;
    };
    for (const Case& c : { Case { "0 128 0", Color(0, 128, 0) }, Case { "300 -5 20", Color(255, 0, 20) },
             Case { "1 2", Color(255, 0, 0) }, Case { "1 2 3 4", Color(255, 0, 0) },
             Case { "  7   8  9 ", Color(7, 8, 9) } }) {
        gMenuTextColor = Color(255, 0, 0);
        Load(std::string("<MainMenu text_color=\"") + c.value + "\"/>");
        EXPECT_EQ(gMenuTextColor.red, c.expected.red) << c.value;
        EXPECT_EQ(gMenuTextColor.green, c.expected.green) << c.value;
        EXPECT_EQ(gMenuTextColor.blue, c.expected.blue) << c.value;
        EXPECT_EQ(gMenuTextColor.alpha, 255) << c.value;
    }
    // The credits read the decoration only.
    gMenuTextColor = Color(255, 0, 0);
    Load("<MainMenu text_color=\"1 2 3\"/>", false);
    EXPECT_EQ(gMenuTextColor.red, 255);
}

TEST_F(MenuFileTest, ObjectsKeepFileOrderPositionsAndTheirLayer)
{
    auto picture = [&](const std::string& path, int w, int h, uint32_t colour) {
        auto* image = new MemoryImage();
        image->SetSize(w, h);
        for (int i = 0; i < w * h; ++i)
            image->GetPixels()[i] = colour;
        ASSERT_TRUE(app->PutImageInCache(image, path));
    };
    picture("images/a", 10, 10, 0x80FFFFFF);
    picture("images/back", 1024, 768, 0x40102030);
    auto objects = Load(R"(<MainMenu><BackgroundObjects>
        <Object name="images/back" pos="0 0"/>
        <Any name="images/a" afterFish="1" pos="12.5 -3"/>
        <Object name="images/missing" pos="1 1"/>
        <Object name="images/a" afterFish="0" pos="5"/>
        <Object name="images/a" afterFish="2x" pos="1 2 3"/>
      </BackgroundObjects></MainMenu>)");
    ASSERT_EQ(objects.size(), 4u); // the object without a picture is left out
    EXPECT_FALSE(objects[0].afterFish);
    EXPECT_TRUE(objects[1].afterFish);
    EXPECT_FLOAT_EQ(objects[1].x, 12.5f);
    EXPECT_FLOAT_EQ(objects[1].y, -3.0f);
    EXPECT_FLOAT_EQ(objects[2].x, 0.0f); // one word: the position stays
    EXPECT_TRUE(objects[3].afterFish);
    EXPECT_FLOAT_EQ(objects[3].x, 0.0f);
    // A full-screen backdrop is made opaque; a small picture keeps its alpha.
    auto* back = dynamic_cast<MemoryImage*>(objects[0].image);
    auto* small = dynamic_cast<MemoryImage*>(objects[1].image);
    ASSERT_TRUE(back && small);
    EXPECT_EQ(back->GetPixels()[0] >> 24, 0xFFu);
    EXPECT_EQ(small->GetPixels()[0] >> 24, 0x80u);
}

TEST_F(MenuFileTest, NumbersOutOfRangeAreHeldNotOverflowed)
{
    auto* image = new MemoryImage();
    image->SetSize(2, 2);
    ASSERT_TRUE(app->PutImageInCache(image, "images/a"));
    struct Case {
        const char* color;
        Color expected;
        const char* afterFish;
        bool expectedAfterFish;
        const char* pos;
        float x, y;
    };
    const Case cases[] = {
        { "2147483648 1e30 nan", Color(255, 1, 0), "4294967296", true, "1e30 nan", 1048576.0f, 0.0f },
        { "-9999999999 255 0x10", Color(0, 255, 0), "-2147483649", true, "-1e300 2e9", -1048576.0f, 1048576.0f },
        { "inf 3.9 -0", Color(0, 3, 0), "0x1", false, "1e999 -inf", 0.0f, 0.0f },
        { "12 34 56", Color(12, 34, 56), "nan", false, "-1048576.5 1048575.5", -1048576.0f, 1048575.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        gMenuTextColor = Color(9, 9, 9);
        auto objects = Load(std::string("<MainMenu text_color=\"") + c.color
            + "\"><BackgroundObjects><Object name=\"images/a\" afterFish=\"" + c.afterFish + "\" pos=\"" + c.pos
            + "\"/></BackgroundObjects></MainMenu>");
        EXPECT_EQ(gMenuTextColor.red, c.expected.red);
        EXPECT_EQ(gMenuTextColor.green, c.expected.green);
        EXPECT_EQ(gMenuTextColor.blue, c.expected.blue);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].afterFish, c.expectedAfterFish);
        EXPECT_FLOAT_EQ(objects[0].x, c.x);
        EXPECT_FLOAT_EQ(objects[0].y, c.y);
    }
}

TEST_F(MenuFileTest, MissingFileChangesNothing)
{
    EXPECT_TRUE(LoadMenuBackground(app.get(), "data/none.xml", true).empty());
    EXPECT_EQ(gMenuTextColor.red, 255);
}

// A layout past the XML tree's bounds gives no decoration and is named on
// standard error, once a run, with the bound it passed; a broken one is not a
// refusal and is not named.
TEST_F(MenuFileTest, ALayoutPastTheTreesBoundsIsNamed)
{
    std::vector<std::string> said;
    std::string manyObjects = "<MainMenu><BackgroundObjects>";
    for (int i = 0; i < 2000; ++i)
        manyObjects += "<Object name=\"images/a\"/>";
    std::string manyAttributes = "<MainMenu text_color=\"1 2 3\"";
    for (int i = 0; i < 65; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"1\"";
    const struct {
        const char* what;
        std::string xml;
        const char* reason; // empty: not named
    } cases[] = {
        { "2001 elements", manyObjects + "</BackgroundObjects></MainMenu>",
            "the menu layout has more than 2000 elements and is not read; the menus show no decoration" },
        { "65 attributes", manyAttributes + "/>",
            "the menu layout has an element of more than 64 attributes and is not read; the menus show no "
            "decoration" },
        { "over 1 MB", "<MainMenu>" + std::string(1024 * 1024, ' ') + "</MainMenu>",
            "the menu layout is larger than 1 MB and is not read; the menus show no decoration" },
        { "broken", "<MainMenu><BackgroundObjects>", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        platform::RefusalCapture fresh([&](std::string_view line) { said.emplace_back(line); });
        gMenuTextColor = Color(9, 9, 9);
        EXPECT_TRUE(Load(c.xml).empty());
        EXPECT_TRUE(Load(c.xml).empty());
        EXPECT_EQ(gMenuTextColor.red, 9);
        if (*c.reason)
            EXPECT_EQ(
                said, std::vector<std::string> { std::string("reefcast: data/mainMenu.xml: ") + c.reason + "\n" });
        else
            EXPECT_TRUE(said.empty());
    }
}

} // namespace
