// Reading the profile file "data.dat": a player's file as the game writes it,
// and one as large as the reader takes (4 MB) that is one player's name of a
// million characters, as the active name and as the player's. The names are cut
// where they are read, so the large file costs one pass over its bytes and
// nothing after it.
#include "game/app/UserProfileManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string FileBytes(const std::vector<std::u16string>& lines)
{
    std::string bytes;
    for (const std::u16string& line : lines)
        for (char16_t unit : line + u"\n") {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    return bytes;
}

void LoadAndQuery(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        CUserProfileManager profiles(nullptr);
        profiles.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(profiles.GetActiveUserName());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_PlayerFile(benchmark::State& state)
{
    std::vector<std::u16string> lines { u"active user", u"Diver", u"users info" };
    for (const char16_t* name : { u"Diver", u"Second", u"Third" }) {
        lines.insert(lines.end(), { u"name", name, u"complete levels" });
        for (int level = 0; level < 30; ++level)
            lines.insert(lines.end(),
                { u"level name", u"data/configs/level_" + std::u16string(1, u'0' + level % 10) + u".xml", u"level rank",
                    u"gold" });
        lines.insert(
            lines.end(), { u"complete levels end", u"flags", u"disable_tips", u"0", u"flags end", u"user end" });
    }
    LoadAndQuery(state, FileBytes(lines));
}
BENCHMARK(BM_PlayerFile);

void BM_NameOfAMillionCharacters(benchmark::State& state)
{
    const std::u16string name(1000000 - 64, u'W');
    LoadAndQuery(state, FileBytes({ u"active user", name, u"users info", u"name", name, u"user end" }));
}
BENCHMARK(BM_NameOfAMillionCharacters)->Unit(benchmark::kMillisecond);

} // namespace
