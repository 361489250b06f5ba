// The profile file "data.dat": UTF-16LE lines without byte-order mark, each key
// line followed by its value line; written whole to a temporary file that is
// renamed over the old one, so a crash or a full disk keeps the previous file.
#include "game/app/UserProfileManager.h"

#include "framework/core/Common.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "game/app/TextLayout.h"
#include "game/app/TextNumbers.h"

#include <cerrno>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A line break inside a text is written as the backslash and "n" that the
// reader turns back into one, so a name, a key or a rank holding one stays on
// its own line and reads back as it was.
void AppendLine(std::string& bytes, const std::u16string& text)
{
    if (text.find(u'\n') == std::u16string::npos) {
        AppendWideString(bytes, text);
    } else {
        std::u16string escaped;
        for (char16_t unit : text) {
            if (unit == u'\n')
                escaped += u"\\n";
            else
                escaped += unit;
        }
        AppendWideString(bytes, escaped);
    }
    AppendWideString(bytes, u"\n");
}

void AppendNarrowLine(std::string& bytes, const std::string& text)
{
    AppendLine(bytes, NarrowToWide(text));
}

// The file's lines: a carriage return before a line's end is part of the line
// end (as an editor on another system may save the file). Notes every line the
// reader does not understand.
class ProfileLines {
public:
    explicit ProfileLines(std::u16string_view units)
        : reader(units)
    {
    }

    // The next non-empty line; empty at the end of the file. Carriage returns
    // at a line's end all go: a text kept with one there would lose it when
    // written and read again.
    std::u16string Next()
    {
        for (;;) {
            std::u16string line = reader.ReadLine();
            if (line.empty() || line.back() != u'\r')
                return line;
            while (!line.empty() && line.back() == u'\r')
                line.pop_back();
            if (!line.empty())
                return line;
        }
    }

    // The value line of a number key; a line that is not wholly a number is
    // read as far as it goes and noted.
    int32_t NextInt()
    {
        const std::u16string line = Next();
        if (!IsNumber(line, false))
            NotUnderstood();
        return ReadLeadingInt(line);
    }
    double NextDecimal()
    {
        const std::u16string line = Next();
        if (!IsNumber(line, true))
            NotUnderstood();
        return ReadLeadingDouble(line);
    }
    // A volume, 0 to 1: one past either end is noted and brought within them,
    // since the loaded profile's volumes are heard at once.
    double NextVolume()
    {
        const double volume = NextDecimal();
        if (volume >= 0 && volume <= 1)
            return volume;
        NotUnderstood();
        return volume < 0 ? 0 : 1;
    }
    // A name line as it stands; a name longer than a player can type is noted
    // here and cut once every name of the file is known (SettleNames).
    std::u16string NextName() { return Name(Next()); }
    std::u16string Name(std::u16string line)
    {
        if (line.size() > CUserProfileManager::kMaxNameLength)
            Note("a player's name is longer than " + std::to_string(CUserProfileManager::kMaxNameLength)
                + " characters and was cut");
        return line;
    }

    void NotUnderstood() { Note("it holds lines that could not be read"); }
    // Each fault once, in the order met, for the debug output and the player.
    void Note(const std::string& fault)
    {
        if (faults.find(fault) != std::string::npos)
            return;
        faults += (faults.empty() ? "" : "; ") + fault;
    }

    std::string faults;

private:
    // An optional "-", digits, and for a decimal an optional "." and digits.
    static bool IsNumber(std::u16string_view text, bool decimal)
    {
        if (!text.empty() && text[0] == u'-')
            text.remove_prefix(1);
        size_t digits = 0, point = 0;
        for (char16_t c : text) {
            if (c >= u'0' && c <= u'9')
                ++digits;
            else if (c == u'.' && decimal && point == 0 && digits > 0)
                point = digits;
            else
                return false;
        }
        return digits > 0 && (point == 0 || digits > point);
    }

    WideLineReader reader;
};

// The text as the reader will see it once it is written as a line: the writer
// and the reader themselves, so that whatever the reader changes (carriage
// returns at the end, a line of nothing but them, tabs, line-break escapes) is
// seen here too.
std::u16string LineAsRead(const std::u16string& text)
{
    std::string bytes;
    AppendLine(bytes, text);
    const std::u16string units = UnitsFromLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ProfileLines lines(units);
    return lines.Next();
}

// The name cut to `limit` units as it will read back. A read line never changes
// when written and read again; a cut of one can end in carriage returns, which
// the reader drops, so each further round only shortens the name and ends.
std::u16string ReadableName(std::u16string_view name, size_t limit)
{
    std::u16string cut = CUserProfileManager::BoundedName(name, limit);
    for (;;) {
        std::u16string read = CUserProfileManager::BoundedName(LineAsRead(cut), limit);
        if (read == cut)
            return cut;
        cut = std::move(read);
    }
}

// Decimal digits as units.
std::u16string NumberText(uint64_t number)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    return digits;
}

// Makes the names read (`profiles` from `first` on, as the file holds them)
// names the game can keep and tell apart: at most kMaxNameLength units, none
// empty, no two alike, so that every player can be chosen and the active name
// names one player only. Every name is judged as it will read back once saved
// (LineAsRead), so the next start sees the same players and the same active
// one. A name that is short enough and the first of its kind stays; every other
// one is cut and, where the cut name is taken or empty, ends in a free number
// (from 2, or from 1 for no name) that fits the units.
// `activeName` is the active line as read: it goes with the player it names
// (the first of that name), and a name that names none gives way to the first
// player, as the queries would.
void SettleNames(std::vector<CUserProfile>& profiles, size_t first, std::u16string& activeName, ProfileLines& lines)
{
    constexpr size_t kMax = CUserProfileManager::kMaxNameLength;
    size_t active = profiles.size();
    for (size_t i = 0; i < profiles.size() && active == profiles.size(); ++i) {
        if (profiles[i].name == activeName)
            active = i;
    }
    std::unordered_set<std::u16string> taken;
    std::vector<bool> settled(profiles.size(), false);
    // Players met earlier keep their names, then every name that needs no change.
    for (size_t i = 0; i < profiles.size(); ++i) {
        const std::u16string& name = profiles[i].name;
        if (i < first || (!name.empty() && name.size() <= kMax && !taken.count(name) && LineAsRead(name) == name)) {
            taken.insert(name);
            settled[i] = true;
        }
    }
    std::unordered_map<std::u16string, uint64_t> nextNumber; // the next number of each run
    for (size_t i = first; i < profiles.size(); ++i) {
        if (settled[i])
            continue;
        std::u16string& name = profiles[i].name;
        std::u16string cut = ReadableName(name, kMax);
        if (!cut.empty() && taken.insert(cut).second) {
            name = std::move(cut);
            continue;
        }
        lines.Note(cut.empty() ? "a player had no name and was given a number"
                               : "a player's name was given a number to tell it from another player's");
        // Numbers of more digits leave fewer units of the name. Each run of
        // numbers (one cut of the name, one count of digits) goes on from where
        // it stopped, so no number is tried twice however alike the names are.
        bool numbered = false;
        uint64_t low = 1;
        for (size_t digits = 1; !numbered; ++digits, low *= 10) {
            const std::u16string kept = ReadableName(name, digits < kMax ? kMax - digits : 0);
            const std::u16string run = std::u16string(1, static_cast<char16_t>(digits)) + kept;
            uint64_t& number = nextNumber.try_emplace(run, digits == 1 && !cut.empty() ? 2 : low).first->second;
            for (; number < low * 10; ++number) {
                std::u16string candidate = kept + NumberText(number);
                if (LineAsRead(candidate) == candidate && taken.insert(candidate).second) {
                    name = std::move(candidate);
                    numbered = true;
                    ++number;
                    break;
                }
            }
        }
    }
    if (active < profiles.size())
        activeName = profiles[active].name;
    else if (!profiles.empty())
        activeName = profiles.front().name;
    else
        activeName = ReadableName(activeName, kMax);
}

enum class Block { kWhole, kNone, kCutShort };

// Fills one profile from the lines after "users info" up to "user end". A block
// that the file's end cuts short is dropped; kNone: the file ended before it.
Block ReadProfileBlock(ProfileLines& lines, CUserProfile& profile)
{
    bool named = false;
    for (bool first = true;; first = false) {
        const std::u16string key = lines.Next();
        if (key.empty())
            return first ? Block::kNone : Block::kCutShort;
        if (key == u"user end")
            return Block::kWhole;
        if (key == u"name") {
            // A second name in one block means a lost "user end": two players
            // would become one.
            if (named)
                lines.NotUnderstood();
            named = true;
            profile.name = lines.NextName();
        } else if (key == u"scores") {
            profile.score = lines.NextInt();
        } else if (key == u"money") {
            profile.money = lines.NextInt();
        } else if (key == u"sound_volume") {
            profile.soundVolume = lines.NextVolume();
        } else if (key == u"music_volume") {
            profile.musicVolume = lines.NextVolume();
        } else if (key == u"complete levels") {
            for (;;) {
                const std::u16string line = lines.Next();
                if (line.empty())
                    return Block::kCutShort;
                if (line == u"complete levels end")
                    break;
                if (line == u"level name") {
                    profile.completedLevels.push_back(LevelResult { WideToNarrow(lines.Next()), u"" });
                } else if (line == u"level rank" && !profile.completedLevels.empty()) {
                    profile.completedLevels.back().rank = lines.Next();
                } else {
                    lines.NotUnderstood();
                }
            }
        } else if (key == u"flags") {
            for (;;) {
                const std::u16string flag = lines.Next();
                if (flag.empty())
                    return Block::kCutShort;
                if (flag == u"flags end")
                    break;
                profile.SetFlag(flag, lines.NextInt());
            }
        } else {
            lines.NotUnderstood();
        }
    }
}

// A file larger than the profiles can be is moved aside (or, when that fails,
// marked to be kept) and the refusal is said, in the debug output and on
// standard error.
void SetAsideOversizedFile(const std::string& path, bool& keep, UserProfileOwner::SaveFault& fault)
{
    const std::string aside = platform::KeepAsideName(path, nullptr, platform::files::kProfiles);
    keep = aside.empty() || !platform::RenameFile(path, aside);
    if (keep)
        fault = aside.empty() ? UserProfileOwner::SaveFault::kNoPlaceAside : UserProfileOwner::SaveFault::kCannotWrite;
    const std::string what = "the profile file is larger than "
        + platform::DescribeBytes(platform::files::kProfiles.bound) + " and is not read; "
        + (keep ? "it could not be moved aside and is not written over" : "it is kept as " + aside)
        + ", and the game starts without its players";
    platform::DebugOutput("The profile file " + path + ": " + what + "\r\n");
    platform::TellRefused(path, what);
}

} // namespace

void CUserProfileManager::Load()
{
    const std::string path = GetFilePath();
    // Saves killed part-way left their temporaries; a live writer's stay.
    platform::RemoveStaleTemporaries(path);
    std::vector<uint8_t> bytes;
    platform::ReadOutcome outcome;
    platform::ReadFileWithin(platform::files::kProfiles, path, bytes, &outcome, {}, true);
    const bool setAside = outcome.fault == platform::OpenFault::kTooLarge;
    if (setAside)
        SetAsideOversizedFile(path, keepUnreadFile, keepFault);
    const bool notRead = outcome.fault == platform::OpenFault::kNotAFile
        || outcome.fault == platform::OpenFault::kUnreadable || outcome.fault == platform::OpenFault::kStopped;
    const int readError = outcome.fault == platform::OpenFault::kMissing ? ENOENT : notRead || setAside ? EIO : 0;
    if (notRead) {
        // There, but not readable (no permission, an I/O error, a folder of that
        // name): a first run would write over the player's progress.
        const std::string reason = outcome.fault == platform::OpenFault::kNotAFile ? std::string("it is not a file")
            : outcome.fault == platform::OpenFault::kStopped                       ? std::string("the run is ending")
                                                             : platform::DescribeFileError(outcome.error);
        if (outcome.fault != platform::OpenFault::kStopped)
            platform::TellRefused(path,
                "the profile file cannot be read (" + reason
                    + "); it is not written over, and the game starts without its players");
        keepUnreadFile = true;
        keepFault = UserProfileOwner::SaveFault::kCannotRead;
        platform::DebugOutput(
            "The profile file " + path + " cannot be read (" + reason + "); it is not written over\r\n");
        TellUnsaved(keepFault, reason);
    }
    if (setAside || readError != 0) {
        // First run, or a file set aside or unreadable: the game starts without profiles.
        if (owner) {
            owner->SetMusicVolume(0.8);
            owner->SetSfxVolume(0.8);
        }
        SelectUser(activeName, false);
        if (keepUnreadFile && keepFault == UserProfileOwner::SaveFault::kNoPlaceAside) {
            loadFault = "it is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB";
            TellUnsaved(keepFault, loadFault);
        }
        return;
    }
    const bool whole = LoadFromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The active player's volumes are the ones heard from the start, as when a
    // player is chosen: the application's own come from its settings, which a
    // new machine or a new account lacks, and the options dialog would store
    // those in the profile.
    if (GetCurrentUser())
        SelectUser(activeName, false);
    if (whole)
        return;
    // What was read is used; the whole original is kept before the first save
    // writes over it.
    const std::string aside = platform::KeepAsideName(path, &bytes, platform::files::kProfiles);
    keepUnreadFile = aside.empty() || !platform::WriteFileAtomically(aside, bytes.data(), bytes.size());
    if (keepUnreadFile)
        keepFault
            = aside.empty() ? UserProfileOwner::SaveFault::kNoPlaceAside : UserProfileOwner::SaveFault::kCannotWrite;
    platform::DebugOutput("The profile file " + path + " is not read whole (" + loadFault + "); "
        + (keepUnreadFile ? "it could not be copied aside and is not written over"
                          : "the whole file is kept as " + aside)
        + "\r\n");
    // No place for a copy is told at once, with what is wrong with the file:
    // the player has to make one. The owner names that on standard error, in
    // the words of its box; every other case is named here.
    if (keepUnreadFile && keepFault == UserProfileOwner::SaveFault::kNoPlaceAside)
        TellUnsaved(keepFault, loadFault);
    else
        platform::TellRefused(path,
            "the profile file is not read whole (" + loadFault + "); the game goes on with what was read, and "
                + (keepUnreadFile ? "the file, which could not be copied aside, is not written over"
                                  : "the whole file is kept as " + aside));
}

void CUserProfileManager::TellUnsaved(UserProfileOwner::SaveFault fault, const std::string& detail)
{
    saidUnsaved = true;
    if (owner)
        owner->ProfilesCannotBeSaved(fault, detail);
}

bool CUserProfileManager::LoadFromBytes(std::string_view bytes)
{
    loadFault.clear();
    if (bytes.empty())
        return true;
    const std::u16string units = UnitsFromLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ProfileLines lines(units);
    if (bytes.size() % 2 != 0)
        lines.Note("it ends in half a character");
    const size_t first = profiles.size();
    bool profileBlocks = false;
    while (!profileBlocks) {
        const std::u16string line = lines.Next();
        if (line.empty()) {
            lines.Note("it ends before its list of players");
            SettleNames(profiles, first, activeName, lines);
            loadFault = lines.faults;
            return false;
        }
        if (line == u"active user") {
            // An empty active name leaves no line of its own (the reader skips
            // empty lines), so the key that follows is not taken for a name.
            const std::u16string name = lines.Next();
            if (name == u"users info") {
                profileBlocks = true;
            } else if (name.empty()) {
                lines.Note("it ends before its list of players");
                SettleNames(profiles, first, activeName, lines);
                loadFault = lines.faults;
                return false;
            } else {
                activeName = lines.Name(name);
            }
        } else if (line == u"users info") {
            profileBlocks = true;
        } else {
            lines.NotUnderstood();
        }
    }
    for (;;) {
        CUserProfile profile;
        const Block block = ReadProfileBlock(lines, profile);
        if (block != Block::kWhole) {
            // An active name that names none of the players read is allowed
            // (the queries fall back to the first); a file cut just after a
            // "user end" cannot be told from a whole one.
            if (block == Block::kCutShort)
                lines.Note("it ends inside a player's entry");
            SettleNames(profiles, first, activeName, lines);
            loadFault = lines.faults;
            return loadFault.empty();
        }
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
        // An empty text would vanish as an empty line and the reader would take
        // the next key for it: a level without a path (one that no level can
        // match) is left out, and an empty rank is left unsaid, as it is read.
        for (const LevelResult& result : profile.completedLevels) {
            if (result.levelPath.empty())
                continue;
            AppendLine(bytes, u"level name");
            AppendNarrowLine(bytes, result.levelPath);
            if (!result.rank.empty()) {
                AppendLine(bytes, u"level rank");
                AppendLine(bytes, result.rank);
            }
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
    bool saved = false;
    if (!keepUnreadFile) {
        const std::string bytes = SaveToBytes();
        saved = platform::WriteFileAtomically(path, bytes.data(), bytes.size());
    }
    if (saved || saidUnsaved) {
        saidUnsaved = !saved;
        return saved;
    }
    // A full disk or a read-only folder fails every save after it: said once.
    if (!keepUnreadFile)
        platform::DebugOutput("Could not write the profile file " + path + ", the previous one is kept\r\n");
    if (keepUnreadFile)
        TellUnsaved(keepFault, keepFault == UserProfileOwner::SaveFault::kNoPlaceAside ? loadFault : std::string());
    else
        TellUnsaved(UserProfileOwner::SaveFault::kCannotWrite, std::string());
    return false;
}
