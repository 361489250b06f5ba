// The game on the built data set starts every thread of its own through
// platform::StartThread, checked on the threads it starts while it runs
// (tests/support/ThreadStarts.h): the loading thread, the cursor thread, and
// whatever the level's music, sounds, comics and play start, up to the game's
// shut-down.
#include "DataSetGame.h"

#include "game/levels/SimpleBoard.h"
#include "support/ThreadStarts.h"

#include <string>
#include <vector>

namespace {

using GameThreadStartsTest = DataSetGameTest;

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

TEST_F(GameThreadStartsTest, EveryThreadTheGameStartsComesThroughStartThread)
{
    ASSERT_TRUE(testsupport::ThreadStartsRecorded());
    testsupport::ThreadStartWatch watch;
    StartGame();
    // As the program's own loop does when it starts (the tests step the loop themselves).
    app->StartCursorThread();
    StartLevel("data/configs/level_1.xml");
    ASSERT_TRUE(
        UpdateUntil([&] { return app->GetBoard() && app->loadingHandled.load() && !app->GetLoadScreen(); }, 100000));
    // Its stories, with their sounds and the level's music.
    for (int i = 0; i < 600; ++i)
        app->RunFrameUpdate();
    app->RequestShutdown();
    app.reset();
    // The loading thread of the menu's group and of the game's, and the cursor thread.
    EXPECT_GE(watch.ThroughStartThread(), 3u);
    EXPECT_EQ(Lines(watch.ElsewhereByTheProgram()), "");
}

} // namespace
