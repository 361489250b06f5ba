// One play through every flow of the game on the built data set, under the
// run-time checks (FlowChecks.h): the start with its logos and the menu's load,
// the first player's dialog and the player manager, the options dialog, the
// level map, a match-three level with its comics pages, a pairs level read into
// through its story and won with its find picture, a race, and the last level, a
// picture puzzle, won with its end pictures, end pages and credits. Every thread
// the game starts must come through platform::StartThread, and once the window
// exists no game data may be opened and no picture decoded on the main thread;
// a failure lists every such read with the step of the play it came in.
#include "tests/game/screens/EndToEndDriver.h"
#include "tests/game/screens/FlowChecks.h"

#include "framework/graphics/ImageLib.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Threads.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/ListWidget.h"
#include "framework/widgets/ScrollbarWidget.h"
#include "framework/widgets/ScrollbuttonWidget.h"
#include "framework/widgets/Slider.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/UserProfile.h"
#include "game/app/XmlTree.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/PairBoard.h"
#include "game/levels/PairCard.h"
#include "game/levels/PairManager.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/LevelList.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/SelectLevelScreen.h"
#include "tools/plainplayer/PlainPlayer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Every control of the game's screens, boards and dialogs: a row each, found
// from the widgets they make (a button, box, slider, field, list or scroll bar,
// by its kind and id) and from their own click handlers (the clicks on a board
// outside its buttons). `pressedBy` names the watched play that presses it; ""
// is the play of EveryControlIsPressedUnderTheChecks. That play takes an
// inventory of the controls shown at each place it visits and fails on one that
// has no row here, so a control added later is pressed under the checks too.
struct WatchedControl {
    std::string place;
    std::string key; // "button 5", "box 4", ...; "click: ..." for a click handler
    std::string name;
    std::string pressedBy;
};

const std::vector<WatchedControl>& WatchedControls()
{
    const std::string flow = "EveryFlowChecksTest.EveryFlowStartsItsThreads...";
    const std::string dialogs = "EveryFlowChecksTest.EveryDialogOpensAndIsAnswered...";
    const std::string profiles = "EndToEndFlowTest.ProfilesKeepTheirOptions...";
    const std::string shots = "the first level has none: EndToEndFlowTest fires them, and the race here";
    const auto button = [](int id) { return "button " + std::to_string(id); };
    static const std::vector<WatchedControl> controls = {
        { "the main menu", button(CMainMenuScreen::PLAY_BUTTON), "Play", flow },
        { "the main menu", button(CMainMenuScreen::COMPETITION_BUTTON), "Races", flow },
        { "the main menu", button(CMainMenuScreen::OPTIONS_BUTTON), "Options", flow },
        { "the main menu", button(CMainMenuScreen::EXIT_BUTTON), "Exit", "" },
        { "the main menu", "click: the player's plaque", "the player's plaque", flow },
        { "the options", "box " + std::to_string(COptionsDialog::FULL_SCREEN_BOX), "full screen", "" },
        { "the options", "box " + std::to_string(COptionsDialog::TIPS_BOX), "tips", profiles },
        { "the options", "slider " + std::to_string(COptionsDialog::MUSIC_SLIDER), "music volume", "" },
        { "the options", "slider " + std::to_string(COptionsDialog::SOUND_SLIDER), "sound volume", "" },
        { "the options", button(CGameDialog::kOkId), "OK", flow },
        { "the player manager", button(CUserManagerDialog::SELECT_BUTTON), "Select", dialogs },
        { "the player manager", button(CUserManagerDialog::DELETE_BUTTON), "Delete", dialogs },
        { "the player manager", button(CUserManagerDialog::CREATE_BUTTON), "Create", flow },
        { "the player manager", button(CUserManagerDialog::CLOSE_BUTTON), "Close", "" },
        { "the player manager", "list 1", "the players' list", profiles },
        { "the player manager", "scrollbar 1", "the list's scroll bar", "" },
        { "the player manager", "scroll arrow 0", "the scroll bar's up arrow", "" },
        { "the player manager", "scroll arrow 1", "the scroll bar's down arrow", "" },
        { "the level map", button(CSelectLevelScreen::NEXT_BUTTON), "Next", "" },
        { "the level map", button(CSelectLevelScreen::BACK_BUTTON), "Back to the menu", "" },
        { "the level map", "click: a level's icon", "a level's icon", flow },
        { "a match-three level", button(BUTTON_SKIP), "Skip the story", "" },
        { "a match-three level", button(BUTTON_EYE), "Look", "" },
        { "a match-three level", "click: while looking", "a click back from the look", "" },
        { "a match-three level", button(BUTTON_SHOT_SIMPLE), "shot", shots },
        { "a match-three level", button(BUTTON_SHOT_BIG), "big shot", shots },
        { "a match-three level", button(BUTTON_SHOT_LINE), "line shot", shots },
        { "a match-three level", button(BUTTON_SHOT_BOMB), "bomb", shots },
        { "a match-three level", button(BUTTON_BACK), "Back to the menu", "" },
        { "a match-three level", "click: the cells", "the cells", flow },
        { "a match-three level", "click: the story's pages", "the story's pages", flow },
        { "a match-three level", "click: the win and find picture", "the win and find picture", flow },
        { "a level's help", "box 0", "do not show again", "" },
        { "a level's help", button(CGameDialog::kOkId), "OK", dialogs },
        { "a level's help", "click: the cell it points at", "the cell it points at", flow },
        { "the leaving question", button(CGameDialog::kOkId), "OK", "" },
        { "the leaving question", button(CGameDialog::kCancelId), "Cancel", "" },
        { "a pairs level", button(CPairBoard::kEyeButtonId), "Look", "" },
        { "a pairs level", "click: while looking", "a click back from the look", "" },
        { "a pairs level", button(CPairBoard::kBackButtonId), "Back to the menu", "" },
        { "a pairs level", "click: the cards", "the cards", flow },
        { "a pairs level", "click: the story", "the story", flow },
        { "the last level (a puzzle)", button(CPuzzleBoard::kBackButtonId), "Back to the menu", "" },
        { "the last level (a puzzle)", button(CPuzzleBoard::kSkipButtonId), "Skip the end pages", flow },
        { "the last level (a puzzle)", "click: the pieces", "the pieces", flow },
        { "the last level (a puzzle)", "click: the story, end pictures and credits", "the story and the end", flow },
        { "the races' screen", button(1), "the first race", flow },
        { "the races' screen", button(2), "race 2", "" },
        { "the races' screen", button(3), "race 3", "" },
        { "the races' screen", button(4), "race 4", "" },
        { "the races' screen", button(5), "race 5", "" },
        { "the races' screen", button(6), "race 6", "" },
        { "the races' screen", button(7), "race 7", "" },
        { "the races' screen", button(8), "race 8", "" },
        { "the races' screen", button(CCompetitionScreen::kBackId), "Back to the menu", "" },
        { "a race", button(BUTTON_EYE), "Look", "" },
        { "a race", "click: while looking", "a click back from the look", "" },
        { "a race", button(BUTTON_SHOT_SIMPLE), "shot", "" },
        { "a race", button(BUTTON_SHOT_BIG), "big shot", "" },
        { "a race", button(BUTTON_SHOT_LINE), "line shot", "" },
        { "a race", button(BUTTON_SHOT_BOMB), "bomb", "" },
        { "a race", button(BUTTON_BACK), "Back to the races", "" },
        { "a race", button(BUTTON_SKIP), "Skip the story", "not shown: the races have no story" },
        { "a race", "click: the cells", "the cells", flow },
    };
    return controls;
}

// The control's key as the table names it, "" for a widget that takes no input.
std::string WatchedControlKey(Widget* widget)
{
    if (auto* arrow = dynamic_cast<ScrollbuttonWidget*>(widget))
        return "scroll arrow " + std::to_string(arrow->id);
    if (auto* button = dynamic_cast<ButtonWidget*>(widget))
        return "button " + std::to_string(button->id);
    if (auto* box = dynamic_cast<Checkbox*>(widget))
        return "box " + std::to_string(box->id);
    if (auto* slider = dynamic_cast<Slider*>(widget))
        return "slider " + std::to_string(slider->id);
    if (auto* field = dynamic_cast<EditWidget*>(widget))
        return "field " + std::to_string(field->id);
    if (auto* list = dynamic_cast<ListWidget*>(widget))
        return "list " + std::to_string(list->id);
    if (auto* bar = dynamic_cast<ScrollbarWidget*>(widget))
        return "scrollbar " + std::to_string(bar->id);
    return "";
}

void CollectShownControls(const WidgetContainer& node, std::vector<std::pair<std::string, Widget*>>& found)
{
    for (Widget* child : node.Children()) {
        if (!child->visible)
            continue;
        const std::string key = WatchedControlKey(child);
        if (!key.empty())
            found.emplace_back(key, child);
        CollectShownControls(*child, found);
    }
}

class EveryFlowChecksTest : public gametest::EndToEndTest {
protected:
    void TearDown() override
    {
        if (flowChecks) {
            flowChecks->Step("the shut-down");
            if (app)
                app->RequestShutdown();
            app.reset();
            // The loading thread of each load and the cursor thread at least.
            EXPECT_GE(flowChecks->ThreadsThroughStartThread(), threadsAtLeast);
        }
        gametest::EndToEndTest::TearDown();
    }

    // The levels of the map, read as the test's own (not the game's) reading.
    std::vector<LevelIconEntry> MapLevels()
    {
        testsupport::MainThreadReadWatch::Pause own;
        return ReadLevelList("data/levels.xml");
    }

    // A player who has played the levels before `path` (the tutorial among them).
    void PlayedBefore(const std::string& path)
    {
        CUserProfileManager* profiles = app->GetUserProfiles();
        profiles->SetFlag("tutorial", 1);
        for (const LevelIconEntry& level : MapLevels()) {
            if (level.config == path)
                return;
            profiles->RecordLevelResult(level.config, u"gold");
        }
    }

    // The level map from the main menu, the level's icon clicked; the level's
    // own step from the click on.
    void OpenLevel(const std::string& path, const std::string& step)
    {
        checks->Step("the level map");
        PlayedBefore(path);
        Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
        CSelectLevelScreen* map = WaitForScreen<CSelectLevelScreen>();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->GetNextPath(), path);
        // An announcement the map makes on the way is read and closed.
        UntilAnswering([] { return false; }, 100);
        ASSERT_TRUE(WaitUntilGone(DIALOG_HELP));
        for (const LevelIconEntry& level : map->GetLevels())
            if (level.config == path) {
                MoveTo(static_cast<int>(level.x), static_cast<int>(level.y));
                Updates(1);
                Glance(map); // the map finds the icon under the pointer as it paints
                checks->Step(step);
                ClickAt(static_cast<int>(level.x), static_cast<int>(level.y));
                return;
            }
        FAIL() << path << " is not on the level map";
    }

    template <typename Board> Board* BoardInPlace()
    {
        auto board = [&] { return dynamic_cast<Board*>(app->GetBoard()); };
        if (!Until([&] { return board() && !app->GetLoadScreen() && board()->slideOffset == 0; }, 200000))
            return nullptr;
        return board();
    }

    // A few swaps of the plain player's choice, helps closed on the way.
    void PlaySomeMoves(CSimpleBoard* board, int moves)
    {
        for (int i = 0; i < moves; ++i) {
            if (!UntilAnswering(
                    [&] {
                        return MatchBoard() != board || board->GetState() != SimpleBoardState::Playing
                            || (!app->GetDialog(DIALOG_HELP) && plainmoves::TakesAMove(board));
                    },
                    5000)
                || MatchBoard() != board || board->GetState() != SimpleBoardState::Playing)
                return;
            CCell* first = nullptr;
            CCell* second = nullptr;
            if (!plainmoves::BestSwap(board, first, second))
                return;
            for (CCell* cell : { first, second }) {
                const auto [cx, cy] = cell->GetCentre();
                ClickAt(static_cast<int>(cx), static_cast<int>(cy));
            }
            Updates(30);
        }
    }

    // Leaves a match-three level by its exit dialog, back to the screen it came from.
    void LeaveByTheExitDialog(CSimpleBoard* board)
    {
        ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
        Key(platform::VK_ESCAPE);
        ASSERT_TRUE(Answer(DIALOG_EXIT));
        ASSERT_TRUE(Until([&] { return app->GetBoard() == nullptr && !app->GetLoadScreen(); }, 20000));
    }

    void BackToTheMenu()
    {
        checks->Step("back to the main menu");
        Key(platform::VK_ESCAPE);
        ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
        Updates(100);
    }

    // Clicks through a story of phrases: each typed out by one click and left by the next.
    void ClickThroughStory(const std::function<bool()>& playing)
    {
        for (int clicks = 0; clicks < 200 && playing(); ++clicks) {
            ClickAt(512, 600);
            Updates(5);
        }
    }

    // The start with its logos, the cursor's thread started as the program's
    // own loop starts it, up to the main menu.
    void StartToTheMenu(const std::string& step)
    {
        checks->Step(step);
        StartFresh();
        app->StartCursorThread();
        ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
        ASSERT_TRUE(Until([&] { return !gShowLogos; }, 2000));
    }

    // The player manager, from the main menu's profile button.
    CUserManagerDialog* OpenPlayerManager()
    {
        MoveTo(170, 40);
        Updates(1);
        ClickAt(170, 40);
        return dynamic_cast<CUserManagerDialog*>(WaitForDialog(DIALOG_USER_MANAGER));
    }

    // The options dialog, from the main menu, shown a while.
    bool OpenTheOptions()
    {
        checks->Step("the options dialog");
        Click(Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON));
        if (!WaitForDialog(DIALOG_OPTIONS))
            return false;
        Updates(20);
        return true;
    }

    // A match-three level opened from the map, its comics pages clicked through.
    CSimpleBoard* MatchLevelPastItsPages(const std::string& path, const std::string& step)
    {
        OpenLevel(path, step);
        CSimpleBoard* board = HasFatalFailure() ? nullptr : BoardInPlace<CSimpleBoard>();
        for (int i = 0; board && i < 400 && board->GetStartComicsPager(); ++i) {
            ClickAt(512, 400);
            Updates(10);
        }
        return board;
    }

    // Steps until `done` holds, helps answered on the way; false only past the
    // driver's deadline of minutes, which only a hang reaches.
    bool UntilDone(const std::function<bool()>& done, bool answerHelps = true)
    {
        constexpr int noCount = std::numeric_limits<int>::max();
        return answerHelps ? UntilAnswering(done, noCount) : Until(done, noCount);
    }

    // The board of a level just asked for: the loading thread waited for itself
    // once it has started, then the steps that take up its end.
    template <typename Board> Board* LoadedBoard()
    {
        auto board = [&] { return dynamic_cast<Board*>(app->GetBoard()); };
        if (!UntilDone([&] { return board() || (app->loadingStarted.load() && !app->loadingHandled.load()); }, false))
            return nullptr;
        app->WaitForLoadingThread();
        if (!UntilDone([&] { return board() && !app->GetLoadScreen(); }, false))
            return nullptr;
        return board();
    }

    struct ShownControl {
        std::string key;
        Widget* widget;
        int x, y; // the centre, in design points
    };

    std::vector<ShownControl> ShownControls()
    {
        // A dialog shows its buttons with its first paint, as a player sees them.
        for (Widget* widget : app->widgetManager->Children())
            if (auto* dialog = dynamic_cast<CGameDialog*>(widget); dialog && dialog->IsShown())
                Glance(dialog);
        std::vector<std::pair<std::string, Widget*>> found;
        CollectShownControls(*app->widgetManager, found);
        std::vector<ShownControl> shown;
        for (auto& [key, widget] : found) {
            int x = widget->x + widget->width / 2, y = widget->y + widget->height / 2;
            for (WidgetContainer* up = widget->parent; up; up = up->parent)
                if (auto* parent = dynamic_cast<Widget*>(up)) {
                    x += parent->x;
                    y += parent->y;
                }
            shown.push_back({ key, widget, x, y });
        }
        return shown;
    }

    static const WatchedControl* RowOf(const std::string& place, const std::string& key)
    {
        for (const WatchedControl& row : WatchedControls())
            if (row.place == place && row.key == key)
                return &row;
        return nullptr;
    }

    // Every control shown now has a row at `place` or at a place under it (the
    // screen under a dialog).
    void TakeInventory(const std::string& place, const std::vector<std::string>& under = {})
    {
        inventoried.insert(place);
        for (const ShownControl& control : ShownControls()) {
            bool listed = RowOf(place, control.key) != nullptr;
            for (const std::string& other : under)
                listed = listed || RowOf(other, control.key) != nullptr;
            EXPECT_TRUE(listed) << place << " shows a control that no row of the table names: " << control.key;
        }
    }

    // The step of a click on a board outside its buttons, made by the caller.
    void Clicking(const std::string& place, const std::string& key)
    {
        const WatchedControl* row = RowOf(place, key);
        ASSERT_NE(row, nullptr) << place << ": " << key;
        checks->Step(place + ": " + row->name);
        pressed.insert(place + ": " + key);
    }

    // Presses the control shown now (the top-most of its key) under its own step.
    void Press(const std::string& place, const std::string& key)
    {
        const WatchedControl* row = RowOf(place, key);
        ASSERT_NE(row, nullptr) << place << ": " << key;
        const std::vector<ShownControl> shown = ShownControls();
        const ShownControl* control = nullptr;
        for (const ShownControl& candidate : shown)
            if (candidate.key == key)
                control = &candidate;
        ASSERT_NE(control, nullptr) << place << ": " << row->name << " is not shown";
        ASSERT_FALSE(control->widget->disabled) << place << ": " << row->name << " is disabled";
        checks->Step(place + ": " + row->name);
        pressed.insert(place + ": " + key);
        int x = control->x;
        if (dynamic_cast<Slider*>(control->widget))
            x = control->x + control->widget->width / 4; // off the thumb: the value moves there
        MoveTo(x, control->y);
        Updates(1);
        ClickAt(x, control->y);
        Updates(2);
    }

    // A match-three board's look and its shot buttons, the shots charged.
    void PressLookAndShots(CSimpleBoard* board, const std::string& place, bool shots)
    {
        ASSERT_TRUE(UntilDone([&] { return !board->IsPaused() && board->GetState() == SimpleBoardState::Playing; }));
        // The board shows its look as a frame paints it.
        ASSERT_TRUE(UntilDone([&] { return board->GetEyeButton()->visible; }));
        TakeInventory(place);
        Press(place, "button " + std::to_string(BUTTON_EYE));
        EXPECT_EQ(board->GetState(), SimpleBoardState::Looking);
        Clicking(place, "click: while looking");
        ClickAt(512, 400);
        Updates(2);
        EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);
        if (!shots)
            return;
        ASSERT_TRUE(UntilDone([&] { return !board->IsPaused() && plainmoves::TakesAMove(board); }));
        board->playerCharge = board->playerChargeLimit * 4;
        Updates(2);
        for (int kind = BUTTON_SHOT_SIMPLE; kind <= BUTTON_SHOT_BOMB; ++kind) {
            Press(place, "button " + std::to_string(kind));
            EXPECT_EQ(board->GetShotKind(), kind);
        }
        board->SetShotKind(SHOT_NONE);
        board->playerCharge = 0;
    }

    // A level's Back: the leaving question refused, then Back again and OK.
    void LeaveByBack(const std::string& place, int backId, const std::function<bool()>& paused)
    {
        const std::string back = "button " + std::to_string(backId);
        ASSERT_TRUE(UntilDone([&] { return !paused(); }));
        Press(place, back);
        ASSERT_NE(WaitForDialog(DIALOG_EXIT), nullptr);
        TakeInventory("the leaving question", { place });
        Press("the leaving question", "button " + std::to_string(CGameDialog::kCancelId));
        ASSERT_TRUE(WaitUntilGone(DIALOG_EXIT));
        ASSERT_TRUE(UntilDone([&] { return !paused(); }));
        Press(place, back);
        ASSERT_NE(WaitForDialog(DIALOG_EXIT), nullptr);
        Press("the leaving question", "button " + std::to_string(CGameDialog::kOkId));
        ASSERT_TRUE(UntilDone([&] { return app->GetBoard() == nullptr && !app->GetLoadScreen(); }, false));
    }

    std::set<std::string> pressed; // "place: key"
    std::set<std::string> inventoried;
    gametest::FlowChecks* checks = nullptr;
    size_t threadsAtLeast = 5; // the loads the play makes, and the cursor's
};

TEST_F(EveryFlowChecksTest, EveryFlowStartsItsThreadsThroughStartThreadAndReadsNothingOnTheMainThread)
{
    checks = flowChecks.get();

    ASSERT_NO_FATAL_FAILURE(StartToTheMenu("the start: logos and the menu's load"));

    checks->Step("the first player's dialog");
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Mira");
    Key(platform::VK_RETURN);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    Updates(100); // the menu has faded in

    checks->Step("the player manager");
    auto* manager = OpenPlayerManager();
    ASSERT_NE(manager, nullptr);
    Click(manager->GetButton(CUserManagerDialog::CREATE_BUTTON));
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Bob");
    Key(platform::VK_RETURN);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    ASSERT_TRUE(Answer(DIALOG_USER_MANAGER, false));
    Updates(50);

    ASSERT_TRUE(OpenTheOptions());
    ASSERT_TRUE(Answer(DIALOG_OPTIONS));
    Updates(50);

    // Level 1 opens with its comics pages, then plays; left by its exit dialog.
    CSimpleBoard* board
        = MatchLevelPastItsPages("data/configs/level_1.xml", "a match-three level and its comics pages");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetStartComicsPager(), nullptr);
    PlaySomeMoves(board, 5);
    LeaveByTheExitDialog(board);
    ASSERT_NE(WaitForScreen<CSelectLevelScreen>(), nullptr);
    BackToTheMenu();

    // The first card game: its story, the game won, its find picture.
    OpenLevel("data/configs/level_4.xml", "a pairs level, its story, its win and find picture");
    CPairBoard* pairs = nullptr;
    ASSERT_TRUE(
        Until([&] { return (pairs = dynamic_cast<CPairBoard*>(app->GetBoard())) != nullptr && !app->GetLoadScreen(); },
            200000));
    ClickThroughStory([&] { return pairs->IsComicsPlaying(); });
    ASSERT_EQ(BoardInPlace<CPairBoard>(), pairs);
    TurnAllPairs(pairs);
    ASSERT_TRUE(Until([&] { return pairs->GetState() == PAIRS_WON; }, 500));
    Updates(20);
    ClickAt(512, 400);
    ASSERT_TRUE(UntilAnswering([&] { return pairs->GetState() == PAIRS_FIND_IMAGE; }, 3000));
    ASSERT_TRUE(Answer(DIALOG_HELP));
    ASSERT_NE(WaitForScreen<CSelectLevelScreen>(20000), nullptr);
    BackToTheMenu();

    // The races open for a player who has played up to the last level.
    const std::string last = "data/configs/level_28.xml";
    checks->Step("the races' screen");
    PlayedBefore(last);
    Click(Menu()->GetButton(CMainMenuScreen::COMPETITION_BUTTON));
    CCompetitionScreen* races = WaitForScreen<CCompetitionScreen>();
    ASSERT_NE(races, nullptr);
    Updates(100);
    ASSERT_FALSE(races->GetButton(1)->disabled);
    checks->Step("a race");
    Click(races->GetButton(1));
    CSimpleBoard* race = BoardInPlace<CSimpleBoard>();
    ASSERT_NE(race, nullptr);
    EXPECT_TRUE(race->HasRealOpponent());
    PlaySomeMoves(race, 5);
    Updates(200); // the opponent plays
    LeaveByTheExitDialog(race);
    checks->Step("the races' screen");
    ASSERT_NE(WaitForScreen<CCompetitionScreen>(), nullptr);
    BackToTheMenu();

    // The last level: a picture puzzle read into through its story, won, and
    // ended by its end pictures, end pages and the credits.
    OpenLevel(last, "the last level: its story and the puzzle");
    CPuzzleBoard* puzzle = BoardInPlace<CPuzzleBoard>();
    ASSERT_NE(puzzle, nullptr);
    ClickThroughStory([&] { return puzzle->IsComicsPlaying(); });
    UntilAnswering([&] { return !puzzle->IsPaused(); }, 3000);
    SolvePuzzle(puzzle);
    ASSERT_TRUE(Until([&] { return puzzle->GetState() == PUZZLE_WON; }, 100));
    bool pictures = false, pages = false, credits = false;
    ASSERT_TRUE(UntilAnswering(
        [&] {
            if (OnScreen<CSelectLevelScreen>())
                return true;
            if (puzzle->GetState() == PUZZLE_END_PICTURES && !pictures) {
                pictures = true;
                checks->Step("the last level: its end pictures");
            }
            if (puzzle->GetEndPager() && puzzle->GetSkipButton() && puzzle->GetSkipButton()->visible) {
                if (!pages)
                    checks->Step("the last level: its end pages");
                pages = true;
                Updates(100);
                Glance(puzzle);
                Click(puzzle->GetSkipButton());
            } else if (puzzle->GetCredits()) {
                if (!credits)
                    checks->Step("the credits");
                credits = true;
                Updates(200);
                ClickAt(10, 200);
            }
            return false;
        },
        60000));
    EXPECT_TRUE(pictures);
    EXPECT_TRUE(pages);
    EXPECT_TRUE(credits);

    checks->Step("the level map after the campaign");
    Updates(50);
    BackToTheMenu();
}

// Every dialog of the game opened and answered under the same checks, each as
// the player meets it: the first player's, the player manager with a player
// made, one deleted (asked, refused, asked again and done) and one selected,
// the options, and in a match-three level its help, the leaving question
// (refused), the closing question (refused), the no-moves box, the lost
// level's box and the statistics. The no-moves box and the statistics are
// opened by the board's own calls (the grid's search for a move and the level's
// end make them), the lost level by its air run out.
TEST_F(EveryFlowChecksTest, EveryDialogOpensAndIsAnsweredUnderTheChecks)
{
    checks = flowChecks.get();
    threadsAtLeast = 3; // the menu's load, the level's and the cursor's
    std::vector<int> played;
    const auto answered = [&](int id, bool ok) {
        const bool gone = Answer(id, ok);
        if (gone)
            played.push_back(id);
        return gone;
    };

    ASSERT_NO_FATAL_FAILURE(StartToTheMenu("the start"));

    checks->Step("the first player's dialog");
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Mira");
    ASSERT_TRUE(answered(DIALOG_CREATE_USER, true));
    Updates(100);

    checks->Step("the player manager: a player made");
    auto* manager = OpenPlayerManager();
    ASSERT_NE(manager, nullptr);
    Updates(30); // shown whole: its buttons take clicks
    Click(manager->GetButton(CUserManagerDialog::CREATE_BUTTON));
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Bob");
    ASSERT_TRUE(answered(DIALOG_CREATE_USER, true));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Bob");

    checks->Step("the player manager: a player deleted");
    Updates(30);
    Click(manager->GetButton(CUserManagerDialog::DELETE_BUTTON));
    ASSERT_TRUE(answered(DIALOG_DELETE_USER, false));
    EXPECT_EQ(app->GetUserProfiles()->GetUserCount(), 2);
    Updates(30);
    Click(manager->GetButton(CUserManagerDialog::DELETE_BUTTON));
    ASSERT_TRUE(answered(DIALOG_DELETE_USER, true));
    EXPECT_EQ(app->GetUserProfiles()->GetUserCount(), 1);
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Mira");

    checks->Step("the player manager: a player selected");
    Updates(30);
    Click(manager->GetButton(CUserManagerDialog::SELECT_BUTTON));
    ASSERT_TRUE(WaitUntilGone(DIALOG_USER_MANAGER));
    played.push_back(DIALOG_USER_MANAGER);
    Updates(50);

    ASSERT_TRUE(OpenTheOptions());
    ASSERT_TRUE(answered(DIALOG_OPTIONS, true));
    Updates(50);

    CSimpleBoard* board = MatchLevelPastItsPages("data/configs/level_1.xml", "a match-three level: its help");
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->GetStartComicsPager(), nullptr);
    // A new player is shown the level's helps as it begins, each answered.
    bool helped = false;
    ASSERT_TRUE(UntilAnswering(
        [&] {
            helped = helped || app->GetDialog(DIALOG_HELP);
            return helped && !board->IsPaused() && !app->GetDialog(DIALOG_HELP);
        },
        5000));
    played.push_back(DIALOG_HELP);

    checks->Step("a match-three level: the leaving question, refused");
    Key(platform::VK_ESCAPE);
    ASSERT_TRUE(answered(DIALOG_EXIT, false));
    ASSERT_EQ(MatchBoard(), board);

    checks->Step("a match-three level: the closing question, refused");
    CloseWindow();
    ASSERT_TRUE(answered(DIALOG_CLOSE_APP, false));
    ASSERT_FALSE(app->shutDown);

    checks->Step("a match-three level: no moves left");
    ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
    board->ShowNoTurnsDialog();
    ASSERT_TRUE(answered(DIALOG_NO_TURNS, true));

    checks->Step("a match-three level: lost, and started again");
    ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
    board->oxygen = 0.5f;
    ASSERT_TRUE(answered(DIALOG_LOSE, true));
    ASSERT_EQ(MatchBoard(), board);

    checks->Step("a match-three level: its statistics");
    ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
    ASSERT_NE(board->ShowStatsDialog(), nullptr);
    ASSERT_TRUE(answered(DIALOG_STATS, true));
    Updates(100);

    // Every dialog the game has.
    for (int id : { DIALOG_HELP, DIALOG_EXIT, DIALOG_LOSE, DIALOG_USER_MANAGER, DIALOG_CREATE_USER, DIALOG_DELETE_USER,
             DIALOG_OPTIONS, DIALOG_STATS, DIALOG_NO_TURNS, DIALOG_CLOSE_APP })
        EXPECT_NE(std::find(played.begin(), played.end(), id), played.end()) << "dialog " << id << " not played";
}

// Every control of the table pressed under the same checks, each in its own
// step: the ones no other watched play presses (the look of each level kind and
// the click back from it, the Back buttons and the leaving question, the shots,
// the options' full-screen box and sliders, the player manager's scroll bar and
// Close, the level map's Next and Back, every race), and an inventory at every
// place the play visits, which fails on a control shown there that the table
// does not name.
TEST_F(EveryFlowChecksTest, EveryControlIsPressedUnderTheChecks)
{
    checks = flowChecks.get();
    threadsAtLeast = 3;
    const auto button = [](int id) { return "button " + std::to_string(id); };

    ASSERT_NO_FATAL_FAILURE(StartToTheMenu("the start"));
    checks->Step("the first player's dialog");
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Mira");
    Key(platform::VK_RETURN);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    Updates(100); // the menu has faded in
    TakeInventory("the main menu");

    ASSERT_TRUE(OpenTheOptions());
    TakeInventory("the options", { "the main menu" });
    const std::string fullScreen = "box " + std::to_string(COptionsDialog::FULL_SCREEN_BOX);
    Press("the options", fullScreen); // on, and off again
    Press("the options", fullScreen);
    Press("the options", "slider " + std::to_string(COptionsDialog::MUSIC_SLIDER));
    Press("the options", "slider " + std::to_string(COptionsDialog::SOUND_SLIDER));
    ASSERT_TRUE(Answer(DIALOG_OPTIONS));
    Updates(50);

    // More players than the list shows: its scroll bar takes clicks.
    for (int i = 0; i < 12; ++i)
        app->GetUserProfiles()->AddUser(u"Player " + std::u16string(1, char16_t(u'a' + i)));
    app->GetUserProfiles()->SelectUser(u"Mira", true);
    checks->Step("the player manager");
    ASSERT_NE(OpenPlayerManager(), nullptr);
    Updates(30); // shown whole: its controls take clicks
    TakeInventory("the player manager", { "the main menu" });
    Press("the player manager", "scroll arrow 1");
    Press("the player manager", "scroll arrow 0");
    Press("the player manager", "scrollbar 1");
    Press("the player manager", button(CUserManagerDialog::CLOSE_BUTTON));
    ASSERT_TRUE(WaitUntilGone(DIALOG_USER_MANAGER));
    Updates(50);

    // The level map's Back, then its Next into the first level.
    const std::string first = "data/configs/level_1.xml";
    PlayedBefore(first);
    checks->Step("the level map");
    Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
    ASSERT_TRUE(UntilDone([&] { return OnScreen<CSelectLevelScreen>() && !app->GetLoadScreen(); }, false));
    UntilAnswering([] { return false; }, 100); // an announcement on the way is read and closed
    ASSERT_TRUE(WaitUntilGone(DIALOG_HELP));
    TakeInventory("the level map");
    Press("the level map", button(CSelectLevelScreen::BACK_BUTTON));
    ASSERT_TRUE(UntilDone([&] { return OnScreen<CMainMenuScreen>() && !app->GetLoadScreen(); }, false));
    Updates(100);
    checks->Step("the level map");
    Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
    ASSERT_TRUE(UntilDone([&] { return OnScreen<CSelectLevelScreen>() && !app->GetLoadScreen(); }, false));
    UntilAnswering([] { return false; }, 100);
    ASSERT_TRUE(WaitUntilGone(DIALOG_HELP));
    ASSERT_EQ(OnScreen<CSelectLevelScreen>()->GetNextPath(), first);
    Press("the level map", button(CSelectLevelScreen::NEXT_BUTTON));

    // The first level: its story skipped, a help's box, the look, the shots, Back.
    const std::string match = "a match-three level";
    CSimpleBoard* board = LoadedBoard<CSimpleBoard>();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(UntilDone([&] { return board->GetStartComicsPager() || board->GetComics(); }, false));
    TakeInventory(match);
    Press(match, button(BUTTON_SKIP));
    ASSERT_TRUE(UntilDone([&] { return board->slideOffset == 0 && !board->GetStartComicsPager(); }, false));
    CHelpDialog* help = nullptr;
    ASSERT_TRUE(UntilDone(
        [&] {
            help = dynamic_cast<CHelpDialog*>(app->GetDialog(DIALOG_HELP));
            if (help && help->IsShown() && !help->IsCellClickMode())
                return true;
            AnswerHelp();
            return false;
        },
        false));
    TakeInventory("a level's help", { match });
    Press("a level's help", "box 0");
    Press("a level's help", button(CGameDialog::kOkId));
    ASSERT_NO_FATAL_FAILURE(PressLookAndShots(board, match, false));
    ASSERT_NO_FATAL_FAILURE(LeaveByBack(match, BUTTON_BACK, [&] { return board->IsPaused(); }));
    ASSERT_TRUE(UntilDone([&] { return OnScreen<CSelectLevelScreen>() && !app->GetLoadScreen(); }, false));
    BackToTheMenu();

    // A pairs level: its look and the click back, Back.
    const std::string pairsPlace = "a pairs level";
    OpenLevel("data/configs/level_4.xml", pairsPlace + ": its story");
    CPairBoard* pairs = LoadedBoard<CPairBoard>();
    ASSERT_NE(pairs, nullptr);
    ClickThroughStory([&] { return pairs->IsComicsPlaying(); });
    ASSERT_TRUE(UntilDone([&] { return pairs->slideOffset == 0 && !pairs->IsPaused(); }));
    TakeInventory(pairsPlace);
    Press(pairsPlace, button(CPairBoard::kEyeButtonId));
    EXPECT_EQ(pairs->GetState(), PAIRS_LOOKING);
    Clicking(pairsPlace, "click: while looking");
    ClickAt(512, 400);
    Updates(2);
    EXPECT_EQ(pairs->GetState(), PAIRS_PLAYING);
    ASSERT_NO_FATAL_FAILURE(LeaveByBack(pairsPlace, CPairBoard::kBackButtonId, [&] { return pairs->IsPaused(); }));
    ASSERT_TRUE(UntilDone([&] { return OnScreen<CSelectLevelScreen>() && !app->GetLoadScreen(); }, false));
    BackToTheMenu();

    // The last level, a picture puzzle (it has no look): Back.
    const std::string puzzlePlace = "the last level (a puzzle)";
    OpenLevel("data/configs/level_28.xml", puzzlePlace + ": its story");
    CPuzzleBoard* puzzle = LoadedBoard<CPuzzleBoard>();
    ASSERT_NE(puzzle, nullptr);
    ASSERT_TRUE(UntilDone([&] { return puzzle->slideOffset == 0; }, false));
    ClickThroughStory([&] { return puzzle->IsComicsPlaying(); });
    ASSERT_TRUE(UntilDone([&] { return !puzzle->IsPaused(); }));
    TakeInventory(puzzlePlace);
    ASSERT_NO_FATAL_FAILURE(LeaveByBack(puzzlePlace, CPuzzleBoard::kBackButtonId, [&] { return puzzle->IsPaused(); }));
    ASSERT_TRUE(UntilDone([&] { return OnScreen<CSelectLevelScreen>() && !app->GetLoadScreen(); }, false));
    BackToTheMenu();

    // The races' screen: its Back, then every race, the first with its look and shots.
    const std::string racesPlace = "the races' screen";
    const auto toTheRaces = [&] {
        checks->Step(racesPlace);
        Click(Menu()->GetButton(CMainMenuScreen::COMPETITION_BUTTON));
        return UntilDone([&] { return OnScreen<CCompetitionScreen>() && !app->GetLoadScreen(); }, false);
    };
    // The last race opens once the last level is won.
    app->GetUserProfiles()->RecordLevelResult("data/configs/level_28.xml", u"gold");
    ASSERT_TRUE(toTheRaces());
    Updates(100);
    TakeInventory(racesPlace);
    Press(racesPlace, button(CCompetitionScreen::kBackId));
    ASSERT_TRUE(UntilDone([&] { return OnScreen<CMainMenuScreen>() && !app->GetLoadScreen(); }, false));
    Updates(100);
    ASSERT_TRUE(toTheRaces());
    Updates(100);
    for (int id = 1; id <= CCompetitionScreen::kCompetitionCount; ++id) {
        SCOPED_TRACE("race " + std::to_string(id));
        CCompetitionScreen* races = OnScreen<CCompetitionScreen>();
        ASSERT_NE(races, nullptr);
        ASSERT_FALSE(races->GetButton(id)->disabled) << "a player who played every level has every race";
        Press(racesPlace, button(id));
        CSimpleBoard* race = LoadedBoard<CSimpleBoard>();
        ASSERT_NE(race, nullptr);
        ASSERT_TRUE(UntilDone([&] { return race->slideOffset == 0; }, false));
        if (id == 1) {
            EXPECT_TRUE(race->HasRealOpponent());
            TakeInventory("a race");
            ASSERT_NO_FATAL_FAILURE(PressLookAndShots(race, "a race", true));
        }
        ASSERT_NO_FATAL_FAILURE(LeaveByBack("a race", BUTTON_BACK, [&] { return race->IsPaused(); }));
        ASSERT_TRUE(UntilDone([&] { return OnScreen<CCompetitionScreen>() && !app->GetLoadScreen(); }, false));
        Updates(50);
    }
    BackToTheMenu();

    TakeInventory("the main menu");
    Press("the main menu", button(CMainMenuScreen::EXIT_BUTTON));
    EXPECT_TRUE(app->shutDown);

    for (const WatchedControl& row : WatchedControls())
        if (row.pressedBy.empty()) {
            EXPECT_TRUE(pressed.count(row.place + ": " + row.key)) << row.place << ": " << row.name << " not pressed";
        }
}

// The watch itself: a read through the opener, an entry of the archive and a
// picture decoded on the main thread are noted with their step; the same on
// another thread, a paused read and the allowed ones are not.
TEST_F(EveryFlowChecksTest, TheMainThreadWatchNotesEveryKindOfReadOnTheMainThreadOnly)
{
    // Its own watch, alone.
    flowChecks.reset();
    ASSERT_TRUE(pak->LoadPakFile("main.pak"));
    const std::string level = "data/configs/level_1.xml";
    const std::string picture = "images/menu/background";
    const auto readAll = [&] {
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(level));
        EXPECT_NE(root, nullptr);
        std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage(picture, false));
        EXPECT_NE(image, nullptr);
        std::vector<uint8_t> bytes;
        platform::ReadFileWithin(platform::files::kProfiles, level, bytes);
    };
    {
        testsupport::MainThreadReadWatch watch;
        watch.SetStep("elsewhere");
        platform::StartThread(readAll).join();
        {
            testsupport::MainThreadReadWatch::Pause own;
            readAll();
        }
        watch.AllowPlayerFiles(true);
        watch.SetStep("here");
        readAll();
        const std::string lines = watch.Describe();
        EXPECT_NE(lines.find("[here] XML data files " + level), std::string::npos) << lines;
        // The picture from the archive: its entry opened and decoded.
        EXPECT_NE(
            lines.find("[here] pictures: " + picture + ": decoded background.jpg 786432 pixels (2 names looked for)\n"),
            std::string::npos)
            << lines;
        // The profiles' row allowed while the start is under way.
        EXPECT_EQ(lines.find("profiles"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("elsewhere"), std::string::npos) << lines;
        watch.AllowPlayerFiles(false);
        watch.Clear();
        readAll();
        EXPECT_NE(watch.Describe().find("[here] profiles " + level), std::string::npos) << watch.Describe();
    }
}

} // namespace
