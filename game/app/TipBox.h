// The tip box behind help texts: a left piece, as many centre pieces as the width
// needs, and a right piece, drawn as one strip at the display scale.
#pragma once

class Graphics;
class Image;

// Resource ids of the three pieces.
inline constexpr const char* kTipBoxLeftImageId = "IMAGE_TIPS_BACK_LEFT";
inline constexpr const char* kTipBoxCenterImageId = "IMAGE_TIPS_BACK_CENTER";
inline constexpr const char* kTipBoxRightImageId = "IMAGE_TIPS_BACK_RIGHT";

// The pieces as the current resource manager holds them (null when not loaded).
struct TipBoxImages {
    Image* left = nullptr;
    Image* center = nullptr;
    Image* right = nullptr;
};

// Draws the box at design position (x, y) with a width in screen pixels; the
// sizes of the pieces are scaled by `screenScale`. Draws nothing when a piece is
// missing or the centre piece has no width, since the piece count is measured in
// centre widths.
void DrawTipBox(Graphics* g, const TipBoxImages& images, float screenScale, int width, float x, float y);
// The same at the game's display scale, gScreenScale.
void DrawTipBox(Graphics* g, const TipBoxImages& images, int width, float x, float y);
