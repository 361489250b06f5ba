// Synthesised sound effects and music loops.
#include "tools/datagen/Sounds.h"

#include "tools/datagen/Canvas.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace datagen {

namespace {

constexpr float kTwoPi = 6.28318530718f;

std::vector<float> Silence(float seconds, int rate = kEffectRate)
{
    return std::vector<float>(static_cast<size_t>(seconds * static_cast<float>(rate)), 0.0f);
}

// A sine whose frequency glides exponentially from f0 to f1, with a quick
// attack and an exponential fade: the body of every pop and bubble.
void AddGlide(std::vector<float>& out, float start, float length, float f0, float f1, float volume, float decay,
    int rate = kEffectRate)
{
    const size_t first = static_cast<size_t>(start * static_cast<float>(rate));
    const size_t count = static_cast<size_t>(length * static_cast<float>(rate));
    float phase = 0;
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float f = f0 * std::pow(f1 / f0, std::min(t / length, 1.0f));
        phase += kTwoPi * f / static_cast<float>(rate);
        const float attack = std::min(t / 0.004f, 1.0f);
        const float release = std::min((length - t) / 0.01f, 1.0f);
        out[first + i] += volume * std::sin(phase) * attack * release * std::exp(-t * decay);
    }
}

// A bell: a few inharmonic partials fading at their own speeds.
void AddBell(std::vector<float>& out, float start, float frequency, float volume, float length, int rate = kEffectRate,
    int channels = 1, float pan = 0.5f)
{
    static const float ratios[] = { 1.0f, 2.0f, 2.76f, 4.07f };
    static const float levels[] = { 1.0f, 0.35f, 0.18f, 0.08f };
    static const float decays[] = { 2.2f, 3.5f, 5.0f, 7.0f };
    const size_t frames = out.size() / static_cast<size_t>(channels);
    const size_t first = static_cast<size_t>(start * static_cast<float>(rate));
    const size_t count = static_cast<size_t>(length * static_cast<float>(rate));
    for (size_t i = 0; i < count; ++i) {
        // Wrapped around, so a loop's last notes ring on into its start.
        const size_t frame = (first + i) % frames;
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        float v = 0;
        for (int k = 0; k < 4; ++k)
            v += levels[k] * std::sin(kTwoPi * frequency * ratios[k] * t) * std::exp(-t * decays[k] * 2.2f / length);
        v *= volume * std::min(t / 0.003f, 1.0f) * std::min((length - t) / 0.05f, 1.0f);
        if (channels == 1)
            out[frame] += v;
        else {
            out[frame * 2] += v * (1.0f - pan) * 1.4f;
            out[frame * 2 + 1] += v * pan * 1.4f;
        }
    }
}

void AddNoise(std::vector<float>& out, float start, float length, float volume, float smoothing, uint32_t seed)
{
    Random random(seed);
    const size_t first = static_cast<size_t>(start * kEffectRate);
    const size_t count = static_cast<size_t>(length * kEffectRate);
    float low = 0;
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count);
        low += (random.Range(-1, 1) - low) * smoothing;
        const float envelope = std::sin(3.14159265f * t) * std::sin(3.14159265f * t);
        out[first + i] += volume * low * envelope;
    }
}

float Note(int semitonesFromA4)
{
    return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f);
}

std::vector<float> ButtonClick()
{
    auto s = Silence(0.09f);
    AddGlide(s, 0, 0.09f, 900, 420, 0.45f, 45);
    AddNoise(s, 0, 0.012f, 0.08f, 0.5f, 7);
    return s;
}

std::vector<float> OverButton()
{
    auto s = Silence(0.08f);
    AddGlide(s, 0, 0.08f, 620, 1150, 0.22f, 40);
    return s;
}

std::vector<float> Selection()
{
    auto s = Silence(0.14f);
    AddGlide(s, 0, 0.12f, 380, 980, 0.4f, 28);
    AddGlide(s, 0.045f, 0.09f, 700, 1500, 0.12f, 40);
    return s;
}

std::vector<float> Move()
{
    auto s = Silence(0.24f);
    AddNoise(s, 0, 0.24f, 0.35f, 0.06f, 11);
    AddGlide(s, 0.02f, 0.2f, 240, 520, 0.12f, 12);
    return s;
}

std::vector<float> Bubble()
{
    auto s = Silence(0.16f);
    AddGlide(s, 0, 0.1f, 500, 1300, 0.35f, 25);
    AddGlide(s, 0.06f, 0.09f, 800, 1800, 0.18f, 35);
    return s;
}

std::vector<float> LevelWin()
{
    auto s = Silence(1.6f);
    const int notes[] = { 3, 7, 10, 15, 19 }; // C5 E5 G5 C6 E6
    for (int i = 0; i < 5; ++i)
        AddBell(s, 0.11f * static_cast<float>(i), Note(notes[i]), 0.22f, 1.6f - 0.11f * static_cast<float>(i));
    return s;
}

std::vector<float> LevelLose()
{
    auto s = Silence(1.3f);
    const int notes[] = { -2, -5, -9 }; // G4 E4 C4
    for (int i = 0; i < 3; ++i)
        AddBell(s, 0.22f * static_cast<float>(i), Note(notes[i]), 0.24f, 1.3f - 0.22f * static_cast<float>(i));
    return s;
}

std::vector<float> Chime()
{
    auto s = Silence(0.8f);
    AddBell(s, 0, Note(15), 0.25f, 0.8f);
    AddBell(s, 0.06f, Note(22), 0.12f, 0.7f);
    return s;
}

// A calm loop: soft pad chords under a slow bell arpeggio, rendered into a
// circular buffer so that the last sounds ring on into the first and the loop
// joins without a click.
std::vector<float> MusicLoop(const int (*chords)[4], int chordCount, float secondsPerChord, int notesPerChord,
    const int* pattern, float padVolume, float bellVolume, uint32_t seed)
{
    const float length = secondsPerChord * static_cast<float>(chordCount);
    const size_t frames = static_cast<size_t>(length * kMusicRate);
    std::vector<float> out(frames * 2, 0.0f);
    Random random(seed);
    for (int c = 0; c < chordCount; ++c) {
        const float start = secondsPerChord * static_cast<float>(c);
        // Pad: detuned sines of the chord, swelling in and out over the chord
        // and overlapping the next one a little.
        const float padLength = secondsPerChord * 1.25f;
        for (int v = 0; v < 4; ++v) {
            const float f = Note(chords[c][v]);
            const float pan = 0.3f + 0.4f * static_cast<float>(v) / 3.0f;
            const size_t first = static_cast<size_t>(start * kMusicRate);
            const size_t count = static_cast<size_t>(padLength * kMusicRate);
            for (size_t i = 0; i < count; ++i) {
                const float t = static_cast<float>(i) / kMusicRate;
                const float swell = std::sin(3.14159265f * t / padLength);
                const float tone = std::sin(kTwoPi * f * t) + 0.6f * std::sin(kTwoPi * f * 1.003f * t)
                    + 0.15f * std::sin(kTwoPi * f * 2.0f * t);
                const float value = padVolume * swell * swell * tone;
                const size_t frame = (first + i) % frames;
                out[frame * 2] += value * (1.0f - pan);
                out[frame * 2 + 1] += value * pan;
            }
        }
        for (int n = 0; n < notesPerChord; ++n) {
            const int voice = pattern[n % 8];
            const float when = start + secondsPerChord * static_cast<float>(n) / static_cast<float>(notesPerChord);
            const float jitter = random.Range(-0.006f, 0.006f);
            AddBell(out, when + jitter + 0.01f, Note(chords[c][voice] + 12), bellVolume * random.Range(0.7f, 1.0f),
                2.4f, kMusicRate, 2, random.Range(0.25f, 0.75f));
        }
    }
    // Brought to one level: peaks at 0.6, well inside the range.
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (float& v : out)
            v *= 0.6f / peak;
    return out;
}

std::vector<float> MenuMusic()
{
    // A minor 7, F major 7, C major 7, G 6 (semitones from A4, low voices).
    static const int chords[][4]
        = { { -24, -17, -12, -5 }, { -28, -21, -16, -12 }, { -21, -14, -9, -5 }, { -26, -19, -14, -10 } };
    static const int pattern[8] = { 1, 2, 3, 2, 0, 3, 2, 1 };
    return MusicLoop(chords, 4, 6.0f, 8, pattern, 0.05f, 0.07f, 101);
}

std::vector<float> LevelMusic()
{
    // D minor 9 feel: D minor 7, B flat major 7, G minor 7, A minor 7.
    static const int chords[][4]
        = { { -31, -24, -19, -14 }, { -23, -19, -16, -12 }, { -26, -19, -14, -9 }, { -24, -17, -12, -7 } };
    static const int pattern[8] = { 0, 2, 1, 3, 2, 1, 3, 2 };
    return MusicLoop(chords, 4, 4.8f, 12, pattern, 0.045f, 0.06f, 202);
}

std::vector<float> ContestMusic()
{
    // E minor, C major, D major, B minor, with a quicker arpeggio.
    static const int chords[][4]
        = { { -29, -22, -17, -14 }, { -33, -26, -21, -17 }, { -31, -24, -19, -15 }, { -34, -27, -22, -19 } };
    static const int pattern[8] = { 0, 1, 2, 3, 2, 1, 3, 1 };
    return MusicLoop(chords, 4, 4.0f, 16, pattern, 0.04f, 0.065f, 303);
}

// ---- The board's cells ------------------------------------------------------

// A kind appearing on the board: a rising bubble and a faint sparkle.
std::vector<float> Birth()
{
    auto s = Silence(0.3f);
    AddGlide(s, 0, 0.12f, 420, 1100, 0.25f, 22);
    AddBell(s, 0.05f, Note(19), 0.08f, 0.25f);
    return s;
}

// The net cut: a soft snap and a short rustle of rope.
std::vector<float> BreakLock()
{
    auto s = Silence(0.22f);
    AddNoise(s, 0, 0.06f, 0.45f, 0.35f, 21);
    AddGlide(s, 0, 0.08f, 700, 260, 0.3f, 30);
    AddNoise(s, 0.05f, 0.16f, 0.18f, 0.08f, 22);
    return s;
}

// Cells removed: a pop that rises with the length of the line, with a chime on
// top from five on.
std::vector<float> KillLine(float pitch, int chimes)
{
    auto s = Silence(0.2f + 0.18f * static_cast<float>(chimes));
    AddGlide(s, 0, 0.1f, 300 * pitch, 900 * pitch, 0.38f, 26);
    AddGlide(s, 0.03f, 0.08f, 520 * pitch, 1400 * pitch, 0.14f, 38);
    static const int notes[] = { 15, 19, 22 };
    for (int i = 0; i < chimes; ++i)
        AddBell(s, 0.06f + 0.07f * static_cast<float>(i), Note(notes[i]), 0.12f, 0.3f);
    return s;
}

std::vector<float> KillAny()
{
    return KillLine(1.0f, 0);
}

std::vector<float> KillFour()
{
    return KillLine(1.12f, 1);
}

std::vector<float> KillFive()
{
    return KillLine(1.26f, 2);
}

std::vector<float> KillSix()
{
    return KillLine(1.4f, 3);
}

// A part the level asks for collected: two bright bells a fifth apart.
std::vector<float> KillNeed()
{
    auto s = Silence(0.6f);
    AddGlide(s, 0, 0.08f, 350, 900, 0.2f, 30);
    AddBell(s, 0.02f, Note(10), 0.18f, 0.55f);
    AddBell(s, 0.1f, Note(17), 0.14f, 0.5f);
    return s;
}

// An air bubble burst: a cluster of small bubbles gliding up.
std::vector<float> KillOxygen()
{
    auto s = Silence(0.32f);
    const float starts[] = { 0, 0.05f, 0.09f, 0.15f, 0.2f };
    const float lows[] = { 380, 520, 450, 640, 560 };
    for (int i = 0; i < 5; ++i)
        AddGlide(s, starts[i], 0.1f, lows[i], lows[i] * 2.6f, 0.22f - 0.025f * static_cast<float>(i), 28);
    return s;
}

// A sparkle from a coin or a collected thing flying to the counter.
std::vector<float> ScatSelected()
{
    auto s = Silence(0.35f);
    AddBell(s, 0, Note(22), 0.12f, 0.3f);
    AddBell(s, 0.04f, Note(27), 0.08f, 0.28f);
    return s;
}

// A shot fired into the grid: a muffled thump under a falling hiss.
std::vector<float> Shoot()
{
    auto s = Silence(0.4f);
    AddGlide(s, 0, 0.25f, 220, 60, 0.45f, 14);
    AddNoise(s, 0, 0.3f, 0.18f, 0.7f, 23);
    return s;
}

// An exploding cell swapped into a run goes off: a deep boom.
std::vector<float> ScatKilled()
{
    auto s = Silence(0.6f);
    AddGlide(s, 0, 0.45f, 140, 40, 0.55f, 8);
    AddNoise(s, 0, 0.4f, 0.25f, 0.85f, 31);
    return s;
}

// Combos: rising bells, more of them the longer the combo.
std::vector<float> Cool(int level)
{
    auto s = Silence(0.4f + 0.12f * static_cast<float>(level));
    for (int i = 0; i <= level; ++i)
        AddBell(s, 0.09f * static_cast<float>(i), Note(12 + 4 * i), 0.2f, 0.45f);
    return s;
}
std::vector<float> Cool1()
{
    return Cool(1);
}
std::vector<float> Cool2()
{
    return Cool(2);
}
std::vector<float> Cool3()
{
    return Cool(3);
}

// A goal collected in full: a bright chord.
std::vector<float> CompleteCollect()
{
    auto s = Silence(0.8f);
    AddBell(s, 0, Note(12), 0.16f, 0.7f);
    AddBell(s, 0.02f, Note(16), 0.14f, 0.7f);
    AddBell(s, 0.04f, Note(19), 0.14f, 0.7f);
    return s;
}

} // namespace

bool WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int sampleRate)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&out](uint32_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>((v >> 8) & 0xFF));
    };
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataSize);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint32_t>(channels));
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate * channels * 2));
    u16(static_cast<uint32_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataSize);
    for (float v : samples) {
        const float clipped = std::clamp(v, -1.0f, 1.0f);
        u16(static_cast<uint32_t>(static_cast<int16_t>(std::lround(clipped * 32767.0f))) & 0xFFFF);
    }
    return static_cast<bool>(out);
}

// The statistics dialog's tick while it counts: a short, soft wooden knock.
std::vector<float> StatsScores()
{
    auto s = Silence(0.05f);
    AddGlide(s, 0, 0.05f, 1400, 900, 0.3f, 60);
    AddNoise(s, 0, 0.008f, 0.06f, 0.4f, 11);
    return s;
}

// The puzzle's salute: three muffled bursts with a crackle after each.
std::vector<float> Salute()
{
    auto s = Silence(2.2f);
    for (int i = 0; i < 3; ++i) {
        const float t = 0.45f * static_cast<float>(i);
        AddNoise(s, t, 0.35f, 0.45f, 0.85f, 21 + static_cast<uint32_t>(i));
        AddNoise(s, t + 0.3f, 0.6f, 0.12f, 0.2f, 31 + static_cast<uint32_t>(i));
        AddBell(s, t + 0.05f, Note(12 + 4 * i), 0.12f, 0.9f);
    }
    return s;
}

const std::vector<SoundRecipe>& GameSounds()
{
    static const std::vector<SoundRecipe> sounds = {
        { "button_click", ButtonClick },
        { "over_button", OverButton },
        { "selection", Selection },
        { "move", Move },
        { "bubble", Bubble },
        { "chime", Chime },
        { "level_win", LevelWin },
        { "level_lose", LevelLose },
        { "birth", Birth },
        { "break_lock", BreakLock },
        { "kill_any", KillAny },
        { "kill_four", KillFour },
        { "kill_five", KillFive },
        { "kill_six", KillSix },
        { "kill_need", KillNeed },
        { "kill_oxygen", KillOxygen },
        { "scat_selected", ScatSelected },
        { "stats_scores", StatsScores },
        { "shoot", Shoot },
        { "scat_killed", ScatKilled },
        { "cool_1", Cool1 },
        { "cool_2", Cool2 },
        { "cool_3", Cool3 },
        { "complete_collect", CompleteCollect },
        { "salute", Salute },
    };
    return sounds;
}

const std::vector<MusicRecipe>& GameMusic()
{
    static const std::vector<MusicRecipe> music = {
        { "menu_music", MenuMusic },
        { "level_music", LevelMusic },
        { "contests", ContestMusic },
    };
    return music;
}

} // namespace datagen
