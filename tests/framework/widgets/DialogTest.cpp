// The dialog's buttons, layout, result and dragging.
#include "framework/widgets/Dialog.h"
#include "framework/widgets/DialogListener.h"
#include "framework/widgets/WidgetManager.h"

#include <gtest/gtest.h>

namespace {

struct Answers : DialogListener {
    void OnDialogButtonClick(int dialogId, int buttonId) override { clicks.emplace_back(dialogId, buttonId); }
    std::vector<std::pair<int, int>> clicks;
};

TEST(DialogTest, ButtonModesMakeTheirButtons)
{
    Dialog yesNo(nullptr, nullptr, 1, true, u"H", u"B", u"F", BUTTONS_YES_NO);
    EXPECT_EQ(yesNo.yesButton->label, u"Yes");
    EXPECT_EQ(yesNo.noButton->label, u"No");
    Dialog footer(nullptr, nullptr, 2, false, u"", u"", u"Continue", BUTTONS_FOOTER);
    ASSERT_NE(footer.yesButton, nullptr);
    EXPECT_EQ(footer.noButton, nullptr);
    EXPECT_EQ(footer.yesButton->label, u"Continue");
    Dialog none(nullptr, nullptr, 3, false, u"", u"", u"", 9);
    EXPECT_EQ(none.yesButton, nullptr);
    EXPECT_EQ(none.result, kDialogNoResult);
}

TEST(DialogTest, ButtonsLieAlongTheBottom)
{
    Dialog dialog(nullptr, nullptr, 1, false, u"", u"", u"", BUTTONS_OK_CANCEL);
    dialog.SetBounds(100, 50, 300, 200);
    // (300 - 48 - 8) / 2 = 122 wide each, 24 high, 24 above the bottom.
    EXPECT_EQ(dialog.yesButton->x, 124);
    EXPECT_EQ(dialog.yesButton->y, 50 + 200 - 24 - 24);
    EXPECT_EQ(dialog.yesButton->width, 122);
    EXPECT_EQ(dialog.noButton->x, 124 + 122 + 8);
    Dialog single(nullptr, nullptr, 2, false, u"", u"", u"Go", BUTTONS_FOOTER);
    single.SetBounds(0, 0, 300, 200);
    EXPECT_EQ(single.yesButton->width, 252);
    // Mode 3 leaves the footer line out of the height.
    EXPECT_EQ(single.GetPreferredHeight(300), 48 + 24 + 8);
}

TEST(DialogTest, ClickingNoSetsTheResultAndTellsTheListener)
{
    Answers answers;
    Dialog dialog(nullptr, nullptr, 4, true, u"", u"", u"", BUTTONS_YES_NO);
    dialog.dialogListener = &answers;
    dialog.OnButtonClick(kDialogButtonNo);
    EXPECT_EQ(dialog.result, kDialogButtonNo);
    EXPECT_EQ(answers.clicks, (std::vector<std::pair<int, int>> { { 4, 1001 } }));
}

TEST(DialogTest, ButtonsFollowTheDialogIntoTheManager)
{
    WidgetManager manager(nullptr);
    Dialog dialog(nullptr, nullptr, 1, false, u"", u"", u"", BUTTONS_YES_NO);
    dialog.dialogListener = nullptr;
    manager.AddChild(&dialog);
    EXPECT_TRUE(manager.HasChild(dialog.yesButton.get()));
    EXPECT_TRUE(manager.HasChild(dialog.noButton.get()));
    manager.RemoveChild(&dialog);
    EXPECT_TRUE(manager.Children().empty());
}

TEST(DialogTest, DraggingStopsEightPixelsOutside)
{
    WidgetManager manager(nullptr);
    manager.SetScreenMapping(WidgetRect { 0, 0, 1024, 768 }, WidgetRect { 0, 0, 1024, 768 });
    Dialog dialog(nullptr, nullptr, 1, false, u"", u"", u"", 0);
    dialog.dialogListener = nullptr;
    manager.AddChild(&dialog);
    dialog.SetBounds(100, 100, 200, 100);
    dialog.OnMouseButtonDown(20, 20, 0, 1);
    dialog.OnMouseDrag(-500, 20);
    EXPECT_EQ(dialog.x, -8);
    EXPECT_GE(dialog.grabX, 8);
    dialog.OnMouseButtonUp(0, 0, 0, 1);
    EXPECT_FALSE(dialog.dragging);
    manager.RemoveChild(&dialog);
}

} // namespace
