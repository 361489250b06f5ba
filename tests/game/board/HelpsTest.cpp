// Help dialogs and the tutorial: timed helps, per-cell helps for kinds met for
// the first time, and the four tutorial steps that show a swap, driven by
// scripted clicks on stand-in dialogs.
#include "BoardTestSupport.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Dialog.h"
#include "game/app/UserProfileManager.h"

#include <gtest/gtest.h>

using namespace boardtest;

namespace {

// A help dialog that writes what the board asks of it into a shared log, and
// closes as the real one does: the board resumes and continues its tutorial.
class FakeHelpDialog : public Dialog, public HelpDialogView {
public:
    FakeHelpDialog(std::vector<std::string>& log, Image* image, const std::u16string& text)
        : Dialog(nullptr, nullptr, 0, true, u"", text, u"", 0)
        , log(log)
    {
        log.push_back(std::string("open ") + (image ? "image " : "") + std::string(text.begin(), text.end()));
    }
    Dialog* AsDialog() override { return this; }
    void SetPictures(const std::vector<BackgroundObjectRecord>& pictures) override
    {
        if (!pictures.empty())
            log.push_back("pictures " + std::to_string(pictures.size()));
    }
    void SetImageBase(const std::string& path) override { log.push_back("base " + path); }
    void PlaceAtPoint(float x, float y) override
    {
        log.push_back("at " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    }
    void SetTargetCell(CCell* cell) override
    {
        target = cell;
        const auto [c, r] = cell->GetGridPlace();
        log.push_back("target " + cell->Kind().Name() + " " + std::to_string(c) + "," + std::to_string(r));
    }
    void PlaceAtTargetCell() override { log.push_back("beside target"); }
    void SetStepName(const std::string& name) override
    {
        step = name;
        log.push_back("step " + name);
    }
    void WaitForCellClick() override { log.push_back("cell click"); }
    void DrawTransition(Graphics&) override { }

    // OK, or the click in the target cell.
    void Close(CBaseBoard& board)
    {
        board.SetPaused(false);
        if (!step.empty())
            board.ShowTutorialStep(step);
    }

    CCell* target = nullptr;
    std::string step;

private:
    std::vector<std::string>& log;
};

struct HelpFixture : GridFixture {
    explicit HelpFixture(const std::vector<std::string>& map)
        : GridFixture(map, BirthKinds("abcd"))
    {
        services.helpMaker = [this](Image* image, const std::u16string& text) {
            dialogs.push_back(std::make_unique<FakeHelpDialog>(log, image, text));
            return dialogs.back().get();
        };
        services.profiles = &profiles;
        profiles.AddUser(u"diver");
    }

    // One tick of a level being played: its clock runs while it is not paused.
    void Tick()
    {
        board->Tick();
        if (!board->IsPaused())
            board->levelTime += 0.01f;
        manager->Update();
    }

    // Ticks until a new dialog opens; its index, or -1.
    int NextDialog(int ticks = 1000)
    {
        const size_t before = dialogs.size();
        for (int tick = 0; tick < ticks && dialogs.size() == before; ++tick)
            Tick();
        return dialogs.size() == before ? -1 : static_cast<int>(dialogs.size() - 1);
    }

    CUserProfileManager profiles { nullptr };
    std::vector<std::string> log;
    std::vector<std::unique_ptr<FakeHelpDialog>> dialogs;
};

// Oxygen cells, the first at (2, 3), and a move of oxygen down the last column.
const std::vector<std::string> kTutorialMap = { "aaba", "bcdo", "cdbo", "daob" };

TEST(Tutorial, StepsAndHelpDialogsAppearInOrderWithScriptedClicks)
{
    HelpFixture f(kTutorialMap);
    TestBoard& board = *f.board;
    MemoryImage picture(nullptr);
    picture.SetSize(200, 100);
    f.services.images["images/help/help"] = &picture;
    board.mouseLocked = true;
    board.timedHelps.push_back(
        HelpDialogEntry { KeptText(u"welcome"), "images/help/help", 400, 300, 0, "start_oxygen_help", {} });

    ASSERT_EQ(f.NextDialog(), 0);
    EXPECT_TRUE(board.IsPaused());
    EXPECT_EQ(f.services.cursors.back(), "images/cursors/pointer.png");
    EXPECT_EQ(f.services.dialogsAdded, (std::vector<int> { 0 }));
    EXPECT_TRUE(board.timedHelps.empty());
    // The board stays paused while the dialog is open.
    EXPECT_EQ(f.NextDialog(50), -1);
    f.dialogs[0]->Close(board);
    EXPECT_EQ(board.levelTime, 4.5f);

    // The oxygen help half a second later, beside the first oxygen cell.
    ASSERT_EQ(f.NextDialog(), 1);
    EXPECT_NEAR(board.levelTime, 5.0f, 0.005f);
    EXPECT_EQ(f.profiles.GetFlag("oxygen_help_flag"), 1);
    f.dialogs[1]->Close(board);

    // The sample move: an oxygen move is preferred; the dialog waits for a click
    // in its first cell.
    ASSERT_EQ(f.NextDialog(), 2);
    CCell* first = board.sampleMoveFirst;
    CCell* second = board.sampleMoveSecond;
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Kind().Name(), "b");
    EXPECT_EQ(second->Kind().Name(), "oxygen");
    EXPECT_EQ(f.dialogs[2]->target, first);
    f.dialogs[2]->Close(board);
    EXPECT_EQ(f.manager->GetSelectedCell(), first);

    ASSERT_EQ(f.NextDialog(), 3);
    EXPECT_EQ(f.dialogs[3]->target, second);
    EXPECT_TRUE(board.mouseLocked);
    f.dialogs[3]->Close(board);
    EXPECT_FALSE(board.mouseLocked);
    EXPECT_EQ(f.manager->GetSwapPair(), std::make_pair(first, second));
    EXPECT_EQ(f.manager->GetPhase(), PHASE_RESOLVING_MATCHES);

    EXPECT_EQ(f.log,
        (std::vector<std::string> { "open image welcome", "base images/help/help", "at 400,300",
            "step start_oxygen_help", //
            "open image text3", "base images/help/help", "target oxygen 2,3", "beside target",
            "step start_sample_move", //
            "open text9", "base images/help/help_no_button", "target b 3,3", "beside target", "step sample_move_step_2",
            "cell click", //
            "open text0", "base images/help/help_no_button", "target oxygen 2,3", "beside target",
            "step sample_move_step_2_end", "cell click" }));
    // The swap lines the oxygen up.
    for (int tick = 0; tick < 100 && board.killed.empty(); ++tick)
        f.Tick();
    EXPECT_EQ(board.killed, (std::vector<std::string> { "oxygen", "oxygen", "oxygen" }));
}

TEST(Helps, TimedHelpsOpenOneATickInListOrder)
{
    HelpFixture f(kTutorialMap);
    TestBoard& board = *f.board;
    board.levelTime = 3;
    board.timedHelps.push_back(HelpDialogEntry { KeptText(u"later"), "", -1, -1, 10, "", {} });
    board.timedHelps.push_back(HelpDialogEntry { KeptText(u"one"), "", -1, -1, 1, "", { BackgroundObjectRecord {} } });
    board.timedHelps.push_back(HelpDialogEntry { KeptText(u"two"), "", -1, -1, 2, "", {} });
    board.Tick();
    EXPECT_EQ(f.dialogs.size(), 1u);
    f.dialogs.back()->Close(board);
    board.Tick();
    EXPECT_EQ(f.dialogs.size(), 2u);
    f.dialogs.back()->Close(board);
    board.Tick();
    EXPECT_EQ(f.dialogs.size(), 2u);
    EXPECT_EQ(f.log,
        (std::vector<std::string> { "open one", "pictures 1", "base ", "at -1,-1", "open two", "base ", "at -1,-1" }));
    // Without an image the dialog is 300 x 130, centred on the board.
    board.SetBounds(0, 0, 1024, 768);
    board.timedHelps.push_back(HelpDialogEntry { KeptText(u"three"), "", -1, -1, 0, "", {} });
    f.dialogs.back()->Close(board);
    board.Tick();
    EXPECT_EQ(f.dialogs.back()->GetRect(), (WidgetRect { 362, 319, 300, 130 }));
}

TEST(Helps, PerCellHelpsWaitForTheirKindWithoutBlockingOthers)
{
    HelpFixture f(kTutorialMap);
    TestBoard& board = *f.board;
    board.dynamicHelps.push_back(DynamicHelpEntry { KeptText(u"eel"), "images/help/eel", "e", "", {} });
    board.dynamicHelps.push_back(DynamicHelpEntry { KeptText(u"crab"), "images/help/crab", "c", "", {} });
    board.levelTime = 5; // not yet past the wait
    board.Tick();
    EXPECT_TRUE(f.dialogs.empty());
    board.SetPaused(true);
    board.levelTime = 5.5f;
    board.Tick();
    EXPECT_TRUE(f.dialogs.empty());
    board.SetPaused(false);
    board.levelTime = 5.5f;
    board.Tick();
    ASSERT_EQ(f.dialogs.size(), 1u);
    EXPECT_EQ(f.dialogs[0]->target, f.At(0, 2));
    ASSERT_EQ(board.dynamicHelps.size(), 1u);
    EXPECT_EQ(board.dynamicHelps[0].cellName, "e");
    EXPECT_EQ(f.profiles.GetFlag("c_help_flag"), 1);
    EXPECT_EQ(f.profiles.GetFlag("e_help_flag"), -1);
}

// Two kinds met at once: the second help waits until the first has closed
// rather than taking its place.
TEST(Helps, NoHelpOpensWhileTheBoardIsPaused)
{
    HelpFixture f(kTutorialMap);
    TestBoard& board = *f.board;
    board.dynamicHelps.push_back(DynamicHelpEntry { KeptText(u"crab"), "", "c", "", {} });
    board.dynamicHelps.push_back(DynamicHelpEntry { KeptText(u"bream"), "", "b", "", {} });
    board.timedHelps.push_back(HelpDialogEntry { KeptText(u"timed"), "", -1, -1, 0, "", {} });
    board.levelTime = 6;
    board.Tick();
    EXPECT_EQ(f.dialogs.size(), 1u); // the timed help; the per-cell ones wait for it
    for (int tick = 0; tick < 10; ++tick)
        board.Tick();
    EXPECT_EQ(f.dialogs.size(), 1u);
    f.dialogs[0]->Close(board);
    board.Tick();
    board.Tick();
    EXPECT_EQ(f.dialogs.size(), 2u);
    f.dialogs[1]->Close(board);
    board.Tick();
    EXPECT_EQ(f.dialogs.size(), 3u);
    EXPECT_TRUE(board.dynamicHelps.empty());
}

TEST(Helps, CellHelpsAreReadForKindsNotSeenUnlessTipsAreOff)
{
    HelpFixture f(kTutorialMap);
    f.folder.Write("data/cellHelp.xml", R"(<CellHelp>
        <DynamicHelp text="12" image="images/help/stone" cellName="stone"/>
        <Other text="1"/>
        <DynamicHelp text="14" image="images/help/coin" cellName="coin"/>
        <DynamicHelp text="15" image="images/help/lock" cellName="locked"/>
    </CellHelp>)");
    f.profiles.SetFlag("coin_help_flag", 1);
    TestBoard board(&f.services, "level.xml");
    ASSERT_EQ(board.dynamicHelps.size(), 2u);
    EXPECT_EQ(board.dynamicHelps[0].cellName, "stone");
    EXPECT_EQ(board.dynamicHelps[0].text, u"text2");
    EXPECT_EQ(board.dynamicHelps[0].imagePath, "images/help/stone");
    EXPECT_TRUE(board.dynamicHelps[0].stepName.empty());
    EXPECT_EQ(board.dynamicHelps[1].cellName, "locked");
    board.ClearHelps();
    EXPECT_TRUE(board.dynamicHelps.empty());

    f.profiles.SetFlag("disable_tips", 1);
    TestBoard quiet(&f.services, "level.xml");
    EXPECT_TRUE(quiet.dynamicHelps.empty());
    // The tips switch also frees a locked mouse.
    quiet.mouseLocked = true;
    quiet.Tick();
    EXPECT_FALSE(quiet.mouseLocked);
}

} // namespace
