// The game's image button.
#include "game/screens/GameButton.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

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
    int w = normalFace ? static_cast<int>(normalFace->GetWidth() * scale) : 0;
    int h = normalFace ? static_cast<int>(normalFace->GetHeight() * scale) : 0;
    SetBounds(static_cast<int>(designX * scale), static_cast<int>(designY * scale), w, h);
}

namespace {

void DrawFaceImage(Graphics* g, Image* face, int x, int y)
{
    if (face)
        g->DrawImage(face, x, y);
}

} // namespace

void CButton::Paint(Graphics* g)
{
    int labelX = 0;
    int labelY = 0;
    if (font) {
        int textWidth = font->MeasureString(label);
        labelX = labelJustification == 0 ? (width - textWidth) / 2 : labelJustification == 1 ? width - textWidth : 0;
        int ascent = font->GetAscent();
        labelY = (ascent + height - ascent / 6 - 1) / 2;
        g->SetFont(font);
    }
    int a = static_cast<int>(alpha);
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, a));
    bool pressed = IsPressed() != inverted;
    if (!pressed) {
        if (disabled && disabledFace) {
            DrawFaceImage(g, disabledFace, 0, 0);
        } else if (overAlpha > 0 && overFace) {
            if (overAlpha < 1)
                DrawFaceImage(g, normalFace, 0, 0);
            g->SetColor(Color(255, 255, 255, static_cast<int>(overAlpha * 255)));
            DrawFaceImage(g, overFace, 0, 0);
        } else if ((isOver || isDown) && overFace) {
            DrawFaceImage(g, overFace, 0, 0);
        } else {
            DrawFaceImage(g, normalFace, 0, 0);
        }
        if (font && !label.empty()) {
            Color color = labelColors[isOver ? 1 : 0];
            color.alpha = a;
            g->SetColor(color);
            g->DrawText(label, labelX, labelY);
        }
    } else {
        if (downFace)
            DrawFaceImage(g, downFace, 0, 0);
        else
            DrawFaceImage(g, overFace ? overFace : normalFace, 1, 1);
        if (font && !label.empty()) {
            Color color = labelColors[1];
            color.alpha = a;
            g->SetColor(color);
            g->DrawText(label, labelX + 1, labelY + 1);
        }
    }
    g->SetTintImages(false);
}
