// The first puzzle level of the build's data set as a player sees it: opened
// through the level flow, some pieces laid in the tray and one carried, drawn
// with the real board and written as a picture into the folder named by
// REEFCAST_LOOK_FOLDER when that is set (for looking at it by eye).
#include "game/app/GameAppFixture.h"

#include "framework/core/PakInterface.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/screens/MainMenuScreen.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

class PuzzleLookTest : public gametest::BuiltDataTest {
protected:
    void SetUp() override
    {
        BuiltDataTest::SetUp();
        gShowLogos = false;
    }

    void TearDown() override
    {
        app.reset();
        BuiltDataTest::TearDown();
    }

    std::unique_ptr<GameApp> app;
};

uint32_t PixelAt(MemoryImage& image, int x, int y)
{
    return image.GetPixels()[y * image.GetWidth() + x];
}

// Within one step per channel: pictures pass through the display's format.
bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

TEST_F(PuzzleLookTest, GardenPuzzleWithPiecesInTheTrayAndOneCarried)
{
    app = MakeApp(std::make_unique<GameScreenSet>());
    app->programFolder = REEFCAST_GAME_FOLDER;
    app->StartUp();
    ASSERT_FALSE(app->shutDown);
    app->GetUserProfiles()->AddUser(u"Diver");
    // The menu's load ends and its screen shows, as in a run.
    ASSERT_TRUE(gametest::StepGameUntil(
        *app, [&] { return app->GetScreenState() == STATE_MAIN_MENU_SHOWN && !app->GetLoadScreen(); }));
    // The level selection would take the menu off the screen.
    for (Widget* child : app->widgetManager->Children())
        if (auto* menu = dynamic_cast<CMainMenuScreen*>(child)) {
            menu->RemoveFromScreen();
            break;
        }
    app->StartLevel("data/configs/level_7.xml", true);
    CPuzzleBoard* board = nullptr;
    ASSERT_TRUE(gametest::StepGameUntil(*app, [&] {
        if (!app->GetLoadScreen())
            board = dynamic_cast<CPuzzleBoard*>(app->GetBoard());
        return board != nullptr;
    }));
    CPuzzleManager* puzzle = board->GetPieces();
    ASSERT_EQ(puzzle->GetPieces().size(), 12u);

    // The top row laid in the tray (each picked at its middle, dropped on its
    // place), and the middle of the second row carried over the tray.
    auto carry = [&](float targetX, float targetY, bool drop) {
        for (const auto& piece : puzzle->GetPieces()) {
            if (piece->IsPlaced() || piece->GetTargetX() != targetX || piece->GetTargetY() != targetY)
                continue;
            const int x = static_cast<int>(piece->GetX()) + 86, y = static_cast<int>(piece->GetY()) + 86;
            puzzle->HandleClick(x, y, 1);
            ASSERT_EQ(puzzle->GetHeld(), piece.get());
            const int toX = static_cast<int>(targetX) + 86 + (drop ? 0 : 40);
            const int toY = static_cast<int>(targetY) + 86 + (drop ? 0 : 30);
            puzzle->MoveHeld(toX, toY);
            if (drop)
                puzzle->HandleClick(toX, toY, 1);
            return;
        }
        FAIL() << "no piece for " << targetX << "," << targetY;
    };
    for (int column = 0; column < 4; ++column)
        carry(246.0f + 120.0f * static_cast<float>(column), 124, true);
    carry(246, 244, true);
    carry(366, 244, false);
    EXPECT_NE(puzzle->GetHeld(), nullptr);
    // The load screen leaves and the fish swim in.
    for (int i = 0; i < 300; ++i)
        app->UpdateOneFrame();

    MemoryImage screen;
    screen.SetSize(1024, 768);
    {
        Graphics g(&screen);
        board->Paint(&g);
        for (Widget* button : { static_cast<Widget*>(board->GetBackButton()), board->skipButton }) {
            if (!button || !button->visible)
                continue;
            Graphics at(g);
            at.Translate(button->x, button->y);
            button->Paint(&at);
        }
    }
    if (const char* folder = std::getenv("REEFCAST_LOOK_FOLDER")) {
        ImageLib::Image picture;
        ASSERT_TRUE(picture.Allocate(1024, 768));
        std::copy(screen.GetPixels(), screen.GetPixels() + 1024 * 768, picture.bits);
        ASSERT_TRUE(ImageLib::WritePNGImage(std::string(folder) + "/puzzle_garden.png", picture));
    }
    // A laid piece shows its part of the picture untinted.
    // The test's own read of the picture (the game's cache gives only what a
    // load read ahead, and this level shows its pieces, not the whole).
    std::unique_ptr<MemoryImage> read(app->LoadDisplayImage("images/puzzle/garden/whole", false));
    MemoryImage* whole = read.get();
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(Near(PixelAt(screen, 272 + 60, 150 + 60), PixelAt(*whole, 60, 60)));
    EXPECT_TRUE(Near(PixelAt(screen, 272 + 300, 150 + 20), PixelAt(*whole, 300, 20)));
}

} // namespace
