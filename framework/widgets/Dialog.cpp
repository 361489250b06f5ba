// The dialog: its buttons, layout, dragging, result and the wait for it.
#include "framework/widgets/Dialog.h"

#include "framework/core/ProcessObjects.h"
#include "framework/core/VelaAppBase.h"
#include "framework/widgets/DialogListener.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>

Dialog::Dialog(Image* componentImage, Image* buttonComponentImage, int dialogId, bool modal,
    const std::u16string& header, const std::u16string& body, const std::u16string& footer, int mode)
    : dialogListener(gVelaApp)
    , componentImage(componentImage)
    , header(header)
    , footer(footer)
    , body(body)
    , mode(mode)
    , dialogId(dialogId)
    , modal(modal)
{
    hasAlpha = true;
    hasTransparencies = true;
    priority = 1;
    const ProcessObjects& texts = GetProcessObjects();
    if (mode == BUTTONS_YES_NO || mode == BUTTONS_OK_CANCEL) {
        yesButton = std::make_unique<DialogButton>(buttonComponentImage, kDialogButtonYes, this);
        noButton = std::make_unique<DialogButton>(buttonComponentImage, kDialogButtonNo, this);
        yesButton->label = mode == BUTTONS_YES_NO ? texts.dialogYesLabel : texts.dialogOkLabel;
        noButton->label = mode == BUTTONS_YES_NO ? texts.dialogNoLabel : texts.dialogCancelLabel;
    } else if (mode == BUTTONS_FOOTER) {
        yesButton = std::make_unique<DialogButton>(buttonComponentImage, kDialogButtonYes, this);
        yesButton->label = footer;
    }
}

Dialog::~Dialog()
{
    // The buttons live in the manager while the dialog does; take them out before they go.
    for (DialogButton* button : { yesButton.get(), noButton.get() })
        if (button && button->parent)
            button->parent->RemoveChild(button);
}

void Dialog::OnAttachedToManager(WidgetManager* newManager)
{
    Widget::OnAttachedToManager(newManager);
    for (DialogButton* button : { yesButton.get(), noButton.get() })
        if (button)
            newManager->AddChild(button);
}

void Dialog::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
    for (DialogButton* button : { yesButton.get(), noButton.get() })
        if (button)
            oldManager->RemoveChild(button);
}

void Dialog::OnOrderChanged()
{
    if (!parent)
        return;
    for (DialogButton* button : { yesButton.get(), noButton.get() })
        if (button)
            parent->PlaceInFrontOf(button, this);
}

void Dialog::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    int buttonY = newY + newHeight - contentBottom - frameBottom - buttonHeight;
    int inner = newWidth - contentLeft - contentRight - frameLeft - frameRight;
    if (yesButton && noButton) {
        int each
            = (newWidth - 2 * buttonSideMargin - contentLeft - contentRight - frameLeft - frameRight - buttonGap) / 2;
        int firstX = newX + frameLeft + contentLeft + buttonSideMargin;
        yesButton->SetBounds(firstX, buttonY, each, buttonHeight);
        noButton->SetBounds(firstX + each + buttonGap, buttonY, each, buttonHeight);
    } else if (yesButton) {
        yesButton->SetBounds(newX + frameLeft + contentLeft, buttonY, inner, buttonHeight);
    }
}

void Dialog::OnMouseButtonDown(int32_t localX, int32_t localY, int, int clickCount)
{
    if (clickCount != 1)
        return;
    if (gVelaApp)
        gVelaApp->ChangeCursor(CURSOR_DRAGGING);
    dragging = true;
    grabX = localX, grabY = localY;
}

void Dialog::OnMouseButtonUp(int32_t, int32_t, int, int)
{
    if (!dragging)
        return;
    if (gVelaApp)
        gVelaApp->ChangeCursor(CURSOR_POINTER);
    dragging = false;
}

void Dialog::OnMouseDrag(int32_t localX, int32_t localY)
{
    if (!dragging || !manager)
        return;
    int newX = std::clamp(x + localX - grabX, -8, std::max(-8, manager->width - width + 8));
    int newY = std::clamp(y + localY - grabY, -8, std::max(-8, manager->height - height + 8));
    grabX = std::clamp(localX + x - newX, 8, std::max(8, width - 9));
    grabY = std::clamp(localY + y - newY, 8, std::max(8, height - 9));
    MoveTo(newX, newY);
}

void Dialog::OnButtonPress(int id)
{
    if ((id == kDialogButtonYes || id == kDialogButtonNo) && dialogListener)
        dialogListener->OnDialogButtonPress(dialogId, id);
}

void Dialog::OnButtonClick(int id)
{
    if (id != kDialogButtonYes && id != kDialogButtonNo)
        return;
    result = id;
    if (dialogListener)
        dialogListener->OnDialogButtonClick(dialogId, id);
}

int Dialog::GetPreferredHeight(int forWidth)
{
    int total = contentTop + contentBottom + frameTop + frameBottom;
    bool something = false;
    if (!header.empty()) {
        total += HeaderFontHeight() - HeaderFontAscentPadding();
        something = true;
    }
    if (!body.empty()) {
        if (!header.empty())
            total += headerSpacing;
        total += MeasureBodyHeight(forWidth - contentLeft - contentRight - frameLeft - frameRight - 4);
        something = true;
    }
    if (!footer.empty() && mode != BUTTONS_FOOTER) {
        total += (something ? 8 : 0) + HeaderFontLineSpacing();
        something = true;
    }
    if (yesButton)
        total += (something ? 8 : 0) + buttonHeight + 8;
    return total;
}

int Dialog::WaitForResult(bool autoClose)
{
    VelaAppBase* app = gVelaApp;
    while (app && manager && result == kDialogNoResult) {
        if (!app->StepStateMachine(nullptr))
            break;
    }
    if (autoClose && app)
        app->KillDialog(dialogId);
    return result;
}
