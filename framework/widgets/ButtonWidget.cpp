// Button events, the hover cross-fade and the drawing of both button kinds.
#include "framework/widgets/ButtonWidget.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/WidgetAppServices.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <typeinfo>

// Passes pointer events and ticks on to the listener and draws the button from the state they
// leave behind. The mouse handlers and Tick adjust overAlpha, the strength of the hover face, and
// ask for a repaint; Paint then picks a face, or the bevelled box, from that state. Paint also
// stores a snapshot from CurrentLook, which GetChangedAreas compares with the present look to
// decide whether a repaint is due. DialogButton keeps the event and fade handling but paints from
// one nine-grid image. The listener may be null and is tested before each call.
ButtonWidget::ButtonWidget(int id, ButtonListener* listener)
    : id(id)
    , listener(listener)
{
    hasAlpha = true;
    // Label, label while over and pressed, dark edge, light edge, shadow, face.
    colors = { Color(0, 0, 0), Color(0, 0, 0), Color(0, 0, 0), Color(255, 255, 255), Color(132, 132, 132),
        Color(212, 212, 212) };
}

ButtonWidget::~ButtonWidget() = default;

void ButtonWidget::SetFont(Font* newFont)
{
    // A null font leaves the button without one, so the next paint with a label makes the default
    // font again.
    font.reset(newFont ? newFont->Clone() : nullptr);
}

void ButtonWidget::EnsureFont(int pointSize, int charSet)
{
    // An existing font is kept whatever size is asked for. With an empty label the font stays
    // null, and the paint code then skips the label.
    if (!font && !label.empty())
        font.reset(MakeWidgetFont(AppServices(), kWidgetFontFace, pointSize, charSet));
}

bool ButtonWidget::HoverChangesLook() const
{
    const Color& normal = GetColor(0);
    const Color& over = GetColor(1);
    return normal.NotEqual(over);
}

void ButtonWidget::Tick()
{
    Widget::Tick();
    // Sent on each tick of a press, and paused while the pointer is off the button.
    if (isDown && isOver && listener)
        listener->OnButtonHeld(id);
    // The fade-out waits for the release: while the button is held with the pointer outside,
    // overAlpha stays as it is. A speed of 0.25 takes it from 1 to 0 in four ticks; a speed of 0
    // clears it at once.
    if (!isOver && !isDown && overAlpha > 0) {
        overAlpha = fadeOutSpeed > 0 ? std::max(0.0, overAlpha - fadeOutSpeed) : 0.0;
        Invalidate();
    } else if (isOver && fadeInSpeed > 0 && overAlpha < 1) {
        // Capped at 1 because the paint code multiplies it by 255 for the tint's alpha.
        overAlpha = std::min(1.0, overAlpha + fadeInSpeed);
        Invalidate();
    }
}

void ButtonWidget::SetDisabled(bool disable)
{
    Widget::SetDisabled(disable);
    if (HasFace(disabledImage, disabledRect))
        Invalidate();
}

void ButtonWidget::OnMouseEnter()
{
    // Without a fade-in, a leftover from an unfinished fade-out must go. At 0.4, Paint would draw
    // the over face with alpha 102 and Tick would not raise it; at 0, Paint draws that face in
    // full.
    if (fadeInSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    if (isDown || HasFace(overImage, overRect) || HoverChangesLook())
        Invalidate();
    if (listener)
        listener->OnButtonMouseEnter(id);
}

void ButtonWidget::OnMouseLeave()
{
    // Tick would clear this too, but not before the button is released.
    if (fadeOutSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    else if (fadeOutSpeed > 0 && overAlpha == 0)
        overAlpha = 1; // the fade-out starts from full strength
    if (isDown || HasFace(overImage, overRect) || HoverChangesLook())
        Invalidate();
    if (listener)
        listener->OnButtonMouseLeave(id);
}

void ButtonWidget::OnMouseMove(int32_t localX, int32_t localY)
{
    if (listener)
        listener->OnButtonMouseMove(id, localX, localY);
}

void ButtonWidget::OnMouseButtonDown(int32_t, int32_t, int, int clickCount)
{
    // The default OnButtonPressCount forwards to OnButtonPress, so a listener that overrides just
    // the latter still hears the press.
    if (listener)
        listener->OnButtonPressCount(id, clickCount);
    Invalidate();
}

void ButtonWidget::OnMouseButtonUp(int32_t, int32_t, int, int)
{
    // The manager clears is-over when the pointer left during the press, so a
    // release outside does not click.
    if (isOver && manager && manager->applicationActive && listener)
        listener->OnButtonClick(id);
    // Runs without a click too, since the pressed look ends either way. It also runs after the
    // callback, so the listener must not delete the button from inside it.
    Invalidate();
}

void ButtonWidget::DrawFace(Graphics* g, Image* image, const Rect& rect, int faceX, int faceY)
{
    if (rect.width == 0) {
        if (image)
            g->DrawImageScaled(image, faceX, faceY, width, height);
        return;
    }
    // HasFace accepts a rectangle alone, so normalImage can be null here when the button has just
    // a down image.
    if (normalImage)
        g->DrawImagePartScaled(normalImage, Rect(0, 0, rect.width, rect.height), rect);
}

// Must hold everything Paint draws from. State added to Paint but not to Look would change without
// GetChangedAreas noticing.
ButtonWidget::Look ButtonWidget::CurrentLook() const
{
    Look look;
    look.hidden = hidden;
    // An inverted button looks pressed at rest and released while it is pressed.
    look.pressed = IsPressed() != inverted;
    look.disabled = disabled;
    look.isOver = isOver;
    look.isDown = isDown;
    look.plain = plain;
    look.overAlpha = overAlpha;
    // Compared as pointers, so changing the pixels of the same Image does not count as a new look.
    look.images[0] = normalImage;
    look.images[1] = overImage;
    look.images[2] = downImage;
    look.images[3] = disabledImage;
    look.rects[0] = normalRect;
    look.rects[1] = overRect;
    look.rects[2] = downRect;
    look.rects[3] = disabledRect;
    // What a screen can show of it: a label from a file is not copied whole.
    look.label.assign(label, 0, std::min(label.size(), textwrap::LineCharacterBound(textwrap::kWidestScreen)));
    // The full length, so that a label growing or shrinking beyond the kept part still counts as
    // changed.
    look.labelSize = label.size();
    look.labelJustification = labelJustification;
    look.font = font.get();
    look.colors = colors;
    look.width = width;
    look.height = height;
    return look;
}

bool ButtonWidget::GetChangedAreas(std::vector<WidgetRect>& areas)
{
    // Derived kinds paint from state that Look does not hold, such as DialogButton's component
    // image and offsets.
    if (typeid(*this) != typeid(ButtonWidget))
        return false;
    if (!paintedOnce || !(CurrentLook() == paintedLook))
        areas.push_back(WidgetRect { 0, 0, width, height });
    return true;
}

void ButtonWidget::Paint(Graphics* g)
{
    // Stored before the hidden test, so that a button painted as hidden is not reported as changed
    // again and again.
    if (typeid(*this) == typeid(ButtonWidget)) {
        paintedOnce = true;
        paintedLook = CurrentLook();
    }
    if (hidden)
        return;
    EnsureFont(10, kWidgetAnsiCharSet);
    bool pressedLook = IsPressed() != inverted;

    int labelX = 0, labelY = 0;
    const std::u16string* shown = &label;
    if (font) {
        const textwrap::FittedLine& line = fittedLines.Fit(font.get(), label);
        // Points into the fitted line, which must stay valid until drawLabel has run.
        shown = &line.shown;
        int labelWidth = line.width;
        // With a width of 100 and a label 40 wide, x is 30 when centred and 60 when right-aligned.
        if (labelJustification == 0)
            labelX = (width - labelWidth) / 2;
        else if (labelJustification == 1)
            labelX = width - labelWidth;
        int ascent = font->GetAscent();
        // The text's y position: an ascent of 12 in a height of 30 gives (12 + 30 - 2 - 1) / 2 =
        // 19.
        labelY = (ascent + height - ascent / 6 - 1) / 2;
    }
    auto drawLabel = [&](int colorIndex, int offset) {
        if (!font)
            return;
        g->SetFont(font.get());
        g->SetColor(GetColor(colorIndex));
        g->DrawText(*shown, labelX + offset, labelY + offset);
    };

    // An over or disabled image alone does not lead here; such a button gets the bevelled box.
    if (normalImage || downImage) {
        if (pressedLook) {
            // Without a down face, the over or normal face is drawn one pixel down and right to
            // look pushed in. That shift applies to separate images; DrawFace ignores it for
            // rectangles.
            if (HasFace(downImage, downRect))
                DrawFace(g, downImage, downRect, 0, 0);
            else if (HasFace(overImage, overRect))
                DrawFace(g, overImage, overRect, 1, 1);
            else
                DrawFace(g, normalImage, normalRect, 1, 1);
            drawLabel(1, 1);
            return;
        }
        if (disabled && HasFace(disabledImage, disabledRect)) {
            DrawFace(g, disabledImage, disabledRect, 0, 0);
        } else if (overAlpha > 0 && HasFace(overImage, overRect)) {
            // While the fade is partial, the normal face has to lie beneath the translucent over
            // face. At full strength it is left out.
            if (HasFace(normalImage, normalRect) && overAlpha < 1)
                DrawFace(g, normalImage, normalRect, 0, 0);
            g->SetTintImages(true);
            g->SetColor(Color(255, 255, 255, static_cast<int32_t>(overAlpha * 255)));
            DrawFace(g, overImage, overRect, 0, 0);
            g->SetTintImages(false);
        } else if ((isOver || isDown) && HasFace(overImage, overRect)) {
            // Reached with overAlpha at 0, as on a button without fades. A press held outside the
            // button also keeps the over face.
            DrawFace(g, overImage, overRect, 0, 0);
        } else if (HasFace(normalImage, normalRect)) {
            DrawFace(g, normalImage, normalRect, 0, 0);
        }
        drawLabel(isOver ? 1 : 0, 0);
        return;
    }

    // A bevelled box.
    if (!plain) {
        g->SetColor(GetColor(5));
        g->FillRect(0, 0, width, height);
    }
    auto fill = [&](int colorIndex, int fx, int fy, int fw, int fh) {
        g->SetColor(GetColor(colorIndex));
        g->FillRect(fx, fy, fw, fh);
    };
    if (pressedLook) {
        if (!plain) {
            // Dark top and left edges with light bottom and right ones make the box look sunken;
            // the released state swaps them and moves the shadow to the bottom right.
            fill(2, 0, 0, width - 1, 1);
            fill(2, 0, 0, 1, height - 1);
            fill(3, 0, height - 1, width, 1);
            fill(3, width - 1, 0, 1, height);
            fill(4, 1, 1, width - 3, 1);
            fill(4, 1, 1, 1, height - 3);
        }
        drawLabel(isOver ? 1 : 0, 1);
    } else {
        if (!plain) {
            fill(3, 0, 0, width - 1, 1);
            fill(3, 0, 0, 1, height - 1);
            fill(2, 0, height - 1, width, 1);
            fill(2, width - 1, 0, 1, height);
            fill(4, 1, height - 2, width - 2, 1);
            fill(4, width - 2, 1, 1, height - 2);
        }
        drawLabel(isOver ? 1 : 0, 0);
    }
}

DialogButton::DialogButton(Image* componentImage, int id, ButtonListener* listener)
    : ButtonWidget(id, listener)
    , componentImage(componentImage)
{
    // A Dialog replaces label colours 0 and 1 through its own SetColor.
    showFinger = true;
    colors = { Color(255, 255, 255), Color(255, 255, 255), Color(0, 0, 0), Color(255, 255, 255), Color(132, 132, 132),
        Color(212, 212, 212) };
}

void DialogButton::Paint(Graphics* g)
{
    if (hidden)
        return;
    if (!componentImage) {
        ButtonWidget::Paint(g);
        return;
    }
    EnsureFont(12, kWidgetDefaultCharSet);
    bool pressed = IsPressed();
    Rect box(0, 0, width, height);
    if (normalRect.width != 0) {
        // The component image is a sheet of state rectangles.
        const Rect* chosen = nullptr;
        if (disabled && disabledRect.width > 0 && disabledRect.height > 0) {
            chosen = &disabledRect;
        } else if (pressed) {
            // A press skips the fade and shows the down rectangle at once.
            chosen = &downRect;
        } else if (overAlpha > 0) {
            if (overAlpha < 1)
                g->DrawImagePartNineGrid(componentImage, box, normalRect);
            g->SetTintImages(true);
            g->SetColor(Color(255, 255, 255, static_cast<int32_t>(overAlpha * 255)));
            g->DrawImagePartNineGrid(componentImage, box, overRect);
            g->SetTintImages(false);
        } else {
            chosen = isOver ? &overRect : &normalRect;
        }
        // Null after the fade branch, which has already drawn its faces.
        if (chosen)
            g->DrawImagePartNineGrid(componentImage, box, *chosen);
        // The sheet has a pressed face of its own, so just the label moves. With a single image,
        // the shift comes before drawing and moves the face too.
        if (pressed)
            g->Translate(pressedOffsetX, pressedOffsetY);
    } else {
        if (pressed)
            g->Translate(pressedOffsetX, pressedOffsetY);
        g->DrawImageNineGrid(componentImage, box);
    }
    if (font) {
        g->SetFont(font.get());
        g->SetColor(GetColor(isOver ? 1 : 0));
        int ascent = font->GetAscent();
        const textwrap::FittedLine& line = fittedLines.Fit(font.get(), label);
        int labelX = (width - line.width) / 2 + labelOffsetX;
        int labelY = labelOffsetY + (ascent + height - ascent / 6 - font->GetAscentPadding() - 1) / 2;
        g->DrawText(line.shown, labelX, labelY);
    }
    // Undoes the shift so that later drawing with this Graphics is not displaced.
    if (pressed)
        g->Translate(-pressedOffsetX, -pressedOffsetY);
}
