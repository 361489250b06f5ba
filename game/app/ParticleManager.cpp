// The effect list of one board or screen and its handle slots.
#include "game/app/ParticleManager.h"

// Keeps the live effects packed in the first entries of one array, which sets the drawing order,
// and a separate slot table that turns handles into pointers. SpawnEffect fills both; Update,
// KillEffect and KillAll take effects out through DeleteAt, which keeps the two in step. The calls
// that take a handle go through GetEffect, so a stale handle is caught there.
CParticleManager::CParticleManager(float frameRate)
    : frameRate(frameRate)
{
}

CParticleManager::~CParticleManager()
{
    KillAll();
}

ParticleEffectHandle CParticleManager::SpawnEffect(const ParticleDefinition& definition, Image* image, float x, float y)
{
    if (count >= kMaxEffects)
        return ParticleEffectHandle();
    // With fewer than 100 live effects one slot is always free.
    int32_t slot = 0;
    while (slots[slot].effect)
        ++slot;
    CParticleEffect* effect = CParticleEffect::InitFromDefinition(definition, image).release();
    effect->StartAt(x, y);
    effects[count] = effect;
    slotOf[count] = slot;
    ++count;
    slots[slot].effect = effect;
    return ParticleEffectHandle { slot, slots[slot].generation };
}

CParticleEffect* CParticleManager::GetEffect(ParticleEffectHandle handle) const
{
    if (handle.slot < 0 || handle.slot >= kMaxEffects)
        return nullptr;
    const Slot& slot = slots[handle.slot];
    // An emptied slot holds null and a newer generation, so an old handle fails here even after
    // the slot is used again.
    return slot.generation == handle.generation ? slot.effect : nullptr;
}

void CParticleManager::SetPosition(ParticleEffectHandle handle, float x, float y)
{
    if (CParticleEffect* effect = GetEffect(handle))
        effect->SetPosition(x, y);
}

void CParticleManager::Halt(ParticleEffectHandle handle)
{
    if (CParticleEffect* effect = GetEffect(handle))
        effect->Halt();
}

void CParticleManager::Start(ParticleEffectHandle handle)
{
    if (CParticleEffect* effect = GetEffect(handle))
        effect->Start();
}

void CParticleManager::SetBlend(ParticleEffectHandle handle, bool blend)
{
    if (CParticleEffect* effect = GetEffect(handle))
        effect->blend = blend;
}

void CParticleManager::Update(float dt)
{
    for (int i = 0; i < count;) {
        CParticleEffect* effect = effects[i];
        effect->Update(dt);
        // Both tests are needed: a stopped effect stays in the list until its remaining particles
        // are gone.
        if (effect->IsStopped() && effect->GetLiveCount() == 0) {
            DeleteAt(i);
            continue; // the moved effect is stepped in this pass
        }
        ++i;
    }
}

void CParticleManager::Render(Graphics& g)
{
    for (int i = 0; i < count; ++i)
        effects[i]->Render(g);
}

void CParticleManager::KillEffect(ParticleEffectHandle handle)
{
    CParticleEffect* effect = GetEffect(handle);
    if (!effect)
        return;
    for (int i = 0; i < count; ++i) {
        if (effects[i] == effect) {
            DeleteAt(i);
            return;
        }
    }
}

void CParticleManager::KillAll()
{
    // Taking the last entry each time means no other effect has to be moved.
    while (count > 0)
        DeleteAt(count - 1);
}

void CParticleManager::DeleteAt(int index)
{
    Slot& slot = slots[slotOf[index]];
    slot.effect = nullptr;
    // For example, a handle {3, 0} goes stale as slot 3 becomes generation 1; the next effect put
    // there gets {3, 1}.
    ++slot.generation; // every handle on this effect is stale from now on
    delete effects[index];
    --count;
    // With 5 effects and index 1, count is now 4 and entry 4 moves to entry 1. Its slot number
    // moves along, so its handle stays good.
    effects[index] = effects[count];
    slotOf[index] = slotOf[count];
    effects[count] = nullptr;
}
