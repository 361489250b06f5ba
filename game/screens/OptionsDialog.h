// The options dialog of the main menu: music and sound volumes on two sliders
// (heard at once while they move, with a test click for the sound), full screen
// and tips on two check boxes. The window mode, the tips choice and the profile's
// copies of the volumes are stored when the dialog closes, by OK or Escape alike:
// there is no Cancel. Main thread only.
#pragma once

#include "framework/widgets/CheckboxListener.h"
#include "framework/widgets/Slider.h"
#include "framework/widgets/SliderListener.h"
#include "game/app/GameScreenFactory.h"
#include "game/screens/GameDialog.h"

class Checkbox;

// A volume slider that leaves the mouse cursor alone: a press on the thumb
// starts a drag, a press elsewhere on the track moves the value there (told to
// the listener on release).
class CMySlider : public Slider {
public:
    CMySlider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener);
    void OnMouseDown(int32_t localX, int32_t localY, int clickCode) override;
    void OnMouseMove(int32_t, int32_t) override { }
};

class COptionsDialog : public CGameDialog, public CheckboxListener, public SliderListener, public FullScreenFollower {
public:
    enum WidgetId { FULL_SCREEN_BOX = 4, TIPS_BOX = 5, MUSIC_SLIDER = 7, SOUND_SLIDER = 8 };

    COptionsDialog(GameApp* app, Image* picture);
    ~COptionsDialog() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void OnKeyDown(uint32_t key) override;
    void OnButtonClick(int id) override;
    void OnCheckboxToggled(int id, bool checked) override;
    void OnSliderMoved(int id, double value) override;
    // The check box shows full screen exactly when the window is not windowed.
    void SyncFullScreenCheckbox() override;

    bool IsFullScreenChecked() const;
    Checkbox* GetFullScreenBox() const { return fullScreenBox; }
    Checkbox* GetTipsBox() const { return tipsBox; }
    CMySlider* GetMusicSlider() const { return musicSlider; }
    CMySlider* GetSoundSlider() const { return soundSlider; }
    CButton* GetOkButton() const { return okButton; }

protected:
    void DrawContents(Graphics* g) override;
    void OnOk() override;
    int TipBoxWidth(int textWidth) const override;

private:
    int LabelY(Checkbox* box, int boxOffsetY) const;
    // The controls take input only while the dialog is fully shown.
    void ShowChildren();

    Checkbox* fullScreenBox = nullptr;
    Checkbox* tipsBox = nullptr;
    CMySlider* musicSlider = nullptr;
    CMySlider* soundSlider = nullptr;
    float testClickTime = 0;
    bool testClickPending = false;
};
