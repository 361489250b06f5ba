// Drives the whole game headless on the data set the build makes, as a player
// does: mouse and key input goes in as window messages at the window points
// that show the design points asked for (full screen, the picture is scaled and
// centred), passes the application's own queue, and the game runs on fixed
// updates. Waits are
// bounded by a number of updates, so that a flow that cannot go on fails
// instead of hanging; the steps that wait for a group's loading thread are not
// counted (only a hang, gametest::kHangDeadline, ends such a wait).
#pragma once

#include "tests/game/screens/FlowChecks.h"
#include "tests/game/screens/MenuDataFixture.h"
#include "tests/game/screens/WindowMessages.h"
#include "tests/support/OpenWatch.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/InputRecords.h"
#include "framework/platform/Messages.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/PairBoard.h"
#include "game/levels/PairCard.h"
#include "game/levels/PairManager.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/GameDialog.h"
#include "game/screens/HelpDialog.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace gametest {

class EndToEndTest : public MenuDataTest {
protected:
    CSimpleBoard* MatchBoard() { return dynamic_cast<CSimpleBoard*>(app->GetBoard()); }

    // Closes a help that has popped in as a player does: its OK, or, while it
    // points at a cell to press, a click on that cell.
    bool AnswerHelp()
    {
        auto* help = dynamic_cast<CHelpDialog*>(app->GetDialog(DIALOG_HELP));
        if (!help || !help->IsShown())
            return false;
        if (!help->IsCellClickMode()) {
            Glance(help);
            Click(help->GetOkButton());
            return true;
        }
        CCellManager* cells = MatchBoard() ? MatchBoard()->GetCellManager() : nullptr;
        for (int r = 0; cells && r < cells->GetRows(); ++r)
            for (int c = 0; c < cells->GetColumns(); ++c) {
                CCell* cell = cells->GetCell(c, r);
                if (!cell)
                    continue;
                const auto [cx, cy] = cell->GetCentre();
                ClickAt(static_cast<int>(cx), static_cast<int>(cy));
                if (help->IsClosing())
                    return true;
            }
        return false;
    }

    // Steps until `done` holds, closing the helps that pop in on the way.
    bool UntilAnswering(const std::function<bool()>& done, int maxSteps)
    {
        return Until([&] { return done() || (AnswerHelp(), false); }, maxSteps);
    }

    // Turns every pair on the grid, as a player who remembers the cards does.
    void TurnAllPairs(CPairBoard* board)
    {
        CPairManager* cards = board->GetCards();
        std::map<std::string, std::vector<CPairCard*>> byName;
        for (int column = 0; column < cards->GetWidth(); ++column)
            for (int row = 0; row < cards->GetHeight(); ++row)
                if (CPairCard* card = cards->GetCell(column, row))
                    byName[card->GetConfig().name].push_back(card);
        for (auto& [name, list] : byName)
            for (size_t i = 0; i + 1 < list.size(); i += 2) {
                UntilAnswering([&] { return !board->IsPaused(); }, 3000);
                for (CPairCard* card : { list[i], list[i + 1] }) {
                    const auto [x, y] = card->GetCenter();
                    ClickAt(static_cast<int>(x), static_cast<int>(y));
                }
                Updates(43); // both cards turn back or fly away
            }
    }

    // Carries every loose piece to its place: the piece on top of the heaps is
    // picked up at one of its visible points, moved by the distance to its
    // place, and dropped there.
    void SolvePuzzle(CPuzzleBoard* board)
    {
        CPuzzleManager* pieces = board->GetPieces();
        for (int guard = 0; guard < 200 && !pieces->AllPlaced(); ++guard) {
            CPuzzlePiece* top = nullptr;
            for (const auto& piece : pieces->GetPieces())
                if (!piece->IsPlaced())
                    top = piece.get();
            if (!top)
                return;
            int px = -1, py = -1;
            const int w = top->GetImage()->GetWidth(), h = top->GetImage()->GetHeight();
            for (int dy = h / 2, step = 0; step < h && px < 0; ++step, dy = (dy + 3) % h)
                for (int dx = 0; dx < w && px < 0; dx += 3)
                    if (top->HitTest(top->GetX() + static_cast<float>(dx), top->GetY() + static_cast<float>(dy))) {
                        px = static_cast<int>(top->GetX()) + dx;
                        py = static_cast<int>(top->GetY()) + dy;
                    }
            if (px < 0)
                return;
            ClickAt(px, py);
            CPuzzlePiece* held = pieces->GetHeld();
            if (!held)
                return;
            const int tx = px + static_cast<int>(held->GetTargetX() - held->GetX());
            const int ty = py + static_cast<int>(held->GetTargetY() - held->GetY());
            MoveTo(tx, ty);
            Updates(1);
            ClickAt(tx, ty);
            Updates(1);
        }
    }

    // Every play is watched: nothing may open a file of the game's folder or the
    // player's folders to read it but the opener (tests/support/OpenWatch.h);
    // every thread the game starts comes through platform::StartThread, and the
    // main thread reads no game data once the window exists (FlowChecks.h).
    void SetUp() override
    {
        MenuDataTest::SetUp();
        watch = std::make_unique<testsupport::OpenWatch>(
            std::vector<std::string> { REEFCAST_GAME_FOLDER, folder.Path() });
        flowChecks = std::make_unique<FlowChecks>(app);
    }

    void TearDown() override
    {
        if (flowChecks) {
            // Shut down while the game is still there to say its window exists.
            flowChecks->Step("the shut-down");
            if (app)
                app->RequestShutdown();
            app.reset();
            flowChecks->Expect();
            flowChecks.reset();
        }
        MenuDataTest::TearDown();
        if (watch) {
            EXPECT_TRUE(watch->Opens().empty())
                << "files of the game's or the player's folders opened around the opener:\n"
                << watch->Describe();
        }
        watch.reset();
    }

    // Starts the game with nothing in the user's folders; the load of the menu's
    // group is drawn without its pictures (the first load of a run draws none).
    void StartFresh()
    {
        app = MakeApp(std::make_unique<GameScreenSet>());
        app->programFolder = REEFCAST_GAME_FOLDER;
        gShowLogos = true;
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        SwitchToTheDesktopsDepth(*app);
    }

    // Hands the window system's messages to the application and lets it
    // dispatch every one it queued.
    void Pump() { PumpWindowMessages(*app); }

    // One step of the game: while a group loads, the application's own loop
    // (which takes up the loading thread's end); else one update without
    // drawing (a software-drawn frame costs far more than an update).
    void Step()
    {
        Pump();
        if (app->shutDown)
            return;
        if (!app->loadingHandled.load()) {
            // The loading thread runs by wall time: the loop waits for it
            // without counting updates, so that the game sees as many on every run.
            if (app->loadingStarted.load() && !app->loadingDone.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
            if (LoadScreenView* loading = app->GetLoadScreen())
                loading->SetVisible(false);
            app->StepStateMachine(nullptr);
            return;
        }
        app->RunFrameUpdate();
        app->ProcessDeferredDeletes();
    }

    void Updates(int count)
    {
        for (int i = 0; i < count && !app->shutDown; ++i)
            Step();
    }

    // Steps until `done` holds; false when it did not within the bound of the
    // game's own steps (those waiting for a loading thread are not counted).
    bool Until(const std::function<bool()>& done, int maxSteps = 5000)
    {
        return StepGameUntil(*app, done, maxSteps, [this] { Step(); });
    }

    template <typename Screen> Screen* OnScreen()
    {
        for (Widget* widget : app->widgetManager->Children())
            if (auto* screen = dynamic_cast<Screen*>(widget))
                return screen;
        return nullptr;
    }

    template <typename Screen> Screen* WaitForScreen(int maxSteps = 200000)
    {
        Until([&] { return OnScreen<Screen>() != nullptr && !app->GetLoadScreen(); }, maxSteps);
        return OnScreen<Screen>();
    }

    CGameDialog* Dialog(int id) { return dynamic_cast<CGameDialog*>(app->GetDialog(id)); }

    // Waits until the dialog has popped in; null when it never did.
    CGameDialog* WaitForDialog(int id, int maxSteps = 3000)
    {
        Until([&] { return Dialog(id) && Dialog(id)->IsShown(); }, maxSteps);
        return Dialog(id) && Dialog(id)->IsShown() ? Dialog(id) : nullptr;
    }

    bool WaitUntilGone(int id, int maxSteps = 3000)
    {
        return Until([&] { return app->GetDialog(id) == nullptr; }, maxSteps);
    }

    // Input at design points, through the window's messages.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        Windows().PushMessage(platform::MessageRecord { app->mainWindow, message, wParam, lParam });
    }

    // The window point that the display maps onto the design point (x, y).
    intptr_t At(int x, int y) const
    {
        const WidgetManager& widgets = *app->widgetManager;
        const WidgetRect& window = widgets.windowArea;
        const WidgetRect& design = widgets.designArea;
        if (window.width <= 0 || window.height <= 0 || design.width <= 0 || design.height <= 0)
            return platform::MakePointParam(x, y);
        const int wx = (x - design.x) * window.width / design.width + window.x;
        const int wy = (y - design.y) * window.height / design.height + window.y;
        // The way back rounds down: the nearby point that lands on (x, y).
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                int32_t px = wx + dx, py = wy + dy;
                widgets.RemapMousePoint(px, py);
                if (px == x && py == y)
                    return platform::MakePointParam(wx + dx, wy + dy);
            }
        return platform::MakePointParam(wx, wy);
    }

    void MoveTo(int x, int y)
    {
        Post(platform::WM_MOUSEMOVE, 0, At(x, y));
        Pump();
    }

    void ClickAt(int x, int y)
    {
        Post(platform::WM_MOUSEMOVE, 0, At(x, y));
        Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, At(x, y));
        Post(platform::WM_LBUTTONUP, 0, At(x, y));
        Pump();
    }

    // A player clicks on what a drawn frame showed, and some widgets show their
    // buttons in their first paint; the steps here draw no frames (a software
    // frame costs far more than an update), so the widget is painted once where
    // nothing shows.
    static void Glance(Widget* widget)
    {
        MemoryImage scratch(nullptr);
        scratch.SetSize(1, 1);
        Graphics g(&scratch);
        widget->Paint(&g);
    }

    void Click(Widget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ClickAt(widget->x + widget->width / 2, widget->y + widget->height / 2);
    }

    // Waits for the dialog, then clicks its OK (or Cancel) button and waits for it to leave.
    bool Answer(int id, bool ok = true)
    {
        CGameDialog* dialog = WaitForDialog(id);
        if (!dialog)
            return false;
        CButton* button = ok ? dialog->GetOkButton() : dialog->GetCancelButton();
        if (!button)
            return false;
        Glance(dialog);
        Click(button);
        return WaitUntilGone(id);
    }

    void TypeText(const std::string& utf8)
    {
        Windows().PushText(app->mainWindow, utf8);
        Pump();
    }

    void Key(uint32_t virtualKey)
    {
        platform::KeyEvent key;
        key.virtualKey = virtualKey;
        key.down = true;
        Windows().PushKey(app->mainWindow, key);
        key.down = false;
        Windows().PushKey(app->mainWindow, key);
        Pump();
    }

    // The platform's close request of the main window.
    void CloseWindow()
    {
        Post(platform::WM_CLOSE, 0, 0);
        Pump();
    }

    std::unique_ptr<testsupport::OpenWatch> watch;
    std::unique_ptr<FlowChecks> flowChecks;
};

} // namespace gametest
