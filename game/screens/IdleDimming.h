// The dimming at rest that the main menu, the level map and the competition
// screen share, with its wake: each screen only says what it brightens with it
// and when the wake may not come (see OnWake, CatchUp). After five
// seconds without the player the screen fades out, 2 alpha an update; a pointer
// motion or a button hover brings it back. A click on the dimmed screen acts
// only when the screen is bright enough again or the pointer moved since it went
// idle: a click on a screen the player has not touched only wakes it. The focus
// coming back to the game wakes the screen at once, so that the click that
// brought it back acts. One update is a hundredth of a second. Main thread
// only, like the widgets.
#pragma once

#include "game/screens/IdleInputWatch.h"

#include <functional>
#include <utility>

class WidgetManager;

class IdleDimming {
public:
    static constexpr float kIdleSeconds = 5.0f;
    // The alpha from which a click acts without a motion before it.
    static constexpr float kAwakeAlpha = 200.0f;
    static constexpr float kFadeStep = 2.0f;
    static constexpr float kUpdateSeconds = 0.01f;

    // What the screen brightens with it when it wakes at once (its buttons, the
    // map's icons); true when any of that was dimmed.
    void OnWake(std::function<bool()> brighten) { wake = std::move(brighten); }
    // What the manager saw before this moment no longer counts.
    void Attach(const WidgetManager& manager) { input.Start(manager); }
    // Takes in what the manager saw since the last look: a pointer motion
    // counts as the player's touch, and the focus come back to the game wakes
    // the screen at once (unless `mayWake` is false: the screen shows
    // something else). True when it woke the screen.
    bool CatchUp(const WidgetManager* manager, bool mayWake = true);
    // The player touched the pointer (moved it, or it came over a button).
    void Touch();
    // A click on the screen (or one of its buttons): the input before it is
    // taken in (CatchUp) and the screen kept awake. True when the click acts;
    // on a dimmed screen the player has not touched it only wakes it.
    bool Click(const WidgetManager* manager, bool mayWake = true);
    // The pointer came over one of the screen's buttons: a touch. True when the
    // screen is bright enough for the hover to sound.
    bool Hover()
    {
        Touch();
        return Bright();
    }
    // Input that keeps the screen awake without counting as a touch (a press,
    // an open dialog): the idle time starts again.
    void KeepAwake() { idleTime = 0; }
    // One update: the idle time grows (or stays at 0 while `held`), and the
    // screen fades toward its alpha at rest or back in.
    void Step(bool held = false);
    // Bright at once, the idle time from 0, with what the screen brightens with
    // it; true when the screen or any of that was dimmed.
    bool WakeAtOnce();

    // Bright enough for a click to act (and for a hover to sound).
    bool Bright() const { return alpha >= kAwakeAlpha; }
    bool TakesClicks() const { return Bright() || pointerSinceIdle; }
    bool Idle() const { return idleTime > kIdleSeconds; }
    float Alpha() const { return alpha; }
    float IdleTime() const { return idleTime; }

private:
    IdleInputWatch input;
    std::function<bool()> wake;
    float idleTime = 0;
    bool pointerSinceIdle = false;
    float alpha = 255.0f;
};
