// Fixtures of the level tests: a headless game started on a small data set in a
// temporary folder, boards made from level text, and pixel reads.
#pragma once

#include "game/app/GameAppFixture.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/MainMenuScreen.h"

#include <functional>
#include <memory>
#include <string>

namespace leveltest {

inline uint32_t PixelOf(Image* image, int x, int y)
{
    auto* memory = dynamic_cast<MemoryImage*>(image);
    if (!memory || !memory->GetPixels() || x < 0 || y < 0 || x >= memory->GetWidth() || y >= memory->GetHeight())
        return 0;
    return memory->GetPixels()[y * memory->GetWidth() + x];
}

class LevelTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        WriteStartData();
        folder.Write("data/gametexts.txt",
            std::string("\xEF\xBB\xBF") + "-1 Reefcast\n500 Find the pearl\n501 Help one\n1031 Out of air\n"
                + "1032 The rival was faster\n");
        StartApp();
    }

    void TearDown() override
    {
        app.reset();
        GameAppTest::TearDown();
    }

    void StartApp()
    {
        app = MakeApp(MakeScreens());
        app->StartUp();
        gametest::SwitchToTheDesktopsDepth(*app);
    }

    // The screens and boards the game makes; a test's own may plant a fault.
    virtual std::unique_ptr<GameScreenFactory> MakeScreens() { return std::make_unique<GameScreenSet>(); }

    // A board of the level text, written as "data/configs/test.xml", made as a
    // load makes it: its files and pictures read ahead first.
    std::unique_ptr<CSimpleBoard> Board(const std::string& level, const std::string& path = "data/configs/test.xml")
    {
        folder.Write(path, level);
        app->ReadLevelAhead(path);
        return std::make_unique<CSimpleBoard>(app.get(), path);
    }

    // The level as the level map opens it, written as "data/configs/level_9.xml":
    // the menu's load ends, the menu leaves, and the level's board is on the
    // screen once its load is done.
    template <typename Board> Board* Open(const std::string& level)
    {
        const std::string path = "data/configs/level_9.xml";
        folder.Write(path, level);
        const bool logos = gShowLogos;
        gShowLogos = true; // the load screens draw nothing
        gametest::StepGameUntil(
            *app, [&] { return app->GetScreenState() == STATE_MAIN_MENU_SHOWN && !app->GetLoadScreen(); });
        for (Widget* widget : app->widgetManager->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
                menu->RemoveFromScreen();
                break;
            }
        app->StartLevel(path, true);
        gametest::StepGameUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); });
        gShowLogos = logos;
        return app->GetBoard() ? dynamic_cast<Board*>(app->GetBoard()->AsBaseBoard()) : nullptr;
    }

    // Updates, each with the frames the checking mode draws.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            app->UpdateOneFrame();
    }

    bool FramesUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i)
            app->UpdateOneFrame();
        return done();
    }

    std::unique_ptr<GameApp> app;
};

} // namespace leveltest
