// The main menu answers a click however fast the pointer came: the profile
// plaque ("Change player") and the Options button each open their dialog on a
// press and release delivered with the pointer's motion in the same update (as
// a touch screen's tap comes), and on one with no motion at all, with no update
// between them, every time.
#include "tests/game/screens/MenuDataFixture.h"

#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"

namespace {

class MenuTapTest : public gametest::MenuDataTest { };

TEST_F(MenuTapTest, AClickThatComesWithItsMotionActsAtOnce)
{
    StartOnMenu(u"Tester");
    struct Target {
        const char* name;
        std::function<std::pair<int, int>()> point;
        int dialogId;
        std::function<CButton*()> closeButton;
    };
    const std::vector<Target> targets {
        { "Change player",
            [] {
                return std::pair { 170, 40 };
            },
            DIALOG_USER_MANAGER,
            [&] {
                return dynamic_cast<CUserManagerDialog*>(app->GetDialog(DIALOG_USER_MANAGER))
                    ->GetButton(CUserManagerDialog::CLOSE_BUTTON);
            } },
        { "Options",
            [&] {
                CButton* options = Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON);
                return std::pair { options->x + options->width / 2, options->y + options->height / 2 };
            },
            DIALOG_OPTIONS,
            [&] { return dynamic_cast<COptionsDialog*>(app->GetDialog(DIALOG_OPTIONS))->GetOkButton(); } },
    };
    for (bool withMotion : { true, false })
        for (const Target& target : targets)
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(std::string(target.name) + (withMotion ? ", with its motion" : ", with no motion")
                    + ", round " + std::to_string(round));
                // The pointer rests away from both for an update: nothing is
                // hovered when the click comes.
                app->widgetManager->OnMouseMove(500, 700);
                RunUpdates(1);
                ASSERT_FALSE(Menu()->IsProfileHovered());
                const auto [x, y] = target.point();
                if (withMotion)
                    app->widgetManager->OnMouseMove(x, y);
                app->widgetManager->OnMouseDown(x, y, CLICK_LEFT);
                app->widgetManager->OnMouseUp(x, y, CLICK_LEFT);
                ASSERT_TRUE(RunUntil([&] {
                    auto* dialog = dynamic_cast<CGameDialog*>(app->GetDialog(target.dialogId));
                    return dialog && dialog->IsShown();
                })) << "the click was not taken";
                Click(target.closeButton());
                ASSERT_TRUE(RunUntil([&] { return !app->GetDialog(target.dialogId); }));
            }
}

} // namespace
