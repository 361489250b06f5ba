// The dialog: its buttons, layout, drawing, dragging, result and the wait for it.
#include "framework/widgets/Dialog.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/platform/Termination.h"
#include "framework/widgets/DialogListener.h"
#include "framework/widgets/WidgetAppServices.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>

namespace {

// Header, body, footer, the buttons' two label colours, frame fill, frame outline.
const Color kDefaultColors[7] = { Color(255, 255, 255), Color(255, 255, 0), Color(255, 255, 255), Color(255, 255, 255),
    Color(255, 255, 255), Color(80, 80, 80), Color(255, 255, 255) };

// Falls back to the default texts, so a dialog can be built without application services.
std::u16string ButtonText(DialogButtonText which)
{
    WidgetAppServices* services = GetWidgetAppServices();
    return services ? services->GetDialogButtonText(which) : DefaultDialogButtonText(which);
}

} // namespace

// The mode decides the buttons: two for yes/no and OK/cancel, one labelled with the footer for
// BUTTONS_FOOTER, none otherwise. The dialog is their listener, so their events come back to
// OnButtonPress and OnButtonClick by id. The buttons have no place until SetBounds runs.
Dialog::Dialog(Image* componentImage, Image* buttonComponentImage, int dialogId, bool modal,
    const std::u16string& header, const std::u16string& body, const std::u16string& footer, int mode)
    : dialogListener(GetWidgetAppServices() ? GetWidgetAppServices()->GetDialogListener() : nullptr)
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
    // SetBounds and GetPreferredHeight both rely on this height, so the button row and the space
    // reserved for it agree.
    buttonHeight = buttonComponentImage ? buttonComponentImage->GetHeight() : 24;
    if (mode == BUTTONS_YES_NO || mode == BUTTONS_OK_CANCEL) {
        // OK and Cancel reuse the ids of Yes and No, so a result does not tell the two modes
        // apart.
        yesButton = std::make_unique<DialogButton>(buttonComponentImage, kDialogButtonYes, this);
        noButton = std::make_unique<DialogButton>(buttonComponentImage, kDialogButtonNo, this);
        yesButton->label = ButtonText(mode == BUTTONS_YES_NO ? DialogButtonText::Yes : DialogButtonText::Ok);
        noButton->label = ButtonText(mode == BUTTONS_YES_NO ? DialogButtonText::No : DialogButtonText::Cancel);
    } else if (mode == BUTTONS_FOOTER) {
        yesButton = std::make_unique<DialogButton>(buttonComponentImage, kDialogButtonYes, this);
        yesButton->label = footer;
    }
    // Through SetColor, so that the buttons take entries 3 and 4; bevelled grey
    // buttons (no component image) get black labels.
    for (int i = 0; i < 7; ++i) {
        bool darkLabel = !buttonComponentImage && (i == 3 || i == 4);
        SetColor(i, darkLabel ? Color(0, 0, 0) : kDefaultColors[i]);
    }
}

Dialog::~Dialog()
{
    // The buttons live in the manager while the dialog does; take them out before they go.
    for (DialogButton* button : { yesButton.get(), noButton.get() })
        if (button && button->parent)
            button->parent->RemoveChild(button);
}

// The buttons become siblings of the dialog in the manager, not its children. The dialog still
// owns them, and their bounds are in the manager's coordinates.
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

// As siblings, the buttons do not follow when the dialog changes its place in the order, so they
// are put in front of it again.
void Dialog::OnOrderChanged()
{
    if (!parent)
        return;
    // Last one first, so that they end up in their own order right above it.
    for (DialogButton* button : { noButton.get(), yesButton.get() })
        if (button)
            parent->PlaceInFrontOf(button, this);
}

void Dialog::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    int buttonY = newY + newHeight - contentBottom - frameBottom - buttonHeight;
    int inner = newWidth - contentLeft - contentRight - frameLeft - frameRight;
    if (yesButton && noButton) {
        // With a width of 300, side margins of 10, insets adding up to 80 and a gap of 10, each
        // button gets (300 - 20 - 80 - 10) / 2 = 95, and the second starts 105 after the first.
        int each
            = (newWidth - 2 * buttonSideMargin - contentLeft - contentRight - frameLeft - frameRight - buttonGap) / 2;
        int firstX = newX + frameLeft + contentLeft + buttonSideMargin;
        yesButton->SetBounds(firstX, buttonY, each, buttonHeight);
        noButton->SetBounds(firstX + each + buttonGap, buttonY, each, buttonHeight);
    } else if (yesButton) {
        // A single button fills the inner width; buttonSideMargin applies just to a pair.
        yesButton->SetBounds(newX + frameLeft + contentLeft, buttonY, inner, buttonHeight);
    }
}

// Can still return null when neither source has services, so callers test the result.
WidgetAppServices* Dialog::Services() const
{
    WidgetAppServices* services = AppServices();
    return services ? services : GetWidgetAppServices();
}

void Dialog::SetColor(int index, const Color& color)
{
    Widget::SetColor(index, color);
    if (index != 3 && index != 4)
        return;
    // Dialog entries 3 and 4 are the buttons' entries 0 and 1, the label and its hover colour. The
    // buttons must exist by then, which is why the constructor makes them before setting colours.
    for (DialogButton* button : { yesButton.get(), noButton.get() })
        if (button)
            button->SetColor(index - 3, color);
}

void Dialog::SetButtonFont(Font* font)
{
    for (DialogButton* button : { yesButton.get(), noButton.get() })
        if (button)
            button->SetFont(font);
}

void Dialog::SetHeaderFont(Font* font)
{
    headerFont.reset(font ? font->Clone() : nullptr);
}

void Dialog::SetBodyFont(Font* font)
{
    bodyFont.reset(font ? font->Clone() : nullptr);
    // The cache compares font addresses, and a new font could get the address of the old one, so
    // the flag has to be cleared here.
    bodyLaidOut = false;
}

// Lays the body out again when the font, the wrap width or the line limit changes. The text is not
// part of that check, so code that changes body must also clear bodyLaidOut.
const textwrap::TaggedText& Dialog::BodyLayout(int wrapWidth, int lineSpacing)
{
    const int shown = textwrap::LinesShown(textwrap::kTallestScreen, lineSpacing);
    if (bodyLaidOut && bodyLinesFont == bodyFont.get() && bodyLinesWidth == wrapWidth && bodyLinesShown == shown)
        return bodyLines;
    bodyLines = textwrap::LayOutTagged(body, bodyFont.get(), true, textwrap::WrapBox { wrapWidth, shown });
    // A layout a termination request cut short is not kept.
    bodyLaidOut = !platform::TerminationRequested();
    bodyLinesFont = bodyFont.get();
    bodyLinesWidth = wrapWidth;
    bodyLinesShown = shown;
    return bodyLines;
}

// Fills in just the missing fonts. Paint and GetPreferredHeight both call it first, so they
// measure with the same ones.
void Dialog::EnsureFonts()
{
    if (!headerFont)
        headerFont.reset(MakeWidgetFont(Services(), kWidgetFontFace, 14, kWidgetAnsiCharSet));
    if (!bodyFont)
        bodyFont.reset(MakeWidgetFont(Services(), kWidgetFontFace, 12, kWidgetAnsiCharSet));
}

void Dialog::Paint(Graphics* g)
{
    EnsureFonts();
    if (componentImage) {
        g->DrawImageNineGrid(
            componentImage, Rect(frameLeft, frameTop, width - frameRight - frameLeft, height - frameBottom - frameTop));
    } else {
        g->SetColor(GetColorOr(6, kDefaultColors[6]));
        // In a 200 by 100 dialog, the outline starts at 12, 12 and is 175 by 75, with the fill one
        // pixel inside it.
        g->OutlineRect(12, 12, width - 25, height - 25);
        g->SetColor(GetColorOr(5, kDefaultColors[5]));
        g->FillRect(13, 13, width - 26, height - 26);
        g->SetColor(Color(0, 0, 0, 128));
        // The two translucent strips meet without overlapping, or the corner would be darkened
        // twice. At 200 by 100, the right one covers y 24 to 88 and the bottom one starts at 88.
        g->FillRect(width - 12, 24, 12, height - 36);
        g->FillRect(24, height - 12, width - 24, 12);
    }
    int textY = contentTop + frameTop;
    if (!header.empty() && headerFont) {
        g->SetFont(headerFont.get());
        g->SetColor(GetColor(0));
        DrawCenteredText(g, textY - headerFont->GetAscentPadding() + headerFont->GetAscent(), header);
        // Moves on to where the body starts; without a header the body starts at the top inset.
        textY = textY - headerFont->GetAscentPadding() + headerFont->GetHeight() + headerSpacing;
    }
    int bodyHeight = 0;
    if (bodyFont) {
        g->SetFont(bodyFont.get());
        g->SetColor(GetColor(1));
        const int spacing = bodyFont->GetLineSpacing() + extraLineSpacing;
        // Two pixels are kept free on each side, hence the 4 taken off the width.
        // GetPreferredHeight subtracts the same 4 so that both wrap alike.
        const Rect rect(
            contentLeft + frameLeft + 2, textY, width - contentLeft - contentRight - frameLeft - frameRight - 4, 0);
        // The caller's tag setting is put back after the body, so other text drawn with this
        // Graphics is unaffected.
        const bool oldTags = g->colorTags;
        g->colorTags = true;
        bodyHeight = DrawTaggedLayout(*g, body, BodyLayout(rect.width, spacing), rect, spacing, bodyJustification);
        g->colorTags = oldTags;
    }
    // In BUTTONS_FOOTER mode the footer is already the button's label, so it is not drawn as text.
    if (!footer.empty() && mode != BUTTONS_FOOTER && headerFont) {
        g->SetFont(headerFont.get());
        g->SetColor(GetColor(2));
        DrawCenteredText(g, textY + bodyHeight + headerFont->GetLineSpacing() + 8, footer);
    }
}

void Dialog::OnMouseButtonDown(int32_t localX, int32_t localY, int, int clickCount)
{
    // The second press of a double click does not start a drag.
    if (clickCount != 1)
        return;
    if (WidgetAppServices* services = Services())
        services->ChangeCursor(CURSOR_DRAGGING);
    dragging = true;
    // The point of the dialog that is held, which OnMouseDrag keeps under the pointer.
    grabX = localX, grabY = localY;
}

void Dialog::OnMouseButtonUp(int32_t, int32_t, int, int)
{
    if (!dragging)
        return;
    if (WidgetAppServices* services = Services())
        services->ChangeCursor(CURSOR_POINTER);
    dragging = false;
}

void Dialog::OnMouseDrag(int32_t localX, int32_t localY)
{
    if (!dragging || !manager)
        return;
    // Held at x 30 in a dialog at 100, a pointer at local x 45 moves it to 115. It may stick out
    // by 8 pixels: 300 wide in a manager of 800, x runs from -8 to 508. The max keeps the upper
    // limit from falling below the lower one, which std::clamp requires, when the dialog is larger
    // than the manager.
    int newX = std::clamp(x + localX - grabX, -8, std::max(-8, manager->width - width + 8));
    int newY = std::clamp(y + localY - grabY, -8, std::max(-8, manager->height - height + 8));
    // Must come before MoveTo, as it needs the old x and y. In a free move the grab point stays
    // the same (45 + 100 - 115 = 30); when an edge stopped the dialog, it shifts to where the
    // pointer now is, kept at least 8 pixels inside.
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
    // Set before the listener is told, so the answer is already there if the listener looks at it.
    // This also ends the loop in WaitForResult.
    result = id;
    if (dialogListener)
        dialogListener->OnDialogButtonClick(dialogId, id);
}

// Adds up the same parts that Paint draws, so a change to the spacing in one has to be made in the
// other.
int Dialog::GetPreferredHeight(int forWidth)
{
    EnsureFonts();
    int total = contentTop + contentBottom + frameTop + frameBottom;
    bool something = false;
    if (!header.empty()) {
        if (headerFont)
            total += headerFont->GetHeight() - headerFont->GetAscentPadding();
        something = true;
    }
    if (!body.empty()) {
        if (!header.empty())
            total += headerSpacing;
        if (bodyFont) {
            // A Graphics without a target: the layout's height, nothing drawn.
            Graphics measure(nullptr);
            measure.SetFont(bodyFont.get());
            const int spacing = bodyFont->GetLineSpacing() + extraLineSpacing;
            // The same width and spacing as in Paint, so a layout made here is reused when the
            // dialog is given this width.
            const int wrapWidth = forWidth - contentLeft - contentRight - frameLeft - frameRight - 4;
            total += DrawTaggedLayout(
                measure, body, BodyLayout(wrapWidth, spacing), Rect(0, 0, wrapWidth, 0), spacing, -1);
        }
        something = true;
    }
    if (!footer.empty() && mode != BUTTONS_FOOTER) {
        // The gap of 8 is added just when text stands above.
        total += (something ? 8 : 0) + (headerFont ? headerFont->GetLineSpacing() : 0);
        something = true;
    }
    // Testing one button is enough, since a pair shares a row. A height of 24 adds 40 below text
    // and 32 without any.
    if (yesButton)
        total += (something ? 8 : 0) + buttonHeight + 8;
    return total;
}

int Dialog::WaitForResult(bool autoClose)
{
    // Taken before the loop: the dialog leaves the manager when it is closed.
    WidgetAppServices* services = Services();
    // Blocks the caller while the application keeps stepping, which has to deliver the click that
    // sets result. If stepping fails or the dialog leaves the manager first, the answer is
    // kDialogNoResult.
    while (services && manager && result == kDialogNoResult) {
        if (!services->StepStateMachine(nullptr))
            break;
    }
    // Kept first: killing hands the dialog to deferred deletion.
    int answer = result;
    // Without autoClose, closing the dialog is left to the caller.
    if (autoClose && services)
        services->KillDialog(dialogId);
    return answer;
}
