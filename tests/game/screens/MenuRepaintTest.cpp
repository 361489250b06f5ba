// The main menu at rest is painted and shown only where it changed: the fish,
// the bubbles behind the pointer. Frame after frame, with the pointer moving now
// and then, a dialog opening and the buttons dimming, what the screen shows is
// what painting and showing the whole frame shows. On the 3-D path a frame is
// never painted in parts, but only the widgets that changed are painted again,
// over the frame before: there too the frames shown are the whole frames. The
// first start's screen, the create-profile dialog at rest over the menu, is
// painted where the fish swim and where the name field changed, as the menu is.
#include "tests/game/screens/RepaintFixture.h"

#include "game/app/FrameChecks.h"

#include "framework/widgets/EditWidget.h"
#include "game/app/SwimmingSprite.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

class MenuRepaintTest : public gametest::FrameRepaintTest {
protected:
    // How the frames drawn so far were painted.
    struct Tally {
        int presented = 0; // shown
        int parts = 0; // painted in parts
        int unmoved = 0; // nothing moved by a pixel: left as they were
        int64_t paintedPixels = 0; // in the parts
    };

    // Draws a frame and counts how it was painted.
    void DrawAndTally(Tally& tally)
    {
        WidgetManager& widgets = *app->widgetManager;
        const int leftAsTheyWere = app->frameChecks.leftAsTheyWere;
        if (Draw())
            ++tally.presented;
        std::vector<WidgetRect> areas;
        if (widgets.PaintedAreas(areas)) {
            ++tally.parts;
            for (const WidgetRect& area : areas)
                tally.paintedPixels += int64_t(area.width) * area.height;
        } else if (widgets.SkippedUnchangedPaint() || app->frameChecks.leftAsTheyWere != leftAsTheyWere) {
            // The fish swam less than a pixel and nothing else moved (at an
            // update the checking mode checks, it compared that frame with a
            // whole repaint, which is the widgets' last paint now).
            ++tally.unmoved;
        }
    }
};

TEST_F(MenuRepaintTest, FramesPaintedInPartsAreTheWholeFrames)
{
    StartOnMenu(u"Marina");
    ASSERT_TRUE(RunUntil([&] { return Menu()->GetFadeAlpha() <= 0; }));
    WidgetManager& widgets = *app->widgetManager;
    // The fish crosses the middle of the screen while the test runs.
    CSwimmingSprite* fish = Menu()->GetFish(0);
    ASSERT_NE(fish, nullptr);
    fish->SetPosition(300, 400);
    fish->SetTarget(1100, 380);
    WholeFrame();

    // A frame costs the software 3-D device many times what the software path
    // costs: there a frame is drawn every sixth update and every fourth one is
    // checked.
    const bool threeD = app->Is3DAccelerated();
    EXPECT_EQ(threeD, headless->HeadlessDisplay().Offers3DDevice());
    const int drawEvery = threeD ? 6 : 1;
    auto checkedAt = [&](int step) { return threeD ? step % 24 == 0 : step % 7 == 0 || step % 50 == 1; };
    std::mt19937 random(7);
    int burstX = 0, burstY = 0;
    Tally tally;
    int checks = 0;
    for (int step = 0; step < 1200; ++step) {
        // The pointer moves in bursts about a place (bubbles, the buttons
        // waking), and rests in between long enough for the buttons to dim.
        if (step % 400 == 0) {
            burstX = int(random() % 800) + 100;
            burstY = int(random() % 500) + 100;
        }
        if (step % 400 < 30 && step % 2 == 0)
            widgets.OnMouseMove(burstX + int(random() % 120) - 60, burstY + int(random() % 120) - 60);
        if (step == 500)
            widgets.OnMouseMove(fish->GetX() > 0 ? int(fish->GetX()) : 500, int(fish->GetY()));
        if (step == 700)
            Menu()->OnButtonClick(CMainMenuScreen::OPTIONS_BUTTON);
        if (step == 760)
            app->KillDialog(DIALOG_OPTIONS);
        RunUpdates(1);
        if (step % drawEvery != 0)
            continue;
        DrawAndTally(tally);
        // Some checks after a single part, others after a run of parts.
        if (checkedAt(step)) {
            const std::vector<uint32_t> shown = Shown();
            ASSERT_EQ(shown, WholeFrame()) << "at update " << step;
            ++checks;
        }
    }
    // Every frame with something to paint was shown.
    std::printf("%d frames shown, %d in parts, %d with nothing moved by a pixel\n", tally.presented, tally.parts,
        tally.unmoved);
    EXPECT_EQ(tally.presented + tally.unmoved, 1200 / drawEvery);
    if (threeD) {
        EXPECT_EQ(tally.parts, 0);
        EXPECT_EQ(checks, 50);
        return;
    }
    // Most frames were parts, far smaller than the screen, or had nothing to
    // paint: the fish swims less than a pixel per update.
    EXPECT_GT(tally.parts + tally.unmoved, 600);
    EXPECT_GT(tally.unmoved, 50);
    EXPECT_LT(tally.paintedPixels / std::max(tally.parts, 1), 1024 * 768 / 6);
    EXPECT_GT(checks, 150);
}

TEST_F(MenuRepaintTest, InAWindowEveryFrameIsTheWholeFrameAsTheFirstStartDialogClosesAndTheMenuDims)
{
    // In a window (on a 32-bit desktop here, a 16-bit one in the 16-bit rerun)
    // the fish are turned and scaled at places of their own while parts of the
    // screen are painted: the dialog closing, the buttons dimming. Every frame
    // shown is checked against a whole repaint by the display's checking mode.
    StartOnMenu();
    if (!app->windowed) {
        app->SwitchScreenMode(true, app->Is3DAccelerated(), false);
        for (int step = 0; step < 10000 && !app->active && !app->shutDown; ++step)
            app->StepStateMachine(nullptr);
    }
    ASSERT_TRUE(app->windowed);
    ASSERT_TRUE(app->active);
    ASSERT_TRUE(RunUntil([&] {
        auto* create = dynamic_cast<CCreateUserDialog*>(app->GetDialog(DIALOG_CREATE_USER));
        return create && create->IsShown() && Menu()->GetFadeAlpha() <= 0;
    }));
    Type(u"Marina");
    RunUpdates(1);

    headless->HeadlessDisplay().SetFrameCheckInterval(1);
    gametest::FrameCheckSpan span(*app);
    PressKey(13);
    ASSERT_TRUE(RunUntil([&] { return !app->GetDialog(DIALOG_CREATE_USER); }));
    // The pointer rests until the buttons have dimmed, and a while after.
    const int closedAt = app->updateCount;
    ASSERT_TRUE(RunUntil([&] { return Menu()->GetScreenAlpha() <= 0; }, 1500));
    const int dimmedAt = app->updateCount;
    RunUpdates(200);
    std::printf("dimmed %d updates after the dialog closed; %d frames compared with a whole repaint\n",
        dimmedAt - closedAt, span.Compared());
    span.ExpectAllChecked("the first-start dialog closing and the menu dimming in a window");
    if (!app->Is3DAccelerated()) {
        EXPECT_GT(span.Compared(), 600);
    }
}

TEST_F(MenuRepaintTest, FirstStartScreenIsPaintedWhereTheFishAndTheNameFieldChanged)
{
    StartOnMenu();
    ASSERT_TRUE(RunUntil([&] {
        auto* create = dynamic_cast<CCreateUserDialog*>(app->GetDialog(DIALOG_CREATE_USER));
        return create && create->IsShown() && Menu()->GetFadeAlpha() <= 0;
    }));
    auto* create = dynamic_cast<CCreateUserDialog*>(app->GetDialog(DIALOG_CREATE_USER));
    EditWidget* field = create->GetNameField();
    WidgetManager& widgets = *app->widgetManager;
    // The fish swims under the dialog and its name field.
    CSwimmingSprite* fish = Menu()->GetFish(0);
    ASSERT_NE(fish, nullptr);
    fish->SetPosition(100, float(field->y + field->height / 2));
    fish->SetTarget(1100, float(field->y));
    WholeFrame();

    const bool threeD = app->Is3DAccelerated();
    const int drawEvery = threeD ? 6 : 1;
    auto checkedAt = [&](int step) { return threeD ? step % 24 == 0 : step % 5 == 0 || step % 41 == 1; };
    const std::u16string typed = u"Bo b";
    Tally tally;
    for (int step = 0; step < 600; ++step) {
        // A few letters typed now and then, the caret blinking in between.
        if (step % 100 == 50 && size_t(step / 100) < typed.size())
            widgets.OnChar(typed[size_t(step / 100)]);
        // The pointer over OK: its tooltip fades in and out.
        if (step == 450)
            widgets.OnMouseMove(create->GetOkButton()->x + 5, create->GetOkButton()->y + 5);
        if (step == 480)
            widgets.OnMouseMove(5, 700);
        RunUpdates(1);
        if (step % drawEvery != 0)
            continue;
        DrawAndTally(tally);
        if (checkedAt(step)) {
            ASSERT_EQ(Shown(), WholeFrame()) << "at update " << step;
        }
    }
    EXPECT_EQ(create->GetName(), typed);
    EXPECT_EQ(tally.presented + tally.unmoved, 600 / drawEvery);
    if (threeD) {
        EXPECT_EQ(tally.parts, 0);
        return;
    }
    // All but the tooltip's frames are parts far smaller than the screen, or
    // nothing at all.
    EXPECT_GT(tally.parts + tally.unmoved, 500);
    EXPECT_LT(tally.paintedPixels / std::max(tally.parts, 1), 1024 * 768 / 6);
}

} // namespace
