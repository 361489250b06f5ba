// The software mixer: sound data, voices and music streams summed in 32 bits and
// saturated to 16-bit stereo, and the device base with its stream feeder thread.
#include "framework/platform/Audio.h"

#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Threads.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace platform {

namespace {

constexpr uint64_t kOneFrame = uint64_t(1) << 32; // positions are 32.32 fixed point
constexpr int32_t kUnityGain = 65536;

// Source frames per output frame in 32.32: a 22050 Hz sound steps by 0x80000000, half a frame, and
// a 44100 Hz one by exactly kOneFrame, which MixVoice tests for.
uint64_t StepFor(uint32_t frequency)
{
    return (uint64_t(frequency) << 32) / kMixRate;
}

// The 15-bit interpolation weight of a 32.32 position.
int32_t Weight(uint64_t position)
{
    // Keeps the top 15 bits of the fraction and masks the whole frames off: half a frame,
    // 0x80000000, gives 16384.
    return int32_t((position >> 17) & 0x7FFF);
}

// The weight has 15 bits so that the product fits: the widest difference, 65535, times 32767 is
// 2147385345, just inside int32_t.
int32_t Lerp(int32_t from, int32_t to, int32_t weight)
{
    return from + (((to - from) * weight) >> 15);
}

// Brings both sample sizes to the 16-bit range: an 8-bit 0 becomes -32768, 128 becomes 0 and 255
// becomes 32512. The index counts samples, not frames.
template <int Bits> int32_t LoadSample(const uint8_t* bytes, size_t index)
{
    if constexpr (Bits == 8) {
        return (int32_t(bytes[index]) - 128) << 8;
    } else {
        int16_t value;
        std::memcpy(&value, bytes + index * 2, 2);
        return value;
    }
}

} // namespace

bool PcmFormat::IsPlayable() const
{
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16)
        && sampleRate >= kMinFrequency && sampleRate <= kMaxFrequency;
}

// The frame count reads this->bytes because the parameter has been moved from by then, so bytes
// must stay declared before frameCount. A trailing partial frame is not counted, and the lower
// limit of 1 keeps a zero block size from dividing.
SoundData::SoundData(const PcmFormat& format, std::vector<uint8_t> bytes)
    : format(format)
    , bytes(std::move(bytes))
    , frameCount(uint32_t(this->bytes.size() / std::max<uint32_t>(format.BlockAlign(), 1)))
{
}

std::shared_ptr<const SoundData> SoundData::Create(const PcmFormat& format, std::vector<uint8_t> bytes)
{
    // The upper size limit keeps the frame count within its 32 bits, even for one-byte frames.
    if (!format.IsPlayable() || bytes.size() < format.BlockAlign() || bytes.size() > 0xFFFFFFFFu)
        return nullptr;
    return std::make_shared<const SoundData>(format, std::move(bytes));
}

int32_t AttenuationToGain(int32_t attenuation)
{
    if (attenuation <= kAttenuationSilent)
        return 0;
    if (attenuation >= 0)
        return kUnityGain;
    // 2000 is 20 decibels per factor of ten, in hundredths: -2000 gives 6554, a tenth of unity,
    // and -600 gives 32846, about half.
    return int32_t(std::lround(std::pow(10.0, attenuation / 2000.0) * kUnityGain));
}

// Only the side away from the pan is turned down: pan 1000 at attenuation 0 gives left the gain of
// -1000 and leaves right at unity. The sum may fall as low as -20000, which AttenuationToGain
// still maps to 0.
void PannedGains(int32_t attenuation, int32_t pan, int32_t& left, int32_t& right)
{
    attenuation = std::clamp(attenuation, kAttenuationSilent, 0);
    pan = std::clamp(pan, kPanLeft, kPanRight);
    left = AttenuationToGain(attenuation - std::max(pan, 0));
    right = AttenuationToGain(attenuation + std::min(pan, 0));
}

// ---------------------------------------------------------------- sound voices

struct SoundVoice::State {
    std::shared_ptr<const SoundData> sound;
    // Source frame in the upper 32 bits, fraction in the lower; a voice that played out is left
    // exactly at the sound's end.
    uint64_t position = 0;
    // Derived from frequency by StepFor; the two change together under the mixer's lock.
    uint64_t step = 0;
    uint32_t frequency = 0;
    int32_t attenuation = 0;
    int32_t pan = 0;
    // Both gains are derived from attenuation and pan, and are worked out again whenever either
    // changes.
    int32_t leftGain = kUnityGain;
    int32_t rightGain = kUnityGain;
    bool looping = false;
    bool playing = false;
};

SoundVoice::SoundVoice(AudioMixer& mixer, std::shared_ptr<const SoundData> sound)
    : mixer(mixer)
    , state(std::make_unique<State>())
{
    // The format is read before the pointer is moved into the state. Everything is filled in
    // before the state joins the mixer's list, since Render may walk that list as soon as the lock
    // is free.
    state->frequency = sound->Format().sampleRate;
    state->step = StepFor(state->frequency);
    state->sound = std::move(sound);
    std::lock_guard guard(mixer.lock);
    mixer.voices.push_back(state.get());
}

SoundVoice::~SoundVoice()
{
    // Render holds this lock for its whole walk over the voices, so once the pointer is erased the
    // mixer can't reach the state, which is freed after this body.
    std::lock_guard guard(mixer.lock);
    std::erase(mixer.voices, state.get());
}

uint32_t SoundVoice::GetFrequency() const
{
    std::lock_guard guard(mixer.lock);
    return state->frequency;
}

void SoundVoice::SetFrequency(uint32_t hertz)
{
    // The lower limit also keeps the step above zero, so a playing voice always moves on.
    hertz = std::clamp(hertz, kMinFrequency, kMaxFrequency);
    std::lock_guard guard(mixer.lock);
    state->frequency = hertz;
    state->step = StepFor(hertz);
}

void SoundVoice::SetAttenuation(int32_t hundredthsOfDecibel)
{
    std::lock_guard guard(mixer.lock);
    state->attenuation = std::clamp(hundredthsOfDecibel, kAttenuationSilent, 0);
    PannedGains(state->attenuation, state->pan, state->leftGain, state->rightGain);
}

void SoundVoice::SetPan(int32_t pan)
{
    std::lock_guard guard(mixer.lock);
    state->pan = std::clamp(pan, kPanLeft, kPanRight);
    PannedGains(state->attenuation, state->pan, state->leftGain, state->rightGain);
}

void SoundVoice::Play(bool looping)
{
    std::lock_guard guard(mixer.lock);
    state->looping = looping;
    // A voice that played out rests at its end and starts over here, while one halted by Stop goes
    // on from where it was.
    if (state->position >= uint64_t(state->sound->FrameCount()) << 32)
        state->position = 0;
    state->playing = true;
}

void SoundVoice::Stop()
{
    std::lock_guard guard(mixer.lock);
    state->playing = false;
}

void SoundVoice::Rewind()
{
    std::lock_guard guard(mixer.lock);
    state->position = 0;
}

bool SoundVoice::IsPlaying() const
{
    std::lock_guard guard(mixer.lock);
    return state->playing;
}

bool SoundVoice::IsLooping() const
{
    std::lock_guard guard(mixer.lock);
    return state->looping;
}

namespace {

// Adds up to `frames` frames to the sums and stores the position for the next block. Sample size
// and channel count are template parameters, so the inner loops don't test the format. The caller
// holds the mixer's lock.
template <int Bits, int Channels> void MixVoice(SoundVoice::State& voice, int32_t* sums, size_t frames)
{
    const uint8_t* bytes = voice.sound->Bytes().data();
    const uint32_t count = voice.sound->FrameCount();
    const uint64_t end = uint64_t(count) << 32;
    const int32_t leftGain = voice.leftGain;
    const int32_t rightGain = voice.rightGain;
    uint64_t position = voice.position;
    size_t i = 0;
    // With a zero fraction and a whole step the interpolation weight would stay 0, so it can be
    // skipped. A voice set to 44100 Hz in mid-frame keeps its fraction and takes the interpolating
    // loop below.
    if (voice.step == kOneFrame && (position & 0xFFFFFFFF) == 0) {
        // At the mixer's own rate on a whole frame: every sample is taken as it is.
        uint32_t index = uint32_t(position >> 32);
        while (i < frames) {
            if (index >= count) {
                if (!voice.looping)
                    break;
                index = 0;
            }
            // Up to the end of the block or of the sound, whichever is nearer: with 100 frames,
            // index 90 and 30 frames wanted, a looping voice takes 10, wraps to 0 and takes 20.
            const size_t run = std::min<size_t>(frames - i, count - index);
            for (size_t k = 0; k < run; ++k, ++i, ++index) {
                const int32_t left = LoadSample<Bits>(bytes, size_t(index) * Channels);
                int32_t right = left;
                if constexpr (Channels == 2)
                    right = LoadSample<Bits>(bytes, size_t(index) * 2 + 1);
                // The extreme product, -32768 times 65536, is exactly the lowest int32_t, so a
                // gain above unity would overflow here.
                sums[2 * i] += (left * leftGain) >> 16;
                sums[2 * i + 1] += (right * rightGain) >> 16;
            }
        }
        position = uint64_t(index) << 32;
    }
    // After the direct path this loop adds nothing: either the block is full, or the position is
    // at the end of a voice that doesn't loop.
    for (; i < frames; ++i) {
        if (position >= end) {
            if (!voice.looping)
                break;
            // The remainder keeps the overshoot, so a loop of 100 frames reached at 100.5 goes on
            // at 0.5 without a jump in pitch. It also copes with a step longer than the whole
            // sound.
            position %= end;
        }
        const uint32_t index = uint32_t(position >> 32);
        uint32_t next = index + 1;
        // The last frame blends into the first when looping; otherwise it blends with itself, so
        // nothing is read past the data.
        if (next >= count)
            next = voice.looping ? 0 : index;
        const int32_t weight = Weight(position);
        const int32_t left = Lerp(LoadSample<Bits>(bytes, size_t(index) * Channels),
            LoadSample<Bits>(bytes, size_t(next) * Channels), weight);
        int32_t right = left;
        if constexpr (Channels == 2)
            right = Lerp(
                LoadSample<Bits>(bytes, size_t(index) * 2 + 1), LoadSample<Bits>(bytes, size_t(next) * 2 + 1), weight);
        sums[2 * i] += (left * leftGain) >> 16;
        sums[2 * i + 1] += (right * rightGain) >> 16;
        position += voice.step;
    }
    // Setting the position back to the end drops any overshoot and is what lets the next Play
    // recognise a finished voice.
    if (position >= end && !voice.looping) {
        voice.playing = false;
        position = end;
    }
    voice.position = position;
}

// Picks the instance for the format. Anything but 8 bits is read as 16 and anything but two
// channels as mono, so it relies on a format that passes IsPlayable.
void MixVoice(SoundVoice::State& voice, int32_t* sums, size_t frames)
{
    const PcmFormat& format = voice.sound->Format();
    if (format.bitsPerSample == 8)
        format.channels == 2 ? MixVoice<8, 2>(voice, sums, frames) : MixVoice<8, 1>(voice, sums, frames);
    else
        format.channels == 2 ? MixVoice<16, 2>(voice, sums, frames) : MixVoice<16, 1>(voice, sums, frames);
}

} // namespace

// ---------------------------------------------------------------- music streams

struct MusicStream::State {
    std::vector<int16_t> ring; // `capacity` frames of `channels` samples
    size_t capacity = 0;
    uint16_t channels = 2;
    // The oldest unplayed frame, counted in frames. Refill writes at readIndex + filled, wrapped
    // at the capacity.
    size_t readIndex = 0;
    size_t filled = 0;
    uint64_t fraction = 0; // 32.32 position between the first two buffered frames
    uint64_t step = 0;
    int32_t gain = kUnityGain;
    bool playing = false;
    bool repeat = false;
    bool endOfData = false; // the decoder has nothing more to give
    int64_t position = 0; // source frame at the read index
    int64_t total = -1;
};

MusicStream::MusicStream(std::shared_ptr<AudioDevice> device, std::unique_ptr<StreamDecoder> decoder)
    : device(std::move(device))
    , mixer(this->device->Mixer())
    , decoder(std::move(decoder))
    , state(std::make_unique<State>())
{
    state->channels = this->decoder->Channels();
    // Half a second of source frames, 22050 at 44100 Hz, with a floor of 1024 for very low rates.
    state->capacity = std::max<size_t>(this->decoder->SampleRate() / 2, 1024);
    state->ring.resize(state->capacity * state->channels);
    state->step = StepFor(this->decoder->SampleRate());
    state->total = this->decoder->TotalFrames();
    {
        std::lock_guard guard(mixer.lock);
        mixer.streams.push_back(state.get());
    }
    // Comes last because the feeder thread may call Refill as soon as the stream is listed, and
    // that needs the decoder, the ring and the state complete.
    this->device->AddStream(this);
}

MusicStream::~MusicStream()
{
    // RefillStreams holds the device's list lock while it refills, so when this returns the feeder
    // is no longer inside this stream and can't enter it again.
    device->RemoveStream(this);
    std::lock_guard guard(mixer.lock);
    std::erase(mixer.streams, state.get());
}

void MusicStream::Play()
{
    std::lock_guard guard(mixer.lock);
    state->playing = true;
}

void MusicStream::Stop()
{
    std::lock_guard guard(mixer.lock);
    state->playing = false;
}

bool MusicStream::IsPlaying() const
{
    std::lock_guard guard(mixer.lock);
    return state->playing;
}

// Clearing endOfData only lets Refill call the decoder again. The playing flag is left alone, so a
// stream that has already stopped also needs Play.
void MusicStream::SetRepeat(bool repeat)
{
    std::lock_guard guard(mixer.lock);
    // A stream that reached its end goes on from its start once it repeats.
    if (repeat && !state->repeat)
        state->endOfData = false;
    state->repeat = repeat;
}

void MusicStream::SetVolume(float volume)
{
    std::lock_guard guard(mixer.lock);
    state->gain = int32_t(std::lround(std::clamp(volume, 0.0f, 1.0f) * kUnityGain));
}

int64_t MusicStream::GetPosition() const
{
    std::lock_guard guard(mixer.lock);
    return state->position;
}

int64_t MusicStream::Length() const
{
    // Read without the lock because the total is written only in the constructor.
    return state->total;
}

void MusicStream::SetPosition(int64_t frame)
{
    {
        // The decode lock is taken before the mixer's, as in Refill; the opposite order could
        // deadlock. Seeking happens before the mixer's lock is taken, so a slow seek doesn't hold
        // up the audio thread.
        std::lock_guard decoding(decodeLock);
        frame = std::max<int64_t>(frame, 0);
        if (state->total >= 0)
            frame = std::min(frame, state->total);
        const bool sought = decoder->Seek(frame);
        std::lock_guard guard(mixer.lock);
        state->readIndex = 0;
        state->filled = 0;
        state->fraction = 0;
        state->position = sought ? frame : 0;
        // After a failed seek the ring is empty and marked as ended, so the mixer stops the stream
        // at its next block.
        state->endOfData = !sought;
    }
    // Called outside the block above because Refill takes the decode lock itself, and a std::mutex
    // can't be locked twice by one thread.
    Refill();
}

void MusicStream::Refill()
{
    std::lock_guard decoding(decodeLock);
    bool wrappedWithoutData = false;
    for (;;) {
        size_t room;
        bool repeat;
        {
            std::lock_guard guard(mixer.lock);
            if (state->endOfData)
                return;
            // Still valid after the lock is released: while the decode lock is held only the mixer
            // changes `filled`, and it only lowers it, so the room can grow but not shrink.
            room = state->capacity - state->filled;
            repeat = state->repeat;
        }
        if (room == 0)
            return;
        const long wanted = long(std::min<size_t>(room, 4096));
        scratch.resize(size_t(wanted) * state->channels);
        const long got = decoder->Read(scratch.data(), wanted);
        if (got <= 0) {
            // The end: a repeating stream starts over at once, so the repeat is seamless.
            if (got == 0 && repeat && !wrappedWithoutData && decoder->Seek(0)) {
                // If the read after this seek gives nothing either, the stream ends; without the
                // flag a source with no frames would loop here forever.
                wrappedWithoutData = true;
                continue;
            }
            std::lock_guard guard(mixer.lock);
            state->endOfData = true;
            return;
        }
        wrappedWithoutData = false;
        std::lock_guard guard(mixer.lock);
        const size_t channels = state->channels;
        // With a capacity of 22050, a read index of 22000 and 100 frames filled, writing goes on
        // at frame 50.
        size_t write = (state->readIndex + state->filled) % state->capacity;
        for (long i = 0; i < got; ++i) {
            std::memcpy(&state->ring[write * channels], &scratch[size_t(i) * channels], channels * sizeof(int16_t));
            write = write + 1 == state->capacity ? 0 : write + 1;
        }
        // Raised under the same lock as the copy, so the mixer sees only frames that are
        // completely written.
        state->filled += size_t(got);
    }
}

namespace {

// Plays from the ring and consumes it: each output frame blends the two oldest buffered frames,
// then drops those the step has passed. The caller holds the mixer's lock.
void MixStream(MusicStream::State& stream, int32_t* sums, size_t frames)
{
    const size_t channels = stream.channels;
    for (size_t i = 0; i < frames; ++i) {
        if (stream.filled == 0)
            break; // at the end, or the decoder fell behind: silence until it catches up
        const size_t index = stream.readIndex;
        // With a single frame left there is no neighbour yet, so it is blended with itself rather
        // than with stale ring data.
        const size_t next = stream.filled >= 2 ? (index + 1) % stream.capacity : index;
        const int32_t weight = Weight(stream.fraction);
        const int32_t left = Lerp(stream.ring[index * channels], stream.ring[next * channels], weight);
        const int32_t right
            = channels == 2 ? Lerp(stream.ring[index * channels + 1], stream.ring[next * channels + 1], weight) : left;
        sums[2 * i] += (left * stream.gain) >> 16;
        sums[2 * i + 1] += (right * stream.gain) >> 16;
        stream.fraction += stream.step;
        // At 22050 Hz a frame is dropped after every second output frame, while above 44100 Hz one
        // step can drop several. The test of `filled` keeps the unsigned count from wrapping below
        // zero.
        while (stream.fraction >= kOneFrame && stream.filled > 0) {
            stream.fraction -= kOneFrame;
            stream.readIndex = stream.readIndex + 1 == stream.capacity ? 0 : stream.readIndex + 1;
            --stream.filled;
            ++stream.position;
            // A repeat is just more data in the ring, so the position has to be wrapped here, when
            // the listener and not the decoder passes the end.
            if (stream.repeat && stream.total > 0 && stream.position >= stream.total)
                stream.position = 0;
        }
    }
    // Both conditions are needed: an empty ring alone means the decoder is late, and the stream
    // must stay playing to resume after the next Refill.
    if (stream.filled == 0 && stream.endOfData)
        stream.playing = false;
}

} // namespace

// ---------------------------------------------------------------- the mixer

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

void AudioMixer::Render(int16_t* out, size_t frames)
{
    {
        std::lock_guard guard(lock);
        // Grows to the largest block asked for and never shrinks, so later blocks of that size
        // need no allocation on the audio thread.
        if (sums.size() < frames * 2)
            sums.resize(frames * 2);
        std::fill_n(sums.begin(), frames * 2, 0);
        for (SoundVoice::State* voice : voices)
            if (voice->playing)
                MixVoice(*voice, sums.data(), frames);
        for (MusicStream::State* stream : streams)
            if (stream->playing)
                MixStream(*stream, sums.data(), frames);
    }
    // Gain is applied before saturating, so a loud sum can come back into range: 40000 at gain
    // 32767 becomes 19999 instead of a scaled-down clipped peak. 65535 is unity and skips the
    // division.
    const int64_t gain = finalGain.load();
    for (size_t i = 0; i < frames * 2; ++i) {
        int64_t value = sums[i];
        if (gain != 65535)
            value = value * gain / 65535;
        out[i] = int16_t(std::clamp<int64_t>(value, -32768, 32767));
    }
}

size_t AudioMixer::ActiveVoiceCount()
{
    std::lock_guard guard(lock);
    size_t count = 0;
    for (SoundVoice::State* voice : voices)
        count += voice->playing ? 1 : 0;
    for (MusicStream::State* stream : streams)
        count += stream->playing ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------- devices

struct AudioDevice::Feeder {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false; // guarded by lock
    std::thread thread;
};

AudioDevice::AudioDevice() = default;

AudioDevice::~AudioDevice()
{
    // The thread uses the stream list and its lock, so it has to be joined before the members go;
    // destroying a thread that is still joinable would end the program.
    StopFeeder();
}

void AudioDevice::AddStream(MusicStream* stream)
{
    std::lock_guard guard(streamsLock);
    feedStreams.push_back(stream);
}

void AudioDevice::RemoveStream(MusicStream* stream)
{
    std::lock_guard guard(streamsLock);
    std::erase(feedStreams, stream);
}

void AudioDevice::RefillStreams()
{
    // Held through all the refills, not just the walk, so that RemoveStream waits until no stream
    // is being refilled from here.
    std::lock_guard guard(streamsLock);
    for (MusicStream* stream : feedStreams)
        stream->Refill();
}

void AudioDevice::StartFeeder()
{
    if (feeder)
        return;
    // Stored before the thread starts, because the thread's function reaches the lock and the stop
    // flag through this member.
    feeder = std::make_unique<Feeder>();
    feeder->thread = platform::StartThread([this] {
        std::unique_lock guard(feeder->lock);
        while (!feeder->stop) {
            // Released while decoding, so StopFeeder can set the flag without waiting for a
            // refill.
            guard.unlock();
            RefillStreams();
            guard.lock();
            // A quarter of the half-second buffers: they never run dry.
            feeder->wake.wait_for(guard, std::chrono::milliseconds(40), [this] { return feeder->stop; });
        }
    });
}

void AudioDevice::StopFeeder()
{
    if (!feeder)
        return;
    {
        // Set under the lock so the change can't fall between the thread's test of the flag and
        // its wait, which would delay the stop by a full interval.
        std::lock_guard guard(feeder->lock);
        feeder->stop = true;
    }
    feeder->wake.notify_all();
    // Waits for a refill in progress, so the caller must not hold the streams' lock. The reset
    // after it allows StartFeeder to run again.
    feeder->thread.join();
    feeder.reset();
}

std::vector<int16_t> HeadlessAudioDevice::Render(size_t frames)
{
    std::vector<int16_t> out(frames * 2);
    Mixer().Render(out.data(), frames);
    return out;
}

std::shared_ptr<AudioDevice> AcquireAudioDevice()
{
    static std::mutex lock;
    // Weak, so this function doesn't keep the device open: it closes with its last holder, and the
    // next call makes a new one.
    static std::weak_ptr<AudioDevice> shared;
    // The sound card refused once: the run stays silent, and says so once.
    static bool refused = false;
    std::lock_guard guard(lock);
    // Tested first, so a device still in use is returned whatever the environment variable or the
    // platform's state says now.
    if (auto device = shared.lock())
        return device;
    const char* choice = std::getenv("REEFCAST_AUDIO");
    if ((choice && std::string(choice) == "none") || !IsPlatformStarted())
        return nullptr;
    if (refused && GetPlatformKind() != PlatformKind::Headless)
        return nullptr;
    std::shared_ptr<AudioDevice> device;
    if (GetPlatformKind() == PlatformKind::Headless) {
        device = std::make_shared<HeadlessAudioDevice>();
    } else {
        std::string reason;
        device = OpenSdlAudioDevice(reason);
        if (!device) {
            refused = true;
            DebugOutput("No sound: " + reason + "; the game runs silent.\n");
            return nullptr;
        }
    }
    shared = device;
    return device;
}

} // namespace platform
