// The level screen of a pairs (memory) level: the card grid under a running
// oxygen supply. A level's start comics plays first while the board waits away;
// a press hurries its phrase, and the board slides in after it. Two cards of one
// kind are collected and give points and oxygen; the level is won when no two
// cards of one kind remain and lost when the oxygen runs out. A won level plays
// the win banner, then end comics, or else the level's find picture with its
// help text, or else the background's change of pictures, and then goes to the
// included level or back to the level selection. Design units of 1024 x 768,
// drawn times gScreenScale; one tick is 10 ms. Main thread only.
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "game/board/BaseBoard.h"
#include "game/levels/PairManager.h"

#include <memory>
#include <string>

class ButtonWidget;
class CComicsPlayer;
class CPairBoard;
class CLabelManager;
class CWinBanner;
class GameApp;
class Image;

enum PairBoardState : int {
    PAIRS_PLAYING = 0,
    PAIRS_END_COMICS = 1,
    PAIRS_LOOKING = 2,
    PAIRS_WON = 3,
    PAIRS_FIND_IMAGE = 4,
    PAIRS_NAME_CHANGE = 5,
    PAIRS_LOST = 6,
};

// A comics the board plays after a won level.
class PairComics {
public:
    virtual ~PairComics() = default;
    // One update; true once the comics has ended.
    virtual bool Update() = 0;
    virtual void Draw(Graphics* g) = 0;
    virtual void HurryPhrase() = 0;
};

// What the pairs board asks of the game beyond the board services: its
// dialogs, its music, the end comics and the way on to an included level. The
// game implements it over the application; tests hand in a fake.
class PairBoardHost {
public:
    virtual ~PairBoardHost() = default;
    virtual void SwitchMusic(int track) = 0;
    virtual bool HasDialog(int id) = 0;
    virtual void ShowExitDialog() = 0;
    virtual void ShowLoseDialog() = 0;
    // The help dialog with the find text, its top edge at the middle of the board.
    virtual void ShowFindHelp(CPairBoard& board, const std::u16string& text) = 0;
    virtual void StartIncludedLevel(const std::string& path, const std::string& parentName) = 0;
    virtual Image* GetOxygenImage() = 0;
    virtual void WarmUpImages(Graphics* g) = 0;
    // The level's "EndComics"; null when it has no phrase.
    virtual std::unique_ptr<PairComics> MakeEndComics(const std::string& levelPath) = 0;
};

class CPairBoard : public CBaseBoard, public ButtonListener, public PairCollector {
public:
    static constexpr int kEyeButtonId = 5;
    static constexpr int kBackButtonId = 6;

    // The game's board, over the application.
    CPairBoard(GameApp* app, const std::string& levelPath);
    CPairBoard(BoardAppServices* app, std::unique_ptr<PairBoardHost> host, const std::string& levelPath);
    ~CPairBoard() override;

    // Widget.
    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    bool DescribePaint(PaintedPieces& pieces) override;
    void OnKeyDown(uint32_t key) override;
    void OnMouseDown(int32_t x, int32_t y, int clickCode) override;
    // CBaseBoard.
    void Restart() override;
    void RemoveFromScreen() override;
    bool IsLevelWon() override { return false; }
    CCellManager* GetCellManager() override { return nullptr; }
    void OnStatsClosed() override;
    // ButtonListener.
    void OnButtonClick(int id) override;
    // PairCollector.
    void OnCardCollected(CPairCard* card) override;

    void UpdateOxygen();
    bool NoPairsLeft() const;
    void CheckLevelEnd();
    void AdvanceLevelEnd();
    std::u16string GetMedalText() const;
    void ShowLoseDialog();
    void ShowExitDialog();

    int GetState() const { return state; }
    void SetState(int newState) { state = newState; }
    CPairManager* GetCards() const { return cards.get(); }
    float GetPendingOxygen() const { return pendingOxygen; }
    float GetOxygenSpeed() const { return oxygenSpeed; }
    bool IsOxygenBarShown() const { return oxygenBarShown; }
    const std::string& GetIncludeLevel() const { return includeLevel; }
    Image* GetFindImage() const { return findImage; }
    const std::u16string& GetFindText() const { return findText; }
    float GetFindTimer() const { return findTimer; }
    bool HasWinBanner() const { return winBanner != nullptr; }
    // A comics plays: the start comics the base board made, or the end comics.
    bool IsComicsPlaying() const { return comics != nullptr || GetComicsPlayer() != nullptr; }
    // The start comics while it plays; null once it has ended (or for a stand-in
    // that is no comics player).
    CComicsPlayer* GetStartComics() const;
    ButtonWidget* GetEyeButton() const { return eyeButton.get(); }
    ButtonWidget* GetBackButton() const { return backButton.get(); }
    bool IsLookUsed() const { return lookUsed; }

private:
    void ReadLevel();
    void PlaceButtons();
    // The eye is offered only on a board in place while its cards are played:
    // not under a story (at the start or the end) nor once the level is over.
    bool EyeOffered() const;
    void UpdateEyeHover();
    void LogLevelEnd(const char* what);
    // One update of the comics that plays; true once it has ended.
    bool UpdateComics();
    void DrawComics(Graphics* g);
    void HurryComics();
    // The comics has ended: it goes, and the board comes back with its buttons.
    void FinishComics();

    std::unique_ptr<PairBoardHost> host;
    std::unique_ptr<ButtonWidget> eyeButton;
    std::unique_ptr<ButtonWidget> backButton;
    float pendingOxygen = 0;
    float oxygenSpeed = 1.0f;
    bool oxygenBarShown = true;
    std::string includeLevel;
    int state = PAIRS_PLAYING;
    std::unique_ptr<CLabelManager> labels;
    std::unique_ptr<CPairManager> cards;
    Image* findImage = nullptr; // the image cache's
    std::u16string findText;
    float findTimer = 0;
    std::unique_ptr<CWinBanner> winBanner;
    std::unique_ptr<PairComics> comics;
    bool lookUsed = false;
    bool cardsChecked = false;
};
