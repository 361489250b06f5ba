// The framework's application object: one per process, made by the program's
// entry as the game's subclass. It owns the window, the long-lived services, the
// settings, the main-loop counters, the deferred input queue, the dialog map, the
// safe-delete list, the set of live images and the demo state; its virtual
// operations are the hooks the game customises.
#pragma once

#include "framework/core/Buffer.h"
#include "framework/core/Common.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

class WidgetManager;
class ResourceManager;
class DDInterface;
class MusicInterface;
class SoundManager;
class MemoryImage;
class Image;

class VelaAppBase {
public:
    VelaAppBase();
    virtual ~VelaAppBase();
    VelaAppBase(const VelaAppBase&) = delete;
    VelaAppBase& operator=(const VelaAppBase&) = delete;

    uint32_t randomSeed = 0;
    std::string hwAccelCaptionPrefix;
    std::string companyName;
    std::string productName = "Product";
    std::u16string title = u"VelaApp";
    std::string registryKey;
    std::string programFolder;
    int preferredX = -1;
    int preferredY = -1;
    int width = 640;
    int height = 480;
    int colorDepth = 16;
    double musicVolume = 0.85;
    double sfxVolume = 0.85;
    double savedMusicVolume = 0;
    double savedSfxVolume = 0;
    bool skipCommandLine = false;
    bool singleInstance = true;
    uint32_t notifyMessage = 0;
    // Additive-blend clamp: entry i is min(i, 255), so the sum of two 8-bit
    // channels indexes its saturated value.
    uint8_t saturationTable[512];
    WidgetManager* widgetManager = nullptr;
    uint32_t primaryThreadId = 0;
    std::atomic<bool> crashHookRan{false};
    std::atomic<bool> shutDown{false};
    bool leaveStep = false;
    bool windowed = true;
    bool windowedNow = true;
    bool fullScreenForced = false;
    bool windowFallback = false;
    bool started = false;
    uint32_t loadedTick = 0;
    bool screenSaverMode = false;
    bool allowMonitorPowerOff = true;
    bool systemDialogActive = false;
    bool flipAllowed = true;
    bool tabletPC = false;
    DDInterface* ddInterface = nullptr;
    bool drawInVideoMemory = false;
    MusicInterface* musicInterface = nullptr;
    bool settingsRead = false;
    std::string productVersion;
    Image* customCursorImages[13] = {};
    int muteCount = 0;
    int autoMuteCount = 0;
    bool muteForFastForward = false;
    bool muteOnFocusLoss = true;
    std::set<MemoryImage*> liveImages;  // guarded by the display lock
    SoundManager* soundManager = nullptr;
    bool autoStartLoading = true;
    std::atomic<bool> loadingStarted{false};
    std::atomic<bool> loadingDone{false};
    std::atomic<bool> loadingHandled{false};
    std::atomic<bool> yieldToLoader{false};
    std::atomic<bool> shutdownRequestedElsewhere{false};
    std::atomic<bool> cursorThreadRunning{false};
    bool customCursorsEnabled = false;
    bool forceDraw = false;
    bool recording = false;
    bool playing = false;
    bool closedByUser = false;
    std::string demoBaseName = "velaapp";
    std::string demoFileName = "velaapp.dmo";
    Buffer demoBuffer;
    int refreshRate = 100;
    bool waitForVSync = false;
    bool hwAccelChangedThisRun = false;
    bool autoEnable3D = false;
    bool test3D = false;
    int minVideoMemoryMB = 6;
    int recVideoMemoryMB = 14;
    AspectRatio aspectRatio{4, 3};
    ResourceManager* resourceManager = nullptr;
};

// The global application pointer: the one VelaAppBase while it exists.
extern VelaAppBase* gVelaApp;
