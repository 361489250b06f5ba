// The shared dimming at rest of the main menu and the level map.
#include "game/screens/IdleDimming.h"

#include "game/app/GameMath.h"

bool IdleDimming::CatchUp(const WidgetManager* manager)
{
    const IdleInputWatch::Seen seen = input.Look(manager);
    if (seen.pointerMoved)
        Touch();
    return seen.focusReturned;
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
    const bool dimmed = alpha != 255.0f;
    idleTime = 0;
    alpha = 255.0f;
    return dimmed;
}
