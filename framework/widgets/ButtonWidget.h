// The push button of the toolkit and the dialog's button: reports presses,
// clicks, holds and hover to a ButtonListener. Drawing its faces and label
// arrives with the drawing context; the events are complete.
#pragma once

#include "framework/widgets/Widget.h"

#include <string>

class ButtonListener;
class Image;

class ButtonWidget : public Widget {
public:
    ButtonWidget(int id, ButtonListener* listener);

    void Tick() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseMove(int32_t localX, int32_t localY) override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseButtonUp(int32_t localX, int32_t localY, int button, int clickCount) override;

    bool IsPressed() const { return isDown && isOver && !disabled; }

    int id;
    std::u16string label;
    int labelJustification = 0;
    bool inverted = false;
    bool hidden = false;
    bool plain = false;
    ButtonListener* listener;
    double overAlpha = 0;
    double fadeOutSpeed = 0;
    double fadeInSpeed = 0;
};

// The button of a Dialog, drawn from one component image as a nine-grid box.
class DialogButton : public ButtonWidget {
public:
    DialogButton(Image* componentImage, int id, ButtonListener* listener);

    Image* componentImage;
    int pressedOffsetX = 1, pressedOffsetY = 1;
    int labelOffsetX = 0, labelOffsetY = 0;
};
