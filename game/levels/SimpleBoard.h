// The board of an ordinary match-three level and of every competition against
// the computer: it owns the grid, reads its level file, shows the goal and shot
// HUD, turns removed cells into goals, oxygen and score for both sides, decides
// when the level is won or lost and runs what follows (win banner, end comics,
// find picture, statistics, the included level, or the way back to the level
// selection or the competition screen). Design units of 1024 x 768, drawn times
// gScreenScale; timers step by 0.01 an update. Main thread only.
//
// Sources: construction, the level file, the update and input
// (SimpleBoard.cpp); the level end, restart and dialogs (SimpleBoardEnd.cpp);
// goals, oxygen and cell removal (SimpleBoardGoals.cpp); the HUD and goal panels
// (SimpleBoardHud.cpp); the shot and board buttons (SimpleBoardShots.cpp).
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "game/board/MatchBoardRules.h"
#include "game/levels/LevelBoards.h"
#include "game/levels/LevelFile.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ButtonWidget;
class CCellManager;
class CComicsPlayer;
class CLabelManager;
class CLoseDialog;
class CStartComicsPager;
class CWinBanner;
class Graphics;
class Image;
class MemoryImage;
class WidgetManager;

enum class SimpleBoardState : int {
    Playing = 0,
    EndComics = 1, // the end comics of a won level plays
    Looking = 2, // the board slides away and shows the background
    Won = 3, // the player's goals have all arrived; the win banner plays
    Lost = 4, // the lose dialog is shown
    FindImage = 5, // the find picture is revealed
    Statistics = 6, // the statistics dialog is shown
};

// The board's buttons by id.
enum SimpleBoardButton : int {
    BUTTON_SHOT_SIMPLE = 1,
    BUTTON_SHOT_BIG = 2,
    BUTTON_SHOT_LINE = 3,
    BUTTON_SHOT_BOMB = 4,
    BUTTON_EYE = 5,
    BUTTON_BACK = 6,
    BUTTON_SKIP = 7,
};

using GoalMap = std::map<std::string, int>;

class CSimpleBoard : public CLevelBoard, public ButtonListener, public MatchBoardRules {
public:
    CSimpleBoard(GameApp* app, const std::string& levelPath);
    ~CSimpleBoard() override;

    // Widget.
    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    bool DescribePaint(PaintedPieces& pieces) override;
    void OnKeyDown(uint32_t key) override;
    void OnMouseDown(int32_t x, int32_t y, int clickCode) override;
    void OnMouseUp(int32_t x, int32_t y, int clickCode) override;
    void OnMouseDrag(int32_t x, int32_t y) override;

    // Board slots.
    void PlayOverButtonSound(int buttonId) override;
    bool KillCell(CCell* cell, bool counts) override;
    void Restart() override;
    void RemoveFromScreen() override;
    bool IsLevelWon() override { return state == SimpleBoardState::Won; }
    bool ArePlayerGoalsComplete() override;
    bool AreAiGoalsComplete() override;
    bool IsBoardSettled() override;
    CCell* FindCellByName(const std::string& name) override;
    CCellManager* GetCellManager() override { return cellManager.get(); }
    void OnStatsClosed() override;
    void ReshuffleCells() override;
    void CountArrivedCollect(const std::string& name, bool computerSide) override;
    // Without a computer opponent the level clock; then the shot buttons are
    // placed.
    virtual void DrawHud(Graphics* g);

    // ButtonListener.
    void OnButtonClick(int id) override;
    void OnButtonMouseEnter(int id) override;

    // MatchBoardRules.
    bool IsShowingHint() override { return IsLooking(); }
    bool IsPlayerGoalOpen(const std::string& name) override;
    bool IsAiGoalOpen(const std::string& name) override;
    void SpawnExplosionEffect(CCell* cell) override;
    void ShowNoTurnsDialog() override;
    void EndLevelWithoutMoves() override;

    // The level file (once, from the constructor). A file that cannot be opened
    // or breaks off leaves the load error set, and the first update refuses the
    // level.
    void ReadLevel();
    const std::string& GetLoadError() const { return loadError; }

    // States and the level end.
    bool IsLooking() const { return state == SimpleBoardState::Looking; }
    SimpleBoardState GetState() const { return state; }
    CLoseDialog* ShowLoseDialog();
    void ShowExitDialog();
    void CheckLevelEnd();
    void AdvanceLevelEnd();
    float GetAiOxygen() override { return aiOxygen; }

    // Goals, oxygen and the medal.
    bool ArePlayerGoalsReached() const;
    bool AreAiGoalsReached() const;
    // Whether every player goal still open is made up by goal parts already
    // sinking out of the grid: they can no longer be stopped, and each is
    // credited as it passes out of sight.
    bool AreLastPlayerPartsLeaving() const;
    void GetOpenAiGoals(std::vector<std::string>& names) override;
    // The computer's only goal is "oxygen": it plays its turns but the board
    // treats the level as one without opponent.
    bool IsAiOxygenOnly() const;
    // A computer opponent that is not oxygen-only.
    bool HasRealOpponent() const;
    bool IsCompetitionLevel() const;
    // The player's air has run out: it stays at 0, and the board takes no new
    // move, while the level waits for its last parts (which may still win it).
    bool IsOutOfAir() const { return oxygen <= 0; }
    // The player's air as its counter shows it (whole units).
    int GetShownAir() const { return static_cast<int>(oxygen); }
    // The player's clicks and drags on the grid make moves: the level is being
    // played, the air has not run out and the level does not lock the mouse.
    bool TakesMoves() const { return state == SimpleBoardState::Playing && !mouseLocked && !IsOutOfAir(); }
    void UpdateOxygen();
    // Lets go of the selected cell when the grid takes no more moves.
    void DropSelectionWithoutMoves();
    std::u16string GetMedalText() const;
    // The score the HUD shows: the user's total before the level and the
    // level's score so far.
    int GetShownScore() const;

    // HUD and goal panels.
    // The place of the goal of an index on the goal panel (design units).
    static std::pair<int, int> GetGoalSlotPosition(int index);
    // The slot of a name's index in the player's goal map (the map's size when
    // the name is not a goal).
    std::pair<int, int> GetGoalSlot(const std::string& name) const;
    void DrawGoalPanel(Graphics* g);
    void DrawAiPanel(Graphics* g);
    void DrawAiGoalPanel(Graphics* g);
    // The font of the goal counts: the HUD font, or a narrower one when the
    // level's widest count would not fit in its slot.
    Font* GoalCountFont();
    void DrawAiShotPanel(Graphics* g);
    void DrawSlidingButtons(Graphics* g);

    // Shot and board buttons.
    // Makes the seven buttons and adds them to the manager.
    void CreateButtons(WidgetManager* widgetManager);
    void UpdateShotButtons();
    void AnimateShotButtons();
    // The glint frames of one shot kind (1 to 4) from its ACTIVE picture.
    void BuildShineFrames(int kind, Image* activePicture);
    void SetShotCursor();
    // Whether the level offers a shot kind (1 to 4) for a cost and cap.
    static bool IsShotOffered(int kind, int cost, float cap);
    // Charge thresholds of a shot kind for a cost.
    static bool IsShotReady(int kind, int cost, float charge);
    static bool IsShotHalfReady(int kind, int cost, float charge);

    // Read-only views for the screens and tests.
    const GoalMap& GetPlayerGoals() const { return playerGoals; }
    const GoalMap& GetPlayerArrivals() const { return playerArrivals; }
    const GoalMap& GetPlayerCollected() const { return playerCollected; }
    const GoalMap& GetAiGoals() const { return aiGoals; }
    const GoalMap& GetAiArrivals() const { return aiArrivals; }
    const GoalMap& GetAiCollected() const { return aiCollected; }
    const std::string& GetIncludedLevel() const { return includedLevel; }
    const std::string& GetGameComicsPath() const { return gameComicsPath; }
    Image* GetFindImage() const { return findImage; }
    const std::u16string& GetFindText() const { return findText; }
    float GetOxygenSpeed() const { return oxygenSpeed; }
    int GetRestartCount() const { return restartCount; }
    bool IsFromCompetitionScreen() const { return fromCompetitionScreen; }
    CWinBanner* GetWinBanner() const { return winBanner.get(); }
    ButtonWidget* GetShotButton(int kind) const { return kind >= 1 && kind <= 4 ? shotButtons[kind - 1] : nullptr; }
    ButtonWidget* GetEyeButton() const { return eyeButton; }
    ButtonWidget* GetBackButton() const { return backButton; }
    Widget* GetSkipButton() const { return skipButton; }
    CStartComicsPager* GetStartComicsPager() const { return startComics.get(); }
    // The comics the board plays (the start comics, then the end comics of a
    // won level); null when none plays.
    CComicsPlayer* GetComics() const;

    // Fields of play (the HUD and shot sources use them directly).
    ButtonWidget* shotButtons[4] = {}; // simple, big, line, bomb (ids 1 to 4); owned until handed away
    ButtonWidget* eyeButton = nullptr; // id 5; owned
    ButtonWidget* backButton = nullptr; // id 6; owned
    std::unique_ptr<CCellManager> cellManager;
    std::unique_ptr<CLabelManager> labelManager;
    std::unique_ptr<CStartComicsPager> startComics; // the picture comics of "game_comics"; null when none or done
    float pendingOxygen = 0;
    float aiOxygen = 100;
    float aiPendingOxygen = 0;
    float oxygenSpeed = 1.0f;
    GoalMap playerGoals;
    GoalMap playerArrivals;
    GoalMap playerCollected;
    GoalMap aiGoals;
    GoalMap aiArrivals;
    GoalMap aiCollected;
    int restartCount = 0;
    SimpleBoardState state = SimpleBoardState::Playing;
    bool oxygenBarShown = true; // the blink flag of the player's oxygen bar
    std::string includedLevel;
    std::string gameComicsPath;
    Image* findImage = nullptr; // the image cache's
    std::u16string findText;
    float findTimer = 0;
    bool fromCompetitionScreen = false;
    std::vector<std::unique_ptr<MemoryImage>> shineFrames[4];
    float shineTime = 0;
    std::unique_ptr<CWinBanner> winBanner;
    // The font of the goal counts, chosen at their first drawing, and the HUD font
    // at the size that fits the widest count when the HUD font's own does not.
    Font* countFont = nullptr;
    std::unique_ptr<Font> narrowCountFont;
    bool scoreCredited = false; // the won level's score is in the user's total
    std::string loadError;

private:
    void PlaceDialogOnBoard(Widget* dialog, Image* picture);
    void PrepareDialogCursor();
    void MakeCellManager();
    void MakeAiCursorFrames();
    void UpdateSlide();
    void UpdateHoverAlphas();
    // One update of the picture comics or the comics; false when neither plays.
    bool UpdateComics();
    // The shot buttons the level offers become visible.
    void ShowOfferedShotButtons();
    void StepPendingFlow(float& pending, float& value);
    // A collect trail of the cell's picture; counts: its landing is an arrival;
    // final: the last one its goal needs, with the completion mark at mark.
    void LaunchGoalTrail(std::pair<float, float> from, std::pair<float, float> to, const std::string& name, bool counts,
        bool slow, bool final, std::pair<float, float> mark);
    bool IsPlayerMoving() const;
};
