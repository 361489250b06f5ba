// The profile dialogs.
#include "game/screens/ProfileDialogs.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameButton.h"

namespace {

constexpr size_t kMaxNameLength = 16;

} // namespace

CCreateUserDialog::CCreateUserDialog(GameApp* app, Image* picture)
    : CGameDialog(app, picture, DIALOG_CREATE_USER, OK_AND_CANCEL)
{
    wantsFocus = true;
    okButton->disabledFace = app->GetResourceImage("IMAGE_DIALOG_BUTTON_OK_DISABLED");
}

bool CCreateUserDialog::CanAccept()
{
    CUserProfileManager* profiles = app->GetUserProfiles();
    return !name.empty() && !(profiles && profiles->FindUser(name));
}

void CCreateUserDialog::Tick()
{
    okButton->SetDisabled(!CanAccept());
    CGameDialog::Tick();
}

void CCreateUserDialog::OnChar(char16_t character)
{
    if (closing)
        return;
    if (character == u'\b') {
        if (!name.empty())
            name.pop_back();
    } else if (character >= 32 && character != 127 && name.size() < kMaxNameLength) {
        name.push_back(character);
    }
    Invalidate();
}

void CCreateUserDialog::PlaceButtons()
{
    auto place = [&](CButton* button, float fromLeft) {
        button->PlaceAt(0, 0, gScreenScale);
        button->MoveTo(static_cast<int>(x + fromLeft * gScreenScale), static_cast<int>(y + height - 70 * gScreenScale));
    };
    place(okButton, 60);
    place(cancelButton, 160);
}

void CCreateUserDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    if (!bodyFont)
        return;
    g->SetFont(bodyFont);
    g->SetColor(Color(0, 0, 0));
    g->DrawText(name + u"_", static_cast<int>(40 * gScreenScale), height / 2);
}

void CCreateUserDialog::OnOk()
{
    if (CUserProfileManager* profiles = app->GetUserProfiles())
        profiles->AddUser(name);
}

CDeleteUserDialog::CDeleteUserDialog(GameApp* app, const std::u16string& name, Image* picture)
    : CGameDialog(app, picture, DIALOG_DELETE_USER, OK_AND_CANCEL)
    , name(name)
{
}

void CDeleteUserDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    if (!bodyFont)
        return;
    g->SetFont(bodyFont);
    g->SetColor(Color(0, 0, 0));
    std::u16string line = app->GetGameText(1150) + u" " + name;
    g->DrawText(line, (width - bodyFont->MeasureString(line)) / 2, height / 2);
}

void CDeleteUserDialog::OnOk()
{
    if (CUserProfileManager* profiles = app->GetUserProfiles())
        profiles->DeleteUser(name);
}
