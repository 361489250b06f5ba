// The start comics pager on two small pages: items fading in one after another
// (those whose picture did not come left out), the page hold and the next page,
// clicks that hurry, skip, a missing page and the story pausing while the
// window is inactive.
#include "DialogTestSupport.h"

#include "framework/display/DDImage.h"
#include "game/screens/StartComicsPager.h"

namespace {

using dialogtest::DialogTest;

class StartComicsPagerTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        app->GetGameTexts()->LoadFromBytes("\xEF\xBB\xBF"
                                           "950 Long ago\n951 In the reef\n");
        WritePicture("images/story/one.png", 64, 48, 0xFF3080C0);
        WritePicture("images/story/two.png", 64, 48, 0xFF3080C0);
        folder.Write("data/story/page1.xml",
            "<Page next=\"data/story/page2.xml\">"
            "<image image=\"images/story/one\" pos=\"10 20\" image_rect=\"0 0 32 24\">"
            "<text text=\"950\" pos=\"30 40\"/><other/></image>"
            "<note/>"
            "<image image=\"images/story/missing\" pos=\"5 6\"><text text=\"950\"/></image>"
            "<image pos=\"5 6\"/>"
            "<image image=\"images/story/two\" pos=\"1 2 3\"><text text=\"951\"/></image>"
            "</Page>");
        folder.Write("data/story/page2.xml", "<Page><image image=\"images/story/one\"/></Page>");
        // As a level's load reads them ahead: the missing one gave no picture.
        for (const char* name : { "images/story/one", "images/story/two" })
            app->Images().AddReadyImage(name, std::unique_ptr<Image>(app->LoadDisplayImage(name, true)));
        app->Images().AddReadyImage("images/story/missing", nullptr);
    }
};

TEST_F(StartComicsPagerTest, ReadsThePageItemsAndCaptions)
{
    CStartComicsPager pager(app.get(), "data/story/page1.xml");
    EXPECT_EQ(pager.GetNextPath(), "data/story/page2.xml");
    const auto& items = pager.GetItems();
    // The items whose picture did not come are left out.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].image, nullptr);
    EXPECT_EQ(items[0].x, 10.0f);
    EXPECT_EQ(items[0].y, 20.0f);
    EXPECT_EQ(items[0].sourceWidth, 32);
    EXPECT_EQ(items[0].sourceHeight, 24);
    ASSERT_EQ(items[0].texts.size(), 1u);
    EXPECT_EQ(items[0].texts[0].text, u"Long ago");
    EXPECT_EQ(items[0].texts[0].x, 30.0f);
    EXPECT_NE(items[1].image, nullptr);
    ASSERT_EQ(items[1].texts.size(), 1u);
    EXPECT_EQ(items[1].texts[0].text, u"In the reef");
    EXPECT_EQ(items[1].x, 0.0f); // three numbers are no position
    EXPECT_EQ(items[1].sourceWidth, 1024);
}

// The pages' pictures leave memory with the story.
TEST_F(StartComicsPagerTest, ThePicturesLeaveMemoryWithTheStory)
{
    {
        CStartComicsPager pager(app.get(), "data/story/page1.xml");
        EXPECT_TRUE(app->Images().Holds("images/story/one"));
    }
    EXPECT_FALSE(app->Images().Holds("images/story/one"));
}

TEST_F(StartComicsPagerTest, ItemsFadeInOneAfterAnotherThenTheNextPageFollows)
{
    CStartComicsPager pager(app.get(), "data/story/page1.xml");
    pager.Update();
    EXPECT_EQ(pager.GetItems()[0].alpha, 1.0f);
    EXPECT_EQ(pager.GetItems()[1].alpha, 0.0f);
    int updates = 1;
    while (pager.GetItems()[1].alpha == 0 && updates < 5000) {
        pager.Update();
        ++updates;
    }
    EXPECT_NEAR(updates, 755, 2); // 2.55 s of fading, 5 s held
    while (pager.GetPagePath() == "data/story/page1.xml" && updates < 5000) {
        EXPECT_FALSE(pager.Update());
        ++updates;
    }
    EXPECT_NEAR(updates, 2010, 4);
    EXPECT_EQ(pager.GetItems().size(), 1u);
    EXPECT_TRUE(pager.GetNextPath().empty());
}

TEST_F(StartComicsPagerTest, ClicksCompleteTheItemThenEndTheHold)
{
    CStartComicsPager pager(app.get(), "data/story/page2.xml");
    pager.Update();
    pager.HurryItem();
    EXPECT_EQ(pager.GetItems()[0].alpha, 255.0f);
    EXPECT_FALSE(pager.Update()); // the item is done; the page hold begins
    pager.HurryItem();
    EXPECT_TRUE(pager.Update());
}

TEST_F(StartComicsPagerTest, SkipMissingPageAndInactiveWindow)
{
    {
        CStartComicsPager pager(app.get(), "data/story/page1.xml");
        pager.Skip();
        EXPECT_TRUE(pager.Update());
    }
    CStartComicsPager missing(app.get(), "data/story/none.xml");
    EXPECT_TRUE(missing.GetItems().empty());
    app->appActive = false;
    for (int i = 0; i < 600; ++i)
        EXPECT_FALSE(missing.Update());
    app->appActive = true;
    // Nothing to show: the story ends at once rather than holding black.
    EXPECT_TRUE(missing.Update());
}

} // namespace
