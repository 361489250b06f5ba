// The application's side of the resource manager's seam: shared images, display
// images, descriptor fonts, sound effects and display surfaces, each through the
// application's own operations and its sound manager.
#include "framework/core/VelaAppBase.h"

#include "framework/audio/SoundManager.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/ImageFont.h"
#include "framework/resources/ResourceAppServices.h"

namespace {

// Forwards each request made through ResourceAppServices to the one VelaAppBase it holds by
// reference, and keeps no other state. Picture calls go straight to the application, while sound
// calls test its sound manager afresh each time, so a manager created later is picked up. Surface
// calls act only on images that are DDImage objects. GetResourceServices hands out the instance.
class AppResourceServices : public ResourceAppServices {
public:
    explicit AppResourceServices(VelaAppBase& app)
        : app(app)
    {
    }

    SharedImageHandle ObtainSharedImage(
        const std::string& path, const std::string& variant, uint32_t alphaOnlyColor, bool* created) override
    {
        // The last two arguments change places here: the application takes created before
        // alphaOnlyColor.
        return app.ObtainSharedImage(path, variant, created, alphaOnlyColor);
    }
    Image* LoadDisplayImage(const std::string& path, bool computeAlpha) override
    {
        return app.LoadDisplayImage(path, computeAlpha);
    }
    std::string PictureRefusal(const std::string& path) override { return app.PictureRefusal(path); }
    ImageFont* LoadDescriptorFont(const std::string& path) override { return new ImageFont(&app, path); }
    // With no sound manager the id is -1, and the load, volume and pan calls below return false.
    int FindFreeSoundId() override { return app.soundManager ? app.soundManager->FindFreeSoundId() : -1; }
    bool LoadSoundAt(int soundId, const std::string& path) override
    {
        return app.soundManager && app.soundManager->LoadSoundAt(soundId, path);
    }
    bool SetSoundBaseVolume(int soundId, double volume) override
    {
        return app.soundManager && app.soundManager->SetSoundBaseVolume(soundId, volume);
    }
    bool SetSoundBasePan(int soundId, int pan) override
    {
        return app.soundManager && app.soundManager->SetSoundBasePan(soundId, pan);
    }
    void ReleaseSound(int soundId) override
    {
        if (app.soundManager)
            app.soundManager->ReleaseSound(soundId);
    }
    bool Is3DAccelerated() override { return app.Is3DAccelerated(); }
    void RequestDisplaySurface(Image* image) override
    {
        // Only sets a flag; no surface is made here. The cast gives null for a null image or
        // another type, which is then left alone.
        if (auto* surfaceImage = dynamic_cast<DDImage*>(image))
            surfaceImage->surfaceWanted = true;
    }
    bool HasDisplaySurface(Image* image) override
    {
        auto* surfaceImage = dynamic_cast<DDImage*>(image);
        return surfaceImage && surfaceImage->HasSurface();
    }

private:
    VelaAppBase& app;
};

} // namespace

ResourceAppServices* VelaAppBase::GetResourceServices()
{
    // Built on the first call and kept by the application, so callers must not delete the pointer.
    if (!resourceServices)
        resourceServices = std::make_unique<AppResourceServices>(*this);
    return resourceServices.get();
}
