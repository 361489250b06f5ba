// The dialog's buttons, layout, colours, drawing, result, dragging and the wait
// for its answer.
#include "WidgetTestSupport.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/DialogListener.h"

#include <gtest/gtest.h>

namespace {

using namespace widgettest;

// Builds dialogs on fake application services and checks what they make, where they put it and how
// they answer. The listener records pairs of dialog id and button id. Some tests call the dialog's
// handlers directly; others add it to a widget manager, which brings its buttons in as well. The
// expected positions and heights are sums of the dialog's spacing and the fixed measures of the
// test font. The last test runs the wait for an answer and ends it from a callback that the fake
// application calls on its steps.
struct Answers : DialogListener {
    void OnDialogButtonPress(int dialogId, int buttonId) override { presses.emplace_back(dialogId, buttonId); }
    void OnDialogButtonClick(int dialogId, int buttonId) override { clicks.emplace_back(dialogId, buttonId); }
    std::vector<std::pair<int, int>> presses, clicks;
};

struct DialogTest : ::testing::Test {
    // Has to be set before a dialog is built: a dialog made without a listener of its own takes
    // this one from the published services, as the first test checks.
    DialogTest() { services.dialogListener = &answers; }
    Answers answers;
    FakeServices services;
    // Declared after the services it points to, and so destroyed before them.
    ScopedServices published { &services };
};

TEST_F(DialogTest, ButtonModesMakeTheirButtons)
{
    Dialog yesNo(nullptr, nullptr, 1, true, u"H", u"B", u"F", BUTTONS_YES_NO);
    EXPECT_EQ(yesNo.yesButton->label, u"Yes");
    EXPECT_EQ(yesNo.noButton->label, u"No");
    Dialog okCancel(nullptr, nullptr, 1, true, u"H", u"B", u"F", BUTTONS_OK_CANCEL);
    EXPECT_EQ(okCancel.yesButton->label, u"OK");
    EXPECT_EQ(okCancel.noButton->label, u"CANCEL");
    Dialog footer(nullptr, nullptr, 2, false, u"", u"", u"Continue", BUTTONS_FOOTER);
    // The checks below read through this pointer, so the test stops here if the button is missing.
    ASSERT_NE(footer.yesButton, nullptr);
    EXPECT_EQ(footer.noButton, nullptr);
    EXPECT_EQ(footer.yesButton->label, u"Continue");
    // With mode 9 no Yes button is made. The result still starts as kDialogNoResult, and the
    // listener is picked up all the same.
    Dialog none(nullptr, nullptr, 3, false, u"", u"", u"", 9);
    EXPECT_EQ(none.yesButton, nullptr);
    EXPECT_EQ(none.result, kDialogNoResult);
    EXPECT_EQ(none.dialogListener, &answers);
}

TEST_F(DialogTest, ButtonsLieAlongTheBottom)
{
    Dialog dialog(nullptr, nullptr, 1, false, u"", u"", u"", BUTTONS_OK_CANCEL);
    dialog.SetBounds(100, 50, 300, 200);
    // (300 - 48 - 8) / 2 = 122 wide each, 24 high, 24 above the bottom.
    EXPECT_EQ(dialog.yesButton->x, 124);
    // Button positions count from the same origin as the dialog's own: 50 + 200 is its bottom
    // edge, which gives 202 here.
    EXPECT_EQ(dialog.yesButton->y, 50 + 200 - 24 - 24);
    EXPECT_EQ(dialog.yesButton->width, 122);
    // 124 + 122 + 8 = 254, and 122 more ends at 376, which is 24 short of the dialog's right edge
    // at 400.
    EXPECT_EQ(dialog.noButton->x, 124 + 122 + 8);
    Dialog single(nullptr, nullptr, 2, false, u"", u"", u"Go", BUTTONS_FOOTER);
    single.SetBounds(0, 0, 300, 200);
    EXPECT_EQ(single.yesButton->x, 24);
    // A single button takes the whole inner width: 300 less 24 on each side.
    EXPECT_EQ(single.yesButton->width, 252);
}

TEST_F(DialogTest, PreferredHeightCountsHeaderBodyFooterAndButtons)
{
    // Header font: height 11, ascent padding 1, line spacing 13 (the fixed test font).
    Dialog buttonsOnly(nullptr, nullptr, 1, false, u"", u"", u"", BUTTONS_OK_CANCEL);
    // 80 in all: 24 above and 24 below, the button row of 24, and the 8 that comes with it.
    EXPECT_EQ(buttonsOnly.GetPreferredHeight(300), 48 + 24 + 8);
    Dialog headerOnly(nullptr, nullptr, 1, false, u"Title", u"", u"", 0);
    // The header counts 10, its height of 11 less the ascent padding of 1.
    EXPECT_EQ(headerOnly.GetPreferredHeight(300), 48 + 10);
    Dialog footerLine(nullptr, nullptr, 1, false, u"Title", u"", u"Footer", BUTTONS_OK_CANCEL);
    // 119 in all. The footer line brings its line spacing of 13 and a gap of 8 on top of what
    // header and buttons take.
    EXPECT_EQ(footerLine.GetPreferredHeight(300), 48 + 10 + 8 + 13 + 8 + 24 + 8);
    // With one footer button the footer is its label, not a line.
    Dialog footerButton(nullptr, nullptr, 1, false, u"Title", u"", u"Footer", BUTTONS_FOOTER);
    EXPECT_EQ(footerButton.GetPreferredHeight(300), 48 + 10 + 8 + 24 + 8);
}

TEST_F(DialogTest, BodyStartsUnderTheHeaderOrAtTheContentTop)
{
    MemoryImage target;
    std::vector<uint32_t> pixels(200 * 200, 0xFF000000);
    target.SetPixels(pixels.data(), 200, 200, false);
    int bodyBaseline[2] = {};
    for (int withHeader = 0; withHeader < 2; ++withHeader) {
        Dialog dialog(nullptr, nullptr, 1, false, withHeader ? u"Head" : u"", u"Body", u"", 0);
        dialog.SetBounds(0, 0, 200, 200);
        Graphics g(&target);
        // The record outlives each round. Without clearing it, the second round would find the
        // body text drawn in the first.
        services.prototype.draws->clear();
        dialog.Paint(&g);
        auto& draws = *services.prototype.draws;
        // Searched by text, because the header is drawn into the same record when there is one.
        auto body = std::find_if(draws.begin(), draws.end(), [](auto& d) { return d.text == u"Body"; });
        ASSERT_NE(body, draws.end());
        // The recorded y is the baseline: 31 without a header and 20 more, 51, with one.
        bodyBaseline[withHeader] = body->y;
        EXPECT_EQ(body->color.ToARGB(), 0xFFFFFF00u); // body colour 1
    }
    // The header takes its height less the ascent padding, and the spacing.
    EXPECT_EQ(bodyBaseline[1] - bodyBaseline[0], 11 - 1 + 10);
    // Without a header the first line fits under the content top (ascent less padding).
    EXPECT_EQ(bodyBaseline[0], 24 + 8 - 1);
}

TEST_F(DialogTest, ClickingNoSetsTheResultAndTellsTheListener)
{
    Dialog dialog(nullptr, nullptr, 4, true, u"", u"", u"", BUTTONS_YES_NO);
    dialog.OnButtonPressCount(kDialogButtonNo, 1);
    dialog.OnButtonClick(kDialogButtonNo);
    // The unknown id changes neither the result nor the record of clicks, which keeps its single
    // entry.
    dialog.OnButtonClick(1002); // not one of its buttons
    EXPECT_EQ(dialog.result, kDialogButtonNo);
    EXPECT_EQ(answers.presses, (std::vector<std::pair<int, int>> { { 4, 1001 } }));
    EXPECT_EQ(answers.clicks, (std::vector<std::pair<int, int>> { { 4, 1001 } }));
}

TEST(DialogWithoutApplicationTest, ClickingWithoutAListenerOnlySetsTheResult)
{
    // This test does not use the fixture, so no services are published and the dialog has no
    // listener to pick up.
    Dialog dialog(nullptr, nullptr, 4, true, u"H", u"B", u"", BUTTONS_YES_NO);
    EXPECT_EQ(dialog.dialogListener, nullptr);
    dialog.OnButtonPress(kDialogButtonYes);
    dialog.OnButtonClick(kDialogButtonYes);
    EXPECT_EQ(dialog.result, kDialogButtonYes);
    // The answer is already there, so the wait can return it with no application to run its steps.
    EXPECT_EQ(dialog.WaitForResult(true), kDialogButtonYes);
}

TEST_F(DialogTest, ColoursThreeAndFourAreTheButtonLabels)
{
    Dialog grey(nullptr, nullptr, 1, false, u"", u"", u"", BUTTONS_YES_NO);
    EXPECT_EQ(grey.yesButton->GetColor(0).ToARGB(), 0xFF000000u); // black labels on grey buttons
    MemoryImage component;
    std::vector<uint32_t> pixels(9 * 30, 0xFF336699);
    component.SetPixels(pixels.data(), 9, 30, false);
    Dialog framed(nullptr, &component, 1, false, u"", u"", u"", BUTTONS_YES_NO);
    // With a component picture the button height follows the picture's 30 pixels instead of the 24
    // used without one.
    EXPECT_EQ(framed.buttonHeight, 30);
    EXPECT_EQ(framed.noButton->GetColor(1).ToARGB(), 0xFFFFFFFFu);
    // Dialog colour 4 is colour 1 of both buttons. The buttons exist already, so a later change
    // has to be passed on to them.
    framed.SetColor(4, Color(1, 2, 3));
    EXPECT_EQ(framed.yesButton->GetColor(1).ToARGB(), Color(1, 2, 3).ToARGB());
    EXPECT_EQ(framed.noButton->GetColor(1).ToARGB(), Color(1, 2, 3).ToARGB());
}

TEST_F(DialogTest, ButtonsFollowTheDialogAndStayDirectlyInFrontOfIt)
{
    Tree tree(&services);
    Dialog dialog(nullptr, nullptr, 1, false, u"", u"", u"", BUTTONS_YES_NO);
    LoggingWidget other("other", tree.log, 0, 0, 10, 10);
    // Only the dialog is added by hand; its two buttons enter the manager with it, and leave with
    // it when it is removed below.
    tree.manager.AddChild(&dialog);
    tree.manager.AddChild(&other);
    tree.manager.RaiseToTop(&dialog);
    std::vector<Widget*> order(tree.manager.Children().begin(), tree.manager.Children().end());
    // The list runs from back to front, so the raised dialog comes after the other widget and its
    // buttons come right after the dialog.
    EXPECT_EQ(order, (std::vector<Widget*> { &other, &dialog, dialog.yesButton.get(), dialog.noButton.get() }));
    tree.manager.RemoveChild(&dialog);
    std::vector<Widget*> left(tree.manager.Children().begin(), tree.manager.Children().end());
    EXPECT_EQ(left, (std::vector<Widget*> { &other }));
    tree.manager.RemoveAllChildren(false, false);
}

TEST_F(DialogTest, DraggingStopsEightPixelsOutside)
{
    struct Case {
        int dragX, dragY;
        int x, y;
    };
    // Each case pulls one axis far out and keeps the other at the grab point's 20, so that
    // coordinate stays at 100. The first would move x by -520 to -420 and is held at -8; the right
    // limit is 1024 - 200 + 8 = 832, the lower one 768 - 100 + 8 = 676.
    const Case cases[] = { { -500, 20, -8, 100 }, { 2000, 20, 1024 - 200 + 8, 100 }, { 20, -900, 100, -8 },
        { 20, 900, 100, 768 - 100 + 8 } };
    for (const Case& c : cases) {
        Tree tree(&services);
        Dialog dialog(nullptr, nullptr, 1, false, u"", u"", u"", 0);
        tree.manager.AddChild(&dialog);
        dialog.SetBounds(100, 100, 200, 100);
        // The point is relative to the dialog, as are those given to OnMouseDrag.
        dialog.OnMouseButtonDown(20, 20, 0, 1);
        EXPECT_EQ(services.LastCursor(), CURSOR_DRAGGING);
        dialog.OnMouseDrag(c.dragX, c.dragY);
        EXPECT_EQ(dialog.x, c.x);
        EXPECT_EQ(dialog.y, c.y);
        // The grab point stays at least 8 pixels inside the dialog.
        EXPECT_GE(dialog.grabX, 8);
        // The last column is 199, and 8 in from it is 191. The grab point is moved when the dialog
        // stops at a limit, so it has to be kept in range again.
        EXPECT_LE(dialog.grabX, 200 - 9);
        EXPECT_GE(dialog.grabY, 8);
        EXPECT_LE(dialog.grabY, 100 - 9);
        dialog.OnMouseButtonUp(0, 0, 0, 1);
        EXPECT_FALSE(dialog.dragging);
        EXPECT_EQ(services.LastCursor(), CURSOR_POINTER);
        tree.manager.RemoveAllChildren(false, false);
    }
}

TEST_F(DialogTest, WaitForResultStepsUntilAnswerShutdownOrRemoval)
{
    enum class Ends { Answer, Shutdown, Removal };
    for (Ends end : { Ends::Answer, Ends::Shutdown, Ends::Removal }) {
        // Each way of ending gets its own application, so that steps and closings are counted from
        // zero.
        FakeServices app;
        Tree tree(&app);
        Dialog dialog(nullptr, nullptr, 6, true, u"", u"", u"", BUTTONS_YES_NO);
        tree.manager.AddChild(&dialog);
        // The limit of 3 plays the shutdown. The other cases need only 5 steps, so 1000 stays out
        // of their way.
        app.maxSteps = end == Ends::Shutdown ? 3 : 1000;
        // The answer and the removal both happen inside a step, while WaitForResult is still
        // running. The callback holds references to locals of this round, which outlive the wait.
        app.onStep = [&](int step) {
            if (step == 5 && end == Ends::Answer)
                dialog.OnButtonClick(kDialogButtonYes);
            if (step == 5 && end == Ends::Removal)
                tree.manager.RemoveChild(&dialog);
        };
        int result = dialog.WaitForResult(true);
        EXPECT_EQ(result, end == Ends::Answer ? kDialogButtonYes : kDialogNoResult);
        // The wait takes no further step once its end has come: an answer or a removal in step 5
        // leaves the count at 5.
        EXPECT_EQ(app.steps, end == Ends::Shutdown ? 3 : 5);
        // Closed by the application in every case (nothing killed in a removal's own services).
        EXPECT_EQ(app.killed.size() + services.killed.size(), 1u);
        tree.manager.RemoveAllChildren(false, false);
    }
}

} // namespace
