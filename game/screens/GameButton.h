// The game's image button: normal, over, down and disabled faces with a label,
// all drawn at the button's own alpha. The main menu, the level map, the
// competition screen and the game dialogs use it.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/widgets/ButtonWidget.h"

class Font;
class Graphics;
class Image;

class CButton : public ButtonWidget {
public:
    CButton(int id, ButtonListener* listener);

    void Paint(Graphics* g) override;
    bool IsPointOpaque(int32_t, int32_t) override { return true; }

    // Sets the faces (any may be null) and sizes the button to the normal face
    // at the display scale, at (x, y) in design units.
    void SetFaces(Image* normal, Image* over, Image* down);
    void PlaceAt(float designX, float designY, float scale);

    Image* normalFace = nullptr;
    Image* overFace = nullptr;
    Image* downFace = nullptr;
    Image* disabledFace = nullptr;
    Font* font = nullptr;
    Color labelColors[2] = { Color(0, 0, 0), Color(0, 0, 0) };
    float alpha = 255.0f;
};
