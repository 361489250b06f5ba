// Button events.
#include "framework/widgets/ButtonWidget.h"

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>

ButtonWidget::ButtonWidget(int id, ButtonListener* listener)
    : id(id)
    , listener(listener)
{
    hasAlpha = true;
}

void ButtonWidget::Tick()
{
    Widget::Tick();
    if (isDown && isOver && listener)
        listener->OnButtonHeld(id);
    if (!isOver && !isDown && overAlpha > 0) {
        overAlpha = fadeOutSpeed > 0 ? std::max(0.0, overAlpha - fadeOutSpeed) : 0.0;
        Invalidate();
    } else if (isOver && fadeInSpeed > 0 && overAlpha < 1) {
        overAlpha = std::min(1.0, overAlpha + fadeInSpeed);
        Invalidate();
    }
}

void ButtonWidget::OnMouseEnter()
{
    if (fadeInSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    Invalidate();
    if (listener)
        listener->OnButtonMouseEnter(id);
}

void ButtonWidget::OnMouseLeave()
{
    if (fadeOutSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    else if (fadeOutSpeed > 0 && overAlpha == 0)
        overAlpha = 1;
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
    Invalidate();
}

DialogButton::DialogButton(Image* componentImage, int id, ButtonListener* listener)
    : ButtonWidget(id, listener)
    , componentImage(componentImage)
{
    showFinger = true;
}
