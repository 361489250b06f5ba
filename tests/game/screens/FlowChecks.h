// The run-time checks a play of the whole game runs under, for any test that
// steps the game on the main thread: every thread the program starts comes
// through platform::StartThread (tests/support/ThreadStarts.h), and once the
// window exists the main thread opens no game data file and decodes no picture
// (tests/support/MainThreadReads.h). Made before the game starts, named steps
// as the play goes, and checked once the game is gone.
#pragma once

#include "tests/support/MainThreadReads.h"
#include "tests/support/OpenWatch.h"
#include "tests/support/ThreadStarts.h"

#include "framework/platform/Window.h"
#include "game/app/GameApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gametest {

class FlowChecks {
public:
    // `app` is the test's own pointer to the game, which may be made later.
    explicit FlowChecks(const std::unique_ptr<GameApp>& app)
        : recorded(Recorded())
        , reads([&app] { return app && app->mainWindow != platform::kNoWindow; },
              // The start reads the player's settings and profiles before its first update.
              [&app] { return app && app->updateCount.load() == 0; })
    {
        reads.SetStep("the play");
    }

    void Step(const std::string& step) { reads.SetStep(step); }
    testsupport::MainThreadReadWatch& Reads() { return reads; }

    // Both checks, once the game is gone (its shut-down starts and ends threads too).
    void Expect()
    {
        // Naming the program's frames may have the symbolizer open files.
        testsupport::OpenWatch::Pause own;
        EXPECT_TRUE(recorded) << "the thread starts are not recorded";
        std::string elsewhere;
        for (const std::string& line : threads.ElsewhereByTheProgram())
            elsewhere += line + "\n";
        EXPECT_TRUE(elsewhere.empty()) << "threads the game started around platform::StartThread:\n" << elsewhere;
        const std::string lines = reads.Describe();
        EXPECT_TRUE(lines.empty()) << "game data the main thread read once the window existed "
                                      "([flow step] row path):\n"
                                   << lines;
    }

    size_t ThreadsThroughStartThread() const { return threads.ThroughStartThread(); }

private:
    static bool Recorded()
    {
        // Naming the frames of its own start may have the symbolizer open files.
        testsupport::OpenWatch::Pause own;
        return testsupport::ThreadStartsRecorded();
    }

    bool recorded; // made before the watch: its own test start is not the game's
    testsupport::ThreadStartWatch threads;
    testsupport::MainThreadReadWatch reads;
};

} // namespace gametest
