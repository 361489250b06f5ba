// The callback interface for button events: presses (with their click count),
// clicks, holds and the pointer entering, leaving and moving over a button.
// Every operation gets the button's id; none does anything by default.
#pragma once

class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    virtual void OnButtonPressCount(int id, int clickCount)
    {
        (void)clickCount;
        OnButtonPress(id);
    }
    virtual void OnButtonPress(int) { }
    virtual void OnButtonClick(int) { }
    virtual void OnButtonHeld(int) { }
    virtual void OnButtonMouseEnter(int) { }
    virtual void OnButtonMouseLeave(int) { }
    virtual void OnButtonMouseMove(int, int, int) { }
};
