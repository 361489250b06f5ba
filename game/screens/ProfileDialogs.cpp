// The profile dialogs.
#include "game/screens/ProfileDialogs.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/ListWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameButton.h"

#include <algorithm>

namespace {

Font* ScaledFont(GameApp* app, const std::string& id)
{
    Font* font = app->GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    return font;
}

void PlayClick()
{
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
}

// Draws a text centred across the dialog with its baseline at `baseline`, as
// far as a screen shows it, fitted once among the dialog's lines.
void DrawCentred(Graphics* g, Font* font, const std::u16string& text, Widget* dialog, int baseline)
{
    if (!font)
        return;
    const textwrap::FittedLine& line = dialog->fittedLines.Fit(font, text);
    g->SetFont(font);
    g->SetColor(Color(0, 0, 0));
    g->DrawText(line.shown, dialog->width / 2 - line.width / 2, baseline);
}

// Paints a child widget into the dialog's own drawing at its offset.
void PaintChildAt(Graphics* g, Widget* child, int offsetX, int offsetY)
{
    Graphics part(*g);
    part.Translate(offsetX, offsetY);
    child->Paint(&part);
}

CUserManagerDialog* OpenUserManager(GameApp* app)
{
    return dynamic_cast<CUserManagerDialog*>(app->GetDialog(DIALOG_USER_MANAGER));
}

} // namespace

// ---- the scroll bar ----

CScrollbarWidget::CScrollbarWidget(int id, ScrollListener* listener, Image* thumbImage)
    : ScrollbarWidget(id, listener)
    , thumbImage(thumbImage)
{
}

void CScrollbarWidget::Paint(Graphics* g)
{
    if (!thumbImage)
        return;
    g->DrawImageScaled(thumbImage, 0, GetThumbPosition(), static_cast<int>(thumbImage->GetWidth() * gScreenScale),
        static_cast<int>(thumbImage->GetHeight() * gScreenScale));
}

int CScrollbarWidget::GetThumbSize() const
{
    // The thumb is as long as its picture is wide (the picture is square).
    return thumbImage ? static_cast<int>(thumbImage->GetWidth() * gScreenScale) : 0;
}

// ---- the user manager ----

CUserManagerDialog::CUserManagerDialog(GameApp* app, Image* picture)
    : CGameDialog(app, picture, DIALOG_USER_MANAGER, OK_AND_CANCEL)
{
    bodyFont = ScaledFont(app, "FONT_TEXT_MAIN_MENU_SMALL");
    // The frame's OK has no place here: the labelled buttons choose.
    okButton->SetFaces(nullptr, nullptr, nullptr);
    okButton->SetDisabled(true);
    cancelButton->id = CLOSE_BUTTON;
    selectButton = MakeLabelledButton(SELECT_BUTTON, 1090);
    deleteButton = MakeLabelledButton(DELETE_BUTTON, 1091);
    createButton = MakeLabelledButton(CREATE_BUTTON, 1092);
    list = new ListWidget(1, app->GetResourceFont("FONT_TEXT_MAIN_MENU"), this);
    list->justification = 1;
    list->outline = false;
    list->selectionImage = app->GetResourceImage("IMAGE_PROFILES_SELECTION_LINE");
    // The font's rim is light: a line reads in dark letters whether it is plain,
    // under the pointer or chosen (on its light band).
    list->SetColor(3, Color(0, 90, 110));
    list->SetColor(5, Color(11, 36, 56));
    list->selectionImageScale = gScreenScale;
    list->SetVisible(false);
    scrollbar = new CScrollbarWidget(1, this, app->GetResourceImage("IMAGE_SLIDER_THUMB_PROFILES"));
    scrollbar->SetVisible(false);
    list->scrollbar = scrollbar;
    AddTooltip(cancelButton, 1140, 40, 55);
}

CUserManagerDialog::~CUserManagerDialog()
{
    for (Widget* widget :
        std::initializer_list<Widget*> { selectButton, deleteButton, createButton, list, scrollbar }) {
        if (manager)
            manager->RemoveChild(widget);
    }
    list->listener = nullptr;
    delete selectButton;
    delete deleteButton;
    delete createButton;
    delete list;
    delete scrollbar;
}

CButton* CUserManagerDialog::MakeLabelledButton(int id, int textId)
{
    auto* button = new CButton(id, this);
    button->SetFaces(app->GetResourceImage("IMAGE_PROFILES_BUTTON"),
        app->GetResourceImage("IMAGE_PROFILES_BUTTON_OVER"), app->GetResourceImage("IMAGE_PROFILES_BUTTON_CLICKED"));
    button->font = bodyFont;
    button->label = app->GetGameText(textId);
    button->labelColors[0] = Color(0, 0, 0);
    button->labelColors[1] = Color(0, 50, 255);
    button->showFinger = false;
    button->SetVisible(false);
    return button;
}

CButton* CUserManagerDialog::GetButton(int id) const
{
    switch (id) {
    case SELECT_BUTTON:
        return selectButton;
    case DELETE_BUTTON:
        return deleteButton;
    case CREATE_BUTTON:
        return createButton;
    case CLOSE_BUTTON:
        return cancelButton;
    default:
        return nullptr;
    }
}

void CUserManagerDialog::OnAttachedToManager(WidgetManager* newManager)
{
    CGameDialog::OnAttachedToManager(newManager);
    for (Widget* widget : std::initializer_list<Widget*> { selectButton, deleteButton, createButton, list, scrollbar })
        newManager->AddChild(widget);
    RebuildList();
}

void CUserManagerDialog::OnDetachedFromManager(WidgetManager* oldManager)
{
    CGameDialog::OnDetachedFromManager(oldManager);
    for (Widget* widget : std::initializer_list<Widget*> { selectButton, deleteButton, createButton, list, scrollbar })
        oldManager->RemoveChild(widget);
}

void CUserManagerDialog::PlaceButtons()
{
    float s = gScreenScale;
    if (cancelButton) {
        cancelButton->PlaceAt(0, 0, s);
        cancelButton->MoveTo(static_cast<int>(x + width - 45 * s), y + 5);
    }
    if (!selectButton)
        return;
    Image* face = selectButton->normalFace;
    int bw = face ? static_cast<int>(face->GetWidth() * s) : 0;
    int bh = face ? static_cast<int>(face->GetHeight() * s) : 0;
    int bx = width / 2 + x - bw / 2;
    // Below the list, one under the other, relative to the dialog's top.
    selectButton->SetBounds(bx, y + static_cast<int>(304 * s), bw, bh);
    createButton->SetBounds(bx, y + static_cast<int>(347 * s), bw, bh);
    deleteButton->SetBounds(bx, y + static_cast<int>(389 * s), bw, bh);
    list->SetBounds(static_cast<int>(x + 35 * s), static_cast<int>(y + 70 * s), static_cast<int>(width - 90 * s),
        static_cast<int>(196 * s));
    // The bar runs inside its track's well, which ends with the list's.
    Image* thumb = scrollbar->thumbImage;
    scrollbar->SetBounds(static_cast<int>(x + width - 56 * s), static_cast<int>(y + 67 * s),
        thumb ? static_cast<int>(thumb->GetWidth() * s) : 0, static_cast<int>(202 * s));
}

void CUserManagerDialog::RebuildList()
{
    list->RemoveAllLines();
    CUserProfileManager* profiles = app->GetUserProfiles();
    if (!profiles)
        return;
    for (int i = 0; i < profiles->GetUserCount(); ++i)
        list->AddLine(profiles->GetUserAt(i).name, true);
    int index = list->FindLine(profiles->GetActiveUserName());
    list->SetSelection(index);
    scrollbar->SetValue(std::max(index - 4, 0));
}

void CUserManagerDialog::OnListItemClick(int listId, int lineIndex, int clickCount)
{
    if (listId == list->id && clickCount == 1)
        list->SetSelection(lineIndex);
}

void CUserManagerDialog::OnScrolled(int scrollId, double value)
{
    if (scrollId == scrollbar->id)
        list->OnScrolled(scrollId, value);
}

void CUserManagerDialog::OnButtonClick(int id)
{
    if (closing)
        return;
    PlayClick();
    auto close = [&] {
        StartClosing(kCancelId);
        RenderToCache();
    };
    switch (id) {
    case SELECT_BUTTON:
        if (list->selection >= 0)
            if (CUserProfileManager* profiles = app->GetUserProfiles())
                profiles->SelectUser(list->GetLine(list->selection), true);
        close();
        break;
    case CREATE_BUTTON:
        app->ShowCreateUserDialog();
        break;
    case DELETE_BUTTON:
        // Without a selected line there is no profile to ask about.
        if (list->selection >= 0)
            app->ShowDeleteUserDialog(list->GetLine(list->selection));
        break;
    case CLOSE_BUTTON:
        close();
        break;
    default:
        break;
    }
}

void CUserManagerDialog::OnKeyDown(uint32_t key)
{
    if (key != 27 || closing)
        return;
    StartClosing(kCancelId);
    RenderToCache();
}

void CUserManagerDialog::Tick()
{
    CGameDialog::Tick();
    if (resultDone)
        return;
    ShowChildren();
    if (closing || elapsed < duration)
        return;
    CUserProfileManager* profiles = app->GetUserProfiles();
    if (profiles && profiles->GetUserCount() == 0 && !app->GetDialog(DIALOG_CREATE_USER))
        app->ShowCreateUserDialog();
}

void CUserManagerDialog::UpdateTooltips()
{
    if (!IsShown())
        return;
    // Under the create or delete dialog the tooltip would stand over that
    // dialog: it fades out instead of keeping its last alpha there.
    bool covered = app->GetDialog(DIALOG_CREATE_USER) || app->GetDialog(DIALOG_DELETE_USER);
    StepTooltips(covered);
}

void CUserManagerDialog::ShowChildren()
{
    okButton->SetVisible(false);
    bool shown = IsShown();
    cancelButton->SetVisible(shown);
    for (Widget* widget : std::initializer_list<Widget*> { selectButton, deleteButton, createButton, list, scrollbar })
        widget->SetVisible(shown);
}

void CUserManagerDialog::Paint(Graphics* g)
{
    CGameDialog::Paint(g);
    ShowChildren();
}

void CUserManagerDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    if (IsShown())
        return; // the widgets draw themselves
    // The rendering the pop-in and pop-out scale: the widgets where they stand.
    for (Widget* widget : std::initializer_list<Widget*> { selectButton, createButton, deleteButton, list, scrollbar })
        PaintChildAt(g, widget, widget->x - x, widget->y - y);
}

// ---- the create-user dialog ----

namespace {

bool IsAllowedNameCharacter(char16_t c)
{
    return !(c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == u'\\' || c == 0x2028 || c == 0x2029);
}

bool HasOnlyAllowedCharacters(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), IsAllowedNameCharacter);
}

// Whether a profile already has a name that reads as this one once settled:
// "Bob " would otherwise stand beside "Bob" as a second, indistinguishable entry.
bool NameTaken(CUserProfileManager* profiles, const std::u16string& settled)
{
    if (!profiles)
        return false;
    for (int i = 0; i < profiles->GetUserCount(); ++i)
        if (SettledProfileName(profiles->GetUserAt(i).name) == settled)
            return true;
    return false;
}

} // namespace

bool IsValidProfileName(const std::u16string& name)
{
    return HasOnlyAllowedCharacters(name) && !std::all_of(name.begin(), name.end(), EditWidget::IsBlank);
}

std::u16string SettledProfileName(const std::u16string& name)
{
    size_t first = 0, end = name.size();
    while (first < end && EditWidget::IsBlank(name[first]))
        ++first;
    while (end > first && EditWidget::IsBlank(name[end - 1]))
        --end;
    return name.substr(first, end - first);
}

CCreateUserDialog::CCreateUserDialog(GameApp* app, Image* picture)
    : CGameDialog(app, picture, DIALOG_CREATE_USER, OK_AND_CANCEL)
{
    bodyFont = ScaledFont(app, "FONT_TEXT_MAIN_MENU_SMALL");
    okButton->disabledFace = app->GetResourceImage("IMAGE_DIALOG_BUTTON_OK_DISABLED");
    cancelButton->disabledFace = app->GetResourceImage("IMAGE_DIALOG_BUTTON_CANCEL_DISABLED");
    nameField = new EditWidget(1, this);
    nameField->SetFont(bodyFont, nullptr);
    // The field draws its letters straight on the dialog's picture: a change is
    // painted with what lies beneath, so that the caret's blink erases it.
    nameField->SetColor(0, Color(255, 255, 255, 0));
    // The chosen part of the name: dark letters on a light band, as the font's
    // light rim needs.
    nameField->SetColor(3, Color(150, 220, 215));
    nameField->SetColor(4, Color(11, 36, 56));
    nameField->maxChars = static_cast<int>(kMaxNameLength);
    // Blanks before a name would be trimmed from it, yet count against its
    // length: they are not taken.
    nameField->takesLeadingBlanks = false;
    // The default name obeys the same limit as a typed one.
    std::u16string defaultName = app->GetGameText(1097).substr(0, kMaxNameLength);
    nameField->SetText(defaultName, false);
    nameField->SetVisible(false);
    AcceptText(nameField->id, nameField->text);
    CUserProfileManager* profiles = app->GetUserProfiles();
    cancelButton->SetDisabled(!profiles || profiles->GetUserCount() == 0);
    AddTooltip(okButton, 1160, 40, 55);
    AddTooltip(cancelButton, 1161, 40, 55);
}

CCreateUserDialog::~CCreateUserDialog()
{
    if (manager)
        manager->RemoveChild(nameField);
    delete nameField;
}

const std::u16string& CCreateUserDialog::GetName() const
{
    return nameField->text;
}

void CCreateUserDialog::OnAttachedToManager(WidgetManager* newManager)
{
    CGameDialog::OnAttachedToManager(newManager);
    newManager->AddChild(nameField);
    newManager->SetFocus(nameField);
    nameField->anchor = 0;
}

void CCreateUserDialog::OnDetachedFromManager(WidgetManager* oldManager)
{
    CGameDialog::OnDetachedFromManager(oldManager);
    oldManager->RemoveChild(nameField);
}

void CCreateUserDialog::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    CGameDialog::SetBounds(newX, newY, newWidth, newHeight);
    float s = gScreenScale;
    nameField->SetBounds(static_cast<int>(x + 30 * s), static_cast<int>(y + 87 * s), static_cast<int>(width - 40 * s),
        static_cast<int>(25 * s));
}

bool CCreateUserDialog::AcceptKey(int editId, uint32_t key)
{
    if (closing)
        return false; // the name is settled once OK or Cancel is chosen
    if (editId == nameField->id && key == 13 && !okButton->disabled)
        OnButtonClick(kOkId);
    return true;
}

bool CCreateUserDialog::AcceptChar(int, char16_t character)
{
    return !closing && IsAllowedNameCharacter(character);
}

bool CCreateUserDialog::AcceptText(int, const std::u16string& newText)
{
    if (closing)
        return false;
    // Characters the profile file cannot keep never enter the name (they arrive
    // only by pasting).
    if (!HasOnlyAllowedCharacters(newText))
        return false;
    const std::u16string settled = SettledProfileName(newText);
    if (settled.empty()) {
        okButton->SetDisabled(true);
    } else if (NameTaken(app->GetUserProfiles(), settled)) {
        okButton->SetDisabled(true);
        SetNameTaken(true);
    } else {
        okButton->SetDisabled(!IsValidProfileName(newText));
        SetNameTaken(false);
    }
    return true;
}

CCreateUserDialog::PaintedLook CCreateUserDialog::CurrentLook() const
{
    PaintedLook look;
    look.shown = IsShown();
    look.nameTaken = nameTaken;
    look.tipShown = std::any_of(tooltips.begin(), tooltips.end(), [](const Tooltip& tip) { return tip.alpha > 0; });
    look.x = x;
    look.y = y;
    look.width = width;
    look.height = height;
    return look;
}

bool CCreateUserDialog::GetChangedAreas(std::vector<WidgetRect>&)
{
    // The pop-in and pop-out reach beyond the dialog, and so does a tooltip: then
    // all is painted. At rest the picture and texts stay as painted; the name
    // field and the buttons tell their own changes, and whatever moves beneath is
    // painted over again where it moved.
    const PaintedLook look = CurrentLook();
    return paintedOnce && look == paintedLook && look.shown && !look.tipShown;
}

void CCreateUserDialog::Tick()
{
    // Painted at every update only while it pops in or out; at rest when what it
    // shows has changed.
    if (!IsShown() || !paintedOnce || !(CurrentLook() == paintedLook))
        Invalidate();
    if (!app->IsAppActive()) {
        Widget::Tick();
        return;
    }
    CGameDialog::Tick();
    if (resultDone)
        return;
    ShowChildren();
    if (manager && !nameField->hasFocus)
        manager->SetFocus(nameField);
}

void CCreateUserDialog::ShowChildren()
{
    bool shown = IsShown();
    okButton->SetVisible(shown);
    cancelButton->SetVisible(shown);
    nameField->SetVisible(shown);
}

void CCreateUserDialog::Paint(Graphics* g)
{
    paintedOnce = true;
    paintedLook = CurrentLook();
    CGameDialog::Paint(g);
    ShowChildren();
}

void CCreateUserDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    float s = gScreenScale;
    DrawCentred(g, bodyFont, app->GetGameText(1099), this, static_cast<int>(170 * s));
    if (nameTaken)
        DrawCentred(g, bodyFont, app->GetGameText(1098), this, static_cast<int>(200 * s));
    if (!IsShown())
        PaintChildAt(g, nameField, nameField->x - x, nameField->y - y);
}

void CCreateUserDialog::SetNameTaken(bool taken)
{
    if (taken == nameTaken)
        return;
    nameTaken = taken;
    Invalidate(); // the warning line appears or goes
}

void CCreateUserDialog::OnOk()
{
    // Blanks at either end are typed on the way to a name, never kept in it.
    if (CUserProfileManager* profiles = app->GetUserProfiles())
        profiles->AddUser(SettledProfileName(nameField->text));
    if (CUserManagerDialog* userManager = OpenUserManager(app))
        userManager->RebuildList();
}

// ---- the delete-user dialog ----

std::u16string CDeleteUserDialog::FillQuestion(const std::u16string& format, const std::u16string& name)
{
    // The name goes in as plain text: a "%" elsewhere in a translated question
    // is shown, never read as a format.
    for (const std::u16string& placeholder : { std::u16string(u"%ls"), std::u16string(u"%s"), std::u16string(u"%S") }) {
        size_t at = format.find(placeholder);
        if (at != std::u16string::npos)
            return format.substr(0, at) + name + format.substr(at + placeholder.size());
    }
    return format;
}

CDeleteUserDialog::CDeleteUserDialog(GameApp* app, const std::u16string& name, Image* picture)
    : CGameDialog(app, picture, DIALOG_DELETE_USER, OK_AND_CANCEL)
    , name(name)
{
    bodyFont = app->GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL");
    question = FillQuestion(app->GetGameText(1094), name);
    AddTooltip(okButton, 1150, 40, 55);
    AddTooltip(cancelButton, 1151, 40, 55);
}

int CDeleteUserDialog::TipBoxWidth(int textWidth) const
{
    return textWidth + static_cast<int>(20 * gScreenScale);
}

void CDeleteUserDialog::Tick()
{
    Invalidate();
    if (!app->IsAppActive()) {
        Widget::Tick();
        return;
    }
    CGameDialog::Tick();
    if (resultDone)
        return;
    bool shown = IsShown();
    okButton->SetVisible(shown);
    cancelButton->SetVisible(shown);
}

void CDeleteUserDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    float s = gScreenScale;
    DrawCentred(g, bodyFont, app->GetGameText(1093), this, static_cast<int>(140 * s));
    DrawCentred(g, bodyFont, question, this, static_cast<int>(160 * s));
}

void CDeleteUserDialog::OnOk()
{
    if (CUserProfileManager* profiles = app->GetUserProfiles())
        profiles->DeleteUser(name);
    if (CUserManagerDialog* userManager = OpenUserManager(app))
        userManager->RebuildList();
}
