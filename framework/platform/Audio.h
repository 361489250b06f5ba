// The audio facility: the program's own software mixer in place of a sound card's
// buffers. Sound data (PCM samples with their format, immutable once made) is
// shared by any number of voices; each voice has its own position, frequency,
// looping, volume in hundredths of a decibel and pan. Voices and music streams are
// summed in 32 bits and saturated to 16-bit stereo at 44100 Hz, resampled by linear
// interpolation. A device runs the mixer: the SDL device in SDL's audio callback,
// the headless device when a test asks it to render; without a device nothing
// plays.
//
// Threads: the mixer's lock guards every voice and stream state; the main and
// loading threads hold it only to change a voice, the audio thread while it mixes
// one block. Sound data never changes once made, so voices share it without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kMixRate = 44100; // output frames per second, stereo
constexpr int32_t kAttenuationSilent = -10000; // hundredths of a decibel: silence
constexpr int32_t kPanLeft = -10000; // the right side silent
constexpr int32_t kPanRight = 10000; // the left side silent
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 100000;

// Integer PCM: 8-bit samples are unsigned, 16-bit signed little-endian.
struct PcmFormat {
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    uint32_t sampleRate = 22050;

    uint32_t BlockAlign() const { return uint32_t(channels) * bitsPerSample / 8; }
    // What the mixer plays: 1 or 2 channels, 8 or 16 bits, 100 to 100000 Hz.
    bool IsPlayable() const;
    bool operator==(const PcmFormat&) const = default;
};

// The samples of one sound. Immutable once made, shared between voices.
class SoundData {
public:
    // Null when the format is not playable or there is not one whole frame.
    static std::shared_ptr<const SoundData> Create(const PcmFormat& format, std::vector<uint8_t> bytes);

    const PcmFormat& Format() const { return format; }
    const std::vector<uint8_t>& Bytes() const { return bytes; }
    uint32_t FrameCount() const { return frameCount; }

    SoundData(const PcmFormat& format, std::vector<uint8_t> bytes);

private:
    PcmFormat format;
    std::vector<uint8_t> bytes;
    uint32_t frameCount;
};

// The gain (1.0 = 65536) of an attenuation in hundredths of a decibel, and the
// left and right gains of an attenuation with a pan, as a sound card applies them:
// a pan toward one side attenuates the other side by its amount.
int32_t AttenuationToGain(int32_t attenuation);
void PannedGains(int32_t attenuation, int32_t pan, int32_t& left, int32_t& right);

class AudioMixer;

// One playing copy of a sound: shares the sound's samples, has its own playing
// state. Made and used on one thread (the main thread); the mixer reads it.
class SoundVoice {
public:
    SoundVoice(AudioMixer& mixer, std::shared_ptr<const SoundData> sound);
    ~SoundVoice();
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    uint32_t GetFrequency() const; // the sound's rate until changed
    void SetFrequency(uint32_t hertz); // limited to 100..100000
    void SetAttenuation(int32_t hundredthsOfDecibel); // limited to -10000..0
    void SetPan(int32_t pan); // limited to -10000..10000
    // Plays from the current position; a voice that is not looping stops at the end.
    void Play(bool looping);
    void Stop(); // keeps the position
    void Rewind();
    bool IsPlaying() const;
    bool IsLooping() const;

    struct State;

private:
    AudioMixer& mixer;
    std::unique_ptr<State> state;
};

// A source of 16-bit samples that a music stream pulls from off the audio thread.
class StreamDecoder {
public:
    virtual ~StreamDecoder() = default;
    virtual uint16_t Channels() const = 0; // 1 or 2
    virtual uint32_t SampleRate() const = 0;
    virtual int64_t TotalFrames() const = 0; // -1 when unknown
    // Decodes up to `frames` frames; 0 at the end of the data, -1 on an error.
    virtual long Read(int16_t* samples, long frames) = 0;
    virtual bool Seek(int64_t frame) = 0;
};

// A streaming voice: decoded ahead into a buffer of half a second by Refill (from
// the main thread's updates and the device's feeder thread, never from the audio
// callback), resampled and up-mixed by the mixer. Repeats seamlessly when asked.
class AudioDevice;

class MusicStream {
public:
    // Registers with the device, whose feeder thread (if it has one) keeps it filled.
    MusicStream(std::shared_ptr<AudioDevice> device, std::unique_ptr<StreamDecoder> decoder);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    void Play();
    void Stop(); // keeps the position
    // False after Stop and once a stream that does not repeat has played its end.
    bool IsPlaying() const;
    void SetRepeat(bool repeat);
    void SetVolume(float volume); // linear 0..1
    // Position in the source's sample frames.
    int64_t GetPosition() const;
    void SetPosition(int64_t frame);
    int64_t Length() const; // -1 when unknown
    // Decodes until the buffer is full; safe from any thread but the audio thread.
    void Refill();

    struct State;

private:
    std::shared_ptr<AudioDevice> device;
    AudioMixer& mixer;
    std::mutex decodeLock; // one decoder call at a time
    std::unique_ptr<StreamDecoder> decoder;
    std::unique_ptr<State> state;
    std::vector<int16_t> scratch;
};

// The software mixer. Render is called on the audio thread (or by a test).
class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Mixes `frames` stereo frames (left, right interleaved) into `out`.
    void Render(int16_t* out, size_t frames);
    // The final gain of the whole output, 0..65535 (the system volume).
    void SetFinalGain(uint16_t gain) { finalGain.store(gain); }
    uint16_t GetFinalGain() const { return finalGain.load(); }
    size_t ActiveVoiceCount();

private:
    friend class SoundVoice;
    friend class MusicStream;

    std::mutex lock;
    std::vector<SoundVoice::State*> voices; // guarded by lock
    std::vector<MusicStream::State*> streams; // guarded by lock
    std::vector<int32_t> sums; // the audio thread's own
    std::atomic<uint16_t> finalGain { 65535 };
};

// An output device with its mixer. The last holder closes it.
class AudioDevice {
public:
    virtual ~AudioDevice();
    AudioMixer& Mixer() { return mixer; }

    // The streams the device's feeder thread keeps filled (devices with a thread).
    void AddStream(MusicStream* stream);
    void RemoveStream(MusicStream* stream);
    void RefillStreams();

protected:
    AudioDevice();
    // Starts a thread that refills the device's streams a few times per buffer.
    void StartFeeder();
    void StopFeeder();

private:
    AudioMixer mixer;
    std::mutex streamsLock;
    std::vector<MusicStream*> feedStreams; // guarded by streamsLock
    struct Feeder;
    std::unique_ptr<Feeder> feeder;
};

// The headless device: nothing is heard; a test renders the mix when it wants it.
class HeadlessAudioDevice : public AudioDevice {
public:
    // Renders `frames` stereo frames and returns them (left, right interleaved).
    std::vector<int16_t> Render(size_t frames);
};

// The device of the running back-end, shared by everything that plays: SDL's
// default output under the sdl platform, the headless device under headless.
// Null (the game runs silent) when no platform runs, when REEFCAST_AUDIO=none, or
// when the output cannot be opened, which the debug output reports. Main thread.
std::shared_ptr<AudioDevice> AcquireAudioDevice();

// The SDL back-end's device; null with the reason when SDL cannot open one.
std::shared_ptr<AudioDevice> OpenSdlAudioDevice(std::string& reason);

} // namespace platform
