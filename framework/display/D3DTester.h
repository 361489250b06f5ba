// The hardware test: decides whether the 3-D device can be trusted with the
// display's drawing. It weighs the video memory, a cached result in the settings
// key "Test3D", the card lists ("vhwb.dat", "vhw.dat") or, without them, the
// driver's age, then renders five small scenes on a 100 x 100 surface and
// compares their pixels with the expected colours. The outcome is a failure
// reason (3-D refused), a warning (3-D works but is not recommended) and whether
// this outcome is new for this machine; it is written back to the settings.
// Main thread only, while the display is made.
#pragma once

#include "framework/platform/Device3D.h"
#include "framework/platform/SettingsStore.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// A plain 32-bit picture: the test's source images and the read-back target.
class D3DTestImage {
public:
    D3DTestImage() = default;
    D3DTestImage(int32_t width, int32_t height) { Create(width, height); }
    virtual ~D3DTestImage() = default;
    void Create(int32_t width, int32_t height);
    void Free();
    void Fill(uint32_t value);
    // Even columns opaque black, odd columns opaque white.
    void FillStripes();

    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

int32_t ColorDistanceSquared(uint32_t a, uint32_t b);
int32_t HighestSetBit(uint32_t mask);

class D3DTester {
public:
    class TestException : public std::exception {
    public:
        explicit TestException(const std::string& text)
            : message(text)
        {
        }
        const char* what() const noexcept override { return message.c_str(); }

    private:
        std::string message;
    };

    D3DTester() = default;
    virtual ~D3DTester() { Release(); }

    void SetVideoMemoryLimits(uint32_t minimum, uint32_t recommended)
    {
        minVidMemory = minimum;
        recVidMemory = recommended;
    }
    // The whole test on the display device and the 3-D device; the settings key
    // is "<keyPath>\Test3D". With demoPlayback nothing is touched.
    void RunTest(platform::DisplayDevice* display, platform::Device3D* device, platform::SettingsStore* settings,
        const std::string& keyPath, bool demoPlayback = false);

    bool CheckCardLists(const std::string& description);
    // Reads one card list of the card-list folder: false when it cannot be read;
    // matched when one of its lines occurs in the description (case ignored). A
    // list larger than kMaxCardListBytes is refused unread (named on standard
    // error) and counts as missing.
    static constexpr size_t kMaxCardListBytes = 1024 * 1024;
    bool ReadCardList(const std::string& name, const std::string& description, bool& matched);
    bool ReadCachedTestResult();
    void WriteTestResult();

    std::string failureReason;
    std::string warning;
    bool freshResult = false;
    int32_t driverYear = 0;
    // Where the card lists are read from (the program's folder).
    std::string cardListFolder;

private:
    bool RunHardwareTestSteps();
    void RunBlendTests();
    bool RunBlendTest(uint32_t srcBlend, const char* srcText, uint32_t destBlend, const char* destText, bool modulate,
        uint32_t fill1, uint32_t color1, uint32_t fill2, uint32_t color2, uint32_t expected, const char* failure,
        const char* nonUniform);
    bool TestClipping();
    void BeginTestScene(uint32_t srcBlend, const char* srcText, uint32_t destBlend, const char* destText);
    void DrawTestImage(const D3DTestImage& image, int32_t x, int32_t y, uint32_t color);
    void UploadTestTexture(const D3DTestImage& image, int32_t px, int32_t py);
    void ReadScreenBack();
    void DXError(const char* operation, platform::DisplayCode code);
    void Release();

    platform::DisplayDevice* display = nullptr;
    platform::Device3D* device = nullptr;
    platform::SettingsStore* settings = nullptr;
    std::string key;
    bool keyOpen = false;
    std::shared_ptr<platform::DisplaySurface> testSurface;
    std::shared_ptr<platform::Texture3D> texture1, texture2;
    std::array<uint8_t, 16> displayGuid {};
    std::string description;
    D3DTestImage readBack;
    uint32_t minVidMemory = 6;
    uint32_t recVidMemory = 14;
    bool storeResult = false;
    bool texture32 = true;
};
