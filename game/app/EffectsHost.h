// What the win banner and the swimming sprites need of the application, in one
// narrow seam: the game application implements it, tests hand in a fake. Every
// call is made on the main thread.
#pragma once

#include <string>

class CParticleManager;
class KindFileStore;
class Image;
struct CachedParticleDefinition;

class EffectsHost {
public:
    virtual ~EffectsHost() = default;

    // The image cache: the image of a file path, loaded on first use and owned by
    // the cache; null when it cannot be loaded.
    virtual Image* GetCachedImage(const std::string& path) = 0;
    // An image of the current resource manager by id; null when it is not defined.
    virtual Image* GetResourceImage(const std::string& id) = 0;
    // The particle-definition cache's record of a ".psi" path (good until exit).
    virtual const CachedParticleDefinition& GetParticleDefinition(const std::string& path) = 0;
    // The particle manager of the current board; null while no board is open.
    virtual CParticleManager* GetBoardParticleManager() = 0;
    // Plays a sound of the sound player by id, with its cooldown in updates.
    virtual void PlaySound(const std::string& id, int cooldown) = 0;
    // A new in-memory copy of the whole image, owned by the caller (deleted through
    // the image's virtual destructor); null when none can be made.
    virtual Image* DuplicateImage(Image* image) = 0;
    // Reverses the pixels of every row of an in-memory image in place.
    virtual void MirrorImage(Image* image) = 0;
    // The pointer's position as the widget manager last saw it.
    virtual void GetMousePosition(int& x, int& y) = 0;
    // The kind files read for the level with its load (KindFiles.h); null where
    // nothing reads them ahead (the boards then read their kind files
    // themselves).
    virtual const KindFileStore* GetPreparedKinds() { return nullptr; }
};
