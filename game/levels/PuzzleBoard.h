// The level screen of a picture-puzzle level: the pieces lie scattered over the
// background, a click picks one up and the next drops it, and the level is won
// once every piece has snapped into place (it cannot be lost). A won puzzle shows
// the win banner, then the end comics, or else three end pictures fading in one
// after another with a salute of fireworks, an optional help text and an optional
// paged end comics; then the credits, then the level selection. A puzzle in the
// middle of a story says so in its file ("credits" 0) and returns to the level
// selection where the credits would start. The end pictures are the treasure
// chest closed, opening and open, unless the file names its own
// ("end_picture_1" to "end_picture_3"). A level's start comics plays before
// the pieces can be moved; a press hurries its phrase. Main thread only.
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "game/board/BaseBoard.h"

#include <memory>
#include <string>
#include <vector>

class ButtonWidget;
class CComicsPlayer;
class CPuzzleManager;
class CWinBanner;
class GameApp;
class Graphics;
class Image;

// Something the board plays in place of its own picture or above it: the end
// comics, the paged end comics or the credits. Update runs once per 10 ms update
// and answers true once the show has ended.
class PuzzleShow {
public:
    virtual ~PuzzleShow() = default;
    virtual bool Update() = 0;
    virtual void Draw(Graphics* g) = 0;
    // A mouse press: the current phrase or item completes.
    virtual void Hurry() { }
    // The skip button: the show ends at its next update.
    virtual void Skip() { }
};

enum PuzzleBoardState : int {
    PUZZLE_PLAYING = 0,
    PUZZLE_END_COMICS = 1,
    PUZZLE_END_PICTURES = 3,
    PUZZLE_WON = 4,
};

class CPuzzleBoard : public CBaseBoard, public ButtonListener {
public:
    static constexpr int kBackButtonId = 1;
    static constexpr int kSkipButtonId = 7;

    struct EndPicture {
        Image* image = nullptr; // the image cache's
        float alpha = 0;
        int phase = 1; // 1 fading in, -1 faded in
        bool shown = false;
    };

    CPuzzleBoard(GameApp* app, const std::string& levelPath);
    ~CPuzzleBoard() override;

    // Widget.
    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    bool DescribePaint(PaintedPieces& pieces) override;
    void OnKeyDown(uint32_t key) override;
    void OnMouseMove(int32_t mouseX, int32_t mouseY) override;
    void OnMouseDrag(int32_t mouseX, int32_t mouseY) override { OnMouseMove(mouseX, mouseY); }
    void OnMouseDown(int32_t mouseX, int32_t mouseY, int clickCode) override;

    // CBaseBoard. A puzzle level is never restarted.
    void Restart() override { }
    void RemoveFromScreen() override;
    // Pausing drops the held piece (with its snap test).
    void SetPaused(bool pause) override;
    bool IsLevelWon() override { return state == PUZZLE_WON; }
    CCellManager* GetCellManager() override { return nullptr; }

    // ButtonListener.
    void OnButtonClick(int id) override;
    void OnButtonMouseEnter(int id) override { PlayOverButtonSound(id); }

    bool AllPiecesPlaced() const;
    void CheckLevelEnd();
    // The next step of the won level's sequence; see the file comment.
    void AdvanceLevelEnd();
    void UpdateEndPictures();
    void DrawEndPictures(Graphics* g);
    // Leaves a held piece held: the board is paused without dropping it.
    void ShowExitDialog();

    int GetState() const { return state; }
    CPuzzleManager* GetPieces() const { return pieces.get(); }
    const std::vector<EndPicture>& GetEndPictures() const { return endPictures; }
    bool AreEndPicturesDone() const { return endPicturesDone; }
    bool IsSaluteGiven() const { return salutePlayed; }
    float GetSaluteTimer() const { return saluteTimer; }
    const std::u16string& GetFindText() const { return findText; }
    const std::string& GetEndPagerFile() const { return endPagerFile; }
    PuzzleShow* GetEndPager() const { return endPager.get(); }
    PuzzleShow* GetEndComics() const { return endComics.get(); }
    // The start comics while it plays; null once it has ended (or for a stand-in
    // that is no comics player).
    CComicsPlayer* GetStartComics() const;
    // A comics plays: the start comics the base board made, or the end comics.
    bool IsComicsPlaying() const { return endComics != nullptr || GetComicsPlayer() != nullptr; }
    PuzzleShow* GetCredits() const { return credits.get(); }
    bool EndsWithCredits() const { return endsWithCredits; }
    CWinBanner* GetWinBanner() const { return winBanner.get(); }
    ButtonWidget* GetBackButton() const { return backButton.get(); }
    ButtonWidget* GetSkipButton() const;

protected:
    // The shows of the end sequence; null when there is none to play (a level
    // without end comics, a pager file that cannot be read, no credits).
    virtual std::unique_ptr<PuzzleShow> MakeEndComics();
    virtual std::unique_ptr<PuzzleShow> MakeEndPager(const std::string& firstPage);
    virtual std::unique_ptr<PuzzleShow> MakeCredits();

    GameApp* game;

private:
    void ReadLevel();
    void StepSkipHover(bool grow);
    void GiveSalute();
    void LeaveLevel();
    // One update of the comics that plays; true once it has ended and gone.
    bool UpdateComics();

    int state = PUZZLE_PLAYING;
    std::unique_ptr<PuzzleShow> endPager;
    std::unique_ptr<ButtonWidget> backButton;
    std::unique_ptr<CPuzzleManager> pieces;
    std::string endPicturePaths[3]
        = { "images/predmet/sunduk_01", "images/predmet/sunduk_02", "images/predmet/sunduk_03" };
    std::vector<EndPicture> endPictures;
    bool endPicturesDone = false;
    std::u16string findText;
    std::string endPagerFile;
    std::unique_ptr<CWinBanner> winBanner;
    std::unique_ptr<PuzzleShow> credits;
    bool endsWithCredits = true;
    bool salutePlayed = false;
    float saluteTimer = 0;
    std::unique_ptr<PuzzleShow> endComics;
    bool creditsAfterComics = false;
    bool left = false;
};
