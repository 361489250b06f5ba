// The texts of the profile and options dialogs, as the build's data set words
// them, fit where the dialogs write them: inside the picture's body (the frame
// keeps about ten pixels on each side) or on their button faces, also with the
// widest name a profile can have.
#include "tests/game/screens/MenuDataFixture.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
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
    const std::vector<Case> cases {
        { "delete title", app->GetGameText(1093), -1, width("IMAGE_EXIT_DIALOG") - 2 * margin },
        { "delete question", question, -1, width("IMAGE_EXIT_DIALOG") - 2 * margin },
        { "create prompt", app->GetGameText(1099), -1, width("IMAGE_CREATE_USER") - 2 * margin },
        { "name taken", app->GetGameText(1098), -1, width("IMAGE_CREATE_USER") - 2 * margin },
        { "music", app->GetGameText(1021), -1, width("IMAGE_SETTINGS_BACK") - 2 * margin },
        { "sound", app->GetGameText(1022), -1, width("IMAGE_SETTINGS_BACK") - 2 * margin },
        { "full screen", app->GetGameText(1020), 100, width("IMAGE_SETTINGS_BACK") - margin },
        { "full screen forced", app->GetGameText(1025), 100, width("IMAGE_SETTINGS_BACK") - margin },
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

} // namespace
