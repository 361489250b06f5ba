// Data files at the bounds the program sets on them, and past them: a pak archive
// listing a million entries (refused as soon as its directory passes 65 536) and
// one of 65 536 (loaded), a game-text table of 16 MB (read whole), and a profile
// file of 4 MB (read, and written back as every save writes it). The times are
// those docs/hostile-files.md quotes; each includes no building of its input.
#include "framework/core/PakFormat.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "game/app/GameTexts.h"
#include "game/app/UserProfileManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path BenchFolder()
{
    const fs::path folder = fs::temp_directory_path() / "reefcast-bench-hostile";
    fs::create_directories(folder);
    return folder;
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An archive of `entries` empty entries but the last, whose one byte follows the
// directory, scrambled as archives are.
std::string PakOf(size_t entries)
{
    std::string plain;
    auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            plain += static_cast<char>(value >> (8 * i));
    };
    word(kPakMagic);
    word(0);
    for (size_t i = 0; i < entries; ++i) {
        const std::string name = "f" + std::to_string(i);
        plain += '\0';
        plain += static_cast<char>(name.size());
        plain += name;
        word(i + 1 == entries ? 1 : 0);
        word(0);
        word(0);
    }
    plain += '\x80';
    plain += 'z';
    for (char& c : plain)
        c = static_cast<char>(ScramblePakByte(static_cast<uint8_t>(c)));
    return plain;
}

void PakEntries(benchmark::State& state)
{
    const size_t entries = static_cast<size_t>(state.range(0));
    const fs::path path = BenchFolder() / "many.pak";
    WriteBytes(path, PakOf(entries));
    platform::DebugOutputCapture quiet([](std::string_view) {});
    for (auto _ : state) {
        PakInterface pak;
        const bool taken = pak.LoadPakFile(path.string());
        if (taken != (entries <= kPakMaxEntries))
            state.SkipWithError("the archive was not taken or refused as its size says");
        benchmark::DoNotOptimize(taken);
    }
    fs::remove(path);
}
BENCHMARK(PakEntries)->Arg(kPakMaxEntries)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A table just under the 16 MB bound: numbered lines of text in UTF-16.
void GameTextsAtTheBound(benchmark::State& state)
{
    const fs::path folder = BenchFolder() / "texts";
    std::string bytes = "\xFF\xFE";
    for (int id = 1; bytes.size() + 200 < static_cast<size_t>(CGameTexts::kMaxFileBytes); ++id) {
        const std::string line = std::to_string(id) + " a line of the game's texts, as long as most of them\r\n";
        for (char c : line) {
            bytes += c;
            bytes += '\0';
        }
    }
    WriteBytes(folder / "data" / "gametexts.txt", bytes);
    const std::string saved = platform::CurrentFolder();
    platform::SetCurrentFolder(folder.string());
    for (auto _ : state) {
        CGameTexts texts;
        texts.Load();
        if (texts.GetCount() == 0)
            state.SkipWithError("the table was not read");
        benchmark::DoNotOptimize(texts.GetCount());
    }
    platform::SetCurrentFolder(saved);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    fs::remove_all(folder);
}
BENCHMARK(GameTextsAtTheBound)->Unit(benchmark::kMillisecond);

// A profile file just under the 4 MB bound: players of eight-character names,
// each with thirty levels won.
std::string ProfileAtTheBound()
{
    std::vector<std::u16string> lines { u"active user", u"P0000000", u"users info" };
    size_t units = 0;
    for (int player = 0; units * 2 + 8000 < static_cast<size_t>(CUserProfileManager::kMaxFileBytes); ++player) {
        std::u16string name = u"P0000000";
        for (int i = 7, n = player; i > 0 && n > 0; --i, n /= 10)
            name[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + n % 10);
        std::vector<std::u16string> entry { u"name", name, u"complete levels" };
        for (int level = 0; level < 30; ++level)
            entry.insert(entry.end(),
                { u"level name", u"data/configs/level_" + std::u16string(1, u'0' + level % 10) + u".xml", u"level rank",
                    u"gold" });
        entry.insert(
            entry.end(), { u"complete levels end", u"flags", u"disable_tips", u"0", u"flags end", u"user end" });
        for (const std::u16string& line : entry)
            units += line.size() + 1;
        lines.insert(lines.end(), entry.begin(), entry.end());
    }
    std::string bytes;
    for (const std::u16string& line : lines)
        for (char16_t unit : line + u"\n") {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    return bytes;
}

void ProfileLoad(benchmark::State& state)
{
    const std::string bytes = ProfileAtTheBound();
    for (auto _ : state) {
        CUserProfileManager profiles(nullptr);
        if (!profiles.LoadFromBytes(bytes))
            state.SkipWithError("the profile was not read whole");
        benchmark::DoNotOptimize(profiles.GetActiveUserName());
    }
    state.counters["file bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(ProfileLoad)->Unit(benchmark::kMillisecond);

// A save as the game makes it: the profiles written out and put in place of the
// file atomically (a temporary file synced, then renamed).
void ProfileSave(benchmark::State& state)
{
    CUserProfileManager profiles(nullptr);
    profiles.LoadFromBytes(ProfileAtTheBound());
    const std::string path = (BenchFolder() / "data.dat").string();
    for (auto _ : state) {
        const std::string bytes = profiles.SaveToBytes();
        if (!platform::WriteFileAtomically(path, bytes.data(), bytes.size()))
            state.SkipWithError("the profile could not be written");
    }
    fs::remove(path);
}
BENCHMARK(ProfileSave)->Unit(benchmark::kMillisecond);

} // namespace
