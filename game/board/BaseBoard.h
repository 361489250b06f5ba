// The screen of one level: the abstract widget from which the match-three, pairs
// and picture-puzzle boards derive. It owns what every level kind shares: the
// level clock and its medal times, the shot charges of the player and of the
// computer opponent, oxygen and score, the slide of the playing field in and out,
// the background pictures, the swimming fish, the particle effects, the start
// comics, the hover tips and the appear and disappear animations of the game's
// dialogs. The level kinds add their grid or cards, HUD, rules and level end and
// override the slots below. Design units of 1024 x 768, drawn times gScreenScale;
// timers step by 0.01 a tick. Main thread only.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/graphics/Rect.h"
#include "framework/widgets/Widget.h"
#include "game/app/GameScreenFactory.h"
#include "game/app/GameTexts.h"
#include "game/app/ParticleManager.h"
#include "game/board/BackgroundObjectRecord.h"
#include "game/board/PaintedPieces.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class BoardAppServices;
class CCell;
class CCellManager;
class CLabelManager;
class CDrift;
class CParticleManager;
class CSwimmingSprite;
class HelpDialogView;
class HeldImages;
class Font;
class Graphics;
class Image;

// The shot a player or the computer opponent fires on a match-three grid.
enum ShotKind : int {
    SHOT_NONE = 0,
    SHOT_SIMPLE = 1, // the cell under the pointer
    SHOT_BIG = 2, // that cell and its left and right neighbours
    SHOT_LINE = 3, // the whole row
    SHOT_BOMB = 4, // the 3 x 3 block
};

// One background picture of the level; the images belong to the image cache.
struct BackgroundObject {
    Image* image = nullptr;
    Image* blurredImage = nullptr;
    Image* changeImage = nullptr;
    float changeAlpha = 0;
    uint8_t blendAlpha = 0; // while the field is in place; the slide works out its own

    uint8_t afterFish = 0;
    float x = 0;
    float y = 0;
};

// A help due at a level time; the level kinds fill the list from the level file.
struct HelpDialogEntry {
    TextRef text; // the game text, held by the texts table
    std::string imagePath; // the dialog's picture and the base of its corner pictures
    float x = -1; // where the dialog is placed; -1, -1: centred
    float y = -1;
    float startTime = 0; // level time in seconds from which the help is due
    std::string stepName; // the tutorial step its OK starts; empty for none
    std::vector<BackgroundObjectRecord> pictures;
};

// A help about a cell kind the player meets for the first time, or one step of
// the tutorial's sample move ("sample_move", "sample_move_step_2").
struct DynamicHelpEntry {
    TextRef text; // the game text, held by the texts table
    std::string imagePath;
    std::string cellName;
    std::string stepName;
    std::vector<BackgroundObjectRecord> pictures;
};

// A goal cell flying from the grid to its icon on the goal panel. The board
// owns the record; the level kind that launched it may set slow, report and
// complete.
struct CollectFlight {
    float x = 0;
    float y = 0;
    float speed = 300; // design units a second
    float targetX = 0;
    float targetY = 0;
    Image* image = nullptr; // not owned
    float age = 0;
    float curve = 1; // bends the path downward at first
    float angle = 0; // radians
    bool slow = false; // accelerates by 1.2 a tick instead of 15
    ParticleEffectHandle trail; // lives in the board's particle manager
    std::string kindName;
    bool report = true; // tell the board when it arrives
    bool complete = false; // show the completion effect on arrival
    float completeX = 0;
    float completeY = 0;
};

// What makes a level file unplayable for every kind of board, as the sentence
// that follows "The level <path> cannot be loaded: ", or empty when nothing does:
// a file larger than the XML readers take, one without any element (empty), one
// nested deeper than kMaxLevelFileDepth, or one with more elements, or an element
// of more attributes, than the game's XML tree takes, as either the streaming
// reader or the tree reads it. A file that cannot be opened or is not well-formed
// is left to the board kinds.
constexpr int kMaxLevelFileDepth = 64;
std::string LevelFileFault(const std::string& path);

// The colour of the player's panel's two labels (score and air): a pale blue
// that stands out from the HUD font's dark rim, as the yellow figures do.
inline constexpr Color kHudLabelColor(150, 205, 255);

class CBaseBoard : public LevelBoardView {
public:
    CBaseBoard(BoardAppServices* app, const std::string& levelPath);
    ~CBaseBoard() override;
    CBaseBoard(const CBaseBoard&) = delete;
    CBaseBoard& operator=(const CBaseBoard&) = delete;

    // Widget.
    void Tick() override;
    void Paint(Graphics* g) override;
    // Drawn above the board, its children and the dialogs (the paint queues it):
    // dying cells, particles, dialog animations, tips and the fade overlay.
    void PaintOverlay(Graphics* g) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    // What changed since the last paint, piece by piece, when the level kind
    // describes everything it draws (DescribePaint); else all of it.
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override;

    // Slots of the level kinds.
    // Everything the kind's paint and the board's overlay would draw now, as
    // pieces; false when the kind cannot tell (then every frame is painted whole).
    // A kind answers true only in the states it tells piece by piece: in every
    // other one (a comics, a pager, a banner, end pictures, the credits, ...)
    // false, so that a state added later is painted whole until it is told.
    virtual bool DescribePaint(PaintedPieces&) { return false; }
    virtual void PlayOverButtonSound(int buttonId);
    // Applies one removed cell to the level; true when the cell leaves its place
    // and the caller deletes it, false when it stays (a lock that only broke).
    virtual bool KillCell(CCell* cell, bool count);
    virtual void Restart();
    virtual void RemoveFromScreen();
    virtual void SetPaused(bool pause);
    virtual void AddPlayerShotCharge(int runLength);
    virtual void AddAiShotCharge(int runLength);
    virtual bool IsLevelWon() = 0;
    virtual bool ArePlayerGoalsComplete() { return false; }
    virtual bool AreAiGoalsComplete() { return false; }
    // Nothing on the board moves or is about to: the helps wait for it.
    virtual bool IsBoardSettled() { return true; }
    // The tutorial's steps, continued when a help dialog that names a step closes.
    virtual void ShowTutorialStep(const std::string& stepName);
    virtual CCell* FindCellByName(const std::string&) { return nullptr; }
    virtual CCellManager* GetCellManager() = 0;
    virtual void OnStatsClosed() { }
    virtual void ReshuffleCells() { }
    virtual void CountArrivedCollect(const std::string&, bool) { }
    virtual void DrawLevelTimer(Graphics* g, bool medals);

    // A level that cannot be played: the error popup (its text also in the debug
    // output), then back to the level selection, and the board leaves the screen
    // (once). The tick does it by itself, before anything else, for a level file
    // that its readers cannot take (LevelFileFault), and then for a grid that
    // could not make a first move.
    // The text is named on standard error too, by the level file
    // (platform::TellRefusedForReason), but when the reader that found the fault
    // named its own file already (`told`).
    void RefuseLevel(const std::string& text, bool told = false);
    bool IsRefused() const { return refused; }
    // Why the level file cannot be played, as the refusal says it; empty when it can.
    const std::string& GetLevelFileFault() const { return levelFileFault; }

    CParticleManager* GetParticleManager() override { return particleManager.get(); }
    std::pair<float, float> GetSlideOffset(float pointX, float pointY) const;
    int GetShotKind() const { return shotKind; }
    void SetShotKind(int kind) { shotKind = kind; }
    void ClearPlayerShotCharge() { playerCharge = 0; }
    void ClearAiShotCharge() { opponentCharge = 0; }
    bool CanAiShoot() const { return opponentCharge >= 2; }
    int GetAiShotKind() const;
    // LevelBoardView.
    const std::string& GetLevelPath() const override { return levelPath; }
    void EnableParentLevelResult() override { parentResult = true; }
    void SetParentLevelName(const std::string& name) override { parentLevelName = name; }
    void SetCarriedResult(float time, float score, const std::u16string& text) override;
    CBaseBoard* AsBaseBoard() override { return this; }
    Widget* ShowStatsDialog();
    bool IsPaused() const { return paused; }
    BoardAppServices* GetApp() const { return app; }

    // Help dialogs. The board pauses, shows the pointer cursor and adds the dialog
    // centred as the application's dialog 0; the caller places it. Null when the
    // game has no help dialog.
    HelpDialogView* ShowHelpDialog(
        Image* image, const std::u16string& text, const std::vector<BackgroundObjectRecord>& pictures);
    // Empties both help lists (the player turned the tips off).
    void ClearHelps();
    // Appends the per-cell helps of "data/cellHelp.xml" the profile has not seen.
    void ReadCellHelps();
    // Timed helps and per-cell helps in file order; an entry leaves when shown.
    std::vector<HelpDialogEntry> timedHelps;
    std::vector<DynamicHelpEntry> dynamicHelps;

    // The board's effects: removed cells shrinking in place, goal cells flying to
    // their panel, bubbles behind the pointer and along the oxygen bar. The
    // level kinds draw dying cells and bar bubbles from their paint; the overlay
    // draws the flights.
    void AddDyingCell(Image* image, float centreX, float centreY, const Rect& frame);
    void DrawDyingCells(Graphics* g);
    // A new flight from one point to the other, owned by the board; the pointer
    // is good until the flight arrives.
    CollectFlight* LaunchCollectTrail(float fromX, float fromY, float toX, float toY, const std::string& kindName);
    void UpdateCollectFlights();
    void DrawCollectFlights(Graphics* g);
    void OnMouseMove(int32_t x, int32_t y) override;
    void UpdateBubbles();
    // The bar bubbles from (x0, y0) in pixels, cut at the clip's width.
    void DrawBubbles(Graphics* g, int x0, int y0, const Rect& clip);
    // Each bar bubble DrawBubbles draws: the part of the picture and where on the screen.
    struct PlacedBubble {
        Rect source;
        Rect destination;
    };
    std::vector<PlacedBubble> PlaceBubbles(int x0, int y0, int clipWidth) const;
    int GetFlightCount() const { return static_cast<int>(flights.size()); }
    const CollectFlight* GetFlight(int index) const { return flights[static_cast<size_t>(index)].get(); }
    int GetBarBubbleCount() const { return static_cast<int>(barBubbles.size()); }

    // Fields the level kinds drive every tick.
    float levelTime = 0;
    float slideOffset = 1023; // 1024 once restarted: the field starts hidden
    float slideSpeed = 0;
    int slideDirection = -1;
    float oxygen = 100;
    int oxygenLimit = 100;
    float endTimer = 0;
    int score = 0;
    bool firstPaint = true;
    float goldAlpha = 255;
    float silverAlpha = 0;
    float goldTime = 60;
    float silverTime = 20;
    float skipTipAlpha = 0;
    float menuTipAlpha = 0;
    float blinkLevel = 0;
    int blinkDirection = 1;
    bool pictureChange = false;
    bool pictureChangeRunning = false;
    float pictureChangeTimer = 0;
    bool mouseLocked = false;
    bool fishMoving = false;
    int playerFullCharge = 0;
    float playerCharge = 0;
    float playerChargeLimit = 100;
    int opponentFullCharge = 0;
    float opponentCharge = 0;
    float opponentChargeLimit = 100;
    Font* dialogFont = nullptr;
    std::vector<BackgroundObject> backgroundObjects;
    // The background objects' pictures, held in the image cache while the board
    // is up and deleted with it (a level opened again reads them again).
    std::unique_ptr<HeldImages> backdropImages;
    CCell* sampleMoveFirst = nullptr;
    CCell* sampleMoveSecond = nullptr;
    Widget* skipButton = nullptr; // owned; made by the level kind

    // Read from the level file by the constructor.
    float dynamicHelpWait = 5;
    bool fishSettings = false;
    float smallFishStart = 0.5f;
    float smallFishEnd = 0.7f;
    float bigFishStart = 0.8f;
    float bigFishEnd = 1.0f;

    // Read-only views for the level kinds and tests.
    Widget* GetComicsPlayer() const { return comicsPlayer.get(); }
    // Replaces the comics the board plays (the old one is deleted); null: none.
    // The level kinds drive it: update, paint, hurry and skip.
    void SetComicsPlayer(Widget* player) { comicsPlayer.reset(player); }
    const std::vector<std::unique_ptr<CSwimmingSprite>>& GetFish() const { return fish; }
    Font* GetHintFont() const { return hintFont; }
    Font* GetHudFont() const { return hudFont; }
    bool HasParentResult() const { return parentResult; }
    float GetLevelTime() const { return levelTime; }
    int GetScore() const { return score; }
    const std::string& GetParentLevelName() const { return parentLevelName; }
    float GetCarriedScore() const { return carriedScore; }
    float GetCarriedTime() const { return carriedTime; }
    const std::u16string& GetCarriedText() const { return carriedText; }
    int GetDyingCellCount() const { return static_cast<int>(dyingCells.size()); }

protected:
    void DrawFish(Graphics* g, bool layer);
    // The kinds' Paint calls it first: keeps what this paint draws.
    void RememberPaint();
    // What every board draws: the whole-board values (size, tips, the fade), the
    // fish, dying cells, collect flights and particles. False in the states whose
    // pictures no piece tells (a comics over the board, the field sliding or
    // away while the player looks at the reef, the background picture changing,
    // a refused level, a dialog open over it): the kind's DescribePaint then answers false too, and the
    // board is painted whole in them.
    bool DescribeBase(PaintedPieces& pieces);
    // The bar bubbles DrawBubbles draws from (x0, y0) cut at the clip's width, as one piece.
    void DescribeBubbles(PaintedPieces& pieces, int x0, int y0, int clipWidth);
    // The level clock and medals DrawLevelTimer draws, as one piece.
    void DescribeLevelTimer(PaintedPieces& pieces, bool medals);
    // The fading labels as pieces, one each.
    static void DescribeLabels(PaintedPieces& pieces, const CLabelManager& labels);
    // The rectangle a text drawn with its base line at (x, y) may cover.
    static WidgetRect TextArea(Font* font, const std::u16string& text, int x, int y);
    // A reader of the board's own finds its level file unplayable: the tick
    // refuses the level with this text before it looks at the grid (the first
    // fault found stays).
    void SetLevelFileFault(const std::string& text)
    {
        if (levelFileFault.empty())
            levelFileFault = text;
    }
    BoardAppServices* app;

private:
    struct DyingCell {
        Image* image = nullptr;
        float centreX = 0;
        float centreY = 0;
        Rect frame;
        float timer = 0;
    };

    void ReadBoardSettings();
    void MakeFish();
    void UpdateFish();
    struct BarBubble {
        float x = 0;
        float y = 0;
        float speed = 0;
        std::unique_ptr<CDrift> drift;
    };

    void UpdateDyingCells();
    void UpdateHelps();
    void UpdateTimedHelps();
    void UpdateDynamicHelps();
    ParticleEffectHandle SpawnEffect(const char* psiPath, const char* imageId, float x, float y);
    void DrawBackgroundPass(Graphics* g, bool blurredPass, bool afterFishPass, bool withChange);
    // The reef, the fish and the furniture, layer by layer.
    void PaintLayers(Graphics* g);
    // The picture change moves on by the level's own clock, once a tick, so
    // that a frame is the same however often it is painted.
    void UpdatePictureChange();
    void DrawTips(Graphics* g);

    std::string levelPath;
    bool paused = false;
    std::unique_ptr<Widget> comicsPlayer;
    std::unique_ptr<CParticleManager> particleManager;
    int shotKind = SHOT_NONE;
    Font* hudFont = nullptr;
    Font* hintFont = nullptr;
    std::vector<std::unique_ptr<CSwimmingSprite>> fish;
    std::vector<DyingCell> dyingCells;
    std::vector<std::unique_ptr<CollectFlight>> flights;
    std::vector<BarBubble> barBubbles;
    bool parentResult = false;
    std::string parentLevelName;
    float carriedScore = 0;
    float carriedTime = 0;
    std::u16string carriedText;
    bool refused = false;
    // What the last paint drew, when the kind could tell.
    PaintedPieces paintedPieces;
    // The record GetChangedAreas compares, kept for its storage.
    PaintedPieces describedPieces;
    bool paintedKnown = false;
    std::string levelFileFault;
};

// The kinds of the pieces a board's paint is described in.
enum BoardPieceKind : int {
    PIECE_FISH = 1,
    PIECE_DYING_CELL,
    PIECE_FLIGHT,
    PIECE_PARTICLES,
    PIECE_BAR_BUBBLES,
    PIECE_LEVEL_TIMER,
    PIECE_CELL,
    PIECE_LEAVING_CELL,
    PIECE_FREE_CELLS,
    PIECE_HINT,
    PIECE_OXYGEN_BAR,
    PIECE_HUD_NUMBERS,
    PIECE_GOALS,
    PIECE_LABEL,
    PIECE_RIVAL_PANEL,
    PIECE_CARD,
    PIECE_PUZZLE,
    PIECE_KIND_OWN, // the first free for a kind's own pieces
};

// "m:ss" of a level time in seconds, as the level clock shows it.
std::u16string LevelClockText(float seconds);

// The bubble timer and the pointer's last point that every board of a run
// shares go back to their start, for a run of the game that is not the
// process's first (tests run several). Main thread only.
void ResetSharedBoardEffects();
