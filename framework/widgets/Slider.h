// A value from 0 to 1 set by dragging a thumb image along a track image, or by a
// press on the track; horizontal (the track drawn up to the value, scaled) or
// vertical (a track of three stacked slices). The game's volume sliders derive
// from it.
#pragma once

#include "framework/widgets/Widget.h"

class Image;
class SliderListener;

class Slider : public Widget {
public:
    Slider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener);

    void Paint(Graphics* g) override;
    void OnMouseLeave() override;
    void OnMouseMove(int32_t localX, int32_t localY) override;
    void OnMouseDown(int32_t localX, int32_t localY, int clickCode) override;
    void OnMouseRelease(int32_t localX, int32_t localY) override;
    void OnMouseDrag(int32_t localX, int32_t localY) override;

    // Stores the value limited to 0..1 (a value that is not a number is ignored)
    // without telling the listener.
    virtual void SetValue(double newValue);
    virtual bool IsDraggable() const { return true; }

    SliderListener* listener;
    double value = 0;
    int id;
    Image* trackImage;
    Image* thumbImage;
    bool dragging = false;
    int32_t dragOffsetX = 0, dragOffsetY = 0;
    float scale = 1.0f;
    bool horizontal = true;

private:
    bool IsOnThumb(int32_t localX, int32_t localY) const;
    void SetCursor(int cursorId);
};
