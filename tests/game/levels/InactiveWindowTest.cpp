// A level whose window loses the focus while the black veil fades out: the
// board stands still (its clock and its slide), the veil fades on, and the
// window shows it fading, every checked frame equal to a whole repaint, until
// the focus comes back and the board goes on.
#include "LevelTestSupport.h"

#include "framework/platform/headless/HeadlessPlatform.h"
#include "game/app/FadeOverlay.h"

#include <string>
#include <vector>

namespace {

class InactiveWindowTest : public leveltest::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        for (const char* kind : { "a", "b", "c" })
            folder.Write(std::string("data/cells/") + kind + ".xml",
                std::string(R"(<Root_Element name=")") + kind + R"(" scores="10"/>)");
        app->GetUserProfiles()->AddUser(u"diver");
    }

    // The window's focus taken away or given back, as the window system tells
    // the program, and the message taken in.
    void Activate(bool on)
    {
        Windows().SetActiveWindowFromOutside(on ? app->mainWindow : platform::kNoWindow);
        for (int i = 0; i < 10 && app->active != on; ++i)
            app->StepStateMachine(nullptr);
    }

    const std::vector<uint32_t>& ShownPixels() const { return headless->HeadlessDisplay().LastFrame().pixels; }
};

TEST_F(InactiveWindowTest, TheVeilFadesOnAndIsShownWhileTheBoardStandsStill)
{
    // A match-three level, whose board does nothing at all in its update while
    // the window is inactive.
    auto* board = Open<CSimpleBoard>(std::string("<Root_Element>")
        + R"(<LevelGoals><Collect><Cell name="a" count="500"/></Collect></LevelGoals>)"
        + R"(<CellManagerSettings x_cells_count="4" y_cells_count="4" cell_size="60" game_arey_x_start="300" )"
        + R"(game_arey_y_start="130"><CellsConfigs><Cell config="data/cells/a.xml"/><Cell config="data/cells/b.xml"/>)"
        + R"(<Cell config="data/cells/c.xml"/></CellsConfigs></CellManagerSettings></Root_Element>)");
    ASSERT_NE(board, nullptr);
    CFadeOverlay* veil = CFadeOverlay::Instance();
    veil->Restart();
    Frames(20);
    ASSERT_TRUE(app->active);

    Activate(false);
    ASSERT_FALSE(app->active);
    const float slide = board->slideOffset;
    const float clock = board->levelTime;
    const int alpha = veil->GetWrittenAlpha();
    const std::vector<uint32_t> shown = ShownPixels();
    const gametest::FrameCheckSpan checks(*app);
    Frames(60);
    // The board waits; the veil does not, and the window shows it.
    EXPECT_EQ(board->slideOffset, slide);
    EXPECT_EQ(board->levelTime, clock);
    EXPECT_LT(veil->GetWrittenAlpha(), alpha - 100);
    EXPECT_NE(ShownPixels(), shown);
    checks.ExpectAllChecked("the veil over an inactive window");

    // Back in focus the board goes on, and the veil with it, every frame as a
    // whole repaint would be.
    Activate(true);
    ASSERT_TRUE(app->active);
    const gametest::FrameCheckSpan after(*app);
    Frames(30);
    EXPECT_NE(board->slideOffset, slide);
    after.ExpectAllChecked("the veil once the focus is back");
}

} // namespace
