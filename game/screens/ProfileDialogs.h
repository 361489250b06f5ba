// The two profile dialogs the application opens: the new profile's name (OK only
// while the name is neither empty nor taken) and the confirmation before a
// profile is deleted.
#pragma once

#include "game/screens/GameDialog.h"

class CCreateUserDialog : public CGameDialog {
public:
    CCreateUserDialog(GameApp* app, Image* picture);
    void Tick() override;
    void OnChar(char16_t character) override;
    void DrawContents(Graphics* g) override;
    const std::u16string& GetName() const { return name; }
    // OK is enabled for a name that is not empty and names no profile.
    bool CanAccept();

protected:
    void PlaceButtons() override;
    void OnOk() override;
    int ButtonOfKey(uint32_t key) override { return key == 13 && CanAccept() ? kOkId : 0; }

private:
    std::u16string name;
};

class CDeleteUserDialog : public CGameDialog {
public:
    CDeleteUserDialog(GameApp* app, const std::u16string& name, Image* picture);
    void DrawContents(Graphics* g) override;

protected:
    void OnOk() override;

private:
    std::u16string name;
};
