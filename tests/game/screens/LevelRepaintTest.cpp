// A level of each kind is painted and shown only where it changed: the fish,
// the cells or cards or pieces that move, the bar's bubbles, the clock, the
// labels and particles after a move. Frame after frame, while the player clicks
// about the field and while the level rests, what the screen shows is what
// painting and showing the whole frame shows, and at rest the painted parts are
// a small share of the screen.
#include "tests/game/screens/RepaintFixture.h"

#include "game/board/BaseBoard.h"
#include "game/board/PaintedPieces.h"
#include "game/levels/PairBoard.h"
#include "game/levels/SimpleBoard.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

class LevelRepaintTest : public gametest::FrameRepaintTest {
protected:
    CBaseBoard* Board() { return app->GetBoard() ? app->GetBoard()->AsBaseBoard() : nullptr; }

    // The field has slid in and no comics plays.
    bool InPlace()
    {
        CBaseBoard* board = Board();
        if (!board || app->GetLoadScreen() || board->GetComicsPlayer())
            return false;
        if (auto* simple = dynamic_cast<CSimpleBoard*>(board); simple && simple->GetStartComicsPager())
            return false;
        if (auto* pairs = dynamic_cast<CPairBoard*>(board); pairs && pairs->IsComicsPlaying())
            return false;
        return board->slideOffset == 0;
    }

    // The level started from the menu with its tips off, its comics and
    // pictures hurried along by presses until the field is in place.
    void StartInPlace(const char* path)
    {
        StartOnMenu(u"Marina");
        app->GetUserProfiles()->SetFlag("disable_tips", 1);
        Menu()->RemoveFromScreen();
        app->StartLevel(path, true);
        ASSERT_TRUE(StepUntil([&] { return Board() && !app->GetLoadScreen(); }, 100000));
        for (int i = 0; i < 6000 && !InPlace(); ++i) {
            if (i % 40 == 39)
                ClickAt(512, 700);
            RunUpdates(1);
        }
        ASSERT_TRUE(InPlace());
    }

    // The board tells its picture piece by piece now (a level in play, not won
    // with its banner): then it may be painted in parts.
    bool Told()
    {
        PaintedPieces pieces;
        return Board() && Board()->DescribePaint(pieces);
    }
};

struct LevelCase {
    const char* path;
    // Where the player clicks: the field's corner and size in design units.
    int fieldX, fieldY, fieldWidth, fieldHeight;
};

TEST_F(LevelRepaintTest, LevelsPaintedInPartsAreTheWholeFrames)
{
    const LevelCase cases[] = {
        { "data/configs/level_1.xml", 300, 150, 480, 480 }, // match-three
        { "data/configs/level_3_pairs.xml", 300, 150, 480, 480 }, // pairs
        { "data/configs/level_7.xml", 100, 100, 800, 560 }, // picture puzzle
        { "data/configs/competition/1.xml", 300, 150, 480, 480 }, // race against the computer
    };
    int levelsToldAtRest = 0;
    for (const LevelCase& level : cases) {
        SCOPED_TRACE(level.path);
        app.reset();
        ASSERT_NO_FATAL_FAILURE(StartInPlace(level.path));
        WholeFrame();

        WidgetManager& widgets = *app->widgetManager;
        std::mt19937 random(11);
        int clickX = 0, clickY = 0;
        int checks = 0, restFrames = 0, restParts = 0, restSkipped = 0;
        int64_t restPixels = 0;
        for (int step = 0; step < 1300; ++step) {
            // The player clicks pairs of neighbouring places and moves the
            // pointer about for a while, then leaves the level to rest.
            if (step < 500 && step % 100 == 10) {
                clickX = level.fieldX + int(random() % uint32_t(level.fieldWidth));
                clickY = level.fieldY + int(random() % uint32_t(level.fieldHeight));
                ClickAt(clickX, clickY);
            }
            if (step < 500 && step % 100 == 25)
                ClickAt(clickX + (random() % 2 ? 60 : -60), clickY);
            if (step < 500 && step % 100 > 25 && step % 100 < 60 && step % 3 == 0)
                widgets.OnMouseMove(clickX + int(random() % 80) - 40, clickY + int(random() % 80) - 40);
            RunUpdates(1);
            Draw();
            std::vector<WidgetRect> areas;
            const bool inParts = widgets.PaintedAreas(areas);
            // The clicks may win a level: its banner is painted whole.
            if (step >= 1000 && Told()) {
                ++restFrames;
                if (inParts || widgets.SkippedUnchangedPaint())
                    ++restParts;
                if (widgets.SkippedUnchangedPaint())
                    ++restSkipped;
                for (const WidgetRect& area : areas)
                    restPixels += int64_t(area.width) * area.height;
            }
            if (step % 9 == 0 || step % 50 == 1) {
                const std::vector<uint32_t> shown = Shown();
                ASSERT_EQ(shown, WholeFrame()) << "at update " << step;
                ++checks;
            }
        }
        EXPECT_GT(checks, 150);
        // At rest nearly every frame is painted in parts, far smaller than the screen.
        if (restFrames > 0) {
            ++levelsToldAtRest;
            EXPECT_GE(restParts, restFrames * 9 / 10);
        }
        EXPECT_LT(restPixels / std::max(restParts, 1), 1024 * 768 / 6);
        std::printf("%s: %d of %d resting frames in parts (%d with nothing moved by a pixel), %lld pixels a frame\n",
            level.path, restParts, restFrames, restSkipped,
            static_cast<long long>(restPixels / std::max(restParts, 1)));
    }
    EXPECT_GE(levelsToldAtRest, 3);
}

TEST_F(LevelRepaintTest, TheLookAtTheReefAndTheFieldSlidingBackShowTheWholeFrames)
{
    // A frame drawn every few updates is compared with a whole repaint of the
    // same moment while the field slides away, now and then while the fish swim
    // over the reef, and again every few while the field comes back. The level's picture slides
    // away with the field: what it leaves open is black, whatever was shown there
    // before (the menu button's edge, the pieces and the fish).
    ASSERT_NO_FATAL_FAILURE(StartInPlace("data/configs/level_2.xml"));
    auto* board = dynamic_cast<CSimpleBoard*>(Board());
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->GetEyeButton(), nullptr);
    WholeFrame();
    Click(board->GetEyeButton());
    int away = 0, checks = 0;
    for (int step = 0; step < 900 || board->slideOffset != 0; ++step) {
        ASSERT_LT(step, 4000) << "the field did not come back";
        if (step == 600)
            ClickAt(512, 400);
        RunUpdates(1);
        if (board->slideOffset == 1024)
            ++away;
        if (step % (board->slideOffset != 1024 ? 3 : 20) == 0) {
            Draw();
            const std::vector<uint32_t> shown = Shown();
            ASSERT_EQ(shown, WholeFrame())
                << "at update " << step << " after the click, the field slid by " << board->slideOffset;
            ++checks;
        }
    }
    EXPECT_GT(away, 100);
    EXPECT_GT(checks, 120);
    RunUpdates(1);
    Draw();
    const std::vector<uint32_t> shown = Shown();
    EXPECT_EQ(shown, WholeFrame());
}

} // namespace
