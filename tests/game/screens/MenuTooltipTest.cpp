// The tooltips of the options and profile dialogs on the built data set: the
// pointer rests on a button, the tooltip fades in beside it and the frame the
// window shows, painted whole, has its box with the button's text; the pointer
// moves away and the tooltip fades out and is no longer drawn.
#include "tests/game/screens/MenuDataFixture.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Display.h"
#include "framework/platform/headless/HeadlessDisplay.h"
#include "framework/widgets/ListWidget.h"
#include "game/app/ScreenScale.h"
#include "game/app/TipBox.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class MenuTooltipTest : public gametest::MenuDataTest {
protected:
    CGameDialog* Dialog(int id) { return dynamic_cast<CGameDialog*>(app->GetDialog(id)); }

    bool WaitShown(int id)
    {
        return RunUntil([&] { return Dialog(id) && Dialog(id)->IsShown(); });
    }

    // The frame of this moment painted whole and shown, as a picture of the
    // window.
    void PaintFrame(MemoryImage& picture)
    {
        ASSERT_TRUE(PresentWholeFrame());
        const platform::HeadlessFrame& frame = headless->HeadlessDisplay().LastFrame();
        ASSERT_EQ(frame.width, app->width);
        ASSERT_EQ(frame.height, app->height);
        picture.SetSize(frame.width, frame.height);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                picture.GetPixels()[y * frame.width + x] = frame.Argb(x, y);
    }

    // The tooltip drawn on its own where it belongs: the box 40 design units
    // right of the button's left edge and level with its top, as wide as the
    // text plus the margin; the text 55 units right and 15 down, black.
    struct ExpectedTip {
        int boxX, boxY, boxWidth, boxHeight;
    };
    ExpectedTip DrawExpectedTip(MemoryImage& picture, CGameDialog* dialog, CButton* button, int textId, int margin)
    {
        const float s = gScreenScale;
        picture.SetSize(app->width, app->height);
        Font* hints = app->GetResourceFont("FONT_TEXT_HINTS");
        const std::u16string text = app->GetGameText(textId);
        TipBoxImages images { app->GetResourceImage(kTipBoxLeftImageId), app->GetResourceImage(kTipBoxCenterImageId),
            app->GetResourceImage(kTipBoxRightImageId) };
        const int bx = static_cast<int>(static_cast<float>(button->x - dialog->x) / s + 40);
        const int by = static_cast<int>(static_cast<float>(button->y - dialog->y) / s);
        const int width = hints->MeasureString(text) + margin;
        Graphics g(&picture);
        g.Translate(dialog->x, dialog->y);
        const bool threeD = app->Is3DAccelerated();
        g.SetQuickStretch(!threeD);
        g.SetSmoothTransforms(threeD);
        g.SetTintImages(true);
        g.SetColor(Color(255, 255, 255, 255));
        DrawTipBox(&g, images, width, static_cast<float>(bx), static_cast<float>(by));
        g.SetTintImages(false);
        g.SetFont(hints);
        g.SetColor(Color(0, 0, 0, 255));
        g.DrawText(text, static_cast<int>(static_cast<float>(button->x) + 55 * s) - dialog->x,
            static_cast<int>(static_cast<float>(button->y) + 15 * s) - dialog->y);
        return { dialog->x + static_cast<int>(s * static_cast<float>(bx)),
            dialog->y + static_cast<int>(s * static_cast<float>(by)), width,
            static_cast<int>(s * static_cast<float>(images.center->GetHeight())) };
    }

    // Pixels that differ between the two pictures inside the box, away from its
    // rounded ends and rim, where the box hides whatever lies beneath it (all but
    // a trace: a channel may differ by a step or two where the box's own pixels
    // are not quite opaque).
    static int DifferentPixels(MemoryImage& a, MemoryImage& b, const ExpectedTip& tip)
    {
        int count = 0;
        for (int y = tip.boxY + 5; y < tip.boxY + tip.boxHeight - 5; ++y)
            for (int x = tip.boxX + 12; x < tip.boxX + tip.boxWidth - 12; ++x) {
                const uint32_t pa = a.GetPixels()[y * a.GetWidth() + x];
                const uint32_t pb = b.GetPixels()[y * b.GetWidth() + x];
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pb >> shift) & 0xFF)) > 3) {
                        ++count;
                        break;
                    }
            }
        return count;
    }

    static int Area(const ExpectedTip& tip) { return (tip.boxWidth - 24) * (tip.boxHeight - 10); }

    // The updates of one cycle of the frame check (ten when it is off: the
    // alignments are then tried all the same).
    static int CheckCycle()
    {
        const int every = platform::GetDisplaySystem().FrameCheckInterval();
        return every > 0 ? every : gametest::kFrameCheckInterval;
    }
};

// The options dialog's case runs once at each alignment of the frame check: the
// click that opens it, and so each later step (the Escape that closes it among
// them), falls on every update of the check's cycle in turn.
TEST_F(MenuTooltipTest, RestingOnAButtonShowsItsTooltipAndMovingAwayRemovesIt)
{
    struct Case {
        std::string name;
        int dialogId;
        std::function<void()> open; // from the user manager, or from the menu for the options
        std::function<CButton*()> button;
        int textId;
        int margin; // design margin of the box around the text
    };
    const int scaledMargin = static_cast<int>(20 * gScreenScale);
    auto userManager = [&] { return dynamic_cast<CUserManagerDialog*>(app->GetDialog(DIALOG_USER_MANAGER)); };
    auto openFromUserManager
        = [&](int buttonId) { return [&, buttonId] { Click(userManager()->GetButton(buttonId)); }; };
    std::vector<Case> cases {
        { "user manager, close", DIALOG_USER_MANAGER, [] {},
            [&] { return userManager()->GetButton(CUserManagerDialog::CLOSE_BUTTON); }, 1140, 20 },
        { "create user, OK", DIALOG_CREATE_USER, openFromUserManager(CUserManagerDialog::CREATE_BUTTON),
            [&] { return Dialog(DIALOG_CREATE_USER)->GetOkButton(); }, 1160, 20 },
        { "create user, Cancel", DIALOG_CREATE_USER, openFromUserManager(CUserManagerDialog::CREATE_BUTTON),
            [&] { return Dialog(DIALOG_CREATE_USER)->GetCancelButton(); }, 1161, 20 },
        { "delete user, OK", DIALOG_DELETE_USER, openFromUserManager(CUserManagerDialog::DELETE_BUTTON),
            [&] { return Dialog(DIALOG_DELETE_USER)->GetOkButton(); }, 1150, scaledMargin },
        { "delete user, Cancel", DIALOG_DELETE_USER, openFromUserManager(CUserManagerDialog::DELETE_BUTTON),
            [&] { return Dialog(DIALOG_DELETE_USER)->GetCancelButton(); }, 1151, scaledMargin },
    };
    const int cycle = CheckCycle();
    for (int residue = 0; residue < cycle; ++residue)
        cases.push_back(
            { "options, OK, clicked at update " + std::to_string(residue) + " of the check's " + std::to_string(cycle),
                DIALOG_OPTIONS,
                [&, residue] {
                    // The user manager closes; the menu's options button opens the
                    // dialog at the update of the cycle asked for.
                    if (userManager()) {
                        Click(userManager()->GetButton(CUserManagerDialog::CLOSE_BUTTON));
                        ASSERT_TRUE(RunUntil([&] { return !userManager(); }));
                    }
                    ASSERT_TRUE(RunUntil([&] { return app->updateCount % cycle == residue; }, cycle));
                    Click(Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON));
                },
                [&] { return Dialog(DIALOG_OPTIONS)->GetOkButton(); }, 1180, scaledMargin });

    StartOnMenu(u"Tester");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!userManager() && c.dialogId != DIALOG_OPTIONS)
            OpenUserManager();
        c.open();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitShown(c.dialogId));
        CGameDialog* dialog = Dialog(c.dialogId);
        CButton* button = c.button();
        ASSERT_FALSE(button->disabled);
        MemoryImage expected;
        const ExpectedTip tip = DrawExpectedTip(expected, dialog, button, c.textId, c.margin);
        ASSERT_GT(tip.boxWidth, 24);

        // Resting on the button: full strength after 57 updates of 4.5.
        app->widgetManager->OnMouseMove(button->x + button->width / 2, button->y + button->height / 2);
        RunUpdates(56);
        EXPECT_LT(dialog->GetTipAlpha(button->id), 255.0f);
        RunUpdates(1);
        EXPECT_EQ(dialog->GetTipAlpha(button->id), 255.0f);
        MemoryImage shown;
        PaintFrame(shown);
        EXPECT_EQ(DifferentPixels(shown, expected, tip), 0);

        // Away from the button (on the dialog's picture): gone after as many updates.
        app->widgetManager->OnMouseMove(dialog->x + 20, dialog->y + dialog->height - 20);
        RunUpdates(57);
        EXPECT_EQ(dialog->GetTipAlpha(button->id), 0.0f);
        MemoryImage hidden;
        PaintFrame(hidden);
        EXPECT_GT(DifferentPixels(hidden, expected, tip), Area(tip) / 2);

        // Closed, so that the next case starts from the user manager or the menu.
        if (c.dialogId == DIALOG_CREATE_USER || c.dialogId == DIALOG_DELETE_USER)
            Click(dialog->GetCancelButton());
        else if (c.dialogId == DIALOG_OPTIONS)
            PressKey(27);
        if (c.dialogId != DIALOG_USER_MANAGER) {
            ASSERT_TRUE(RunUntil([&] { return !app->GetDialog(c.dialogId); }));
        }
    }
}

TEST_F(MenuTooltipTest, DisabledButtonsShowNoTooltip)
{
    // First start: the create dialog cannot be cancelled, and a taken name
    // disables OK as well.
    StartOnMenu();
    ASSERT_TRUE(WaitShown(DIALOG_CREATE_USER));
    auto* create = dynamic_cast<CCreateUserDialog*>(app->GetDialog(DIALOG_CREATE_USER));
    CButton* cancel = create->GetCancelButton();
    ASSERT_TRUE(cancel->disabled);
    app->widgetManager->OnMouseMove(cancel->x + 2, cancel->y + 2);
    RunUpdates(60);
    EXPECT_EQ(create->GetTipAlpha(cancel->id), 0.0f);

    CButton* ok = create->GetOkButton();
    app->widgetManager->OnMouseMove(ok->x + 2, ok->y + 2);
    RunUpdates(10);
    EXPECT_FLOAT_EQ(create->GetTipAlpha(ok->id), 45.0f);
    PressKey(8); // the default name is selected: it goes, and the empty name disables OK
    EXPECT_TRUE(ok->disabled);
    RunUpdates(4);
    EXPECT_FLOAT_EQ(create->GetTipAlpha(ok->id), 27.0f);
}

TEST_F(MenuTooltipTest, UserManagerTooltipWaitsUntilShownAndFadesUnderTheCreateDialog)
{
    StartOnMenu(u"Tester");
    // The pointer already rests where Close will be while the list pops in.
    app->widgetManager->OnMouseMove(170, 40);
    RunUpdates(1);
    ClickAt(170, 40);
    ASSERT_TRUE(RunUntil([&] { return app->GetDialog(DIALOG_USER_MANAGER) != nullptr; }));
    auto* manager = dynamic_cast<CUserManagerDialog*>(app->GetDialog(DIALOG_USER_MANAGER));
    CButton* close = manager->GetButton(CUserManagerDialog::CLOSE_BUTTON);
    app->widgetManager->lastMouseX = close->x + 2;
    app->widgetManager->lastMouseY = close->y + 2;
    RunUpdates(20);
    ASSERT_FALSE(manager->IsShown());
    EXPECT_EQ(manager->GetTipAlpha(close->id), 0.0f);
    ASSERT_TRUE(WaitShown(DIALOG_USER_MANAGER));
    RunUpdates(20);
    const float risen = manager->GetTipAlpha(close->id);
    EXPECT_GT(risen, 0.0f);

    // The create dialog opens over it: the tooltip fades instead of standing
    // over the new dialog, although the pointer has not moved.
    app->ShowCreateUserDialog();
    RunUpdates(2);
    EXPECT_FLOAT_EQ(manager->GetTipAlpha(close->id), risen - 2 * 4.5f);
    RunUpdates(60);
    EXPECT_EQ(manager->GetTipAlpha(close->id), 0.0f);
}

} // namespace
