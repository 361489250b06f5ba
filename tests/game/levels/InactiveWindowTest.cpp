// A level whose window loses the focus while the black veil fades out: the
// board stands still (its clock and its slide), the veil fades on, and the
// window shows it fading, every checked frame equal to a whole repaint, with
// no jump when the focus comes back.
#include "LevelTestSupport.h"

#include "framework/platform/headless/HeadlessPlatform.h"
#include "game/app/FadeOverlay.h"
#include "game/levels/PuzzleBoard.h"

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kSandRed = 0xFFC03020;

class InactiveWindowTest : public leveltest::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WritePicture("images/sand_red.png", 1024, 768, kSandRed);
        WritePicture("images/piece.png", 64, 64, 0xFF3080C0);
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

    // The red channel of the shown frame in the middle of the window.
    int ShownRed() const
    {
        const platform::HeadlessFrame& frame = headless->HeadlessDisplay().LastFrame();
        return static_cast<int>(frame.Argb(frame.width / 2, frame.height / 2) >> 16 & 0xFF);
    }
};

TEST_F(InactiveWindowTest, TheVeilFadesOnAndIsShownWhileTheBoardStandsStill)
{
    auto* board = Open<CPuzzleBoard>(std::string("<Root_Element><BackgroundObjects>")
        + R"(<BackgroundObject name="images/sand_red.png" pos="0 0"/></BackgroundObjects><PuzzleConfig>)"
        + R"(<Piece image="images/piece.png" pos="96 96" right_pos="400 304"/></PuzzleConfig></Root_Element>)");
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
    const int red = ShownRed();
    const gametest::FrameCheckSpan checks(*app);
    Frames(60);
    // The board waits; the veil does not, and the window shows it.
    EXPECT_EQ(board->slideOffset, slide);
    EXPECT_EQ(board->levelTime, clock);
    EXPECT_LT(veil->GetWrittenAlpha(), alpha - 100);
    EXPECT_GT(ShownRed(), red + 50);
    checks.ExpectAllChecked("the veil over an inactive window");

    // Back in focus the window goes on from the veil it showed last, and the
    // level's clock runs again.
    const int before = ShownRed();
    Activate(true);
    ASSERT_TRUE(app->active);
    Frames(1);
    EXPECT_LE(std::abs(ShownRed() - before), 4);
    Frames(9);
    EXPECT_GT(board->levelTime, clock);
}

} // namespace
