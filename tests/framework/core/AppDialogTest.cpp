// A modal dialog of the application answered by scripted mouse input: the
// dialog map shows it, the main loop's steps carry the clicks to its button, and
// the wait returns that button's id while the application hears its own button
// event for it.
#include "AppFixture.h"

#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace platform;

class AnsweringApp : public VelaAppBase {
public:
    void OnButtonClick(int id) override { clicks.push_back(id); }
    // A wait that never gets its answer ends the test instead of hanging it.
    bool StepStateMachine(bool* updated) override
    {
        if (++steps > 1000)
            return false;
        return VelaAppBase::StepStateMachine(updated);
    }
    std::vector<int> clicks;
    int steps = 0;
};

// Start-up moves into the program's folder (the temporary one here); the tests
// after this one expect the working folder they started in.
class AppDialogTest : public HeadlessAppTest {
protected:
    void TearDown() override
    {
        std::filesystem::current_path(workingFolder);
        HeadlessAppTest::TearDown();
    }
    std::filesystem::path workingFolder = std::filesystem::current_path();
};

TEST_F(AppDialogTest, ScriptedClicksAnswerAModalDialog)
{
    auto app = MakeApp<AnsweringApp>();
    app->autoStartLoading = false;
    app->width = 800;
    app->height = 600;
    app->StartUp();
    ASSERT_NE(app->mainWindow, kNoWindow);
    Dialog* dialog = app->ShowDialog(4, true, u"Leave the reef?", u"The fish will miss you.", u"", BUTTONS_YES_NO);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width, 400); // half the design width, placed by the dialog map
    EXPECT_EQ(app->widgetManager->modalWidget, dialog);

    // The window is up and active, as the run makes it.
    Windows().ShowWindow(app->mainWindow, SW_SHOW);
    Windows().SetFocus(app->mainWindow);

    // The middle of the "No" button, in the window's pixels.
    WidgetManager& manager = *app->widgetManager;
    DialogButton& no = *dialog->noButton;
    auto toWindowX = [&](int x) {
        return (x - manager.designArea.x) * manager.windowArea.width / manager.designArea.width + manager.windowArea.x;
    };
    auto toWindowY = [&](int y) {
        return (y - manager.designArea.y) * manager.windowArea.height / manager.designArea.height
            + manager.windowArea.y;
    };
    intptr_t point = MakePointParam(toWindowX(no.x + no.width / 2), toWindowY(no.y + no.height / 2));
    for (uint32_t message : { WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP })
        Windows().PushMessage(MessageRecord { app->mainWindow, message, 0, point });

    EXPECT_EQ(dialog->WaitForResult(true), kDialogButtonNo);
    EXPECT_LT(app->steps, 1000);
    EXPECT_EQ(app->clicks, (std::vector<int> { 3004 }));
    EXPECT_EQ(app->GetDialog(4), nullptr); // closed by the wait
    EXPECT_EQ(app->widgetManager->modalWidget, nullptr);
    app->ProcessDeferredDeletes();
}

} // namespace
