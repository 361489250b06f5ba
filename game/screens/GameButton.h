// The game's image button: normal, over, down and disabled faces with a label,
// all drawn at the button's own alpha, so that a screen can fade its buttons with
// its decoration. The main menu, the level map, the competition screen and the
// game dialogs use it. It is hit on its whole rectangle. Main thread only.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/widgets/ButtonWidget.h"

#include <string>
#include <vector>

class Font;
class Graphics;
class Image;

class CButton : public ButtonWidget {
public:
    CButton(int id, ButtonListener* listener);

    void Paint(Graphics* g) override;
    bool IsPointOpaque(int32_t, int32_t) override { return true; }
    // All of the button when anything it draws with changed since its last
    // painting, else nothing. A kind of button that draws more answers false.
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override;

protected:
    // The over face, or a label coloured otherwise under the pointer, is drawn
    // when the pointer comes or goes.
    bool HoverChangesLook() const override;

public:
    // Sets the faces (any may be null).
    void SetFaces(Image* normal, Image* over, Image* down);
    // Places the button at (x, y) in design units and sizes it to the normal face,
    // all at the display scale.
    void PlaceAt(float designX, float designY, float scale);

    // Faces are stretched over the button; a null face is absent. Not owned.
    Image* normalFace = nullptr;
    Image* overFace = nullptr;
    Image* downFace = nullptr;
    Image* disabledFace = nullptr;
    // The label's font, shared with its owner (not owned, not copied).
    Font* font = nullptr;
    // 0 the label's colour, 1 its colour while the pointer is over the button or
    // it is pressed.
    Color labelColors[2] = { Color(0, 0, 0), Color(0, 0, 0) };
    float alpha = 255.0f;

private:
    // Everything Paint draws the button from.
    struct Look {
        int alpha = 0;
        bool pressed = false, disabled = false, isOver = false, isDown = false, inverted = false;
        double overAlpha = 0;
        Image* faces[4] = {};
        Font* font = nullptr;
        std::u16string label;
        int labelJustification = 0;
        Color labelColors[2];
        int width = 0, height = 0;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;
    bool paintedOnce = false;
    Look paintedLook;
};
