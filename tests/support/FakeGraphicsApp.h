// A stand-in for the application object that images and fonts talk to: it keeps
// the live images and the error popups instead of showing them, has no display
// of its own (the images then use the stand-in display a test installs, if any)
// and the usual saturation table. Tests of graphics and of the subsystems above it
// use it where the real application object is not under test.
#pragma once

#include "framework/graphics/GraphicsApp.h"
#include "framework/graphics/ImageAppServices.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class FakeGraphicsApp : public GraphicsApp {
public:
    // While it exists it is the application of images made without one, as the
    // application object is.
    FakeGraphicsApp()
        : previous(gGraphicsApp)
    {
        for (int i = 0; i < 512; ++i)
            saturationTable[i] = static_cast<uint8_t>(i < 256 ? i : 255);
        gGraphicsApp = this;
    }
    ~FakeGraphicsApp() override { gGraphicsApp = previous; }
    FakeGraphicsApp(const FakeGraphicsApp&) = delete;
    FakeGraphicsApp& operator=(const FakeGraphicsApp&) = delete;

    ImageAppServices::DisplayLink* GetDisplayLink() override { return nullptr; }
    void RegisterMemoryImage(MemoryImage* image) override { liveImages.insert(image); }
    void UnregisterMemoryImage(MemoryImage* image) override
    {
        liveImages.erase(image);
        ImageAppServices::ReleaseImageFromDisplay(this, image);
    }
    const uint8_t* GetSaturationTable() override { return saturationTable; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    // Notes every picture put to the budget; refuses those whose name begins with
    // `refusedNames` (all of them for an empty prefix) while `refusing` is set.
    bool AdmitPicture(MemoryImage*, const std::string& name, int width, int height) override
    {
        admissions.push_back({ name, width, height });
        return !(refusing && name.rfind(refusedNames, 0) == 0);
    }
    bool LongWorkShouldStop() const override { return stopping; }

    struct Admission {
        std::string name;
        int width, height;
    };
    std::set<MemoryImage*> liveImages;
    std::vector<std::string> errors;
    std::vector<Admission> admissions;
    bool refusing = false;
    std::string refusedNames;
    bool stopping = false;
    uint8_t saturationTable[512];

private:
    GraphicsApp* previous;
};
