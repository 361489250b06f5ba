// The software mixer: 32 voices of 44.1 kHz 16-bit stereo sound mixed into one
// second of output in blocks of 1024 frames (the SDL device's block), beside SDL's
// SDL_MixAudioFormat summing the same 32 voices into the same blocks. Cases: the
// voices at their own rate (no resampling needed), and each voice at a different
// pitch (every sample interpolated). After the runs the program prints the CPU cost as
// a fraction of real time and the ratio to SDL's.
#include "CpuTimeReporter.h"
#include "framework/platform/Audio.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kVoices = 32;
constexpr size_t kSecond = 44100;
constexpr size_t kBlock = 1024;

// One second of a stereo tone, different for every voice.
std::shared_ptr<const platform::SoundData> Tone(int voice)
{
    std::vector<uint8_t> bytes(kSecond * 4);
    for (size_t i = 0; i < kSecond; ++i) {
        const double t = double(i) / double(kSecond);
        const auto left = int16_t(3000 * std::sin(2 * 3.14159265 * (200 + 37 * voice) * t));
        const auto right = int16_t(3000 * std::sin(2 * 3.14159265 * (300 + 41 * voice) * t));
        std::memcpy(&bytes[i * 4], &left, 2);
        std::memcpy(&bytes[i * 4 + 2], &right, 2);
    }
    return platform::SoundData::Create({ 2, 16, 44100 }, std::move(bytes));
}

const std::vector<std::shared_ptr<const platform::SoundData>>& Tones()
{
    static const auto tones = [] {
        std::vector<std::shared_ptr<const platform::SoundData>> all;
        for (int voice = 0; voice < kVoices; ++voice)
            all.push_back(Tone(voice));
        return all;
    }();
    return tones;
}

void Ours(benchmark::State& state, bool pitched)
{
    auto device = std::make_shared<platform::HeadlessAudioDevice>();
    std::vector<std::unique_ptr<platform::SoundVoice>> voices;
    for (int voice = 0; voice < kVoices; ++voice) {
        voices.push_back(std::make_unique<platform::SoundVoice>(device->Mixer(), Tones()[size_t(voice)]));
        voices.back()->SetAttenuation(-600);
        voices.back()->SetPan(voice * 500 - 8000);
        if (pitched)
            voices.back()->SetFrequency(uint32_t(44100 * std::pow(2.0, (voice - 16) / 24.0)));
        voices.back()->Play(true);
    }
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        for (size_t done = 0; done < kSecond; done += kBlock)
            device->Mixer().Render(out.data(), std::min(kBlock, kSecond - done));
        benchmark::DoNotOptimize(out.data());
    }
}

void Sdl(benchmark::State& state)
{
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        for (size_t done = 0; done < kSecond; done += kBlock) {
            const size_t frames = std::min(kBlock, kSecond - done);
            std::memset(out.data(), 0, frames * 4);
            for (int voice = 0; voice < kVoices; ++voice)
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                    Tones()[size_t(voice)]->Bytes().data() + done * 4, AUDIO_S16SYS, Uint32(frames * 4), 64);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("mix32/ours", Ours, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("mix32_pitched/ours", Ours, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("mix32/sdl", Sdl)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Medians over repetitions (in milliseconds per second mixed), as seconds.
    const double sdl = reporter.Time("mix32/sdl") / 1000.0;
    std::printf("\nOne second of 32 voices (44.1 kHz stereo): CPU cost as a fraction of real time\n");
    std::printf("%-20s %12s %14s\n", "case", "of 1 s", "/ SDL_Mix");
    for (const char* name : { "mix32/ours", "mix32_pitched/ours", "mix32/sdl" }) {
        const double time = reporter.Time(name) / 1000.0;
        if (time <= 0)
            continue;
        std::printf("%-20s %12.4f", name, time);
        if (sdl > 0)
            std::printf(" %14.2f", time / sdl);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
