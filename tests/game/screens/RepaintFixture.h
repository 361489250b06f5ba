// Frames drawn by the frame loop, and the same moment painted and shown whole,
// for the tests that check a screen painted only where it changed.
#pragma once

#include "tests/game/screens/MenuDataFixture.h"

#include "framework/platform/headless/HeadlessDisplay.h"
#include "game/board/BaseBoard.h"
#include "game/levels/PairBoard.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/StartComicsPager.h"

#include <vector>

namespace gametest {

class FrameRepaintTest : public MenuDataTest {
protected:
    const std::vector<uint32_t>& Shown()
    {
        const platform::HeadlessFrame& frame = headless->HeadlessDisplay().LastFrame();
        // A window on a 16-bit desktop shows 5-6-5 frames: the 16-bit drawing is
        // what is compared there.
        if (SixteenBitDesktop() && app->windowed) {
            EXPECT_EQ(frame.format.bitCount, 16u) << "a window on the 16-bit desktop showed a frame of other depth";
        }
        return frame.pixels;
    }
    // A draw pass of the frame loop.
    bool Draw() { return static_cast<VelaAppBase&>(*app).DrawFrame(); }

    // The same moment painted and shown whole.
    std::vector<uint32_t> WholeFrame()
    {
        EXPECT_TRUE(PresentWholeFrame());
        return Shown();
    }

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
        MoveInPlace(path);
    }

    // The level started in place of the one on the screen (or of no screen), as
    // a level that leads on to another does.
    void MoveInPlace(const char* path)
    {
        if (CBaseBoard* board = Board())
            board->RemoveFromScreen();
        // From the menus, as the game starts a level: the game's group and the
        // level before go with its pictures, and the level's load reads it.
        if (app->GetCurrentGroup() == "Game") {
            app->GoToMainMenu();
            if (Menu())
                Menu()->RemoveFromScreen();
        }
        app->StartLevel(path, true);
        ASSERT_TRUE(StepUntil([&] { return Board() && !app->GetLoadScreen(); }, 100000));
        // Near the bottom's middle, at whatever size the game drew.
        const int pressX = app->GetWindowWidth() / 2, pressY = app->GetWindowHeight() * 700 / 768;
        for (int i = 0; i < 6000 && !InPlace(); ++i) {
            if (i % 40 == 39)
                ClickAt(pressX, pressY);
            RunUpdates(1);
        }
        ASSERT_TRUE(InPlace());
    }
};

} // namespace gametest
