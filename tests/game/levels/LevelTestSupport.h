// Fixtures of the level tests: a headless game started on a small data set in a
// temporary folder, boards made from level text, and pixel reads.
#pragma once

#include "game/app/GameAppFixture.h"

#include "framework/graphics/MemoryImage.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"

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
        app = MakeApp(std::make_unique<GameScreenSet>());
        app->StartUp();
    }

    // A board of the level text, written as "data/configs/test.xml".
    std::unique_ptr<CSimpleBoard> Board(const std::string& level, const std::string& path = "data/configs/test.xml")
    {
        folder.Write(path, level);
        return std::make_unique<CSimpleBoard>(app.get(), path);
    }

    std::unique_ptr<GameApp> app;
};

} // namespace leveltest
