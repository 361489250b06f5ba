// The pairs board inside the headless game: the screen set makes it for a
// pairs level, it reads its helps and blurred background through the shared
// level reader, and its exit and lose dialogs, its included level and its
// restart go through the application.
#include "LevelTestSupport.h"

#include "framework/core/RandomGenerator.h"
#include "framework/widgets/WidgetManager.h"
#include "game/levels/PairBoard.h"
#include "game/screens/MainMenuScreen.h"

namespace {

class PairBoardGameTest : public leveltest::LevelTest {
protected:
    // The menu's loading ends before a level is played. While the logos are due
    // the load screen draws nothing, so the wait draws no frames.
    void WaitForTheMenu()
    {
        const bool logos = gShowLogos;
        gShowLogos = true;
        gametest::StepGameUntil(*app, [&] { return app->GetLoadScreen() == nullptr; });
        gShowLogos = logos;
        ASSERT_EQ(app->GetLoadScreen(), nullptr);
    }

    std::unique_ptr<CPairBoard> PairBoard(const std::string& level, const std::string& path)
    {
        folder.Write(path, level);
        folder.Write("data/cells/shell.xml", R"(<Root_Element name="shell" scores="10"/>)");
        app->ReadLevelAhead(path); // as a load reads it
        return std::make_unique<CPairBoard>(app.get(), path);
    }

    static std::string Level(const std::string& rootAttributes, const std::string& children = "")
    {
        return "<Root_Element " + rootAttributes + "><PairsConfig/>" + children
            + R"(<CellManagerSettings x_cells_count="2" y_cells_count="1" cell_size="80" game_arey_x_start="0" )"
            + R"(game_arey_y_start="0"><CellsConfigs><Cell config="data/cells/shell.xml"/></CellsConfigs>)"
            + "</CellManagerSettings></Root_Element>";
    }
};

TEST_F(PairBoardGameTest, TheScreenSetMakesAPairBoardForAPairsLevel)
{
    folder.Write("data/configs/level_4.xml", Level(""));
    folder.Write("data/cells/shell.xml", R"(<Root_Element name="shell"/>)");
    GameScreenSet screens;
    std::unique_ptr<LevelBoardView> board(screens.MakeBoard(app.get(), BOARD_PAIRS, "data/configs/level_4.xml"));
    auto* pairs = dynamic_cast<CPairBoard*>(board.get());
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->GetCards()->CountCards(), 2);
}

TEST_F(PairBoardGameTest, ReadsHelpsAndBackgroundsThroughTheLevelReader)
{
    WritePicture("images/sand.png", 16, 16, 0xFF806040);
    WritePicture("images/sand_lit.png", 16, 16, 0xFFC0A060);
    auto board = PairBoard(Level(R"(max_oxygen="0")",
                               R"(<HelpDialogs><Dialog text="501" image="images/help/help" start_time="2">)"
                               R"(<BackgroundObject name="IMAGE_EXIT_DIALOG" pos="4 5"/></Dialog></HelpDialogs>)"
                               R"(<BackgroundObjects><BackgroundObject name="images/sand.png" pos="1 2" blur="2" )"
                               R"(name_change="images/sand_lit.png"/></BackgroundObjects>)"),
        "data/configs/level_4.xml");
    ASSERT_EQ(board->timedHelps.size(), 1u);
    EXPECT_EQ(board->timedHelps[0].text, u"Help one");
    EXPECT_EQ(board->timedHelps[0].startTime, 2);
    EXPECT_EQ(board->timedHelps[0].pictures.size(), 1u);
    ASSERT_EQ(board->backgroundObjects.size(), 1u);
    EXPECT_NE(board->backgroundObjects[0].image, nullptr);
    EXPECT_NE(board->backgroundObjects[0].blurredImage, nullptr);
    EXPECT_NE(board->backgroundObjects[0].changeImage, nullptr);
    EXPECT_TRUE(board->pictureChange);
    EXPECT_EQ(board->oxygenLimit, 1); // a maximum of 0 would divide the bar by zero

    app->GetUserProfiles()->AddUser(u"diver");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    auto quiet = PairBoard(Level("", R"(<HelpDialogs><Dialog text="501"/></HelpDialogs>)"), "data/configs/level_8.xml");
    EXPECT_TRUE(quiet->timedHelps.empty());
}

TEST_F(PairBoardGameTest, ExitAndLoseOpenTheGamesDialogsAndTheLoseDialogRestarts)
{
    auto board = PairBoard(Level(R"(max_oxygen="5" dec_oxygen_speed="100")"), "data/configs/level_4.xml");
    board->OnKeyDown(27);
    EXPECT_NE(app->GetDialog(DIALOG_EXIT), nullptr);
    EXPECT_TRUE(board->IsPaused());
    app->KillDialog(DIALOG_EXIT);
    board->SetPaused(false);

    app->GetUserProfiles()->AddUser(u"diver");
    for (int i = 0; i < 10 && board->GetState() == PAIRS_PLAYING; ++i)
        board->Tick();
    EXPECT_EQ(board->GetState(), PAIRS_LOST);
    EXPECT_NE(app->GetDialog(DIALOG_LOSE), nullptr);
    board->Restart();
    EXPECT_EQ(board->GetState(), PAIRS_PLAYING);
    EXPECT_EQ(board->oxygen, 5);
}

TEST_F(PairBoardGameTest, AWonLevelWithAnIncludedLevelStartsItAsPartOfThisOne)
{
    WaitForTheMenu();
    app->GetUserProfiles()->AddUser(u"diver");
    auto board = PairBoard(Level(R"(include_level="data/configs/level_3_pairs.xml")"), "data/configs/level_3.xml");
    board->GetCards()->Destroy();
    board->Tick();
    ASSERT_EQ(board->GetState(), PAIRS_WON);
    board->OnMouseDown(10, 10, 1);
    EXPECT_EQ(app->GetScreenState(), STATE_LEVEL);
    EXPECT_TRUE(app->GetUserProfiles()->GetLevelRank("data/configs/level_3.xml").empty());
}

} // namespace

namespace {

TEST_F(PairBoardGameTest, EndComicsPlayAfterTheBannerAndTheBoardThenGoesOn)
{
    WaitForTheMenu();
    app->GetUserProfiles()->AddUser(u"diver");
    auto board = PairBoard(Level(R"(find_image="images/sand.png" include_level="data/configs/level_8.xml")",
                               R"(<EndComics><Phrase text="500" draw_pos="100 100 400" afterPhraseWait="0.2"/>)"
                               R"(</EndComics>)"),
        "data/configs/level_4.xml");
    board->GetCards()->Destroy();
    board->Tick();
    ASSERT_EQ(board->GetState(), PAIRS_WON);
    board->OnMouseDown(10, 10, 1);
    ASSERT_EQ(board->GetState(), PAIRS_END_COMICS);
    EXPECT_TRUE(board->IsComicsPlaying());
    for (int i = 0; i < 3000 && board->IsComicsPlaying(); ++i) {
        board->OnMouseDown(10, 10, 1); // hurries each phrase
        board->Tick();
    }
    EXPECT_FALSE(board->IsComicsPlaying());
    // Straight on after the comics: the find picture is not shown.
    EXPECT_NE(board->GetState(), PAIRS_FIND_IMAGE);
    EXPECT_EQ(app->GetScreenState(), STATE_LEVEL);
}

} // namespace

namespace {

// The application opens an included level as part of the level that named it:
// the pairs board it makes records the chain's result under the first level.
TEST_F(PairBoardGameTest, AnIncludedLevelOpenedByTheGameRecordsTheFirstLevel)
{
    WaitForTheMenu();
    app->GetUserProfiles()->AddUser(u"diver");
    folder.Write("data/configs/level_3_pairs.xml", Level(""));
    folder.Write("data/cells/shell.xml", R"(<Root_Element name="shell" scores="10"/>)");
    // The menu leaves as its Play button makes it leave.
    for (Widget* widget : app->widgetManager->Children())
        if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
            menu->RemoveFromScreen();
            break;
        }
    app->StartLevelWithComics("data/configs/level_3_pairs.xml", false, "data/configs/level_3.xml");
    const bool logos = gShowLogos;
    gShowLogos = true;
    gametest::StepGameUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); });
    gShowLogos = logos;
    auto* board = app->GetBoard() ? dynamic_cast<CPairBoard*>(app->GetBoard()->AsBaseBoard()) : nullptr;
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->HasParentResult());
    EXPECT_EQ(board->GetParentLevelName(), "data/configs/level_3.xml");
    board->GetCards()->Destroy();
    board->Tick();
    ASSERT_EQ(board->GetState(), PAIRS_WON);
    EXPECT_EQ(app->GetUserProfiles()->GetLevelRank("data/configs/level_3.xml"), u"gold");
    EXPECT_TRUE(app->GetUserProfiles()->GetLevelRank("data/configs/level_3_pairs.xml").empty());
}

} // namespace
