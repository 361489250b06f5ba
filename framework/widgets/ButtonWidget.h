// The push button of the toolkit and the dialog's button: drawn from face images
// (normal, over, down, disabled; separate images or rectangles of the normal
// image) with an optional cross-fade of the hover face, or without images as a
// bevelled grey box; it shows a label and reports presses, clicks, holds and
// hover to a ButtonListener.
#pragma once

#include "framework/graphics/Rect.h"
#include "framework/widgets/Widget.h"

#include <memory>
#include <string>
#include <vector>

class ButtonListener;
class Font;
class Image;

class ButtonWidget : public Widget {
public:
    ButtonWidget(int id, ButtonListener* listener);
    ~ButtonWidget() override;

    void Tick() override;
    void Paint(Graphics* g) override;
    void SetDisabled(bool disable) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseMove(int32_t localX, int32_t localY) override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseButtonUp(int32_t localX, int32_t localY, int button, int clickCount) override;
    // A plain button (of this class, not a kind's own) repaints whole when its
    // look changed since its last paint, else not at all.
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override;

    // With a rectangle of width 0 the image stretched over the button at (x, y);
    // otherwise that rectangle of the normal image stretched to its own size at
    // the button's corner.
    virtual void DrawFace(Graphics* g, Image* image, const Rect& rect, int faceX, int faceY);
    // Keeps a copy of the font.
    virtual void SetFont(Font* newFont);
    virtual bool IsPressed() const { return isDown && isOver && !disabled; }
    static bool HasFace(const Image* image, const Rect& rect) { return image || rect.width != 0; }

    int id;
    std::u16string label;
    int labelJustification = 0; // 0 centred, 1 right-aligned, else the left edge
    std::unique_ptr<Font> font; // made on the first paint with a label
    Image* normalImage = nullptr;
    Image* overImage = nullptr;
    Image* downImage = nullptr;
    Image* disabledImage = nullptr;
    Rect normalRect, overRect, downRect, disabledRect;
    bool inverted = false;
    bool hidden = false;
    bool plain = false;
    ButtonListener* listener;
    double overAlpha = 0;
    double fadeOutSpeed = 0;
    double fadeInSpeed = 0;

protected:
    // What Paint draws from.
    struct Look {
        bool hidden = false, pressed = false, disabled = false, isOver = false, isDown = false, plain = false;
        double overAlpha = 0;
        Image* images[4] = {};
        Rect rects[4];
        std::u16string label; // as far as a screen shows
        size_t labelSize = 0;
        int labelJustification = 0;
        const Font* font = nullptr;
        std::vector<Color> colors;
        int width = 0, height = 0;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;

    // Makes the font on first use (only for a label); the size and character set
    // are the button kind's.
    void EnsureFont(int pointSize, int charSet);
    // The pointer coming or going changes what the button draws besides the
    // over face: here colours 0 and 1 differ, so the label changes. A kind of
    // button that draws from faces of its own says so for them too.
    virtual bool HoverChangesLook() const;

private:
    bool paintedOnce = false;
    Look paintedLook;
};

// The button of a Dialog, drawn from one component image as a nine-grid box.
class DialogButton : public ButtonWidget {
public:
    DialogButton(Image* componentImage, int id, ButtonListener* listener);

    void Paint(Graphics* g) override;

    Image* componentImage;
    int pressedOffsetX = 1, pressedOffsetY = 1;
    int labelOffsetX = 0, labelOffsetY = 0;
};
