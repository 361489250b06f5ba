// The texts of the profile and options dialogs, as the build's data set words
// them, fit where the dialogs write them: inside the picture's body (the frame
// keeps about ten pixels on each side) or on their button faces, also with the
// widest name a profile can have; the line under the name field speaks of it.
#include "tests/game/screens/MenuDataFixture.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/ScreenScale.h"
#include "game/screens/ProfileDialogs.h"

#include <string>
#include <vector>

namespace {

class MenuTextFitTest : public gametest::MenuDataTest { };

TEST_F(MenuTextFitTest, DialogTextsFitTheirPicturesAndButtons)
{
    StartOnMenu(u"Tester");
    ASSERT_EQ(gScreenScale, 1.0f);
    Font* body = app->GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL");
    ASSERT_TRUE(body);
    const std::u16string widestName = u"WWWWWWWW"; // eight characters, the most a name holds
    const std::u16string question = CDeleteUserDialog::FillQuestion(app->GetGameText(1094), widestName);
    ASSERT_NE(question.find(widestName), std::u16string::npos);
    auto width = [&](const char* id) {
        Image* image = app->GetResourceImage(id);
        return image ? image->GetWidth() : 0;
    };

    struct Case {
        const char* what;
        std::u16string text;
        int left; // where the text starts; -1: centred
        int room; // the width it is written in
    };
    const int margin = 10;
    const int createMargin = 24;
    const std::vector<Case> cases {
        { "delete title", app->GetGameText(1093), -1, width("IMAGE_EXIT_DIALOG") - 2 * margin },
        { "delete question", question, -1, width("IMAGE_EXIT_DIALOG") - 2 * margin },
        // The create dialog's rim is wider than the others': its line keeps clear of it.
        { "create prompt", app->GetGameText(1099), -1, width("IMAGE_CREATE_USER") - 2 * createMargin },
        { "name taken", app->GetGameText(1098), -1, width("IMAGE_CREATE_USER") - 2 * margin },
        { "music", app->GetGameText(1021), -1, width("IMAGE_SETTINGS_BACK") - 2 * margin },
        { "sound", app->GetGameText(1022), -1, width("IMAGE_SETTINGS_BACK") - 2 * margin },
        { "full screen", app->GetGameText(1020), 100, width("IMAGE_SETTINGS_BACK") - margin },
        { "full screen forced", app->GetGameText(1025), -1, width("IMAGE_SETTINGS_BACK") - 2 * margin },
        { "tips", app->GetGameText(1024), 100, width("IMAGE_SETTINGS_BACK") - margin },
        { "select", app->GetGameText(1090), -1, width("IMAGE_PROFILES_BUTTON") - 2 * margin },
        { "delete", app->GetGameText(1091), -1, width("IMAGE_PROFILES_BUTTON") - 2 * margin },
        { "create", app->GetGameText(1092), -1, width("IMAGE_PROFILES_BUTTON") - 2 * margin },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.text.empty());
        ASSERT_GT(c.room, 0);
        const int textWidth = body->MeasureString(c.text);
        if (c.left < 0)
            EXPECT_LE(textWidth, c.room);
        else
            EXPECT_LE(c.left + textWidth, c.room);
    }
}

// The create dialog writes its line of text under the name field, so the line
// speaks of the field above it; a prompt ending in a colon would point the
// player at a field below that is not there.
TEST_F(MenuTextFitTest, TheLineUnderTheNameFieldSpeaksOfTheFieldAboveIt)
{
    StartOnMenu(u"Tester");
    const std::u16string line = app->GetGameText(1099);
    ASSERT_FALSE(line.empty());
    const size_t last = line.find_last_not_of(u" ");
    ASSERT_NE(last, std::u16string::npos);
    EXPECT_NE(line[last], u':');
    EXPECT_NE(line.find(u"above"), std::u16string::npos);
}

TEST_F(MenuTextFitTest, TheGreetingFitsInsideTheProfilePlaque)
{
    StartOnMenu(u"W");
    ASSERT_EQ(gScreenScale, 1.0f);
    CMainMenuScreen* menu = Menu();
    ASSERT_TRUE(menu);
    const std::u16string hello = app->GetGameText(1005);
    Font* mainFont = app->GetResourceFont("FONT_TEXT_MAIN_MENU");
    ASSERT_TRUE(mainFont);
    const int room = menu->GreetingRoom();
    ASSERT_GT(room, 0);

    struct Case {
        std::u16string name;
        bool mainFontKept; // written in the main font, as it stands
        bool nameWhole; // not cut
    };
    for (const Case& c : { Case { u"Tester", true, true }, Case { u"WWWWWWWW", false, true },
             Case { u"WWWWWWWWWW", false, true }, Case { std::u16string(60, u'W'), false, false } }) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        const CMainMenuScreen::Greeting greeting = menu->FitGreeting(c.name);
        ASSERT_TRUE(greeting.font);
        EXPECT_LE(greeting.font->MeasureString(greeting.text), room);
        EXPECT_EQ(greeting.font == mainFont, c.mainFontKept);
        EXPECT_EQ(greeting.text == hello + c.name, c.nameWhole);
        EXPECT_EQ(greeting.text.rfind(hello, 0), 0u);
    }

    // Whatever a name holds past what the plaque can show costs nothing: the
    // fitting measures the same units for a name of 32 000 units as for one of
    // a million, and never more than a few dozen greetings' worth.
    const size_t oneText = hello.size() + CMainMenuScreen::kGreetingNameUnits + 3;
    const std::u16string fish = u"\U0001F41F";
    std::u16string fishes;
    for (int i = 0; i < 500000; ++i)
        fishes += fish;
    struct Long {
        const char* what;
        std::u16string name;
    };
    const Long longNames[] = {
        { "100 W", std::u16string(100, u'W') },
        { "32 000 W", std::u16string(32000, u'W') },
        { "a million W", std::u16string(1000000, u'W') },
        { "a million i", std::u16string(1000000, u'i') },
        { "half a million fish", fishes },
    };
    std::vector<size_t> costs;
    for (const Long& c : longNames) {
        SCOPED_TRACE(c.what);
        const size_t before = menu->GetGreetingUnitsMeasured();
        const CMainMenuScreen::Greeting greeting = menu->FitGreeting(c.name);
        costs.push_back(menu->GetGreetingUnitsMeasured() - before);
        EXPECT_LE(costs.back(), 24 * oneText);
        ASSERT_TRUE(greeting.font);
        EXPECT_LE(greeting.font->MeasureString(greeting.text), room);
        EXPECT_EQ(greeting.text.rfind(hello, 0), 0u);
        EXPECT_LT(greeting.text.size(), hello.size() + CMainMenuScreen::kGreetingNameUnits + 3);
        // No character is cut in half.
        for (size_t i = 0; i < greeting.text.size(); ++i) {
            if (greeting.text[i] >= 0xD800 && greeting.text[i] <= 0xDBFF) {
                EXPECT_TRUE(
                    i + 1 < greeting.text.size() && greeting.text[i + 1] >= 0xDC00 && greeting.text[i + 1] <= 0xDFFF);
            }
        }
    }
    EXPECT_EQ(costs[1], costs[2]);

    // As drawn: a ten-letter name leaves nothing beside the plaque that a
    // one-letter name does not.
    const auto paintWith = [&](const std::u16string& name) {
        app->GetUserProfiles()->AddUser(name);
        app->GetUserProfiles()->SelectUser(name, false);
        MemoryImage screen(app.get());
        screen.SetSize(1024, 768);
        Graphics g(&screen);
        menu->Paint(&g);
        const uint32_t* pixels = screen.GetPixels();
        return std::vector<uint32_t>(pixels, pixels + 1024 * 768);
    };
    const std::vector<uint32_t> shortName = paintWith(u"W");
    const std::vector<uint32_t> longName = paintWith(u"WWWWWWWWWW");
    Image* plaque = app->GetCachedImage("images/menu/profiles_button");
    ASSERT_TRUE(plaque);
    const int left = 170 - plaque->GetWidth() / 2;
    const int right = left + plaque->GetWidth();
    int outside = 0;
    for (int row = 20; row < 80; ++row)
        for (int column = 0; column < 1024; ++column)
            if (column < left || column >= right)
                outside += shortName[static_cast<size_t>(row * 1024 + column)]
                    != longName[static_cast<size_t>(row * 1024 + column)];
    EXPECT_EQ(outside, 0);
}

} // namespace
