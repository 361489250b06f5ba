// The check box's toggle and drawing.
#include "framework/widgets/Checkbox.h"

#include "framework/graphics/Graphics.h"
#include "framework/widgets/CheckboxListener.h"

// Keeps one checked flag, flips it on a mouse press and lets Paint choose the picture from it. The
// flag is stored before the listener is called, so IsChecked already agrees with the value passed.
Checkbox::Checkbox(Image* uncheckedImage, Image* checkedImage, int id, CheckboxListener* listener)
    : listener(listener)
    , id(id)
    , uncheckedImage(uncheckedImage)
    , checkedImage(checkedImage)
{
    showFinger = true;
}

void Checkbox::SetChecked(bool newChecked, bool notify)
{
    checked = newChecked;
    if (notify && listener)
        listener->OnCheckboxToggled(id, checked);
    Invalidate();
}

void Checkbox::OnMouseButtonDown(int32_t, int32_t, int, int)
{
    // Toggles on the press, not the release, and without going through SetChecked, so an override
    // of SetChecked is not called.
    checked = !checked;
    if (listener)
        listener->OnCheckboxToggled(id, checked);
    Invalidate();
}

void Checkbox::Paint(Graphics* g)
{
    if (checkedRect.width == 0 && uncheckedImage && checkedImage) {
        g->DrawImageScaled(checked ? checkedImage : uncheckedImage, 0, 0, width, height);
        return;
    }
    if (checkedRect.width != 0 && uncheckedImage) {
        g->DrawImagePart(uncheckedImage, 0, 0, checked ? checkedRect : uncheckedRect);
        return;
    }
    // An image without its partner or a checked rectangle draws nothing; the plain box is for a
    // check box with no images.
    if (uncheckedImage || checkedImage)
        return;
    g->SetColor(outlineColor);
    g->FillRect(0, 0, width, height);
    g->SetColor(fillColor);
    g->FillRect(1, 1, width - 2, height - 2);
    if (checked) {
        g->SetColor(checkColor);
        g->DrawLine(1, 1, width - 2, height - 2);
        g->DrawLine(width - 1, 1, 1, height - 2);
    }
}
