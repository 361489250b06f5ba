// The profile file "data.dat": UTF-16LE lines without byte-order mark, each key
// line followed by its value line; written whole to a temporary file that is
// renamed over the old one, so a crash or a full disk keeps the previous file.
#include "game/app/UserProfileManager.h"

#include "framework/core/Common.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "game/app/TextLayout.h"
#include "game/app/TextNumbers.h"

#include <cstdio>
#include <vector>

namespace {

void AppendLine(std::string& bytes, const std::u16string& text)
{
    AppendWideString(bytes, text);
    AppendWideString(bytes, u"\n");
}

void AppendNarrowLine(std::string& bytes, const std::string& text)
{
    AppendLine(bytes, NarrowToWide(text));
}

// Fills one profile from the lines after "users info" up to "user end"; false
// when the file ends first (the profile is then dropped).
bool ReadProfileBlock(WideLineReader& reader, CUserProfile& profile)
{
    for (;;) {
        const std::u16string key = reader.ReadLine();
        if (key.empty())
            return false;
        if (key == u"user end")
            return true;
        if (key == u"name") {
            profile.name = reader.ReadLine();
        } else if (key == u"scores") {
            profile.score = ReadLeadingInt(reader.ReadLine());
        } else if (key == u"money") {
            profile.money = ReadLeadingInt(reader.ReadLine());
        } else if (key == u"sound_volume") {
            profile.soundVolume = ReadLeadingDouble(reader.ReadLine());
        } else if (key == u"music_volume") {
            profile.musicVolume = ReadLeadingDouble(reader.ReadLine());
        } else if (key == u"complete levels") {
            for (;;) {
                const std::u16string line = reader.ReadLine();
                if (line.empty())
                    return false;
                if (line == u"complete levels end")
                    break;
                if (line == u"level name") {
                    profile.completedLevels.push_back(LevelResult { WideToNarrow(reader.ReadLine()), u"" });
                } else if (line == u"level rank" && !profile.completedLevels.empty()) {
                    profile.completedLevels.back().rank = reader.ReadLine();
                }
            }
        } else if (key == u"flags") {
            for (;;) {
                const std::u16string flag = reader.ReadLine();
                if (flag.empty())
                    return false;
                if (flag == u"flags end")
                    break;
                profile.SetFlag(flag, ReadLeadingInt(reader.ReadLine()));
            }
        }
    }
}

} // namespace

namespace {

// True when the file is larger than the profiles can be; it is then moved aside
// (or, when that fails, marked to be kept) and the refusal is said.
bool SetAsideOversizedFile(const std::string& path, bool& keep)
{
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file)
        return false;
    const bool tooLarge = std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) > CUserProfileManager::kMaxFileBytes;
    std::fclose(file);
    if (!tooLarge)
        return false;
    const std::string aside = path + ".bad";
    keep = !platform::RenameFile(path, aside);
    platform::DebugOutput("The profile file " + path + " is larger than "
        + std::to_string(CUserProfileManager::kMaxFileBytes / (1024 * 1024)) + " MB and is not read; "
        + (keep ? "it could not be moved aside and is not written over" : "it is kept as " + aside) + "\r\n");
    return true;
}

} // namespace

void CUserProfileManager::Load()
{
    std::vector<uint8_t> bytes;
    if (SetAsideOversizedFile(GetFilePath(), keepOversizedFile) || !platform::ReadWholeFile(GetFilePath(), bytes)) {
        // First run, or a file set aside: the game starts without profiles.
        if (owner) {
            owner->SetMusicVolume(0.8);
            owner->SetSfxVolume(0.8);
        }
        SelectUser(activeName, false);
        return;
    }
    LoadFromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void CUserProfileManager::LoadFromBytes(std::string_view bytes)
{
    const std::u16string units = UnitsFromLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    WideLineReader reader(units);
    bool profileBlocks = false;
    while (!profileBlocks) {
        const std::u16string line = reader.ReadLine();
        if (line.empty())
            return;
        if (line == u"active user") {
            // An empty active name leaves no line of its own (the reader skips
            // empty lines), so the key that follows is not taken for a name.
            const std::u16string name = reader.ReadLine();
            if (name == u"users info")
                profileBlocks = true;
            else if (name.empty())
                return;
            else
                activeName = name;
        } else if (line == u"users info") {
            profileBlocks = true;
        }
    }
    for (;;) {
        CUserProfile profile;
        if (!ReadProfileBlock(reader, profile))
            return;
        profiles.push_back(std::move(profile));
    }
}

std::string CUserProfileManager::SaveToBytes()
{
    // Written as the queries resolve it: an empty name would vanish as an empty
    // line and take the profiles with it at the next start.
    GetCurrentUser();
    std::string bytes;
    AppendLine(bytes, u"active user");
    AppendLine(bytes, activeName);
    AppendLine(bytes, u"users info");
    for (const CUserProfile& profile : profiles) {
        AppendLine(bytes, u"name");
        AppendLine(bytes, profile.name);
        AppendLine(bytes, u"complete levels");
        for (const LevelResult& result : profile.completedLevels) {
            AppendLine(bytes, u"level name");
            AppendNarrowLine(bytes, result.levelPath);
            AppendLine(bytes, u"level rank");
            AppendLine(bytes, result.rank);
        }
        AppendLine(bytes, u"complete levels end");
        AppendLine(bytes, u"flags");
        for (const auto& [key, value] : profile.flags) {
            AppendLine(bytes, key);
            AppendNarrowLine(bytes, FormatText("%d", value));
        }
        AppendLine(bytes, u"flags end");
        AppendLine(bytes, u"scores");
        AppendNarrowLine(bytes, FormatText("%d", profile.score));
        AppendLine(bytes, u"money");
        AppendNarrowLine(bytes, FormatText("%d", profile.money));
        AppendLine(bytes, u"sound_volume");
        AppendNarrowLine(bytes, FormatText("%f", profile.soundVolume));
        AppendLine(bytes, u"music_volume");
        AppendNarrowLine(bytes, FormatText("%f", profile.musicVolume));
        AppendLine(bytes, u"user end");
    }
    return bytes;
}

bool CUserProfileManager::Save()
{
    const std::string path = GetFilePath();
    if (keepOversizedFile)
        return false;
    const std::string bytes = SaveToBytes();
    if (platform::WriteFileAtomically(path, bytes.data(), bytes.size()))
        return true;
    platform::DebugOutput("Could not write the profile file " + path + ", the previous one is kept\r\n");
    return false;
}
