// Demo recording and playback: the playback keys and their jump targets, the
// jump-to-time and marker dialogs, the update gate, recorded input replayed
// through the same mapping as live input, hooks played in their recorded order,
// numbered demos in the application-data folder, and whole headless sessions
// recorded to a file and replayed with -play.
#include "AppFixture.h"
#include "InputTestSupport.h"

#include "framework/core/DemoFile.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/PointerMotions.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/SettingsStore.h"
#include "framework/widgets/WidgetManager.h"

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace platform;

// Blocks the calling thread for real time, not game time. The session tests use it while one
// thread waits for a flag or a count that another thread changes.
void SleepReal(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

using PlaybackKeyTest = HeadlessAppTest;

// The digit keys go back by a span of time, not by a fixed number of updates, so the frame time
// enters the sum. At 10 ms, '7' goes back 3000 updates, which is 30 seconds; at 20 ms the same 30
// seconds are 1500 updates and the target is 28500. '0' is the end itself.
TEST_F(PlaybackKeyTest, JumpKeysCountBackFromTheEndOfTheRecording)
{
    const struct {
        char key;
        int frameTimeMs;
        int target;
    } cases[] = {
        { '0', 10, 30000 },
        { '4', 10, 18000 },
        { '5', 10, 21000 },
        { '6', 10, 24000 },
        { '7', 10, 27000 },
        { '8', 10, 29000 },
        { '9', 10, 29500 },
        { '7', 20, 28500 },
    };
    // Each row gets a fresh application, so a key that set no target could not pass on the value
    // left by the row before.
    for (const auto& c : cases) {
        auto app = MakeApp();
        app->demoEndUpdate = 30000;
        app->frameTimeMs = c.frameTimeMs;
        app->HandleDemoPlaybackKey(static_cast<uint32_t>(c.key));
        EXPECT_EQ(app->jumpTarget, c.target) << c.key << " at " << c.frameTimeMs << " ms";
    }
}

TEST_F(PlaybackKeyTest, SpeedPauseStepAndFastForwardInEitherCase)
{
    auto app = MakeApp();
    app->updateCount = 500;
    app->HandleDemoPlaybackKey('+');
    app->HandleDemoPlaybackKey('+');
    // Each '+' multiplies the speed by 1.5, so two of them give 2.25; '-' divides by the same
    // factor, and '=' goes back to 1 whatever the speed was.
    EXPECT_DOUBLE_EQ(app->demoSpeed, 2.25);
    app->HandleDemoPlaybackKey('-');
    EXPECT_DOUBLE_EQ(app->demoSpeed, 1.5);
    app->HandleDemoPlaybackKey('=');
    EXPECT_DOUBLE_EQ(app->demoSpeed, 1.0);

    // A backlog is set first so that the zero below can only come from the pause key, which drops
    // the time still waiting to be made up.
    app->backlogMs = 50;
    app->HandleDemoPlaybackKey('p');
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->backlogMs, 0);
    app->HandleDemoPlaybackKey('P');
    EXPECT_FALSE(app->paused);

    app->HandleDemoPlaybackKey('n'); // one update, then a frame
    EXPECT_EQ(app->jumpTarget, 501);
    EXPECT_TRUE(app->drawNowInFastForward);

    app->HandleDemoPlaybackKey('m');
    EXPECT_TRUE(app->fastForward);
    // The target of 501 set by the step key has to survive a key that means nothing here.
    app->HandleDemoPlaybackKey('x'); // no playback key
    EXPECT_EQ(app->jumpTarget, 501);
}

// The first press puts both volumes to zero, the second brings them back. The two start at
// different values so that a mix-up between music and effects would show, and the exact comparison
// asks for the very numbers that were set.
TEST_F(PlaybackKeyTest, SoundKeySilencesAndRestoresBothVolumes)
{
    auto app = MakeApp();
    app->SetMusicVolume(0.85);
    app->SetSfxVolume(0.5);
    app->HandleDemoPlaybackKey('S');
    EXPECT_EQ(app->GetMusicVolume(), 0.0);
    EXPECT_EQ(app->GetSfxVolume(), 0.0);
    app->HandleDemoPlaybackKey('s');
    EXPECT_EQ(app->GetMusicVolume(), 0.85);
    EXPECT_EQ(app->GetSfxVolume(), 0.5);
}

// The step key works through the jump machinery: it sets the target one update ahead, at 501, and
// asks for a frame to be drawn when it is reached. The next PaceFrame carries that out even though
// the application is paused.
TEST_F(PlaybackKeyTest, StepKeyRunsOneUpdateAndDrawsOneFrameWithoutMuting)
{
    // Counts the frames and still draws them through the base class, so the pacing sees the result
    // it would see without the count.
    struct CountingApp : VelaAppBase {
        bool DrawFrame() override
        {
            ++draws;
            return VelaAppBase::DrawFrame();
        }
        int draws = 0;
    };
    auto app = MakeApp<CountingApp>();
    app->playing = true;
    app->paused = true;
    app->updateCount = 500;
    app->paceState = 1;
    app->HandleDemoPlaybackKey('N');
    app->PaceFrame(true);
    EXPECT_EQ(app->updateCount, 501);
    EXPECT_EQ(app->draws, 1);
    EXPECT_FALSE(app->IsMuted());
    EXPECT_FALSE(app->drawNowInFastForward);
    // The request for a frame was used up by the step, so these turns of the state machine find
    // only a paused game and leave the count at 501.
    for (int i = 0; i < 5; ++i)
        app->StepStateMachine(nullptr); // paused again: nothing more runs
    EXPECT_EQ(app->updateCount, 501);
}

// An application whose recording ends at update 30000 with 10 ms an update, so one second is 100
// updates in the sums below. Its settings go to a store in memory, and the dialogs are answered by
// scripts set through Boxes() before they open.
class DemoDialogTest : public HeadlessAppTest {
protected:
    void SetUp() override
    {
        HeadlessAppTest::SetUp();
        app = MakeApp();
        app->demoFileName = folder / "velaapp.dmo"; // a recording ends up here, not in the working folder
        app->registryKey = "Maker\\Game";
        app->SetSettingsStore(&store);
        app->demoEndUpdate = 30000;
        app->frameTimeMs = 10;
    }

    // Reads the text the jump dialog remembers, straight from the store and past the application.
    // A missing key or value gives "(none)"; the last stored byte is the string's terminator and
    // is left off.
    std::string StoredJumpTime()
    {
        SettingValue value;
        if (!store.QueryValue(kKey, "DemoJumpTime", value))
            return "(none)";
        return std::string(value.data.begin(), value.data.end() - 1);
    }

    // The application is given only "Maker\Game"; its settings lie below SOFTWARE, so the tests
    // need the whole path when they look into the store themselves.
    static constexpr const char* kKey = "SOFTWARE\\Maker\\Game";
    // Declared before the application, which holds a pointer to it: members go in reverse order,
    // so the store outlives its user.
    MemorySettingsStore store;
    std::unique_ptr<VelaAppBase> app;
};

// The box opens with the text kept from last time, reads the typed text as a time before the end,
// and stores it as it was typed. Folding takes each part between colons times 60 plus the next, so
// 1:30 and 0:1:30 both come to 90 seconds.
TEST_F(DemoDialogTest, JumpBoxFoldsMinutesAndSecondsAndKeepsTheText)
{
    store.CreateKey(kKey);
    store.SetValue(kKey, "DemoJumpTime", MakeStringSetting("1:30"));
    Boxes().ScriptTextEntry(true, u"1:00");
    app->HandleDemoPlaybackKey('j');
    ASSERT_EQ(Boxes().ShownTextEntries().size(), 1u);
    EXPECT_EQ(Boxes().ShownTextEntries()[0].caption, u"Jump To Time");
    EXPECT_EQ(Boxes().ShownTextEntries()[0].initialText, u"1:30");
    // One minute is 6000 updates at 10 ms, and the dialog goes back a further 100, so the target
    // is 23900.
    EXPECT_EQ(app->jumpTarget, 30000 - 6100);
    EXPECT_EQ(StoredJumpTime(), "1:00");

    // Text without a number counts as zero and still goes back the extra 100 updates. " 2:5x" is
    // 125 seconds, as the leading blank and the trailing letter are passed over. An hour is longer
    // than the recording and gives a negative target, which is kept as it is; a number too large
    // for the type ends at the lowest value instead of wrapping round.
    const struct {
        const char16_t* typed;
        int target;
    } cases[] = {
        { u"90", 30000 - 9100 },
        { u"1:30", 30000 - 9100 },
        { u"0:1:30", 30000 - 9100 },
        { u" 2:5x", 30000 - 12600 },
        { u"", 30000 - 100 },
        { u"abc", 30000 - 100 },
        { u"1:0:0", 30000 - 360100 },
        { u"99999999999999999999:99999999999999999999", INT32_MIN },
    };
    // The same application serves all rows, so after the loop the store holds the text of the last
    // one.
    for (const auto& c : cases) {
        Boxes().ScriptTextEntry(true, c.typed);
        app->ShowDemoJumpDialog();
        EXPECT_EQ(app->jumpTarget, c.target) << WideToNarrow(c.typed);
    }

    // A target that no row produces, to show that cancelling changes neither the target nor the
    // stored text, which is still that of the last accepted row.
    app->jumpTarget = 5;
    Boxes().ScriptTextEntry(false, u"0:10");
    app->ShowDemoJumpDialog();
    EXPECT_EQ(app->jumpTarget, 5); // cancelled
    EXPECT_EQ(StoredJumpTime(), "99999999999999999999:99999999999999999999");
}

// The key is left out of the store on purpose. The jump still works, 500 updates for five seconds
// and the extra 100, but the text is dropped rather than the key made. Recording is on to show
// that the dialog's own reading of the settings adds no bit to the demo; otherwise a playback
// would meet answers to a question it may not ask.
TEST_F(DemoDialogTest, JumpBoxNeverCreatesTheKeyAndBypassesTheDemoStream)
{
    app->recording = true;
    Boxes().ScriptTextEntry(true, u"5");
    app->ShowDemoJumpDialog();
    EXPECT_EQ(Boxes().ShownTextEntries()[0].initialText, u"");
    EXPECT_EQ(app->jumpTarget, 30000 - 600);
    EXPECT_FALSE(store.OpenKey(kKey));
    EXPECT_EQ(app->demoStream.Bits().BitLength(), 0);
}

TEST_F(DemoDialogTest, MarkerListShowsMarkersStillAheadWithTheTimeLeft)
{
    // At update 200 the first marker has gone by, and so has the one with a negative update, so
    // neither is listed.
    app->demoMarkers = { { "Start", 100 }, { "Boss", 25000 }, { "End", 29000 }, { "Long", -360000 } };
    app->updateCount = 200;
    Boxes().ScriptListChoice(1);
    app->HandleDemoPlaybackKey('L');
    ASSERT_EQ(Boxes().ShownLists().size(), 1u);
    EXPECT_EQ(Boxes().ShownLists()[0].caption, u"Marker List");
    // The time shown is what remains from the marker to the end of the recording, not from the
    // present update: 30000 - 25000 is 5000 updates, or 50 seconds at 10 ms.
    EXPECT_EQ(Boxes().ShownLists()[0].lines, (std::vector<std::u16string> { u"Boss (00:00:50)", u"End (00:00:10)" }));
    EXPECT_EQ(app->jumpTarget, 29000);

    app->jumpTarget = 0;
    // With the end moved, "Boss" has 375000 updates after it, which is 3750 seconds or 1:02:30, so
    // the hours are shown to work too.
    app->demoEndUpdate = 400000;
    app->HandleDemoPlaybackKey('l'); // closed without a pick
    EXPECT_EQ(Boxes().ShownLists()[1].lines[0], u"Boss (01:02:30)");
    EXPECT_EQ(app->jumpTarget, 0);
}

// Records the given input records, one update after another, on an application
// without a window; returns the recorded bits.
Buffer RecordScript(VelaAppBase& recorder, const std::map<int, std::vector<MessageRecord>>& script, int updates)
{
    recorder.recording = true;
    // The loop counter stands for the recorder's updateCount, which holds for a new application
    // that starts at 0 and goes up by one with each RunFrameUpdate. A script entry under 4 is
    // therefore recorded for update 4.
    for (int update = 0; update < updates; ++update) {
        auto found = script.find(update);
        if (found != script.end())
            for (const MessageRecord& record : found->second)
                recorder.messageQueue.push_back(record);
        // The queue is emptied before the update runs; a message left over would be recorded one
        // update later than the script says.
        while (!recorder.messageQueue.empty())
            recorder.ProcessDeferredMessages();
        recorder.RunFrameUpdate();
    }
    Buffer bytes;
    bytes.PutBytes(recorder.demoStream.Bits().DataPointer(), recorder.demoStream.Bits().ByteLength());
    return bytes;
}

// Plays recorded bits the way the main loop does: what is due, then an update.
void PlayUpdates(VelaAppBase& player, int updates)
{
    // RunFrameUpdate does not advance while a recorded command is due, so PlayDemoInput has to
    // come first in each round. The limit is on the running total, so a second call with a higher
    // number carries on where the first stopped. The guard turns a playback that is stuck into a
    // failed test instead of an endless loop.
    for (int guard = 0; player.updateCount < updates && guard < 100000; ++guard) {
        player.PlayDemoInput();
        player.RunFrameUpdate();
    }
}

// Keeps applications and their logging widgets in two lists that run side by side. The tests
// compare by position, so where there are two, the recorder is made first and has widget 0, and
// the player has widget 1.
class PlaybackTest : public HeadlessAppTest {
protected:
    // A window-less application with a logging widget and the window shown at
    // twice the game's size. The fixture keeps both until the test ends.
    VelaAppBase* Make()
    {
        auto app = MakeApp();
        app->demoFileName = folder / "velaapp.dmo"; // a recording ends up here, not in the working folder
        auto widget = std::make_unique<LoggingWidget>(app.get());
        app->widgetManager->AddChild(widget.get());
        app->widgetManager->SetFocus(widget.get());
        // A window of 640 by 480 shows a game of 320 by 240, so the messages carry twice the
        // coordinates that the widgets log: 142,121 in the window arrives as 71,60.
        app->widgetManager->SetScreenMapping(WidgetRect { 0, 0, 320, 240 }, WidgetRect { 0, 0, 640, 480 });
        widgets.push_back(std::move(widget));
        apps.push_back(std::move(app));
        // The list holds pointers, so the application stays where it is when a later Make lets the
        // list grow, and the returned pointer remains good until TearDown.
        return apps.back().get();
    }
    LoggingWidget& WidgetOf(size_t index) { return *widgets[index]; }

    // The widget manager holds plain pointers to widgets that the fixture owns, so each widget is
    // taken out while both sides still exist. The applications then go before the base fixture is
    // torn down.
    void TearDown() override
    {
        for (size_t i = 0; i < apps.size(); ++i)
            apps[i]->widgetManager->RemoveChild(widgets[i].get());
        apps.clear();
        HeadlessAppTest::TearDown();
    }

    std::vector<std::unique_ptr<LoggingWidget>> widgets;
    std::vector<std::unique_ptr<VelaAppBase>> apps;
};

// Takes window pixels, not points of the game, and leaves wParam at zero, so a move made here
// lacks the mark for a motion within one point.
MessageRecord Mouse(uint32_t message, int x, int y)
{
    return MessageRecord { kNoWindow, message, 0, MakePointParam(x, y) };
}

TEST_F(PlaybackTest, RecordedInputReachesTheWidgetsAsLiveInputDid)
{
    // The wheel's turn sits as a signed number in the upper half of wParam; -240 is two notches
    // towards the user. The drag to 3010,2610 lies far outside the window and comes out halved
    // like the rest, as 1505,1305.
    std::map<int, std::vector<MessageRecord>> script = {
        { 2, { Mouse(WM_MOUSEMOVE, 100, 100) } },
        { 3, { Mouse(WM_MOUSEMOVE, 140, 120), Mouse(WM_LBUTTONDOWN, 142, 121) } },
        // Dragged off the window, to the right of and below it: a recording holds
        // points up to 4095 and replays them in place.
        { 5, { Mouse(WM_MOUSEMOVE, 3000, 2600), Mouse(WM_MOUSEMOVE, 3010, 2610) } },
        { 6, { Mouse(WM_LBUTTONUP, 20, 10) } },
        { 9, { Mouse(WM_RBUTTONDBLCLK, 20, 10), Mouse(WM_RBUTTONUP, 20, 10) } },
        { 25, { { kNoWindow, WM_KEYDOWN, 'Q', 0 }, { kNoWindow, WM_CHAR, 'q', 0 }, { kNoWindow, WM_KEYUP, 'Q', 0 } } },
        { 40, { { kNoWindow, WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-240)) << 16, 0 } } },
    };
    VelaAppBase* recorder = Make();
    Buffer recorded = RecordScript(*recorder, script, 50);

    VelaAppBase* player = Make();
    player->playing = true;
    player->demoStream.StartPlayback(recorded);
    PlayUpdates(*player, 50);
    EXPECT_EQ(WidgetOf(1).log, WidgetOf(0).log);
    // The two logs would also be equal if nothing had arrived in either, so two lines are looked
    // for by name.
    EXPECT_NE(std::find(WidgetOf(0).log.begin(), WidgetOf(0).log.end(), "u3 down 71,60 1"), WidgetOf(0).log.end());
    EXPECT_NE(std::find(WidgetOf(0).log.begin(), WidgetOf(0).log.end(), "u5 drag 1505,1305"), WidgetOf(0).log.end());
    // The playback keeps the pointer in window pixels, hence 20,10 and not 10,5. The keys and the
    // wheel that follow update 9 do not move it.
    EXPECT_EQ(player->demoMouseX, 20);
    EXPECT_EQ(player->demoMouseY, 10);
}

// A motion within the window that ends on the point of the game the pointer
// stands on (two pixels of a window that shows the game larger show one of
// the game's) is a move, and a playback makes it one too; a message at that
// point without such a motion is none.
TEST_F(PlaybackTest, AMoveWithinOnePointOfTheGameIsPlayedBackAsAMove)
{
    MessageRecord within = Mouse(WM_MOUSEMOVE, 100, 100);
    // This mark tells a true motion from a message that only repeats the point, which the
    // coordinates alone could not do.
    within.wParam = MK_POINTER_MOVED;
    std::map<int, std::vector<MessageRecord>> script = {
        { 2, { Mouse(WM_MOUSEMOVE, 100, 100) } },
        { 3, { within } },
        { 4, { Mouse(WM_MOUSEMOVE, 100, 100), Mouse(WM_LBUTTONDOWN, 100, 100), Mouse(WM_LBUTTONUP, 100, 100) } },
        { 6, { within, Mouse(WM_LBUTTONDOWN, 100, 100), Mouse(WM_LBUTTONUP, 100, 100) } },
    };
    VelaAppBase* recorder = Make();
    Buffer recorded = RecordScript(*recorder, script, 10);
    // The three moves are the first arrival at update 2 and the marked motions at 3 and 6. The
    // unmarked message at update 4 repeats the point and is not counted.
    EXPECT_EQ(recorder->widgetManager->pointerMoves, 3u);

    VelaAppBase* player = Make();
    player->playing = true;
    player->demoStream.StartPlayback(recorded);
    PlayUpdates(*player, 10);
    EXPECT_EQ(player->widgetManager->pointerMoves, 3u);
    EXPECT_EQ(WidgetOf(1).log, WidgetOf(0).log);
}

// The stream is written by hand to show the gate: updates run up to the next recorded command and
// stop until PlayDemoInput has read it. Ten tries therefore end at 3, and after the key is read
// ten more end at 5.
TEST_F(PlaybackTest, AfterTheLastCommandTheGameRunsOnWithoutInput)
{
    DemoStream recording;
    recording.WriteKeyDown(3, 'A');
    recording.WriteKeyUp(5, 'A');
    Buffer bytes;
    bytes.PutBytes(recording.Bits().DataPointer(), recording.Bits().ByteLength());

    VelaAppBase* player = Make();
    player->playing = true;
    player->demoStream.StartPlayback(bytes);
    for (int i = 0; i < 10; ++i)
        player->RunFrameUpdate();
    EXPECT_EQ(player->updateCount, 3); // the command due at 3 is played first
    player->PlayDemoInput();
    for (int i = 0; i < 10; ++i)
        player->RunFrameUpdate();
    EXPECT_EQ(player->updateCount, 5);
    player->PlayDemoInput();
    // Nothing is left in the stream to wait for, so all hundred updates run and the count goes
    // from 5 to 105.
    for (int i = 0; i < 100; ++i)
        player->RunFrameUpdate();
    EXPECT_EQ(player->updateCount, 105);
    EXPECT_EQ(WidgetOf(0).log, (std::vector<std::string> { "u3 keydown 65", "u5 keyup 65" }));

    // Closing the window then shuts down without reading the stream.
    player->messageQueue.push_back(MessageRecord { player->mainWindow, WM_CLOSE, 0, 0 });
    player->ProcessDeferredMessages();
    EXPECT_TRUE(player->shutDown);
}

TEST_F(PlaybackTest, AnAnswerNoHookAsksForIsPassedOverAndTheGameGoesOn)
{
    // Answers of hooks that this playback never reaches, among the input: a
    // playback that has left the recorded course neither stops nor plays the
    // answers' payloads as input.
    DemoStream recording;
    // Its payload must be skipped as a whole; read as commands, it would throw off the key press
    // that follows at the same update.
    recording.WriteRegistryRead(3, true, kSettingDword, { 1, 2, 3, 4 });
    recording.WriteKeyDown(3, 'A');
    Buffer value;
    value.PutString("answer");
    recording.WriteBufferSync(6, value);
    recording.WriteFileExists(6, true);
    recording.WriteKeyUp(8, 'A');
    Buffer bytes;
    bytes.PutBytes(recording.Bits().DataPointer(), recording.Bits().ByteLength());

    VelaAppBase* player = Make();
    player->playing = true;
    player->demoStream.StartPlayback(bytes);
    std::vector<std::string> told;
    {
        // The capture ends with this block, so only what is said during the playback is collected.
        platform::RefusalCapture capture([&](std::string_view line) { told.emplace_back(line); });
        PlayUpdates(*player, 20);
    }
    EXPECT_EQ(player->updateCount, 20);
    EXPECT_EQ(WidgetOf(0).log, (std::vector<std::string> { "u3 keydown 65", "u8 keyup 65" }));
    EXPECT_TRUE(player->demoStream.IsExhausted());
    // The demo file is named on standard error once, however many answers are
    // passed over.
    EXPECT_EQ(told,
        std::vector<std::string> { "reefcast: " + player->demoFileName
            + ": the playback is out of step with the recording: answers no hook asked for are passed over, and the "
              "game goes on\n" });
}

// A recorded load end belongs to one load. If the player left the one from update 2 in the stream,
// it would serve the next load, and that load would be taken up too early.
TEST_F(PlaybackTest, ALoadEndTakenUpAtOnceStandsForThatLoadAlone)
{
    // At update 2 a load is overtaken (its end taken up at once) and the next one
    // starts; the recording took up the next one's end at update 6.
    VelaAppBase* recorder = Make();
    recorder->recording = true;
    while (recorder->updateCount < 2)
        recorder->RunFrameUpdate();
    // Puts the end of the overtaken load into the recording at update 2, without any thread having
    // run.
    recorder->DemoLoadingEndTakenUp();
    // The flags are set by hand in place of a real thread, so the recording gets its second load
    // end at update 6 whatever the machine's speed.
    recorder->loadingStarted = true;
    while (recorder->updateCount < 6)
        recorder->RunFrameUpdate();
    recorder->loadingDone = true;
    recorder->RunFrameUpdate();
    ASSERT_TRUE(recorder->loadingHandled);
    Buffer bytes;
    bytes.PutBytes(recorder->demoStream.Bits().DataPointer(), recorder->demoStream.Bits().ByteLength());

    // This time the next load's thread is done at once.
    VelaAppBase* player = Make();
    player->playing = true;
    player->demoStream.StartPlayback(bytes);
    PlayUpdates(*player, 2);
    // Uses up the end recorded at update 2, so that the next one in the stream is the one at
    // update 6.
    player->DemoLoadingEndTakenUp();
    player->StartLoadingThread();
    // The thread is finished well before update 6, yet the playback must hold its end back until
    // the recorded update has come.
    player->WaitForLoadingThread();
    PlayUpdates(*player, 6);
    EXPECT_FALSE(player->loadingHandled);
    // Going from 6 to 7 runs the update at which the recording took up the end.
    PlayUpdates(*player, 7);
    EXPECT_TRUE(player->loadingHandled);
    EXPECT_TRUE(player->demoStream.IsExhausted());
}

// While recording, each hook writes its answer behind the input that led to it; in playback it
// reads that answer instead of asking the store or the clipboard. The two sides are given
// different values so that the log shows where an answer came from.
TEST_F(PlaybackTest, HooksAnswerInTheirRecordedOrderWithoutTouchingTheStore)
{
    MemorySettingsStore recordStore, playStore;
    for (MemorySettingsStore* store : { &recordStore, &playStore })
        store->CreateKey("SOFTWARE\\Maker\\Game");
    recordStore.SetValue("SOFTWARE\\Maker\\Game", "Level", MakeDwordSetting(7));
    playStore.SetValue("SOFTWARE\\Maker\\Game", "Level", MakeDwordSetting(99));

    // The clipboard text is copied into the handler, which is mutable because DemoSyncString
    // overwrites the copy during playback. The flag and the length are worked out after that call,
    // from the text as synchronised.
    auto hookUser = [](VelaAppBase& app, LoggingWidget& widget, std::string clipboard) {
        widget.onKeyDown = [&app, &widget, clipboard](uint32_t key) mutable {
            int32_t level = 0;
            bool read = app.RegistryReadInteger("Level", level);
            widget.Log("level " + std::to_string(read) + " " + std::to_string(level));
            if (key == 'C') {
                app.DemoSyncString(clipboard);
                bool flag = clipboard.size() > 3;
                app.DemoSyncBool(flag);
                int32_t length = static_cast<int32_t>(clipboard.size());
                app.DemoSyncInt(length);
                widget.Log("clipboard " + clipboard + " " + std::to_string(flag) + " " + std::to_string(length));
            }
        };
    };
    std::map<int, std::vector<MessageRecord>> script = {
        { 4, { { kNoWindow, WM_KEYDOWN, 'R', 0 }, { kNoWindow, WM_KEYUP, 'R', 0 } } },
        { 6, { { kNoWindow, WM_KEYDOWN, 'C', 0 } } },
    };
    VelaAppBase* recorder = Make();
    recorder->registryKey = "Maker\\Game";
    recorder->SetSettingsStore(&recordStore);
    hookUser(*recorder, WidgetOf(0), "pasted text");
    Buffer recorded = RecordScript(*recorder, script, 10);
    // The read follows the key press and comes before the key release, since the handler ran in
    // between. The string, the bool and the integer are three separate syncs, and their order has
    // to be the same in playback.
    EXPECT_EQ(DecodeDemoStream(recorded),
        (std::vector<std::string> { "u4 KeyDown 82", "u4 RegistryRead 1", "u4 KeyUp 82", "u6 KeyDown 67",
            "u6 RegistryRead 1", "u6 BufferSync 13", "u6 BufferSync 1", "u6 BufferSync 4" }));

    VelaAppBase* player = Make();
    player->registryKey = "Maker\\Game";
    player->SetSettingsStore(&playStore);
    // A clipboard of its own, "xy", which must not turn up in the log: the recorded text replaces
    // it, so the length is 11 and the flag is set.
    hookUser(*player, WidgetOf(1), "xy");
    player->playing = true;
    player->demoStream.StartPlayback(recorded);
    PlayUpdates(*player, 10);
    EXPECT_EQ(WidgetOf(1).log, WidgetOf(0).log);
    // The first number says that the read succeeded, the second is the level: 7 from the
    // recording, not the 99 in the player's own store.
    EXPECT_EQ(WidgetOf(1).log[1], "u4 level 1 7");
    EXPECT_EQ(WidgetOf(1).log.back(), "u6 clipboard pasted text 1 11");
    SettingValue value;
    ASSERT_TRUE(playStore.QueryValue("SOFTWARE\\Maker\\Game", "Level", value));
    EXPECT_EQ(value.data, MakeDwordSetting(99).data);
    EXPECT_EQ(playStore.ValueNames("SOFTWARE\\Maker\\Game").size(), 1u);

    // Once the window was closed by the user the hooks leave the stream alone.
    player->closedByUser = true;
    std::string text = "kept";
    player->DemoSyncString(text);
    EXPECT_EQ(text, "kept");
}

using NumberedDemoTest = HeadlessAppTest;

// With -recnum=3 and three demos present, velaapp1 is deleted and the new recording gets the next
// number, 4. With -playnum the count runs back from the newest, so 1 is velaapp4 and 2 is
// velaapp3.
TEST_F(NumberedDemoTest, CountedDeletedWrittenAndPlayedInTheApplicationDataFolder)
{
    std::string appData = UserDataFolder() + "/Maker/Game/";
    for (const char* name : { "velaapp1.dmo", "velaapp2.dmo", "velaapp3.dmo" })
        folder.Write("data-home/Maker/Game/" + std::string(name), "old");
    folder.Write("velaapp7.dmo", "in the working folder"); // not one of them
    ASSERT_TRUE(FileExists(appData + "velaapp3.dmo"));

    SetCommandLineArguments(std::vector<std::string> { "reefcast", "-recnum=3" });
    auto recorder = MakeApp();
    // No loading thread is wanted in this test, neither here nor in the player.
    recorder->autoStartLoading = false;
    recorder->StartUp();
    EXPECT_TRUE(recorder->recording);
    EXPECT_EQ(recorder->demoFileName, appData + "velaapp4.dmo");
    EXPECT_FALSE(FileExists(appData + "velaapp1.dmo"));
    EXPECT_TRUE(FileExists(folder / "velaapp7.dmo"));
    recorder->RequestShutdown();
    recorder.reset(); // writes the recording
    ASSERT_TRUE(FileExists(appData + "velaapp4.dmo"));

    // The recorder has to be gone by now, since its file is written when it is destroyed and
    // StartUp reads that file.
    SetCommandLineArguments(std::vector<std::string> { "reefcast", "-playnum=1" });
    auto player = MakeApp();
    player->autoStartLoading = false;
    player->StartUp(); // reads the file, or ends the program with its message
    EXPECT_TRUE(player->playing);
    EXPECT_EQ(player->demoFileName, appData + "velaapp4.dmo");
    EXPECT_TRUE(player->started);

    player->ParseCommandLine("-playnum=2");
    EXPECT_EQ(player->demoFileName, appData + "velaapp3.dmo");
}

TEST_F(NumberedDemoTest, AFailedWriteIsReportedToTheDebugOutput)
{
    std::string output;
    DebugOutputCapture capture([&](std::string_view text) { output += text; });
    // A plain file under the name of the needed folder makes the write fail on any account,
    // without relying on access rights.
    folder.Write("blocker", "a file where a folder should be");
    auto app = MakeApp();
    app->recording = true;
    app->demoFileName = folder / "blocker/run.dmo";
    app->WriteDemoFile();
    EXPECT_NE(output.find("Could not write the demo file " + folder / "blocker/run.dmo"), std::string::npos);

    app->demoFileName = folder / "new/folders/run.dmo"; // made on the way
    app->WriteDemoFile();
    EXPECT_TRUE(FileExists(folder / "new/folders/run.dmo"));
}

// A whole run on the headless platform, driven by a script of input records that
// are handed to the window system when their update is reached.
class SessionApp : public VelaAppBase {
public:
    // HeldUntil120 is for recording: UpdateOneFrame lets the thread go, so the loads end at
    // updates 120 and 170 on any machine. Fast ends at once, long before the recorded updates, and
    // Slow is still busy when the playback reaches 120.
    enum class Loading { HeldUntil120, Fast, Slow };

    // Doubles the game in the window as the playback fixture does, here at the point where the
    // display has been set up, so coordinates are halved on their way to the widget.
    void OnAfterDisplayReset() override
    {
        widgetManager->SetScreenMapping(WidgetRect { 0, 0, 320, 240 }, WidgetRect { 0, 0, 640, 480 });
    }

    // Runs on the loading thread and does no more than wait, for a time that depends on the mode.
    // It returns in its own time; when the end is taken up is for the main thread to decide.
    void LoadingThreadProc() override
    {
        switch (loading) {
        case Loading::HeldUntil120:
            while (!releaseLoading)
                SleepReal(1);
            break;
        case Loading::Fast:
            break;
        case Loading::Slow:
            // Also stops at shutdown, so a session that closes early is not left with a waiting
            // thread. The second load starts at 150, past this limit, and so takes only the 30 ms
            // below.
            while (updateCount < 120 && !shutDown)
                SleepReal(1);
            SleepReal(30);
            break;
        }
    }

    // Logs the level through the registry hook and the music volume as a percentage, which are the
    // two settings that differ between the stores. The widget has to be set by then, which Run
    // does before RunApplication.
    void LoadingThreadCompleted() override
    {
        int32_t level = 0;
        bool read = RegistryReadInteger("Level", level);
        widget->Log("loaded, level " + std::to_string(read) + " " + std::to_string(level) + ", music "
            + std::to_string(static_cast<int>(musicVolume * 100)));
    }

    void UpdateOneFrame() override
    {
        VelaAppBase::UpdateOneFrame();
        if (loading == Loading::HeldUntil120 && (updateCount == 120 || updateCount == 170)) {
            // The thread ends during this update: its end is taken up at the next.
            releaseLoading = true;
            // Waits until the thread has really finished; otherwise the update that takes up its
            // end would depend on how the threads were scheduled, and the recording would differ
            // from run to run.
            while (!loadingDone)
                SleepReal(1);
        }
        if (updateCount == 150) {
            // The next screen's load, started as the game starts each one.
            releaseLoading = false;
            // The release given at 120 is still set, and has been taken back before the new thread
            // starts; the thread would otherwise pass straight through and the load would not be
            // held until 170.
            loadingStarted = false;
            loadingDone = false;
            loadingHandled = false;
            StartLoadingThread();
        }
        // In playback the script is empty, so this returns each time and the input comes from the
        // demo file alone.
        auto found = script.find(updateCount);
        if (found == script.end())
            return;
        HeadlessWindowSystem& windows = GetHeadlessPlatform()->HeadlessWindows();
        for (MessageRecord record : found->second) {
            // The scripts are written before any window exists, so the window is filled in here,
            // on a copy of the record.
            record.window = mainWindow;
            // The range covers moves and the left, right and middle buttons but not the wheel. For
            // these the cursor is put at the message's point, turned into screen coordinates, so
            // that the position and the message agree.
            if (record.message >= WM_MOUSEMOVE && record.message <= WM_MBUTTONUP) {
                PixelPoint point { LowWordSigned(record.lParam), HighWordSigned(record.lParam) };
                windows.ClientToScreen(mainWindow, point);
                windows.SetCursorPos(point.x, point.y);
            }
            windows.PushMessage(record);
        }
    }

    Loading loading = Loading::Fast;
    // Set and cleared by the updates and read by the loading thread, hence atomic.
    std::atomic<bool> releaseLoading { false };
    std::map<int, std::vector<MessageRecord>> script;
    // Not owned: it points to a local of Run, which sets it after StartUp.
    LoggingWidget* widget = nullptr;
};

// Records a session with one store and plays it back with another that holds different values, so
// anything read from the settings instead of the demo file would make the logs differ.
class SessionTest : public HeadlessAppTest {
protected:
    void SetUp() override
    {
        HeadlessAppTest::SetUp();
        demoFile = folder / "session.dmo";
        for (MemorySettingsStore* store : { &recordStore, &playStore })
            store->CreateKey("SOFTWARE\\Maker\\Game");
        recordStore.SetValue("SOFTWARE\\Maker\\Game", "Level", MakeDwordSetting(7));
        playStore.SetValue("SOFTWARE\\Maker\\Game", "Level", MakeDwordSetting(99));
        // The settings read at start-up differ too.
        recordStore.SetValue("SOFTWARE\\Maker\\Game", "MusicVolume", MakeDwordSetting(50));
        playStore.SetValue("SOFTWARE\\Maker\\Game", "MusicVolume", MakeDwordSetting(10));
    }

    // Runs one session and returns the widget's log.
    std::vector<std::string> Run(const std::string& mode, SessionApp::Loading loading, MemorySettingsStore& store,
        const std::map<int, std::vector<MessageRecord>>& script)
    {
        // The mode and the file name go in by the command line, and the store and the loading mode
        // are set next, all before StartUp, which acts on them.
        SetCommandLineArguments(std::vector<std::string> { "reefcast", mode, "-demofile=" + demoFile });
        auto app = MakeApp<SessionApp>();
        app->registryKey = "Maker\\Game";
        app->SetSettingsStore(&store);
        app->loading = loading;
        app->script = script;
        app->StartUp();
        LoggingWidget widget(app.get());
        widget.onKeyDown = [&](uint32_t) {
            int32_t level = 0;
            bool read = app->RegistryReadInteger("Level", level);
            widget.Log("level " + std::to_string(read) + " " + std::to_string(level));
        };
        app->widget = &widget;
        app->widgetManager->AddChild(&widget);
        app->widgetManager->SetFocus(&widget);
        app->RunApplication();
        // The widget is a local and the manager only points to it, so it is taken out before
        // either of them goes.
        app->widgetManager->RemoveChild(&widget);
        // Read before the application is destroyed; the caller compares it between recording and
        // playback.
        endUpdate = app->updateCount;
        app.reset(); // a recording is written here
        return widget.log;
    }

    static MessageRecord Key(uint32_t message, uintptr_t key) { return MessageRecord { kNoWindow, message, key, 0 }; }

    std::string demoFile;
    MemorySettingsStore recordStore, playStore;
    int endUpdate = 0;
};

TEST_F(SessionTest, ARecordedSessionReplaysTheSameCallsAtTheSameUpdates)
{
    // The updates are spread around the two loads at 120 and 170. The key at 130 falls between
    // them, and the close at 200 ends the run after both.
    std::map<int, std::vector<MessageRecord>> script = {
        { 10, { Mouse(WM_MOUSEMOVE, 100, 100) } },
        { 12, { Mouse(WM_MOUSEMOVE, 140, 120) } },
        { 13, { Mouse(WM_MOUSEMOVE, 150, 125) } },
        { 20, { Mouse(WM_LBUTTONDOWN, 150, 125) } },
        { 22, { Mouse(WM_LBUTTONUP, 152, 126) } },
        { 30, { Key(WM_KEYDOWN, 'R'), Key(WM_CHAR, 'r'), Key(WM_KEYUP, 'R') } },
        { 40, { { kNoWindow, WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16, 0 } } },
        { 50, { Mouse(WM_LBUTTONDOWN, 600, 400) } },
        { 51, { Mouse(WM_MOUSEMOVE, 2500, 1800) } },
        { 52, { Mouse(WM_LBUTTONUP, 2500, 1800) } },
        { 60,
            { Mouse(WM_RBUTTONDOWN, 10, 10), Mouse(WM_RBUTTONUP, 10, 10), Mouse(WM_RBUTTONDBLCLK, 10, 10),
                Mouse(WM_RBUTTONUP, 10, 10) } },
        { 130, { Key(WM_KEYDOWN, 'T'), Key(WM_KEYUP, 'T') } },
        { 200, { { kNoWindow, WM_CLOSE, 0, 0 } } },
    };
    std::vector<std::string> recorded = Run("-record", SessionApp::Loading::HeldUntil120, recordStore, script);
    int recordedEnd = endUpdate;
    ASSERT_TRUE(FileExists(demoFile));
    // These lines guard against two logs that agree only because little happened. The 7 and the 50
    // are the recording store's values, and 150,125 in the window becomes 75,62 as the half is cut
    // off.
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "u120 loaded, level 1 7, music 50"), recorded.end());
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "u170 loaded, level 1 7, music 50"), recorded.end());
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "u30 level 1 7"), recorded.end());
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "u20 down 75,62 1"), recorded.end());
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "u51 drag 1250,900"), recorded.end());
    EXPECT_GE(recorded.size(), 20u);

    // Played back with the loading threads done long before updates 120 and 170,
    // and with the first still busy when the playback gets there; and from
    // other settings than the recording's.
    for (SessionApp::Loading loading : { SessionApp::Loading::Fast, SessionApp::Loading::Slow }) {
        // No script is handed over, so equal logs mean that each call came from the demo file,
        // whichever way the loading threads were timed.
        std::vector<std::string> played = Run("-play", loading, playStore, {});
        EXPECT_EQ(played, recorded);
        // The recorded close has to end the playback at the same update as the recording.
        EXPECT_EQ(endUpdate, recordedEnd);
    }
    // The playback took every answer from the recording and wrote nothing.
    SettingValue value;
    ASSERT_TRUE(playStore.QueryValue("SOFTWARE\\Maker\\Game", "Level", value));
    EXPECT_EQ(value.data, MakeDwordSetting(99).data);
    ASSERT_TRUE(playStore.QueryValue("SOFTWARE\\Maker\\Game", "MusicVolume", value));
    EXPECT_EQ(value.data, MakeDwordSetting(10).data);
}

} // namespace
