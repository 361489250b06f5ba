// The widget base class: visibility, enabled state, bounds and the default
// mouse and key handling.
#include "framework/widgets/Widget.h"

#include "framework/core/VelaAppBase.h"
#include "framework/platform/Messages.h"
#include "framework/widgets/WidgetManager.h"

void Widget::SetVisible(bool show)
{
    if (visible == show)
        return;
    visible = show;
    if (show)
        Invalidate();
    else if (parent)
        parent->Invalidate();
    if (manager)
        manager->RefreshMouseOver();
}

void Widget::SetDisabled(bool disable)
{
    if (disabled == disable)
        return;
    disabled = disable;
    if (disable && manager)
        manager->ForgetWidget(this);
    Invalidate();
    if (!disable && manager && ContainsPoint(manager->lastMouseX, manager->lastMouseY))
        manager->OnMousePosition(manager->lastMouseX, manager->lastMouseY);
}

void Widget::ShowFingerCursor(bool show)
{
    if (!manager || !manager->application)
        return;
    manager->application->ChangeCursor(show ? CURSOR_FINGER : CURSOR_POINTER);
}

void Widget::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    if (x == newX && y == newY && width == newWidth && height == newHeight)
        return;
    if (parent)
        parent->Invalidate(); // the old place
    x = newX, y = newY, width = newWidth, height = newHeight;
    Invalidate();
    if (manager)
        manager->RefreshMouseOver();
}

void Widget::OnKeyDown(uint32_t key)
{
    if (key != platform::VK_TAB || !manager)
        return;
    Widget* next = manager->keyDown[platform::VK_SHIFT] ? tabPrevious : tabNext;
    if (next)
        manager->SetFocus(next);
}

namespace {

// 3 is the middle button once; a negative code the right button with minus the
// code as click count; anything else the left button with the code.
void TranslateClick(int clickCode, int& button, int& clickCount)
{
    if (clickCode == CLICK_MIDDLE)
        button = 2, clickCount = 1;
    else if (clickCode < 0)
        button = 1, clickCount = -clickCode;
    else
        button = 0, clickCount = clickCode;
}

} // namespace

void Widget::OnMouseDown(int32_t localX, int32_t localY, int clickCode)
{
    int button, clickCount;
    TranslateClick(clickCode, button, clickCount);
    OnMouseButtonDown(localX, localY, button, clickCount);
}

void Widget::OnMouseUp(int32_t localX, int32_t localY, int clickCode)
{
    OnMouseRelease(localX, localY);
    int button, clickCount;
    TranslateClick(clickCode, button, clickCount);
    OnMouseButtonUp(localX, localY, button, clickCount);
}

bool Widget::ContainsPoint(int32_t pointX, int32_t pointY) const
{
    return pointX >= x && pointX < x + width && pointY >= y && pointY < y + height;
}

WidgetRect Widget::GetInnerRect() const
{
    return WidgetRect { x + insetLeft, y + insetTop, width - insetLeft - insetRight, height - insetTop - insetBottom };
}
