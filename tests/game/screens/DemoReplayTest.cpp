// A whole session of the game recorded as a demo and played back headless: a
// match-three, a pairs and a puzzle level played by input from the level map.
// The playback shows the same frames as the recording, one for one, and two
// playbacks of the demo leave the same profile file.
#include "game/app/GameAppFixture.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/Image.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Messages.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ParticleRandom.h"
#include "game/app/UserProfileManager.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/PairBoard.h"
#include "game/levels/PairCard.h"
#include "game/levels/PairManager.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/GameButton.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/SelectLevelScreen.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform;

template <typename Screen> Screen* OnScreen(GameApp& app)
{
    for (Widget* widget : app.widgetManager->Children())
        if (auto* screen = dynamic_cast<Screen*>(widget))
            return screen;
    return nullptr;
}

// The player's input for one recording: each update it looks at the game and,
// when the game waits for the next move of the script, pushes that move's
// window messages. Done once the window was asked to close.
class SessionScript {
public:
    SessionScript(GameApp& app, platform::HeadlessWindowSystem& windows)
        : app(app)
        , windows(windows)
    {
    }

    bool Done() const { return step == Step::Closed; }
    const char* StepName() const { return kStepNames[static_cast<int>(step)]; }

    void BeforeUpdate()
    {
        ++sinceStepBegan;
        // A help that opens on the way is read and closed with its button.
        if (auto* help = dynamic_cast<CGameDialog*>(app.GetDialog(DIALOG_HELP)); help && help->IsShown()) {
            CButton* ok = help->GetOkButton();
            if (helpPointed == 0)
                Mouse(WM_MOUSEMOVE, ok->x + ok->width / 2, ok->y + ok->height / 2);
            else if (helpPointed == 10)
                Click(ok->x + ok->width / 2, ok->y + ok->height / 2);
            ++helpPointed;
            return;
        }
        helpPointed = 0;
        switch (step) {
        case Step::Menu:
        case Step::MenuAgain:
            // The player's window comes to the front.
            if (step == Step::Menu && sinceStepBegan == 1)
                windows.SetActiveWindowFromOutside(app.mainWindow);
            // The pointer moves now and then, as a player's does: an idle menu dims.
            if (auto* menu = OnScreen<CMainMenuScreen>(app); menu && app.loadingHandled && !app.GetLoadScreen()) {
                if (!gShowLogos && menu->GetButton(CMainMenuScreen::PLAY_BUTTON)->visible
                    && menu->GetScreenAlpha() >= 255 && !app.GetDialog(DIALOG_OPTIONS) && Settled(20)) {
                    if (step == Step::Menu)
                        ClickWidget(menu->GetButton(CMainMenuScreen::OPTIONS_BUTTON), Step::Options);
                    else
                        ClickWidget(menu->GetButton(CMainMenuScreen::PLAY_BUTTON), Step::MatchThreeIcon);
                } else if (sinceStepBegan % 50 == 0) {
                    Mouse(WM_MOUSEMOVE, 600, 600 + sinceStepBegan % 100);
                }
            }
            break;
        case Step::Options:
            // The music goes down to a quarter on its slider, which the profile keeps.
            if (auto* options = dynamic_cast<COptionsDialog*>(app.GetDialog(DIALOG_OPTIONS));
                options && options->IsShown() && Settled(10)) {
                if (moves == 0) {
                    CMySlider* slider = options->GetMusicSlider();
                    const auto [x, y] = Origin(slider);
                    Click(x + slider->width / 4, y + slider->height / 2);
                    moves = 1;
                    sinceStepBegan = 0;
                } else {
                    ClickWidget(options->GetOkButton(), Step::MenuAgain);
                }
            }
            break;
        case Step::MatchThreeIcon:
            ChooseOnMap("data/configs/level_2.xml", Step::MatchThree);
            break;
        case Step::MatchThree:
            PlayMatchThree();
            break;
        case Step::PairsIcon:
            ChooseOnMap("data/configs/level_4.xml", Step::Pairs);
            break;
        case Step::Pairs:
            PlayPairs();
            break;
        case Step::PuzzleIcon:
            ChooseOnMap("data/configs/level_7.xml", Step::Puzzle);
            break;
        case Step::Puzzle:
            PlayPuzzle();
            break;
        case Step::LeaveLevel:
            // The pointer rests on the button before it is pressed.
            if (auto* dialog = dynamic_cast<CGameDialog*>(app.GetDialog(DIALOG_EXIT)); dialog && dialog->IsShown()) {
                CButton* ok = dialog->GetOkButton();
                if (moves == 0) {
                    Mouse(WM_MOUSEMOVE, ok->x + ok->width / 2, ok->y + ok->height / 2);
                    moves = 1;
                    sinceStepBegan = 0;
                } else if (Settled(10)) {
                    ClickWidget(ok, afterLeaving);
                }
            }
            break;
        case Step::Close:
            if (OnScreen<CSelectLevelScreen>(app) && !app.GetLoadScreen() && Settled(20)) {
                windows.PushMessage(platform::MessageRecord { app.mainWindow, WM_CLOSE, 0, 0 });
                Begin(Step::Closed);
            }
            break;
        case Step::Closed:
            break;
        }
    }

private:
    enum class Step {
        Menu,
        Options,
        MenuAgain,
        MatchThreeIcon,
        MatchThree,
        PairsIcon,
        Pairs,
        PuzzleIcon,
        Puzzle,
        LeaveLevel,
        Close,
        Closed
    };
    static constexpr const char* kStepNames[] = { "menu", "options", "menu again", "match-three icon", "match-three",
        "pairs icon", "pairs", "puzzle icon", "puzzle", "leave level", "close", "closed" };

    void Begin(Step next)
    {
        step = next;
        sinceStepBegan = 0;
        moves = 0;
    }
    bool Settled(int updates) const { return sinceStepBegan >= updates; }

    void Mouse(uint32_t message, int x, int y)
    {
        windows.PushMessage(platform::MessageRecord {
            app.mainWindow, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0u, WindowPoint(x, y) });
    }
    // The window point that the window maps onto the design point (x, y).
    intptr_t WindowPoint(int x, int y) const
    {
        const WidgetManager& widgets = *app.widgetManager;
        const WidgetRect& window = widgets.windowArea;
        const WidgetRect& design = widgets.designArea;
        if (window.width <= 0 || window.height <= 0 || design.width <= 0 || design.height <= 0)
            return MakePointParam(x, y);
        const int wx = (x - design.x) * window.width / design.width + window.x;
        const int wy = (y - design.y) * window.height / design.height + window.y;
        // The way back rounds down: the nearby point that lands on (x, y).
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                int32_t px = wx + dx, py = wy + dy;
                widgets.RemapMousePoint(px, py);
                if (px == x && py == y)
                    return MakePointParam(wx + dx, wy + dy);
            }
        return MakePointParam(wx, wy);
    }
    void Click(int x, int y)
    {
        Mouse(WM_MOUSEMOVE, x, y);
        Mouse(WM_LBUTTONDOWN, x, y);
        Mouse(WM_LBUTTONUP, x, y);
    }
    // The widget's top left corner in design points.
    static std::pair<int, int> Origin(const Widget* widget)
    {
        int x = widget->x, y = widget->y;
        for (WidgetContainer* parent = widget->parent; parent; parent = parent->parent) {
            if (auto* container = dynamic_cast<Widget*>(parent)) {
                x += container->x;
                y += container->y;
            }
        }
        return { x, y };
    }
    void ClickWidget(Widget* widget, Step next)
    {
        const auto [x, y] = Origin(widget);
        Click(x + widget->width / 2, y + widget->height / 2);
        Begin(next);
    }
    void Escape(Step next)
    {
        windows.PushMessage(platform::MessageRecord { app.mainWindow, WM_KEYDOWN, 27, 0 });
        windows.PushMessage(platform::MessageRecord { app.mainWindow, WM_KEYUP, 27, 0 });
        afterLeaving = next;
        Begin(Step::LeaveLevel);
    }

    // The level map: the pointer rests on the level's icon, at the place the map
    // gives it, until the map marks it; then the icon is clicked.
    void ChooseOnMap(const std::string& path, Step next)
    {
        auto* map = OnScreen<CSelectLevelScreen>(app);
        if (!map || app.GetLoadScreen() || map->GetScreenAlpha() < 255)
            return;
        const std::vector<LevelIconEntry>& levels = map->GetLevels();
        const auto icon = std::find_if(
            levels.begin(), levels.end(), [&](const LevelIconEntry& level) { return level.config == path; });
        ASSERT_NE(icon, levels.end()) << path;
        const int x = static_cast<int>(icon->x), y = static_cast<int>(icon->y);
        if (map->GetHoveredPath() != path) {
            if (sinceStepBegan % 20 == 0)
                Mouse(WM_MOUSEMOVE, x, y);
            return;
        }
        Click(x, y);
        Begin(next);
    }

    // Two swaps of the move the board itself would hint at, then the level is left.
    void PlayMatchThree()
    {
        auto* board = dynamic_cast<CSimpleBoard*>(app.GetBoard());
        if (!board || app.GetLoadScreen() || board->GetState() != SimpleBoardState::Playing)
            return;
        CCellManager* cells = board->GetCellManager();
        if (board->IsPaused() || board->slideOffset != 0 || cells->GetPhase() != PHASE_WAITING_FOR_MOVE
            || !cells->IsPlayersTurn() || !cells->AreAllCellsStill() || !Settled(30))
            return;
        if (moves == 2) {
            Escape(Step::PairsIcon);
            return;
        }
        const auto [first, second] = cells->GetHintPair();
        if (!first || !second)
            return;
        for (const CCell* cell : { first, second }) {
            const auto [x, y] = cell->GetCentre();
            Click(static_cast<int>(x), static_cast<int>(y));
        }
        ++moves;
        sinceStepBegan = 0;
    }

    // Two turns of two cards, taken in order along the first row.
    void PlayPairs()
    {
        auto* board = dynamic_cast<CPairBoard*>(app.GetBoard());
        if (!board || app.GetLoadScreen() || !Settled(80))
            return;
        if (board->GetState() == PAIRS_LOOKING) {
            Click(512, 384);
            sinceStepBegan = 0;
            return;
        }
        if (board->GetState() != PAIRS_PLAYING || board->slideOffset != 0 || board->IsPaused())
            return;
        if (moves == 2) {
            Escape(Step::PuzzleIcon);
            return;
        }
        CPairManager* cards = board->GetCards();
        int clicked = 0;
        for (int column = 0; column < cards->GetWidth() && clicked < 2; ++column)
            for (int row = 0; row < cards->GetHeight() && clicked < 2; ++row)
                if (CPairCard* card = cards->GetCell(column, row); card && (column + row) % 3 == moves) {
                    const auto [x, y] = card->GetCenter();
                    Click(static_cast<int>(x), static_cast<int>(y));
                    ++clicked;
                }
        ++moves;
        sinceStepBegan = 0;
    }

    // Two pieces picked up, carried to their places in a few moves, and put down.
    void PlayPuzzle()
    {
        auto* board = dynamic_cast<CPuzzleBoard*>(app.GetBoard());
        if (!board || app.GetLoadScreen() || !Settled(60) || board->GetState() != PUZZLE_PLAYING || board->IsPaused())
            return;
        if (moves == 2) {
            Escape(Step::Close);
            return;
        }
        const auto& pieces = board->GetPieces()->GetPieces();
        if (pieces.size() <= static_cast<size_t>(moves))
            return;
        const CPuzzlePiece& piece = *pieces[static_cast<size_t>(moves)];
        const int width = piece.GetImage() ? piece.GetImage()->GetWidth() : 0;
        const int height = piece.GetImage() ? piece.GetImage()->GetHeight() : 0;
        const int fromX = static_cast<int>(piece.GetX()) + width / 2,
                  fromY = static_cast<int>(piece.GetY()) + height / 2;
        const int toX = static_cast<int>(piece.GetTargetX()) + width / 2;
        const int toY = static_cast<int>(piece.GetTargetY()) + height / 2;
        Click(fromX, fromY);
        for (int i = 1; i <= 4; ++i)
            Mouse(WM_MOUSEMOVE, fromX + (toX - fromX) * i / 4, fromY + (toY - fromY) * i / 4);
        Click(toX, toY);
        ++moves;
        sinceStepBegan = 0;
    }

    GameApp& app;
    platform::HeadlessWindowSystem& windows;
    Step step = Step::Menu;
    Step afterLeaving = Step::Close;
    int sinceStepBegan = 0;
    int moves = 0;
    int helpPointed = 0; // updates since the pointer went to a help's button
};

class DemoReplayTest : public gametest::BuiltDataTest {
protected:
    void TearDown() override
    {
        app.reset();
        BuiltDataTest::TearDown();
    }

    void Start(const std::vector<std::string>& arguments)
    {
        platform::SetCommandLineArguments(arguments);
        // Each run starts as the process's first would, without the logos (a
        // timed picture show that costs a session more than it tells): the
        // effects shared by a run start afresh.
        gShowLogos = false;
        ResetParticleRandom();
        ResetSharedBoardEffects();
        pak = std::make_unique<PakInterface>();
        app = MakeApp(std::make_unique<GameScreenSet>());
        app->programFolder = REEFCAST_GAME_FOLDER;
        app->StartUp();
    }

    void End()
    {
        app.reset();
        pak.reset();
    }

    // A player who has played the campaign up to the puzzle level, switched the
    // helps off and plays in a window: the profile and settings every run of the
    // demo starts from.
    std::string PrepareProfile()
    {
        Start({ "reefcast" });
        CUserProfileManager* profiles = app->GetUserProfiles();
        while (profiles->GetUserCount() > 0)
            profiles->DeleteUser(std::u16string(profiles->GetUserAt(0).name));
        profiles->AddUser(u"Player");
        for (const char* flag : { "tutorial", "disable_tips", "competition_open_help" })
            profiles->SetFlag(flag, 1);
        for (const char* level : { "data\\configs\\level_0.xml", "data/configs/level_1.xml", "data/configs/level_2.xml",
                 "data/configs/level_3.xml", "data/configs/level_4.xml", "data/configs/level_5.xml",
                 "data/configs/level_6.xml" })
            profiles->RecordLevelResult(level, u"gold");
        const std::string path = CUserProfileManager::GetFilePath();
        app->windowed = true;
        End();
        return ReadProfile(path);
    }

    // Runs the game until the session script has closed it (recording) or the
    // demo has been played to its end, and returns the hashes of the frames it
    // presented.
    std::vector<uint64_t> Run(const std::vector<std::string>& arguments, bool script)
    {
        platform::HeadlessDisplaySystem& display = headless->HeadlessDisplay();
        display.SetFrameHashing(true);
        const size_t before = display.FrameHashes().size();
        Start(arguments);
        EXPECT_TRUE(app->windowedNow);
        SessionScript session(*app, Windows());
        // A playback that went astray would run on by itself: it stops a little
        // after the recording's end.
        // The steps taken while a group's loading thread runs are as many as its
        // pace asks for: only the others count, and a hang's deadline bounds all.
        const gametest::HangDeadline hang;
        for (int step = 0, counted = 0; counted < 200000 && !app->shutDown && !hang.Passed()
             && (script || app->updateCount < updatesRecorded + 100);
             ++step) {
            if (!gametest::LoadingThreadRuns(*app))
                ++counted;
            if (script)
                session.BeforeUpdate();
            // The clock of a machine that presents a frame every other update:
            // half the frames to paint, at the same updates in every run.
            if (step % 2 == 0)
                Clock().Advance(15);
            app->AdvanceOneStep();
        }
        EXPECT_TRUE(app->shutDown) << "the session stopped at: " << session.StepName();
        if (script) {
            EXPECT_TRUE(session.Done()) << "the session stopped at: " << session.StepName();
            updatesRecorded = app->updateCount;
        } else {
            EXPECT_EQ(app->updateCount, updatesRecorded);
        }
        End();
        display.SetFrameHashing(false);
        return std::vector<uint64_t>(
            display.FrameHashes().begin() + static_cast<std::ptrdiff_t>(before), display.FrameHashes().end());
    }

    static std::string ReadProfile(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadFileWithin(platform::files::kDemo, path, bytes)) << path;
        return std::string(bytes.begin(), bytes.end());
    }

    std::unique_ptr<GameApp> app;
    int updatesRecorded = 0;
};

// One recording, then two playbacks of it, each from the profile the recording
// started from.
TEST_F(DemoReplayTest, APlaybackShowsTheRecordedFramesAndLeavesTheSameProfile)
{
    const std::string profile = PrepareProfile();
    const std::string path = CUserProfileManager::GetFilePath();

    const std::vector<uint64_t> recorded = Run({ "reefcast", "-record" }, true);
    ASSERT_FALSE(recorded.empty());
    const std::string afterRecording = ReadProfile(path);
    EXPECT_NE(afterRecording, profile); // the music volume chosen in the options

    ASSERT_TRUE(platform::WriteFileAtomically(path, profile.data(), profile.size()));
    const std::vector<uint64_t> played = Run({ "reefcast", "-play" }, false);
    for (size_t frame = 0; frame < std::min(recorded.size(), played.size()); ++frame)
        ASSERT_EQ(played[frame], recorded[frame]) << "frame " << frame << " of " << recorded.size();
    ASSERT_EQ(played.size(), recorded.size());
    const std::string afterFirst = ReadProfile(path);
    EXPECT_EQ(afterFirst, afterRecording);

    // The same demo played once more leaves "data.dat" byte for byte as the first
    // playback did.
    ASSERT_TRUE(platform::WriteFileAtomically(path, profile.data(), profile.size()));
    Run({ "reefcast", "-play" }, false);
    EXPECT_EQ(ReadProfile(path), afterFirst);
}

} // namespace
