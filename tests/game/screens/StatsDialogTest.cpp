// The statistics dialog: the time format, the counting over its phases, a press
// that shows the final values at once, OK during the counting, and the clock
// that stops while the window is inactive.
#include "DialogTestSupport.h"

#include "game/screens/StatsDialog.h"

namespace {

using dialogtest::DialogTest;
using dialogtest::FakeBoard;

// The fraction of a second is dropped, not rounded: 59.99 stays 0:59 and 3599.9 stays 59:59.
// Minutes carry no leading zero, while seconds are padded, so 9.5 gives 0:09.
TEST(StatsTimeFormatTest, MinutesAndTwoDigitsOfWholeSeconds)
{
    const struct {
        float seconds;
        const char16_t* text;
    } cases[] = { { 65.7f, u"1:05" }, { 0.0f, u"0:00" }, { 9.5f, u"0:09" }, { 59.99f, u"0:59" }, { 600.0f, u"10:00" },
        { 3599.9f, u"59:59" } };
    for (const auto& c : cases)
        EXPECT_EQ(FormatStatsTime(c.seconds), c.text) << c.seconds;
}

class StatsDialogTest : public DialogTest {
protected:
    // The three values are set straight on the opened dialog, so they must be in place before the
    // first Step. The dialog drains timeLeft into the shown time as it counts.
    CStatsDialog* OpenStats(float time, float score, const std::u16string& medal)
    {
        auto* dialog = Open(new CStatsDialog(app.get(), app->GetResourceImage("IMAGE_STATSSCREEN")), DIALOG_STATS);
        dialog->timeLeft = time;
        dialog->scoreLeft = score;
        dialog->medal = medal;
        return dialog;
    }
};

TEST_F(StatsDialogTest, CountsTheTimeThenTheScoreThenFadesTheMedalIn)
{
    CStatsDialog* dialog = OpenStats(65.7f, 1234, u"gold");
    Step(dialog, 100); // appearing, then half a second of rest
    EXPECT_EQ(dialog->GetPhase(), 0);
    Step(dialog, 2);
    EXPECT_EQ(dialog->GetPhase(), 1);
    EXPECT_GT(dialog->GetShownTime(), 0.0f);
    // The cap of 1000 makes a stalled count fail the checks below instead of hanging the test.
    // Both loops share the counter, so the second starts from about 200.
    int updates = 0;
    while (dialog->GetPhase() < 3 && updates < 1000) {
        Step(dialog);
        ++updates;
    }
    EXPECT_NEAR(updates, 200, 2); // about two seconds whatever the value
    EXPECT_NEAR(dialog->GetShownTime(), 65.7f, 0.01f);
    while (dialog->GetPhase() < 5 && updates < 1000) {
        Step(dialog);
        ++updates;
    }
    EXPECT_NEAR(dialog->GetShownScore(), 1234.0f, 0.5f);
    // Phase 5 begins before the medal is opaque; the fade then ends within the next 100 updates.
    EXPECT_LT(dialog->GetMedalAlpha(), 255.0f);
    Step(dialog, 100);
    EXPECT_EQ(dialog->GetMedalAlpha(), 255.0f);
    EXPECT_GT(app->CountSound("SOUND_STATS_SCORES"), 0);
}

TEST_F(StatsDialogTest, APressShowsTheFinalValuesAtOnce)
{
    // A count over time is under way by update 102, so 150 lands inside it and 20 well before it.
    for (int before : { 20, 150 }) { // during the appear animation and during the count
        CStatsDialog* dialog = OpenStats(65.7f, 1234, u"silver");
        Step(dialog, before);
        dialog->OnMouseDown(10, 10, 1);
        EXPECT_EQ(dialog->GetPhase(), 5);
        EXPECT_NEAR(dialog->GetShownTime(), 65.7f, 1e-3f);
        EXPECT_NEAR(dialog->GetShownScore(), 1234.0f, 1e-2f);
        EXPECT_EQ(dialog->GetMedalAlpha(), 255.0f);
        // The press moves the whole remainder into the shown time, leaving nothing to be added
        // twice.
        EXPECT_EQ(dialog->timeLeft, 0.0f);
        app->KillDialogObject(dialog);
    }
}

TEST_F(StatsDialogTest, ZeroValuesEndTheirCountAtOnce)
{
    // With non-zero values 102 updates only reach phase 1; empty counts must fall through to phase
    // 5 in the same span.
    CStatsDialog* dialog = OpenStats(0, 0, u"none");
    Step(dialog, 102);
    EXPECT_EQ(dialog->GetPhase(), 5);
}

TEST_F(StatsDialogTest, OkDuringTheCountClosesWithTheValuesReached)
{
    FakeBoard* fake = MakeBoard();
    CStatsDialog* dialog = OpenStats(65.7f, 1234, u"gold");
    Step(dialog, 150);
    const float reached = dialog->GetShownTime();
    // Taken just before the click, so sounds already played by the count don't matter.
    const size_t soundsBefore = app->sounds.size();
    dialog->OnButtonClick(1);
    EXPECT_TRUE(dialog->IsClosing());
    EXPECT_TRUE(dialog->HasCache());
    EXPECT_EQ(app->sounds.size(), soundsBefore); // OK plays no sound
    // The closing dialog outlives 50 updates with its count frozen, and the board hears of it only
    // on the 51st, when the dialog is gone.
    Step(dialog, 50);
    EXPECT_EQ(dialog->GetShownTime(), reached);
    EXPECT_TRUE(fake->calls.empty());
    Step(dialog);
    EXPECT_EQ(app->GetDialog(DIALOG_STATS), nullptr);
    EXPECT_EQ(fake->calls, std::vector<std::string> { "stats closed" });
}

TEST_F(StatsDialogTest, NothingAdvancesWhileTheWindowIsInactive)
{
    CStatsDialog* dialog = OpenStats(65.7f, 1234, u"gold");
    app->appActive = false;
    Step(dialog, 300);
    EXPECT_EQ(dialog->GetElapsed(), 0.0f);
    EXPECT_EQ(dialog->GetPhase(), 0);
    app->appActive = true;
    // The full 102 updates are needed again, so none of the 300 inactive ones were credited.
    Step(dialog, 102);
    EXPECT_EQ(dialog->GetPhase(), 1);
}

} // namespace
