// One piece on a match-three board: a fish, coin, stone or other sea object of
// one cell kind. The cell manager creates, updates, draws and deletes it. The
// cell knows its grid place, moves itself to a target (swaps, falls with a
// landing bounce, entry from above, flight off the bottom), animates its image,
// shows its selection, lock and birth-coin overlays and plays its own sounds; it
// holds no game rules. Positions are design units; timers step by 0.01 a tick.
// Main thread only.
#pragma once

#include "framework/graphics/Rect.h"
#include "game/board/CellConfig.h"

#include <utility>

class BoardAppServices;
class Graphics;
class Image;
class PaintedPieces;

class CCell {
public:
    CCell(BoardAppServices* app, const CCellConfig& config);
    CCell(const CCell&) = delete;
    CCell& operator=(const CCell&) = delete;

    // Kind.
    void SetConfig(const CCellConfig& config);
    CCellConfig GetConfig() const { return kind; }
    const CCellConfig& Kind() const { return kind; }
    Image* GetMirroredImage();
    void GiveBirthCoins() { kind.birthCoins = 5; }
    void SetBirthDelay(float seconds) { birthDelay = seconds; }
    float GetBirthDelay() const { return birthDelay; }

    // Placement: each snaps the position to the grid position at once.
    void SetGridPlace(int column, int row);
    void SetSize(int size);
    void SetAreaOrigin(int x, int y);
    std::pair<float, float> GetGridPosition(int column, int row) const;
    std::pair<float, float> GetEntryPosition(int column, int row) const;

    // Movement.
    void MoveTo(int column, int row, float speed, bool fromAbove, bool bounce);
    void SlideTo(int column, int row, float speed);
    void FlyOffBoard();
    bool IsStill() const;
    bool IsEnteringFromAbove() const { return enteringFromAbove; }
    bool IsMoving() const { return moving != 0; }

    // Queries.
    std::pair<int, int> GetGridPlace() const { return { column, row }; }
    int GetSize() const { return size; }
    Image* GetImage() const { return image; }
    bool IsMirrored() const { return mirrored; }
    std::pair<float, float> GetCentre() const;
    std::pair<float, float> GetPosition() const { return { x, y }; }
    bool ContainsPoint(int pointX, int pointY) const;
    bool IsNeighbour(const CCell* other) const;
    Rect GetFrameRect() const;
    int GetLandingPhase() const { return landingPhase; }
    int GetFallDistance() const { return fallDistance; }
    float GetHighlightLevel() const { return highlightLevel; }
    std::pair<float, float> GetJitter() const { return { jitterX, jitterY }; }
    int GetStartFrame() const { return startFrame; }
    float GetAge() const { return age; }

    // Effects and state changes.
    void RequestHighlight() { highlightRequested = true; }
    // The selection ring goes at once, without fading.
    void DropHighlight()
    {
        highlightLevel = 0;
        highlightRequested = false;
    }
    void Shake() { shakeRequested = true; }
    void StartFadeIn();
    void StartEffectTimer() { effectTimer = 0; }
    void Activate();
    void BreakLock();
    float BubbleTimeLeft() const;
    void PopBubble();
    void Update();
    void Draw(Graphics& g, std::pair<float, float> offset);
    void DrawSelection(Graphics& g, float offsetX, float offsetY);
    // What Draw and DrawSelection would draw now, as the values of the current
    // piece and the area it may cover.
    void DescribeLook(PaintedPieces& pieces, std::pair<float, float> offset) const;

private:
    // One step toward the target; true on final arrival.
    bool StepMovement();
    void LookUpKindImage();
    void DrawMirrorChance();
    // The frame of an animated image at the board's tick; the cel column is
    // counted from the right when `mirror` is set.
    Rect AnimationFrame(Image* source, bool ownImage) const;
    void DrawScaledImage(Graphics& g, Image* source, float pointX, float pointY, bool ownImage);
    bool TintRuleHolds() const { return fadingIn || effectTimer >= 0; }
    int TintAlpha() const;

    float highlightLevel = 0;
    bool highlightRequested = false;
    BoardAppServices* app;
    int column = 0;
    int row = 0;
    int size = 60;
    int areaX = 0;
    int areaY = 0;
    bool enteringFromAbove = false;
    float birthDelay = 0;
    float speed = 500;
    float targetSpeed = 500;
    float age = 0;
    int landingPhase = 0;
    int fallDistance = 0;
    CCellConfig kind;
    int moving = 0;
    float x = 0;
    float y = 0;
    float targetX = 0;
    float targetY = 0;
    Image* image = nullptr;
    Image* lockImage = nullptr;
    Image* selectionImage = nullptr;
    Image* secondSelectionImage = nullptr;
    Image* birthCoinImage = nullptr;
    int startFrame = 0;
    bool shakeRequested = false;
    float jitterX = 0;
    float jitterY = 0;
    float selectionAngle = 0;
    bool mirrored = false;
    float fadeInProgress = 0;
    bool fadingIn = false;
    float effectTimer = -1;
};

// True when the image has more than one cel.
bool IsAnimatedImage(const Image* image);
