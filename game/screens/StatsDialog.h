// The statistics dialog at the end of a won level: a heading, then the level time
// counting up to its final value, then the score, each over about two seconds
// with a ticking sound, and the medal fading in. A press anywhere on the dialog
// shows the final values at once; OK closes it, and the board goes on in
// OnStatsClosed. Its clock stops while the window is inactive. Main thread only.
#pragma once

#include "game/screens/GameDialog.h"

#include <string>

// A time as the statistics show it: whole minutes, a colon and two digits of
// whole seconds (65.7 s: "1:05").
std::u16string FormatStatsTime(float seconds);

class CStatsDialog : public CGameDialog {
public:
    CStatsDialog(GameApp* app, Image* picture);

    void Tick() override;
    void Paint(Graphics* g) override;
    void OnMouseDown(int32_t localX, int32_t localY, int clickCode) override;
    void OnButtonClick(int id) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;

    // Written by the board after construction.
    float timeLeft = 0;
    float scoreLeft = 0;
    std::u16string medal;

    // Read by tests and previews.
    int GetPhase() const { return phase; }
    float GetShownTime() const { return shownTime; }
    float GetShownScore() const { return shownScore; }
    float GetMedalAlpha() const { return medalAlpha; }

protected:
    void OnOk() override;
    bool RunsWhileInactive() const override { return false; }
    int TipBoxWidth(int textWidth) const override;
    void PlaceButtons() override;
    void DrawContents(Graphics* g) override;
    void RenderToCache() override;

    Font* headerFont = nullptr;
    int phase = 0;

private:
    void DrawHeading(Graphics* g);
    void DrawValues(Graphics* g);
    void DrawMedal(Graphics* g, bool tinted);
    int SoundTick() const;

    float shownTime = 0;
    float shownScore = 0;
    float scoreStep = 0;
    float timeStep = 0;
    float medalAlpha = 0;
};
