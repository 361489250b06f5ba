// The pieces of a picture-puzzle level and the puzzle that moves them: a click
// picks up the topmost piece whose visible pixels lie under the pointer, the piece
// follows the pointer, the next click drops it, and a piece dropped close enough
// to its place snaps there for good. Positions are design units (1024 x 768); the
// board hands mouse positions already divided by gScreenScale. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EffectsHost;
class Graphics;
class HeldImages;
class Image;

class CPuzzlePiece {
public:
    // The opacity mask is taken from the image once, here, so that a hit test
    // never reads pixels. The image belongs to the image cache.
    CPuzzlePiece(Image* image, float x, float y, float targetX, float targetY);

    void SetTolerance(int distance) { tolerance = distance; }
    int GetTolerance() const { return tolerance; }
    bool IsPlaced() const { return placed; }
    void MoveBy(int dx, int dy);
    // Snaps to the target when the corner lies closer to it than the tolerance.
    void TrySnap();
    // True on a visible pixel of the image; the right and bottom edge lines are
    // outside.
    bool HitTest(float px, float py) const;
    void Draw(Graphics& g) const;

    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetTargetX() const { return targetX; }
    float GetTargetY() const { return targetY; }
    Image* GetImage() const { return image; }

private:
    float targetX;
    float targetY;
    Image* image;
    float x;
    float y;
    bool placed = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> mask; // 1 where the pixel's alpha is not 0; column + row * width
    int tolerance = 6;
};

class CPuzzleManager {
public:
    // Every piece keeps an opacity mask as large as its picture and is drawn every
    // frame: thousands of pieces of a large picture would take gigabytes and
    // minutes. The pieces' pictures together may hold this many pixels (four
    // screens; a real puzzle's pieces cover about one picture); a piece past it is
    // left out.
    static constexpr size_t kMaxPiecePixels = 4 * 1024 * 768;

    // Reads the pieces from the level file's "PuzzleConfig" (from disk).
    // The pieces' pictures are held in `piecePictures` when given (the board's),
    // and go with it; else they are the cache's for the run.
    CPuzzleManager(EffectsHost* app, const std::string& levelPath, HeldImages* piecePictures = nullptr);
    ~CPuzzleManager();
    CPuzzleManager(const CPuzzleManager&) = delete;
    CPuzzleManager& operator=(const CPuzzleManager&) = delete;

    // A mouse press of any button: drops the held piece, or picks up the topmost
    // loose piece under the point.
    void HandleClick(int px, int py, int clickCode);
    void MoveHeld(int px, int py);
    void DropHeld();
    void Update();
    // Placed pieces first, then the loose ones, the held piece on top.
    void Draw(Graphics& g);
    void Destroy();
    // No piece held and every piece placed (an empty puzzle is solved).
    bool AllPlaced() const;

    const std::vector<std::unique_ptr<CPuzzlePiece>>& GetPieces() const { return pieces; }
    CPuzzlePiece* GetHeld() const { return held; }
    int GetDeviation() const { return deviation; }

private:
    void ReadConfig();
    void PickUp(CPuzzlePiece* piece, int px, int py);

    EffectsHost* app;
    HeldImages* piecePictures; // the board's, or null
    std::vector<std::unique_ptr<CPuzzlePiece>> pieces; // drawing and picking order
    std::string levelPath;
    CPuzzlePiece* held = nullptr; // one of the pieces
    int lastX = 0;
    int lastY = 0;
    int deviation = 6;
};
