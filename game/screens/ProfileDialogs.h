// The three profile dialogs: the user manager lists the profiles and lets the
// player choose, create or delete one; the create-user dialog asks for a new
// name (OK only while it is valid and free; no Cancel while no profile exists);
// the delete-user dialog asks before a profile goes. The other two open over the
// user manager and refresh its list after they changed the profiles. Main
// thread only.
#pragma once

#include "framework/widgets/EditListener.h"
#include "framework/widgets/ListListener.h"
#include "framework/widgets/ScrollListener.h"
#include "framework/widgets/ScrollbarWidget.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameDialog.h"

#include <string>
#include <vector>

class EditWidget;
class ListWidget;

// The user manager's scroll bar: only its thumb picture, no track or arrows.
class CScrollbarWidget : public ScrollbarWidget {
public:
    CScrollbarWidget(int id, ScrollListener* listener, Image* thumbImage);
    void Paint(Graphics* g) override;
    int GetThumbSize() const override;

    Image* thumbImage;
};

class CUserManagerDialog : public CGameDialog, public ListListener, public ScrollListener {
public:
    enum ButtonId { SELECT_BUTTON = 1, DELETE_BUTTON = 2, CREATE_BUTTON = 3, CLOSE_BUTTON = 4 };

    CUserManagerDialog(GameApp* app, Image* picture);
    ~CUserManagerDialog() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void OnButtonClick(int id) override;
    // Escape closes the manager as its Cancel does, but without the click: the
    // closing animation shows the list as the player left it.
    void OnKeyDown(uint32_t key) override;
    void OnListItemClick(int listId, int lineIndex, int clickCount) override;
    void OnScrolled(int scrollId, double value) override;

    // Fills the list from the profiles in sorted order, selects the active one and
    // scrolls it into view as the fifth line.
    void RebuildList();

    ListWidget* GetList() const { return list; }
    CScrollbarWidget* GetScrollbar() const { return scrollbar; }
    CButton* GetButton(int id) const;

protected:
    void PlaceButtons() override;
    void DrawContents(Graphics* g) override;
    // Only once shown, and not while the create or delete dialog lies over it.
    void UpdateTooltips() override;

private:
    CButton* MakeLabelledButton(int id, int textId);
    // The widgets take input only while the dialog is fully shown.
    void ShowChildren();

    CButton* selectButton = nullptr;
    CButton* deleteButton = nullptr;
    CButton* createButton = nullptr;
    ListWidget* list = nullptr;
    CScrollbarWidget* scrollbar = nullptr;
};

// True for a name a profile may have: not empty once blanks at either end are
// left out, and without control characters (tabs and line feeds included) or
// "\", which the profile file's line format cannot keep.
bool IsValidProfileName(const std::u16string& name);
// The name a profile gets from what was typed: without the blanks at either end
// (inner blanks stay as typed).
std::u16string SettledProfileName(const std::u16string& name);

class CCreateUserDialog : public CGameDialog, public EditListener {
public:
    static constexpr size_t kMaxNameLength = CUserProfileManager::kMaxNameLength;

    CCreateUserDialog(GameApp* app, Image* picture);
    ~CCreateUserDialog() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override;

    bool AcceptKey(int editId, uint32_t key) override;
    bool AcceptChar(int editId, char16_t character) override;
    bool AcceptText(int editId, const std::u16string& newText) override;

    const std::u16string& GetName() const;
    bool IsNameTaken() const { return nameTaken; }
    EditWidget* GetNameField() const { return nameField; }
    CButton* GetOkButton() const { return okButton; }
    CButton* GetCancelButton() const { return cancelButton; }

protected:
    void DrawContents(Graphics* g) override;
    void OnOk() override;

private:
    // What the dialog's own paint shows, as far as it changes.
    struct PaintedLook {
        bool shown = false;
        bool nameTaken = false;
        bool tipShown = false;
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const PaintedLook&) const = default;
    };
    PaintedLook CurrentLook() const;
    void ShowChildren();
    void SetNameTaken(bool taken);

    EditWidget* nameField = nullptr;
    bool nameTaken = false;
    bool paintedOnce = false;
    PaintedLook paintedLook;
};

class CDeleteUserDialog : public CGameDialog {
public:
    CDeleteUserDialog(GameApp* app, const std::u16string& name, Image* picture);
    void Tick() override;

    const std::u16string& GetQuestion() const { return question; }
    CButton* GetOkButton() const { return okButton; }
    // The question's text with its one "%s" (or "%ls") replaced by the name as
    // it stands; other "%" signs stay as they are.
    static std::u16string FillQuestion(const std::u16string& format, const std::u16string& name);

protected:
    void DrawContents(Graphics* g) override;
    void OnOk() override;
    int TipBoxWidth(int textWidth) const override;

private:
    std::u16string name;
    std::u16string question;
};
