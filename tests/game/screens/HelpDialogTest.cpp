// The help dialog: the quadrant of a point, anchoring with a corner on a point
// or beside a target cell, the cell-click mode, the tips check box and the
// board calls made when it closes.
#include "DialogTestSupport.h"

#include "framework/widgets/Checkbox.h"
#include "game/app/UserProfileManager.h"
#include "game/board/Cell.h"
#include "game/board/CellConfig.h"
#include "game/screens/GameButton.h"
#include "game/screens/HelpDialog.h"

namespace {

using dialogtest::DialogTest;
using dialogtest::FakeBoard;

// The screen is split at its centre, 512 x 384 in design units times gScreenScale: at 0.78125 that
// is 400, 300. A coordinate equal to the centre counts as right or down, and the two axes are
// decided separately.
TEST(HelpDialogQuadrantTest, NamesTheScreenQuarterOfAPoint)
{
    const struct {
        float scale, x, y;
        const char* name;
    } cases[] = {
        { 1.0f, 100, 100, "LEFT_UP" },
        { 1.0f, 100, 700, "LEFT_DOWN" },
        { 1.0f, 900, 100, "RIGHT_UP" },
        { 1.0f, 900, 700, "RIGHT_DOWN" },
        { 1.0f, 512, 384, "RIGHT_DOWN" }, // the exact centre
        { 1.0f, 511.9f, 383.9f, "LEFT_UP" },
        { 1.0f, 512, 383, "RIGHT_UP" },
        { 1.0f, 511, 384, "LEFT_DOWN" },
        { 0.78125f, 400, 300, "RIGHT_DOWN" }, // the centre of 800 x 600
        { 0.78125f, 399, 299, "LEFT_UP" },
    };
    // The scale is a global that other tests read too. The checks in the loop are EXPECT, not
    // ASSERT, so a failing case cannot return before the scale is put back.
    const float saved = gScreenScale;
    for (const auto& c : cases) {
        gScreenScale = c.scale;
        EXPECT_EQ(CHelpDialog::GetQuadrantName(c.x, c.y), c.name) << c.x << ", " << c.y << " at " << c.scale;
    }
    gScreenScale = saved;
}

class HelpDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        std::vector<std::string> corners;
        for (const char* quadrant : { "LEFT_UP", "LEFT_DOWN", "RIGHT_UP", "RIGHT_DOWN" }) {
            corners.push_back(std::string("images/help/corner_") + quadrant);
            // Every corner picture is 200 x 100, and the bounds expected of an anchored dialog
            // rest on that size. The files get ".png", while the list read ahead holds the names
            // without it.
            WritePicture(corners.back() + ".png", 200, 100, 0xFFF0E0C0);
        }
        // As the level's load reads them.
        gametest::ReadPicturesAhead(*app, corners);
    }

    // The app holds the dialog under DIALOG_HELP, so tests use the returned pointer without
    // deleting it. The starting bounds are centred: (1024 - 300) / 2 = 362 and (768 - 130) / 2 =
    // 319.
    CHelpDialog* OpenHelp(Image* picture = nullptr)
    {
        auto* dialog = new CHelpDialog(app.get(), picture, u"Match three shells in a row.");
        dialog->SetBounds(362, 319, 300, 130);
        app->AddDialog(DIALOG_HELP, dialog);
        dialog->SetImageBase("images/help/corner");
        return dialog;
    }

    // The caller owns the cell while the dialog is handed a bare pointer, so the cell has to
    // outlive the dialog's use of it.
    std::unique_ptr<CCell> MakeCell(int areaX, int areaY)
    {
        auto cell = std::make_unique<CCell>(app.get(), CCellConfig());
        cell->SetSize(60);
        cell->SetAreaOrigin(areaX, areaY);
        cell->SetGridPlace(0, 0);
        return cell;
    }
};

// The quadrant's own corner of the dialog lies on the point and the rest reaches towards the
// centre. For 900, 600 (right down) the left is 900 - 200 = 700 and the top 600 - 100 = 500.
TEST_F(HelpDialogTest, PlaceAtPointPutsTheCornerOnThePointTowardsTheCentre)
{
    const struct {
        float x, y;
        Rect bounds;
    } cases[] = {
        { 100, 150, Rect(100, 150, 200, 100) }, { 100, 600, Rect(100, 500, 200, 100) },
        { 900, 150, Rect(700, 150, 200, 100) }, { 900, 600, Rect(700, 500, 200, 100) },
        { 512, 384, Rect(312, 284, 200, 100) }, // the centre counts as right and down
    };
    for (const auto& c : cases) {
        CHelpDialog* dialog = OpenHelp();
        dialog->PlaceAtPoint(c.x, c.y);
        EXPECT_TRUE(dialog->IsAnchored());
        EXPECT_EQ(Rect(dialog->x, dialog->y, dialog->width, dialog->height), c.bounds) << c.x << ", " << c.y;
        ASSERT_NE(dialog->GetPicture(), nullptr);
        // Each round removes its dialog, since the next one is registered under the same id.
        app->KillDialogObject(dialog);
    }
}

TEST_F(HelpDialogTest, PlaceAtPointWithoutAPointLeavesTheDialogWhereItWas)
{
    CHelpDialog* dialog = OpenHelp();
    // A point of -1, -1 stands for no point: no anchoring, and the size stays 300 x 130 instead of
    // taking a corner picture's.
    dialog->PlaceAtPoint(-1, -1);
    EXPECT_FALSE(dialog->IsAnchored());
    EXPECT_EQ(Rect(dialog->x, dialog->y, dialog->width, dialog->height), Rect(362, 319, 300, 130));
}

TEST_F(HelpDialogTest, AnchoredLayoutMovesTheCheckboxDown)
{
    CHelpDialog* dialog = OpenHelp();
    EXPECT_EQ(dialog->GetCheckbox()->y, 319 + 16);
    dialog->PlaceAtPoint(100, 150);
    // Setting the same bounds again lays the children out once more, now that the dialog is
    // anchored.
    dialog->SetBounds(dialog->x, dialog->y, dialog->width, dialog->height);
    EXPECT_EQ(dialog->GetCheckbox()->x, 100 + 359);
    EXPECT_EQ(dialog->GetCheckbox()->y, 150 + 43);
    EXPECT_EQ(dialog->GetOkButton()->x, 100 + 100 - 20);
    // The button is measured from the bottom edge: top 150 plus height 100, less 70, gives 180.
    EXPECT_EQ(dialog->GetOkButton()->y, 150 + 100 - 70);
}

// The dialog starts from the cell's edge, 30 from its centre, on the side facing the middle of the
// screen, with a nudge of a few pixels that differs by quadrant. Right down, its left is 200 + 30
// - 1 = 229 left of the centre, so it overlaps the cell by one pixel.
TEST_F(HelpDialogTest, PlaceAtTargetCellPutsTheDialogBesideTheCell)
{
    // Cells 60 wide; (cx, cy) is the centre, half = 30.
    const struct {
        int areaX, areaY;
        int left, top; // from the centre
    } cases[] = {
        { 100, 100, 30, 30 - 4 }, // left up: below right of the cell
        { 100, 600, 30, -100 - 30 + 7 }, // left down: above right
        { 800, 100, -200 - 30 + 2, 30 }, // right up: below left
        { 800, 600, -200 - 30 + 1, -100 - 30 + 6 }, // right down: above left
    };
    for (const auto& c : cases) {
        auto cell = MakeCell(c.areaX, c.areaY);
        auto centre = cell->GetCentre();
        CHelpDialog* dialog = OpenHelp();
        dialog->SetTargetCell(cell.get());
        dialog->PlaceAtTargetCell();
        EXPECT_EQ(dialog->x, static_cast<int>(centre.first) + c.left) << c.areaX << ", " << c.areaY;
        EXPECT_EQ(dialog->y, static_cast<int>(centre.second) + c.top) << c.areaX << ", " << c.areaY;
        EXPECT_EQ(dialog->width, 200);
        // The dialog goes before the cell it points to, which is destroyed at the end of the
        // round.
        app->KillDialogObject(dialog);
    }
}

TEST_F(HelpDialogTest, CellClickModeClosesOnlyOnAPressInsideTheTargetCell)
{
    FakeBoard* fake = MakeBoard();
    auto cell = MakeCell(100, 100);
    CHelpDialog* dialog = OpenHelp();
    dialog->SetTargetCell(cell.get());
    dialog->PlaceAtTargetCell();
    dialog->SetStepName("sample_move_step_2_end");
    dialog->WaitForCellClick();
    // The target cell lies beside the dialog's picture, so in this mode the inner rectangle is the
    // whole design screen.
    EXPECT_EQ(dialog->GetInnerRect(), Rect(0, 0, 1024, 768));
    Step(dialog, 51);

    // Space (32) and Escape (27) must not close the dialog while it waits for the cell.
    dialog->OnKeyDown(32);
    dialog->OnKeyDown(27);
    EXPECT_FALSE(dialog->IsClosing());
    auto centre = cell->GetCentre();
    // A press outside the cell (local coordinates are the dialog's).
    dialog->OnMouseButtonDown(300 - dialog->x, 300 - dialog->y, 0, 1);
    EXPECT_FALSE(dialog->IsClosing());
    // Local coordinates may be negative: the dialog lies 30 right of and 26 below the cell's
    // centre, so this press is at about -30, -26.
    dialog->OnMouseButtonDown(
        static_cast<int>(centre.first) - dialog->x, static_cast<int>(centre.second) - dialog->y, 0, 1);
    EXPECT_TRUE(dialog->IsClosing());
    Step(dialog, 51);
    EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr);
    // The order matters: the board is resumed first and then told the step's name.
    EXPECT_EQ(fake->calls, (std::vector<std::string> { "resume", "step sample_move_step_2_end" }));
}

TEST_F(HelpDialogTest, ClosingWithTheBoxUncheckedTurnsTipsOffAndDropsTheBoardsHelps)
{
    FakeBoard* fake = MakeBoard();
    CUserProfileManager* profiles = app->GetUserProfiles();
    profiles->AddUser(u"Tester");
    // The checked round runs first, while no round has yet set disable_tips.
    for (bool uncheck : { false, true }) {
        fake->timedHelps.assign(2, HelpDialogEntry {});
        fake->dynamicHelps.assign(1, DynamicHelpEntry {});
        CHelpDialog* dialog = OpenHelp();
        Step(dialog, 51);
        if (uncheck)
            dialog->GetCheckbox()->SetChecked(false, true);
        dialog->OnButtonClick(1);
        Step(dialog, 50);
        // The helps stay until the dialog has closed.
        EXPECT_EQ(fake->timedHelps.size(), 2u);
        // Closing takes 51 updates; the flag and the board's lists are checked after the last one.
        Step(dialog, 1);
        EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr);
        EXPECT_EQ(profiles->GetFlag("disable_tips") == 1, uncheck);
        EXPECT_EQ(fake->timedHelps.empty(), uncheck) << "unchecked: " << uncheck;
        EXPECT_EQ(fake->dynamicHelps.empty(), uncheck) << "unchecked: " << uncheck;
    }
}

TEST_F(HelpDialogTest, TooltipsAndMarkerFadeWhileTheCloseDialogIsOpen)
{
    CHelpDialog* dialog = OpenHelp();
    auto* checkbox = dialog->GetCheckbox();
    app->widgetManager->lastMouseX = checkbox->x + checkbox->width; // the edge counts
    app->widgetManager->lastMouseY = checkbox->y;
    Step(dialog, 10);
    // Ten updates bring the tip to 45 and the marker to 50. With the close dialog open they fall
    // by 4.5 and 5 an update, so two updates leave 36 and 40.
    EXPECT_FLOAT_EQ(dialog->GetCheckboxTipAlpha(), 45.0f);
    EXPECT_EQ(dialog->GetOkTipAlpha(), 0.0f);
    EXPECT_EQ(dialog->GetMarkerAlpha(), 50.0f);
    auto* close = new CHelpDialog(app.get(), nullptr, u""); // any dialog registered as 9
    app->AddDialog(DIALOG_CLOSE_APP, close);
    Step(dialog, 2);
    EXPECT_FLOAT_EQ(dialog->GetCheckboxTipAlpha(), 36.0f);
    EXPECT_EQ(dialog->GetMarkerAlpha(), 40.0f);
}

TEST_F(HelpDialogTest, WobbleSwingsBetweenItsBounds)
{
    CHelpDialog* dialog = OpenHelp();
    // Both extremes start at 0, so a wobble that swung to one side only would leave the other at 0
    // and fail its check.
    float lowest = 0, highest = 0;
    for (int i = 0; i < 200; ++i) {
        Step(dialog);
        lowest = std::min(lowest, dialog->GetWobble());
        highest = std::max(highest, dialog->GetWobble());
    }
    // The tolerance allows for the swing turning a little short of or past 0.1, as it moves in
    // steps.
    EXPECT_NEAR(highest, 0.1f, 0.006f);
    EXPECT_NEAR(lowest, -0.1f, 0.006f);
}

} // namespace
