// The game's image button.
#include "game/screens/GameButton.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

#include <typeinfo>

// Draws an image button from its faces and label, and works out whether that drawing would differ
// from the last one. Paint stores what it drew from as a Look, and GetChangedAreas takes a fresh
// Look to compare with it. A new value that Paint depends on therefore has to go into Look and
// CurrentLook too, or a change to it asks for no repaint. PlaceAt takes the size from the normal
// face, so SetFaces comes before it.
CButton::CButton(int id, ButtonListener* listener)
    : ButtonWidget(id, listener)
{
}

void CButton::SetFaces(Image* normal, Image* over, Image* down)
{
    normalFace = normal;
    overFace = over;
    downFace = down;
}

void CButton::PlaceAt(float designX, float designY, float scale)
{
    // Sizes are cut to whole pixels: a face 61 wide at scale 0.75 gives 45. Without a normal face
    // the button is 0 by 0.
    int w = normalFace ? static_cast<int>(normalFace->GetWidth() * scale) : 0;
    int h = normalFace ? static_cast<int>(normalFace->GetHeight() * scale) : 0;
    SetBounds(static_cast<int>(designX * scale), static_cast<int>(designY * scale), w, h);
}

CButton::Look CButton::CurrentLook() const
{
    Look look;
    // Cut to a whole number just as Paint does, so a fade from 254.9 to 254.2 is no change.
    look.alpha = static_cast<int>(alpha);
    look.pressed = IsPressed();
    look.disabled = disabled;
    look.isOver = isOver;
    look.isDown = isDown;
    look.inverted = inverted;
    look.overAlpha = overAlpha;
    look.faces[0] = normalFace;
    look.faces[1] = overFace;
    look.faces[2] = downFace;
    look.faces[3] = disabledFace;
    look.font = font;
    look.label = label;
    look.labelJustification = labelJustification;
    look.labelColors[0] = labelColors[0];
    look.labelColors[1] = labelColors[1];
    look.width = width;
    look.height = height;
    return look;
}

bool CButton::GetChangedAreas(std::vector<WidgetRect>& areas)
{
    // The exact type is tested because a derived button may draw from values that Look does not
    // hold.
    if (typeid(*this) != typeid(CButton))
        return false;
    // Before the first painting paintedLook holds only defaults, so the flag alone asks for the
    // whole button.
    if (!paintedOnce || !(CurrentLook() == paintedLook))
        areas.push_back(WidgetRect { 0, 0, width, height });
    return true;
}

bool CButton::HoverChangesLook() const
{
    return overFace || (font && !label.empty() && labelColors[0].NotEqual(labelColors[1]));
}

void CButton::Paint(Graphics* g)
{
    paintedOnce = true;
    paintedLook = CurrentLook();
    int labelX = 0;
    int labelY = 0;
    const bool hasLabel = font && !label.empty();
    const std::u16string* shown = &label;
    if (font) {
        const textwrap::FittedLine& line = fittedLines.Fit(font, label);
        shown = &line.shown;
        int textWidth = line.width;
        // 0 centres, 1 sets to the right, anything else to the left: a text of 60 in a width of
        // 100 starts at 20, 40 or 0.
        labelX = labelJustification == 0 ? (width - textWidth) / 2 : labelJustification == 1 ? width - textWidth : 0;
        int ascent = font->GetAscent();
        // With ascent 20 and height 40 this is (20 + 40 - 3 - 1) / 2 = 28.
        labelY = (ascent + height - ascent / 6 - 1) / 2;
        g->SetFont(font);
    }
    const int a = static_cast<int>(alpha);
    const Rect whole; // width 0: the face stretched over the button
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, a));
    // `inverted` swaps the two looks, so an inverted button at rest is drawn pressed.
    const bool pressed = IsPressed() != inverted;
    if (!pressed) {
        // The first case that fits wins. A disabled button without a disabled face falls through
        // to the faces below.
        if (disabled && disabledFace) {
            DrawFace(g, disabledFace, whole, 0, 0);
        } else if (overAlpha > 0 && overFace) {
            // A partly faded hover face needs the normal face beneath it; at full strength it is
            // drawn alone.
            if (overAlpha < 1)
                DrawFace(g, normalFace, whole, 0, 0);
            // The hover face fades by itself, whatever the button's alpha.
            g->SetColor(Color(255, 255, 255, static_cast<int>(overAlpha * 255)));
            DrawFace(g, overFace, whole, 0, 0);
            g->SetTintImages(false);
        } else if ((isOver || isDown) && overFace) {
            DrawFace(g, overFace, whole, 0, 0);
        } else if (normalFace) {
            DrawFace(g, normalFace, whole, 0, 0);
        }
        if (hasLabel) {
            Color color = labelColors[isOver ? 1 : 0];
            color.alpha = a;
            g->SetColor(color);
            g->DrawText(*shown, labelX, labelY);
        }
    } else {
        // Without a down face, the over or normal face is drawn with an offset of 1, 1, matching
        // the label's shift below.
        if (downFace)
            DrawFace(g, downFace, whole, 0, 0);
        else
            DrawFace(g, overFace ? overFace : normalFace, whole, 1, 1);
        if (hasLabel) {
            Color color = labelColors[1];
            color.alpha = a;
            g->SetColor(color);
            g->DrawText(*shown, labelX + 1, labelY + 1);
        }
    }
    g->SetTintImages(false);
}
