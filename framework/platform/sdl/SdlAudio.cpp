// The SDL audio device: SDL's default output at 44100 Hz, 16-bit stereo, with the
// mixer running in SDL's audio callback, and the feeder thread that keeps music
// streams decoded ahead. Opened and closed on the main thread. The callback is
// paced to real time: an output that takes every block at once (ALSA's null
// device) would otherwise have SDL's audio thread mix without pause.
#include "framework/platform/Audio.h"
#include "framework/platform/AudioPacer.h"
#include "framework/platform/Clock.h"
#include "framework/platform/FaultHandler.h"

#include <algorithm>
#include <memory>

#include <SDL.h>

namespace platform {

namespace {

class SdlAudioDevice : public AudioDevice {
public:
    bool Open(std::string& reason)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            reason = SDL_GetError();
            return false;
        }
        subsystemStarted = true;
        SDL_AudioSpec wanted {};
        wanted.freq = int(kMixRate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = 1024;
        wanted.callback = &SdlAudioDevice::Callback;
        wanted.userdata = this;
        // Made before SDL's audio thread starts. The lead: at least 100 ms, and more
        // than the two or three blocks an output usually holds.
        pacer = std::make_unique<AudioPacer>(
            clock, kMixRate, std::max<uint32_t>(uint32_t(wanted.samples) * 4, kMixRate / 10));
        SDL_AudioSpec obtained {};
        // No changes allowed: SDL converts to whatever the hardware takes.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device == 0) {
            reason = SDL_GetError();
            return false;
        }
        StartFeeder();
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    ~SdlAudioDevice() override
    {
        if (device != 0)
            SDL_CloseAudioDevice(device); // waits for a callback that is running
        StopFeeder();
        if (subsystemStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

private:
    static void SDLCALL Callback(void* userdata, Uint8* stream, int length)
    {
        // SDL's own thread: it takes an alternate stack of its own on the first
        // call, so that a fault in the mixer is reported.
        platform::PrepareThreadForFaults();
        auto* self = static_cast<SdlAudioDevice*>(userdata);
        const size_t frames = size_t(length) / 4;
        // The wait comes before the mixer's lock is taken: the main thread never
        // waits for the pacer.
        self->pacer->BeforeBlock(frames);
        self->Mixer().Render(reinterpret_cast<int16_t*>(stream), frames);
        self->pacer->AfterBlock();
    }

    SDL_AudioDeviceID device = 0;
    // Used only by SDL's audio thread once the device is open.
    SystemClock clock;
    std::unique_ptr<AudioPacer> pacer;
    bool subsystemStarted = false;
};

} // namespace

std::shared_ptr<AudioDevice> OpenSdlAudioDevice(std::string& reason)
{
    auto device = std::make_shared<SdlAudioDevice>();
    if (!device->Open(reason)) {
        if (reason.empty())
            reason = "SDL could not open an audio output";
        return nullptr;
    }
    return device;
}

} // namespace platform
