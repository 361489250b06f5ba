// The match-three board's stories: the picture comics of "game_comics" and the
// start comics play before the level (a press hurries them, the skip button
// ends them, and the board slides in after them), the end comics of a won level
// play to their end before the statistics dialog, which shows the level's time,
// score and medal (the HUD counting the won level's score once), and a comics' closing help opens as the board's own
// help.
#include "LevelTestSupport.h"

#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/StartComicsPager.h"
#include "game/screens/StatsDialog.h"

namespace {

// The game with the board under test as its current board (the comics find
// their board through it).
class ComicsGame : public GameApp {
public:
    using GameApp::GameApp;
    CBaseBoard* GetCurrentBoard() override { return current; }
    CBaseBoard* current = nullptr;
};

constexpr char kGrid[]
    = R"(<CellManagerSettings x_cells_count="4" y_cells_count="4" cell_size="60" game_arey_x_start="300" )"
      R"(game_arey_y_start="130"><CellsConfigs><Cell config="data/cells/a.xml"/><Cell config="data/cells/b.xml"/>)"
      R"(<Cell config="data/cells/c.xml"/></CellsConfigs></CellManagerSettings>)";

class SimpleBoardComicsTest : public leveltest::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        app.reset();
        game = MakeApp<ComicsGame>(std::make_unique<GameScreenSet>());
        game->StartUp();
        for (const char* kind : { "a", "b", "c" })
            folder.Write(std::string("data/cells/") + kind + ".xml",
                std::string(R"(<Root_Element name=")") + kind + R"(" scores="10"/>)");
        WritePicture("images/story.png", 64, 48, 0xFF305070);
        // Two pages of one picture each.
        folder.Write("data/comics/page_1.xml",
            R"(<Page next="data/comics/page_2.xml"><image image="images/story.png" pos="10 20">)"
            R"(<text text="501" pos="12 90"/></image></Page>)");
        folder.Write("data/comics/page_2.xml", R"(<Page><image image="images/story.png" pos="30 40"/></Page>)");
    }

    void TearDown() override
    {
        if (board && game->widgetManager->HasChild(board.get()))
            game->widgetManager->RemoveChild(board.get());
        board.reset();
        game.reset();
        LevelTest::TearDown();
    }

    // The board of the level, on screen with its buttons.
    CSimpleBoard* Open(const std::string& rootAttributes, const std::string& children)
    {
        folder.Write(
            "data/configs/level_1.xml", "<Root_Element " + rootAttributes + ">" + children + kGrid + "</Root_Element>");
        game->ReadLevelAhead("data/configs/level_1.xml");
        board = std::make_unique<CSimpleBoard>(game.get(), "data/configs/level_1.xml");
        board->SetBounds(0, 0, 1024, 768);
        game->widgetManager->AddChild(board.get());
        game->current = board.get();
        return board.get();
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            board->Tick();
    }

    bool Visible(Widget* widget) const { return widget && widget->visible; }

    std::unique_ptr<ComicsGame> game;
    std::unique_ptr<CSimpleBoard> board;
};

// Two phrases of text 500 ("Find the pearl", 14 characters) that wait 0.5 s.
constexpr char kStartComics[] = R"(<StartComics><Phrase text="500" draw_pos="100 100 400" afterPhraseWait="0.5"/>)"
                                R"(<Phrase text="500" draw_pos="100 100 400"/></StartComics>)";

TEST_F(SimpleBoardComicsTest, ThePictureComicsAndTheStartComicsPlayFirstAndTheSkipButtonEndsEach)
{
    Open(R"(game_comics="data/comics/page_1.xml")",
        std::string(R"(<LevelGoals><Collect><Cell name="a" count="500"/></Collect></LevelGoals>)") + kStartComics);
    ASSERT_NE(board->GetStartComicsPager(), nullptr);
    ASSERT_NE(board->GetComics(), nullptr);
    EXPECT_TRUE(Visible(board->GetSkipButton()));
    EXPECT_FALSE(Visible(board->GetBackButton()));

    // The picture comics plays first; the comics waits and the board stays away.
    const float away = board->slideOffset;
    Tick(10);
    EXPECT_EQ(board->GetStartComicsPager()->GetItems()[0].alpha, 10);
    EXPECT_EQ(board->GetComics()->GetPhraseIndex(), 0u);
    EXPECT_FALSE(board->GetComics()->IsTyped());
    EXPECT_EQ(board->slideOffset, away);
    board->OnMouseDown(500, 400, 1); // a press shows the picture at once
    EXPECT_EQ(board->GetStartComicsPager()->GetItems()[0].alpha, 255);

    board->OnButtonClick(BUTTON_SKIP);
    Tick();
    EXPECT_EQ(board->GetStartComicsPager(), nullptr);
    EXPECT_TRUE(Visible(board->GetSkipButton())); // for the comics that follows

    // Now the comics types; a press completes the phrase at the next update.
    Tick(10);
    ASSERT_NE(board->GetComics(), nullptr);
    EXPECT_FALSE(board->GetComics()->IsTyped());
    board->OnMouseDown(500, 400, 1);
    Tick();
    EXPECT_TRUE(board->GetComics()->IsTyped());
    EXPECT_EQ(board->slideOffset, away);

    board->OnButtonClick(BUTTON_SKIP);
    Tick();
    EXPECT_EQ(board->GetComics(), nullptr);
    EXPECT_EQ(board->GetComicsPlayer(), nullptr);
    EXPECT_FALSE(Visible(board->GetSkipButton()));
    EXPECT_TRUE(Visible(board->GetBackButton()));
    EXPECT_EQ(game->GetDialog(DIALOG_HELP), nullptr); // a skipped comics opens no help
    // Then the board slides in.
    Tick(400);
    EXPECT_EQ(board->slideOffset, 0);
    EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);
}

TEST_F(SimpleBoardComicsTest, ThePictureComicsAloneTurnsItsPagesAndEnds)
{
    Open(R"(game_comics="data/comics/page_1.xml")", "");
    EXPECT_EQ(board->GetComics(), nullptr);
    EXPECT_TRUE(Visible(board->GetSkipButton()));
    CStartComicsPager* pager = board->GetStartComicsPager();
    ASSERT_NE(pager, nullptr);
    // One item a page: 2.55 s of fading in, 5 s held, then the page held 5 s.
    Tick(1200);
    EXPECT_EQ(pager->GetPagePath(), "data/comics/page_1.xml");
    Tick(100);
    ASSERT_EQ(board->GetStartComicsPager(), pager);
    EXPECT_EQ(pager->GetPagePath(), "data/comics/page_2.xml");
    Tick(1150);
    EXPECT_NE(board->GetStartComicsPager(), nullptr);
    Tick(100);
    EXPECT_EQ(board->GetStartComicsPager(), nullptr);
    EXPECT_FALSE(Visible(board->GetSkipButton()));
}

// An item is its picture: the items whose picture is missing are left out, and
// a page of pictures none of which came is not held at all (a story of twenty
// refused pictures held a blank screen for 150 s).
TEST_F(SimpleBoardComicsTest, ThePictureComicsGoesOnWithoutTheItemsWhosePictureDidNotCome)
{
    std::string twenty;
    for (int n = 0; n < 20; ++n)
        twenty += "<image image=\"images/lost_" + std::to_string(n) + "\" pos=\"10 20\"><text text=\"501\"/></image>";
    folder.Write("data/comics/page_1.xml",
        "<Page next=\"data/comics/page_2.xml\">" + twenty
            + R"(<image image="images/story.png" pos="10 20"/><image pos="0 0"/>)" + twenty + "</Page>");
    folder.Write("data/comics/page_2.xml", "<Page next=\"data/comics/page_3.xml\">" + twenty + "</Page>");
    folder.Write(
        "data/comics/page_3.xml", R"(<Page next="data/comics/page_4.xml"><image image="images/story.png"/></Page>)");
    // Pages that show nothing leading back to one shown before end the story.
    folder.Write("data/comics/page_4.xml", "<Page next=\"data/comics/page_5.xml\">" + twenty + "</Page>");
    folder.Write("data/comics/page_5.xml", "<Page next=\"data/comics/page_4.xml\">" + twenty + "</Page>");
    Open(R"(game_comics="data/comics/page_1.xml")", "");
    CStartComicsPager* pager = board->GetStartComicsPager();
    ASSERT_NE(pager, nullptr);
    ASSERT_EQ(pager->GetItems().size(), 1u);
    EXPECT_NE(pager->GetItems()[0].image, nullptr);
    // Its one item faded in and held, then the page held (12.6 s): page 2
    // shows nothing and is not held; page 3 follows at the next update.
    const auto tickPast = [&](const std::string& page) {
        for (int i = 0; i < 2000 && board->GetStartComicsPager() == pager && pager->GetPagePath() == page; ++i)
            Tick();
    };
    tickPast("data/comics/page_1.xml");
    ASSERT_EQ(board->GetStartComicsPager(), pager);
    EXPECT_EQ(pager->GetPagePath(), "data/comics/page_2.xml");
    EXPECT_TRUE(pager->GetItems().empty());
    Tick();
    EXPECT_EQ(pager->GetPagePath(), "data/comics/page_3.xml");
    ASSERT_EQ(pager->GetItems().size(), 1u);
    tickPast("data/comics/page_3.xml");
    ASSERT_EQ(board->GetStartComicsPager(), pager);
    EXPECT_EQ(pager->GetPagePath(), "data/comics/page_4.xml");
    Tick(2);
    EXPECT_EQ(board->GetStartComicsPager(), nullptr);
}

TEST_F(SimpleBoardComicsTest, AComicsClosingHelpOpensAsTheBoardsHelpAndTheComicsEndsAfterIt)
{
    game->GetUserProfiles()->AddUser(u"diver");
    Open("",
        R"(<StartComics help_text="501" help_text_pos="40">)"
        R"(<Phrase text="500" draw_pos="100 100 400" afterPhraseWait="0"/></StartComics>)");
    board->timedHelps.assign(1, HelpDialogEntry {});
    board->timedHelps[0].startTime = 1000;
    // 14 characters type in 94 updates; a wait of 0 ends the phrase right after.
    Tick(90);
    EXPECT_EQ(game->GetDialog(DIALOG_HELP), nullptr);
    for (int i = 0; i < 10 && !game->GetDialog(DIALOG_HELP); ++i)
        Tick();
    auto* help = dynamic_cast<CHelpDialog*>(game->GetDialog(DIALOG_HELP));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(board->IsPaused());
    EXPECT_EQ(help->y, 40);
    EXPECT_NE(board->GetComics(), nullptr); // it ends after the help

    // The player closes it with tips turned off: the board's helps go too.
    Tick(5);
    for (int i = 0; i < 51; ++i)
        help->Tick();
    help->GetCheckbox()->SetChecked(false, true);
    help->OnButtonClick(CGameDialog::kOkId);
    for (int i = 0; i < 51; ++i)
        help->Tick();
    EXPECT_FALSE(board->IsPaused());
    EXPECT_TRUE(board->timedHelps.empty());
    Tick();
    EXPECT_EQ(board->GetComics(), nullptr);
}

TEST_F(SimpleBoardComicsTest, EndComicsPlayToTheirEndAndTheStatisticsShowTheLevelsResult)
{
    game->GetUserProfiles()->AddUser(u"diver");
    Open(R"(gold_time="60" silver_time="120")",
        R"(<EndComics><Phrase text="500" draw_pos="100 100 400" afterPhraseWait="0.5"/>)"
        R"(<Phrase text="501" draw_pos="100 100 400"/></EndComics>)");
    game->GetUserProfiles()->GetCurrentUser()->score = 100;
    board->slideOffset = 0;
    board->levelTime = 65.7f;
    board->score = 1234;
    EXPECT_EQ(board->GetShownScore(), 1334);
    Tick(); // no goals: won at the first check
    ASSERT_EQ(board->GetState(), SimpleBoardState::Won);
    // The level's score went into the user's total, and the HUD counts it once.
    EXPECT_EQ(game->GetUserProfiles()->GetCurrentUser()->score, 1334);
    EXPECT_EQ(board->GetShownScore(), 1334);
    board->OnMouseDown(500, 400, 1);
    ASSERT_EQ(board->GetState(), SimpleBoardState::EndComics);
    ASSERT_NE(board->GetComics(), nullptr);
    EXPECT_TRUE(Visible(board->GetSkipButton()));
    EXPECT_FALSE(Visible(board->GetBackButton()));

    // "Find the pearl" types in 94 updates and waits 0.5 s; "Help one" (8
    // characters) types in 54 and waits 0.5 s too (the wait carries over).
    Tick(94 + 50);
    EXPECT_EQ(board->GetState(), SimpleBoardState::EndComics);
    EXPECT_EQ(board->GetComics()->GetPhraseIndex(), 1u);
    Tick(54 + 49);
    EXPECT_EQ(board->GetState(), SimpleBoardState::EndComics);
    EXPECT_EQ(game->GetDialog(DIALOG_STATS), nullptr);
    Tick(2);
    EXPECT_EQ(board->GetComics(), nullptr);
    ASSERT_EQ(board->GetState(), SimpleBoardState::Statistics);
    EXPECT_FALSE(Visible(board->GetSkipButton()));

    auto* stats = dynamic_cast<CStatsDialog*>(game->GetDialog(DIALOG_STATS));
    ASSERT_NE(stats, nullptr);
    EXPECT_FLOAT_EQ(stats->timeLeft, 65.7f);
    EXPECT_FLOAT_EQ(stats->scoreLeft, 1234);
    EXPECT_EQ(stats->medal, u"silver");
    // Counted up, the dialog shows them; a press shows them at once.
    for (int i = 0; i < 300; ++i)
        stats->Tick();
    stats->OnMouseDown(10, 10, 1);
    EXPECT_FLOAT_EQ(stats->GetShownTime(), 65.7f);
    EXPECT_EQ(FormatStatsTime(stats->GetShownTime()), u"1:05");
    EXPECT_FLOAT_EQ(stats->GetShownScore(), 1234);
    EXPECT_EQ(stats->GetMedalAlpha(), 255);
}

TEST_F(SimpleBoardComicsTest, AFindPicturesTextOpensAsTheBoardsHelpBelowTheMiddleAndTheLevelEndGoesOnAfterIt)
{
    game->GetUserProfiles()->AddUser(u"diver");
    Open(R"(find_image="images/story.png" find_image_text_id="501")", "");
    board->slideOffset = 0;
    Tick();
    ASSERT_EQ(board->GetState(), SimpleBoardState::Won);
    board->OnMouseDown(500, 400, 1); // no end comics: the find picture
    ASSERT_EQ(board->GetState(), SimpleBoardState::FindImage);
    board->OnMouseDown(500, 400, 1);
    auto* help = dynamic_cast<CHelpDialog*>(game->GetDialog(DIALOG_HELP));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(board->IsPaused());
    EXPECT_EQ(help->y, 384);
    EXPECT_EQ(board->GetFindText(), u"");
    Tick(100);
    EXPECT_EQ(board->GetState(), SimpleBoardState::FindImage);

    help->OnKeyDown(32);
    for (int i = 0; i < 51; ++i)
        help->Tick();
    EXPECT_FALSE(board->IsPaused());
    Tick();
    EXPECT_EQ(board->GetState(), SimpleBoardState::Statistics);
}

} // namespace
