// The picture puzzles of the built data set played to their end headless, with
// the mouse as a player uses it: every puzzle the level map reaches (directly or
// as the level a won level includes) is solved by carrying each piece from the
// middle of its picture to its place, once the story it may open with has been
// read by presses, and the last level of the campaign then leads through its
// closing pages into the credits.
#include "game/app/GameAppFixture.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/XmlTree.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/screens/LevelList.h"
#include "game/screens/MainMenuScreen.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

class PuzzleLevelPlayTest : public gametest::BuiltDataTest {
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

    // The puzzle levels of the campaign in the order of play: the map's levels
    // and the levels they include.
    static std::vector<std::string> CampaignPuzzles()
    {
        std::vector<std::string> puzzles;
        for (const LevelIconEntry& entry : ReadLevelList("data/levels.xml")) {
            std::string path = entry.config;
            for (int depth = 0; depth < 8 && !path.empty(); ++depth) {
                if (GetLevelBoardKind(path) == BOARD_PUZZLE)
                    puzzles.push_back(path);
                std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path));
                const CXmlTreeAttribute* next = root ? root->FindAttribute("include_level") : nullptr;
                path = next ? next->value : std::string();
            }
        }
        return puzzles;
    }

    // The level opened as the level map opens it: the first one after the
    // menu's load, the next ones in the same game once the board before has left
    // (the level group stays loaded, as when a player goes from level to level).
    CPuzzleBoard* OpenLevel(const std::string& path)
    {
        if (!app) {
            app = MakeApp(std::make_unique<GameScreenSet>());
            app->programFolder = REEFCAST_GAME_FOLDER;
            app->StartUp();
            gametest::SwitchToTheDesktopsDepth(*app);
            if (app->shutDown)
                return nullptr;
            app->GetUserProfiles()->AddUser(u"Diver");
            app->GetUserProfiles()->SetFlag("disable_tips", 1);
            gametest::StepGameUntil(
                *app, [&] { return app->GetScreenState() == STATE_MAIN_MENU_SHOWN && !app->GetLoadScreen(); });
            for (Widget* child : app->widgetManager->Children())
                if (auto* menu = dynamic_cast<CMainMenuScreen*>(child)) {
                    menu->RemoveFromScreen();
                    break;
                }
        } else if (auto* before = dynamic_cast<CPuzzleBoard*>(app->GetBoard())) {
            before->RemoveFromScreen();
        }
        app->StartLevel(path, true);
        // The loading thread reads the level's files and pictures meanwhile: on a
        // busy machine that takes many steps.
        CPuzzleBoard* board = nullptr;
        gametest::StepGameUntil(*app, [&] {
            if (!app->GetLoadScreen())
                if (auto* shown = dynamic_cast<CPuzzleBoard*>(app->GetBoard()); shown && shown->GetLevelPath() == path)
                    board = shown;
            return board != nullptr;
        });
        return board;
    }

    // A press at a design point, moving there first, in window pixels.
    void ClickAt(float x, float y)
    {
        const int px = static_cast<int>(x * gScreenScale), py = static_cast<int>(y * gScreenScale);
        app->widgetManager->OnMouseMove(px, py);
        app->widgetManager->OnMouseDown(px, py, CLICK_LEFT);
        app->widgetManager->OnMouseUp(px, py, CLICK_LEFT);
    }

    // Reads the story a level opens with as a reader in a hurry does, each
    // press typing a phrase out or leaving it; true once no story plays.
    bool ReadStartComics(CPuzzleBoard* board)
    {
        for (int press = 0; press < 40 && board->IsComicsPlaying(); ++press) {
            ClickAt(512, 600);
            for (int i = 0; i < 5; ++i)
                app->RunFrameUpdate();
        }
        return !board->IsComicsPlaying();
    }

    // Picks up whatever lies on top at the middle of a loose piece and lays it on
    // its own place; the pieces lie in heaps beside the tray. The number of
    // carries, -1 when a press picked nothing.
    int Solve(CPuzzleBoard* board)
    {
        CPuzzleManager* puzzle = board->GetPieces();
        int carries = 0;
        for (int guard = 0; guard < 200 && !puzzle->AllPlaced(); ++guard) {
            const CPuzzlePiece* loose = nullptr;
            for (const auto& piece : puzzle->GetPieces())
                if (!piece->IsPlaced())
                    loose = piece.get();
            const float halfW = static_cast<float>(loose->GetImage()->GetWidth()) / 2;
            const float halfH = static_cast<float>(loose->GetImage()->GetHeight()) / 2;
            ClickAt(loose->GetX() + halfW, loose->GetY() + halfH);
            const CPuzzlePiece* held = puzzle->GetHeld();
            if (!held)
                return -1;
            ClickAt(held->GetTargetX() + halfW, held->GetTargetY() + halfH);
            ++carries;
            app->RunFrameUpdate();
        }
        return carries;
    }

    std::unique_ptr<GameApp> app;
};

TEST_F(PuzzleLevelPlayTest, EveryPuzzleOfTheCampaignIsSolvedByCarryingEachPieceToItsPlace)
{
    const std::vector<std::string> puzzles = CampaignPuzzles();
    ASSERT_GE(puzzles.size(), 3u);
    for (const std::string& path : puzzles) {
        SCOPED_TRACE(path);
        CPuzzleBoard* board = OpenLevel(path);
        ASSERT_NE(board, nullptr);
        const size_t pieces = board->GetPieces()->GetPieces().size();
        EXPECT_GE(pieces, 12u);
        // Every piece starts whole on the screen and clear of the Menu button in
        // the top right corner (design units).
        const ButtonWidget* back = board->GetBackButton();
        ASSERT_TRUE(back && back->normalImage);
        const float backLeft = static_cast<float>(back->x) / gScreenScale;
        const float backBottom = static_cast<float>(back->y) / gScreenScale + back->normalImage->GetHeight();
        for (const auto& piece : board->GetPieces()->GetPieces()) {
            const float left = piece->GetX(), top = piece->GetY();
            const float right = left + piece->GetImage()->GetWidth(), bottom = top + piece->GetImage()->GetHeight();
            EXPECT_TRUE(left >= 0 && top >= 0 && right <= 1024 && bottom <= 768) << left << ", " << top;
            EXPECT_FALSE(right > backLeft && top < backBottom) << "under the Menu button: " << left << ", " << top;
        }
        // The board slides in first; the pieces can be carried once it is in place.
        for (int i = 0; i < 400; ++i)
            app->RunFrameUpdate();
        ASSERT_TRUE(ReadStartComics(board));
        const int carries = Solve(board);
        ASSERT_GE(carries, static_cast<int>(pieces)) << "a press at the middle of a piece picked nothing";
        app->RunFrameUpdate();
        EXPECT_EQ(board->GetState(), PUZZLE_WON);
        EXPECT_TRUE(board->IsLevelWon());
    }
}

TEST_F(PuzzleLevelPlayTest, TheLastLevelEndsWithItsClosingPagesAndTheCredits)
{
    const std::vector<LevelIconEntry> levels = ReadLevelList("data/levels.xml");
    ASSERT_FALSE(levels.empty());
    const std::string last = levels.back().config;
    ASSERT_EQ(GetLevelBoardKind(last), BOARD_PUZZLE);
    CPuzzleBoard* board = OpenLevel(last);
    ASSERT_NE(board, nullptr);
    ASSERT_FALSE(board->GetEndPagerFile().empty());
    for (int i = 0; i < 400; ++i)
        app->RunFrameUpdate();
    ASSERT_TRUE(ReadStartComics(board));
    ASSERT_GT(Solve(board), 0);
    // Clicks carry the player on: past the banner, through the end pictures
    // and the pages, until the credits roll.
    bool pagerSeen = false;
    const gametest::FrameCheckSpan endChecks(*app);
    for (int i = 0; i < 60000 && app->GetBoard() == board && !board->GetCredits(); ++i) {
        pagerSeen = pagerSeen || board->GetEndPager();
        if (i % 50 == 0)
            ClickAt(512, 384);
        app->RunFrameUpdate();
    }
    ASSERT_EQ(app->GetBoard(), board);
    EXPECT_TRUE(pagerSeen);
    endChecks.ExpectAllChecked("the banner, the end pictures and the pages");
    EXPECT_NE(board->GetCredits(), nullptr);
    EXPECT_FALSE(app->GetUserProfiles()->GetLevelRank(last).empty());
    // The credits roll.
    const gametest::FrameCheckSpan creditsChecks(*app);
    for (int i = 0; i < 300; ++i)
        app->RunFrameUpdate();
    EXPECT_NE(board->GetCredits(), nullptr);
    creditsChecks.ExpectAllChecked("the credits");
}

} // namespace
