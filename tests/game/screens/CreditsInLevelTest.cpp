// The credits as the last puzzle level shows them, on the data set the build
// makes: with the level's resource group loaded (the menu's is gone by then),
// the lines of "data/credits.txt" rise in white over the decoration and fish,
// and come to rest below the decoration's title.
#include "tests/game/screens/MenuDataFixture.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/resources/ResourceManager.h"
#include "game/app/ScreenScale.h"
#include "game/screens/CreditsScroller.h"

namespace {

class CreditsInLevelTest : public gametest::MenuDataTest { };

TEST_F(CreditsInLevelTest, LinesAreWrittenWhileTheLevelGroupIsLoaded)
{
    StartOnMenu(u"Tester");
    app->SwitchResourceGroup("Game"); // as a level is entered
    app->WaitForLoadingThread();
    ASSERT_FALSE(app->resourceManager->HadError()) << app->resourceManager->GetErrorText();
    gScreenScale = 1.0f;

    CCreditsScroller credits(app.get());
    ASSERT_GT(credits.GetLines().size(), 1u);
    ASSERT_FALSE(credits.GetLines()[0].empty());
    // Ten seconds in, the first line stands 250 units higher than it started.
    for (int i = 0; i < 1000; ++i)
        credits.Update();
    const int top = static_cast<int>(credits.GetLineY(0));
    ASSERT_LT(top, 600);

    MemoryImage screen;
    screen.SetSize(1024, 768);
    Graphics g(&screen);
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, 0, 1024, 768);
    credits.Draw(&g);
    // Near-white letters in the first line's row across the middle of the screen, and
    // not in the row above it, where no line is yet.
    auto whiteIn = [&](int fromY, int toY) {
        int count = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 312; x < 712; ++x) {
                const uint32_t pixel = screen.GetPixels()[y * 1024 + x];
                if (((pixel >> 16) & 0xFF) > 230 && ((pixel >> 8) & 0xFF) > 230 && (pixel & 0xFF) > 230)
                    ++count;
            }
        return count;
    };
    const int inLine = whiteIn(top - 20, top + 4);
    const int above = whiteIn(top - 60, top - 36);
    EXPECT_GT(inLine, above + 20);

    // At rest the whole text stands below the title of the decoration.
    while (!credits.Update()) { }
    Image* title = app->GetCachedImage("images/menu/title");
    Font* font = app->GetResourceFont("FONT_TEXT_COPYRIGHT");
    ASSERT_TRUE(title && font);
    float titleBottom = -1;
    for (const MenuBackgroundObject& object : LoadMenuBackground(app.get(), "data/mainMenu.xml", false))
        if (object.image == title)
            titleBottom = object.y + static_cast<float>(title->GetHeight());
    ASSERT_GT(titleBottom, 0.0f);
    EXPECT_GT(credits.GetLineY(0) - static_cast<float>(font->GetAscent()), titleBottom);
}

} // namespace
