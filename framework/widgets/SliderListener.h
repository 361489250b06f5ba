// The callback interface of a Slider: told the new value (0 to 1) when the thumb
// is dragged and when the mouse button is released.
#pragma once

class SliderListener {
public:
    virtual ~SliderListener() = default;
    virtual void OnSliderMoved(int, double) { }
};
