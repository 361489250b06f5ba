// A two-state box drawn from two images, from two rectangles of one image, or as
// plain rectangles with a cross when checked; any mouse button toggles it.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/graphics/Rect.h"
#include "framework/widgets/Widget.h"

class CheckboxListener;
class Image;

class Checkbox : public Widget {
public:
    Checkbox(Image* uncheckedImage, Image* checkedImage, int id, CheckboxListener* listener);

    void Paint(Graphics* g) override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;

    // With notify, the listener (when there is one) hears the new state.
    virtual void SetChecked(bool newChecked, bool notify);
    virtual bool IsChecked() const { return checked; }

    CheckboxListener* listener;
    int id;
    bool checked = false;
    Image* uncheckedImage;
    Image* checkedImage;
    // When the checked rectangle has a width, both states are these rectangles of
    // the unchecked image.
    Rect checkedRect, uncheckedRect;
    Color outlineColor { 255, 255, 255 };
    Color fillColor { 80, 80, 80 };
    Color checkColor { 255, 255, 0 };
};
