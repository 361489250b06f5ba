// The game's sound effects and music, synthesised: short soft pops, chimes and
// bubbles as 16-bit WAV files, and calm music loops as WAV files that the Ogg
// encoder turns into the music tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// 16-bit PCM, mono or interleaved stereo; samples -1..1 are clipped.
bool WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int sampleRate);

struct SoundRecipe {
    std::string stem; // "sounds/<stem>.wav"
    std::vector<float> (*make)();
};

const std::vector<SoundRecipe>& GameSounds();
constexpr int kEffectRate = 22050;

struct MusicRecipe {
    std::string stem; // "<stem>.wav", encoded to "music/<stem>.ogg"
    std::vector<float> (*make)(); // interleaved stereo at kMusicRate
};

const std::vector<MusicRecipe>& GameMusic();
constexpr int kMusicRate = 22050;

} // namespace datagen
