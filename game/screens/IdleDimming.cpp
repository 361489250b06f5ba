// The shared dimming at rest of the menu screens, and its wake.
#include "game/screens/IdleDimming.h"

#include "game/app/GameMath.h"

bool IdleDimming::CatchUp(const WidgetManager* manager, bool mayWake)
{
    const IdleInputWatch::Seen seen = input.Look(manager);
    if (seen.pointerMoved)
        Touch();
    if (!seen.focusReturned || !mayWake)
        return false;
    WakeAtOnce();
    return true;
}

bool IdleDimming::Click(const WidgetManager* manager, bool mayWake)
{
    CatchUp(manager, mayWake);
    KeepAwake();
    return TakesClicks();
}

void IdleDimming::Touch()
{
    idleTime = 0;
    pointerSinceIdle = true;
}

void IdleDimming::Step(bool held)
{
    idleTime += kUpdateSeconds;
    if (held)
        idleTime = 0;
    // A touch before the screen went idle does not carry over a click on it.
    if (Idle())
        pointerSinceIdle = false;
    alpha = Approach(alpha, Idle() ? 0.0f : 255.0f, kFadeStep);
}

bool IdleDimming::WakeAtOnce()
{
    bool dimmed = alpha != 255.0f;
    idleTime = 0;
    alpha = 255.0f;
    if (wake && wake())
        dimmed = true;
    return dimmed;
}
