// A stand-in for the application in the banner and sprite tests: images by path
// from a table, a particle manager of its own, recorded sounds, copies made as
// in-memory images, and a pointer the test moves.
#pragma once

#include "framework/graphics/MemoryImage.h"
#include "game/app/EffectsHost.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class FakeEffectsHost : public EffectsHost {
public:
    std::map<std::string, Image*> images; // by path or resource id; not owned
    CParticleManager particles { 60 };
    bool boardOpen = true;
    CachedParticleDefinition trail;
    std::vector<std::string> sounds;
    int mouseX = -1000, mouseY = -1000;
    int copiesMade = 0;
    int mirrored = 0;

    FakeEffectsHost()
    {
        trail.definition.effectLifetime = -1;
        trail.definition.emissionRate = 50;
        trail.definition.lifeMin = trail.definition.lifeMax = 0.5f;
        trail.blend = true;
    }

    Image* GetCachedImage(const std::string& path) override { return Find(path); }
    Image* GetResourceImage(const std::string& id) override { return Find(id); }
    const CachedParticleDefinition& GetParticleDefinition(const std::string& path) override
    {
        requestedDefinitions.push_back(path);
        return trail;
    }
    CParticleManager* GetBoardParticleManager() override { return boardOpen ? &particles : nullptr; }
    void PlaySound(const std::string& id, int cooldown) override
    {
        sounds.push_back(id + "/" + std::to_string(cooldown));
    }
    Image* DuplicateImage(Image* image) override
    {
        ++copiesMade;
        auto* memory = dynamic_cast<MemoryImage*>(image);
        return memory ? new MemoryImage(*memory) : nullptr;
    }
    void MirrorImage(Image*) override { ++mirrored; }
    void GetMousePosition(int& x, int& y) override
    {
        x = mouseX;
        y = mouseY;
    }

    std::vector<std::string> requestedDefinitions;

private:
    Image* Find(const std::string& key)
    {
        auto found = images.find(key);
        return found == images.end() ? nullptr : found->second;
    }
};
