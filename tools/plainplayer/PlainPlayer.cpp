// The plain player: its way through the menu to a level, its move search and
// its clicks.
#include "tools/plainplayer/PlainPlayer.h"

#include "framework/widgets/WidgetManager.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <algorithm>

// Plays match-three levels by running frame updates and sending mouse events to the widgets.
// ReachMenuAsNewPlayer and OpenLevelFromMenu bring the game to a level, the functions in
// plainmoves choose a move by reading the board, and PlainPlayer turns that choice into clicks.
// PlayToTheEnd ties it together: wait until the board takes a move, play one turn, update, repeat.
// The waiting loops here are bounded by a number of updates, so a stuck game ends them. An update
// can replace the board, which is why the player keeps comparing its pointer with the app's
// current board.
bool UpdateUntil(GameApp& app, const std::function<bool()>& done, int updates)
{
    for (int i = 0; i < updates; ++i) {
        if (done())
            return true;
        if (app.shutDown || !UpdateAfterLoading(app))
            return false;
    }
    return done();
}

bool ReachMenuAsNewPlayer(GameApp& app)
{
    CUserProfileManager* profiles = app.GetUserProfiles();
    // Removes whatever profiles are there, so that the new one is the only one. The name is copied
    // into a string of its own because it belongs to the profile being deleted.
    while (profiles->GetUserCount() > 0)
        profiles->DeleteUser(std::u16string(profiles->GetUserAt(0).name));
    profiles->AddUser(u"Player");
    profiles->SetFlag("disable_tips", 1);
    // The menu group alone is not enough: loading must also be finished and handled and the load
    // screen gone. The bound of 100000 updates is 1000 seconds of game time.
    return UpdateUntil(
        app,
        [&] {
            return app.GetCurrentGroup() == "Menu" && app.loadingDone.load() && app.loadingHandled.load()
                && !app.GetLoadScreen();
        },
        100000);
}

CSimpleBoard* OpenLevelFromMenu(GameApp& app, const std::string& path, uint32_t seed)
{
    // The menu leaves the screen first, as the level map's buttons make it.
    for (Widget* widget : app.widgetManager->Children())
        if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
            // The loop ends right after the removal, so it does not step on through a child list
            // that the removal may have changed.
            menu->RemoveFromScreen();
            break;
        }
    app.StartLevel(path, true);
    return WaitForLevelInPlace(app, path, seed);
}

// Must be built before any part is taken, since these counts are what Missing compares against
// later. Goals with no part on the grid are left out, so a level without parts has an empty tally.
GoalPartTally::GoalPartTally(CSimpleBoard* board)
{
    for (const auto& [name, count] : board->GetPlayerGoals())
        if (const int parts = Held(board, name); parts > 0)
            dealt.push_back({ name, parts });
}

// With 3 parts dealt, 1 held and 1 credited, the result is 1; with none held and 4 credited it is
// -1. Text is appended to `why`, which is not cleared first.
int GoalPartTally::Missing(CSimpleBoard* board, std::string* why) const
{
    int missing = 0;
    for (const auto& [name, parts] : dealt) {
        const auto credited = board->GetPlayerCollected().find(name);
        const int held = Held(board, name);
        // A kind that has no entry among the collected goals yet counts as zero.
        const int counted = credited == board->GetPlayerCollected().end() ? 0 : credited->second;
        if (held + counted != parts) {
            missing += parts - held - counted;
            if (why)
                *why += name + ": " + std::to_string(held) + " on the grid or sinking, " + std::to_string(counted)
                    + " credited, of " + std::to_string(parts) + "; ";
        }
    }
    return missing;
}

int GoalPartTally::Held(CSimpleBoard* board, const std::string& name)
{
    CCellManager* cells = board->GetCellManager();
    const auto isPart
        = [&](const CCell* cell) { return cell && cell->GetConfig().collectPart && cell->Kind().Name() == name; };
    int count = 0;
    for (int r = 0; r < cells->GetRows(); ++r)
        for (int c = 0; c < cells->GetColumns(); ++c)
            count += isPart(cells->GetCell(c, r)) ? 1 : 0;
    // A part that has left the grid but is not yet credited is found in this list; without it,
    // such a part would be reported missing while it sinks.
    for (const CCell* cell : cells->GetLeavingCells())
        count += isPart(cell) ? 1 : 0;
    return count;
}

namespace plainmoves {

std::vector<std::string> OpenGoals(CSimpleBoard* board)
{
    std::vector<std::string> open;
    for (const auto& [name, count] : board->GetPlayerGoals())
        if (board->IsPlayerGoalOpen(name))
            open.push_back(name);
    return open;
}

bool TakesAMove(CSimpleBoard* board)
{
    CCellManager* cells = board->GetCellManager();
    return board->GetState() == SimpleBoardState::Playing && !board->IsPaused()
        && cells->GetPhase() == PHASE_WAITING_FOR_MOVE && cells->IsPlayersTurn() && cells->AreAllCellsStill()
        && board->slideOffset == 0;
}

// Looks first for something to clear under a part that has to sink, and only then for cells of an
// open goal's own kind. Stones and parts are not chosen in either search.
CCell* GoalCell(CSimpleBoard* board)
{
    CCellManager* cells = board->GetCellManager();
    const std::vector<std::string> open = OpenGoals(board);
    const auto hittable
        = [](const CCell* cell) { return cell && !cell->GetConfig().stone && !cell->GetConfig().collectPart; };
    for (int r = 0; r < cells->GetRows(); ++r)
        for (int c = 0; c < cells->GetColumns(); ++c) {
            const CCell* part = cells->GetCell(c, r);
            if (!part || !part->GetConfig().collectPart
                || std::find(open.begin(), open.end(), part->Kind().Name()) == open.end())
                continue;
            // Walks down from the part past empty places, stones and other parts. With a part in
            // row 2, a stone in row 3 and a coin in row 4, the coin is returned. If nothing below
            // can be hit, the next part is tried.
            for (int below = r + 1; below < cells->GetRows(); ++below)
                if (CCell* cell = cells->GetCell(c, below); hittable(cell))
                    return cell;
        }
    // The order of the goals outranks the row: a cell of the first open goal near the top is taken
    // before one of the second goal at the bottom.
    for (const std::string& name : open)
        for (int r = cells->GetRows() - 1; r >= 0; --r)
            for (int c = 0; c < cells->GetColumns(); ++c)
                if (CCell* cell = cells->GetCell(c, r);
                    cell && cell->Kind().Name() == name && !cell->GetConfig().stone && !cell->GetConfig().collectPart)
                    return cell;
    return nullptr;
}

int ReadyShot(CSimpleBoard* board)
{
    for (int kind = 4; kind >= 1; --kind)
        if (ButtonWidget* button = board->GetShotButton(kind); button && button->visible && !button->disabled)
            return kind;
    return 0;
}

// Tries each swap on a table of kind names, never on the board itself, and scores the runs it
// would make. `first` and `second` are written only when a better swap is found, so they keep the
// caller's values when the result is false.
bool BestSwap(CSimpleBoard* board, CCell*& first, CCell*& second)
{
    CCellManager* cells = board->GetCellManager();
    const int columns = cells->GetColumns();
    const int rows = cells->GetRows();
    // One name per place, row by row: with 8 columns, column 3 of row 2 is index 19. An empty name
    // marks a place that cannot be part of a run, that is, an empty one, a stone or a goal part.
    std::vector<std::string> kinds(static_cast<size_t>(columns * rows));
    std::vector<std::pair<int, int>> parts;
    const std::vector<std::string> open = OpenGoals(board);
    const auto isOpen
        = [&](const std::string& name) { return std::find(open.begin(), open.end(), name) != open.end(); };
    const auto at = [&](int c, int r) -> std::string& { return kinds[static_cast<size_t>(r * columns + c)]; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (CCell* cell = cells->GetCell(c, r)) {
                const CCellConfig kind = cell->GetConfig();
                if (kind.collectPart && isOpen(kind.Name()))
                    parts.push_back({ c, r });
                // A locked cell keeps its name here although `movable` refuses it: it cannot be
                // swapped, but it can complete a run.
                if (!kind.stone && !kind.collectPart)
                    at(c, r) = kind.Name();
            }
    const auto movable = [&](int c, int r) {
        CCell* cell = cells->GetCell(c, r);
        return cell && !cell->GetConfig().stone && !cell->GetConfig().collectPart && !cell->GetConfig().locked;
    };
    // The places of the runs through (c, r) in the current kinds.
    const auto runsThrough = [&](int c, int r, std::vector<std::pair<int, int>>& out) {
        const std::string& name = at(c, r);
        // Empty names equal each other, so without this test neighbouring blank places would count
        // as a run.
        if (name.empty())
            return;
        for (const auto& [dc, dr] : { std::pair { 1, 0 }, std::pair { 0, 1 } }) {
            // `low` and `high` count the equal neighbours on either side of the place. One on each
            // side gives 1 + 1 + 1 = 3, the shortest run that counts.
            int low = 0, high = 0;
            while (c - (low + 1) * dc >= 0 && r - (low + 1) * dr >= 0
                && at(c - (low + 1) * dc, r - (low + 1) * dr) == name)
                ++low;
            while (c + (high + 1) * dc < columns && r + (high + 1) * dr < rows
                && at(c + (high + 1) * dc, r + (high + 1) * dr) == name)
                ++high;
            // Both directions are added separately, so a place where a row run and a column run
            // cross is listed twice and weighs double.
            if (low + high + 1 >= 3)
                for (int i = -low; i <= high; ++i)
                    out.push_back({ c + i * dc, r + i * dr });
        }
    };
    int best = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (const auto& [dc, dr] : { std::pair { 1, 0 }, std::pair { 0, 1 } }) {
                // Only the right and lower neighbours are tried, which covers each pair of
                // neighbours once.
                const int c2 = c + dc, r2 = r + dr;
                // The bounds are tested first, because `at` must not be given a place off the
                // grid. Two cells of the same kind are skipped, as swapping them changes nothing.
                if (c2 >= columns || r2 >= rows || !movable(c, r) || !movable(c2, r2) || at(c, r) == at(c2, r2))
                    continue;
                // The runs and the scores below are read from the swapped table, so it must stay
                // swapped until the scoring is done.
                std::swap(at(c, r), at(c2, r2));
                std::vector<std::pair<int, int>> removed;
                runsThrough(c, r, removed);
                runsThrough(c2, r2, removed);
                // Without parts, a run of three cells of an open goal scores 3 * (1 + 10) = 33.
                // With a part in row 2, a run of three other cells in row 5, one of them below the
                // part, scores 3 * (1 + 5) + 100 = 118.
                int score = 0;
                for (const auto& [rc, rr] : removed) {
                    // While a part has to sink, the lower rows are cleared
                    // first: that stirs the grid beneath it.
                    score += 1 + (parts.empty() ? 0 : rr);
                    if (isOpen(at(rc, rr)))
                        score += 10;
                    for (const auto& [pc, pr] : parts)
                        if (pc == rc && rr > pr)
                            score += 100;
                }
                // Undone before the next pair is tried, or later swaps would be judged on a grid
                // that does not exist.
                std::swap(at(c, r), at(c2, r2));
                // Strictly greater, so among equal scores the first swap in row order wins and the
                // choice is repeatable.
                if (score > best) {
                    best = score;
                    first = cells->GetCell(c, r);
                    second = cells->GetCell(c2, r2);
                }
            }
    return best > 0;
}

bool SwapOfKinds(CSimpleBoard* board, const std::vector<std::string>& kinds, CCell*& mover, CCell*& gap)
{
    CCellManager* cells = board->GetCellManager();
    // Cleared first, so that neither keeps an old cell from the caller when no kind has a move.
    mover = nullptr;
    gap = nullptr;
    // Both directions are tried for one kind before the next kind is looked at, which makes the
    // list an order of preference.
    for (const std::string& kind : kinds)
        if (cells->FindHorizontalThreeMove(gap, mover, kind) || cells->FindVerticalThreeMove(gap, mover, kind))
            return gap && mover;
    return false;
}

} // namespace plainmoves

PlainPlayer::PlainPlayer(GameApp& app, int thinkingUpdates)
    : app(app)
    , thinkingUpdates(thinkingUpdates)
{
}

// Null when the current board is of another type or there is none.
CSimpleBoard* PlainPlayer::Board() const
{
    return dynamic_cast<CSimpleBoard*>(app.GetBoard());
}

void PlainPlayer::Update(CSimpleBoard* board)
{
    app.RunFrameUpdate();
    // The update may have closed or replaced the level, so the hook runs only while the same board
    // is still in place.
    if (afterUpdate && Board() == board)
        afterUpdate(board);
}

void PlainPlayer::Click(float x, float y)
{
    // Fractions are cut off, so 120.5 is clicked at 120.
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    app.widgetManager->OnMouseMove(px, py);
    app.widgetManager->OnMouseDown(px, py, CLICK_LEFT);
    app.widgetManager->OnMouseUp(px, py, CLICK_LEFT);
}

void PlainPlayer::ClickCell(const CCell* cell)
{
    const auto [x, y] = cell->GetCentre();
    Click(x, y);
}

void PlainPlayer::ClickButton(ButtonWidget* button)
{
    Click(button->x + button->width / 2.0f, button->y + button->height / 2.0f);
}

bool PlainPlayer::WaitForPlayersMove(CSimpleBoard* board)
{
    for (int i = 0; i < 20000; ++i) {
        // The pointer is compared before the board is used, since an earlier update may have
        // replaced it.
        if (Board() != board || board->GetState() != SimpleBoardState::Playing)
            return false;
        // These dialogs are answered before the board is asked for a move, on every pass, because
        // either may open during the wait.
        for (int id : { DIALOG_NO_TURNS, DIALOG_HELP })
            if (auto* dialog = dynamic_cast<CGameDialog*>(app.GetDialog(id)); dialog && dialog->IsShown())
                dialog->Choose(CGameDialog::kOkId);
        if (plainmoves::TakesAMove(board))
            return true;
        Update(board);
    }
    return false;
}

bool PlainPlayer::ThinkOfAMove(CSimpleBoard* board)
{
    if (!WaitForPlayersMove(board))
        return false;
    if (thinkingUpdates == 0)
        return true;
    for (int i = 0; i < thinkingUpdates; ++i) {
        if (Board() != board || board->GetState() != SimpleBoardState::Playing)
            return false;
        Update(board);
    }
    // The game went on during the thinking time, so the board may no longer be ready and is waited
    // for again.
    return WaitForPlayersMove(board);
}

// Expects a board that takes a move now, as ThinkOfAMove leaves it. Without a ready shot, a target
// or an accepted button click, it falls back to a swap; false means no swap makes a run, and
// nothing is counted.
bool PlainPlayer::PlayTurn(CSimpleBoard* board)
{
    if (const int kind = plainmoves::ReadyShot(board); kind != 0)
        if (CCell* target = plainmoves::GoalCell(board)) {
            ClickButton(board->GetShotButton(kind));
            // The cell is clicked only once the board confirms that this shot is selected;
            // otherwise the click would land on the grid without a shot behind it.
            if (board->GetShotKind() == kind) {
                ClickCell(target);
                ++shotsFired;
                ++moves;
                return true;
            }
        }
    CCell* first = nullptr;
    CCell* second = nullptr;
    if (!plainmoves::BestSwap(board, first, second))
        return false;
    ClickCell(first);
    ClickCell(second);
    ++moves;
    return true;
}

SimpleBoardState PlainPlayer::PlayToTheEnd(CSimpleBoard* board, int maxTurns)
{
    for (int i = 0; i < maxTurns; ++i) {
        // Ends the loop when the level has left play, the wait ran out or no move was found.
        if (!ThinkOfAMove(board) || !PlayTurn(board))
            break;
        Update(board);
    }
    // Gives the effects of the last move up to 3000 updates, 30 seconds of game time, to bring the
    // level to its result.
    for (int i = 0; i < 3000 && Board() == board && board->GetState() == SimpleBoardState::Playing; ++i)
        Update(board);
    return board->GetState();
}
