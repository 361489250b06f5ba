#include "UserProfileTestSupport.h"

#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "support/FileSizeLimit.h"
#include "support/KilledWriters.h"
#include "support/ReadOnlyFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using gametest::ProfileFileBytes;
using gametest::ProfileFolder;
using gametest::RecordingOwner;
using Lines = std::vector<std::u16string>;

// One active profile with one gold level, two flags, score, money and volumes.
const Lines kPlayerFile = {
    u"active user",
    u"Player",
    u"users info",
    u"name",
    u"Player",
    u"complete levels",
    u"level name",
    u"data/configs/level_1.xml",
    u"level rank",
    u"gold",
    u"complete levels end",
    u"flags",
    u"disable_tips",
    u"1",
    u"tutorial",
    u"1",
    u"flags end",
    u"scores",
    u"120",
    u"money",
    u"0",
    u"sound_volume",
    u"0.800000",
    u"music_volume",
    u"0.500000",
    u"user end",
};

TEST(UserProfileFile, ReadsEveryFieldAndWritesTheSameBytes)
{
    ProfileFolder folder;
    folder.Write("data.dat", ProfileFileBytes(kPlayerFile));
    RecordingOwner owner;
    CUserProfileManager profiles(&owner);
    profiles.Load();

    ASSERT_EQ(profiles.GetUserCount(), 1);
    const CUserProfile& player = profiles.GetUserAt(0);
    EXPECT_EQ(player.name, u"Player");
    ASSERT_EQ(player.completedLevels.size(), 1u);
    EXPECT_EQ(player.completedLevels[0].levelPath, "data/configs/level_1.xml");
    EXPECT_EQ(player.completedLevels[0].rank, u"gold");
    EXPECT_EQ(player.flags, (std::map<std::u16string, int32_t> { { u"disable_tips", 1 }, { u"tutorial", 1 } }));
    EXPECT_EQ(player.score, 120);
    EXPECT_EQ(player.money, 0);
    EXPECT_EQ(player.soundVolume, 0.8);
    EXPECT_EQ(player.musicVolume, 0.5);
    EXPECT_EQ(profiles.GetActiveUserName(), u"Player");
    EXPECT_EQ(profiles.SaveToBytes(), ProfileFileBytes(kPlayerFile));

    // A change rewrites the whole file at once.
    profiles.RecordLevelResult("data/configs/level_2.xml", u"silver");
    profiles.SetFlag("competition_open_help", 1);
    Lines changed = kPlayerFile;
    changed.insert(changed.begin() + 10, { u"level name", u"data/configs/level_2.xml", u"level rank", u"silver" });
    changed.insert(changed.begin() + 16, { u"competition_open_help", u"1" }); // key order
    EXPECT_EQ(folder.ProfileFile(), ProfileFileBytes(changed));

    CUserProfileManager reread(&owner);
    reread.Load();
    EXPECT_EQ(reread.SaveToBytes(), ProfileFileBytes(changed));
}

TEST(UserProfileFile, DamagedFilesKeepWhatCanBeRead)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::u16string> names;
        std::u16string activeName;
    };
    const Case cases[] = {
        { "a byte-order mark hides the first key", "\xFF\xFE" + ProfileFileBytes(kPlayerFile), { u"Player" },
            u"Player" },
        { "a block cut off by the end is lost",
            ProfileFileBytes(
                { u"active user", u"B", u"users info", u"name", u"A", u"user end", u"name", u"B", u"scores" }),
            { u"A" }, u"A" },
        { "unknown lines and repeated keys",
            ProfileFileBytes({ u"junk", u"active user", u"A", u"more junk", u"users info", u"name", u"X", u"name", u"A",
                u"colour", u"blue", u"user end" }),
            { u"A" }, u"A" },
        { "no profile blocks", ProfileFileBytes({ u"active user", u"A" }), {}, u"" },
        { "half a unit at the end", ProfileFileBytes({ u"users info", u"name", u"A", u"user end" }) + "x", { u"A" },
            u"A" },
    };
    for (const Case& c : cases) {
        CUserProfileManager profiles(nullptr);
        profiles.LoadFromBytes(c.bytes);
        std::vector<std::u16string> names;
        for (int i = 0; i < profiles.GetUserCount(); ++i)
            names.push_back(profiles.GetUserAt(i).name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(profiles.GetActiveUserName(), c.activeName) << c.what;
    }
}

// Files this program writes, and those an editor saved with carriage returns,
// are read whole: nothing is set aside and nothing is said.
TEST(UserProfileFile, WholeFilesAreReadWithEitherLineEnd)
{
    Lines twoPlayers = kPlayerFile;
    twoPlayers.insert(twoPlayers.end(), { u"name", u"Second", u"scores", u"-900", u"user end" });
    const struct {
        const char* what;
        std::string bytes;
        size_t players;
    } cases[] = {
        { "as written", ProfileFileBytes(kPlayerFile), 1 },
        { "carriage return and line feed", ProfileFileBytes(kPlayerFile, u"\r\n"), 1 },
        { "blank lines between", ProfileFileBytes(twoPlayers, u"\r\n\r\n\n"), 2 },
        { "no active name", ProfileFileBytes({ u"active user", u"", u"users info" }), 0 },
        { "empty", "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileFolder folder;
        folder.Write("data.dat", c.bytes);
        CUserProfileManager profiles(nullptr);
        std::vector<std::string> messages, named;
        {
            platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
            platform::RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
            profiles.Load();
        }
        EXPECT_EQ(messages, std::vector<std::string> {});
        EXPECT_FALSE(platform::FileExists(folder / "data.dat.bad"));
        ASSERT_EQ(profiles.GetUserCount(), static_cast<int>(c.players));
        if (c.players > 0) {
            // The gold medal and the score come through the carriage returns.
            EXPECT_EQ(profiles.GetActiveUserName(), u"Player");
            EXPECT_EQ(profiles.GetLevelRank("data/configs/level_1.xml"), u"gold");
            EXPECT_EQ(profiles.GetUserAt(0).score, 120);
            EXPECT_EQ(profiles.GetUserAt(0).musicVolume, 0.5);
            EXPECT_EQ(profiles.GetUserAt(0).flags.size(), 2u);
        }
        if (c.players > 1) {
            EXPECT_EQ(profiles.GetUserAt(1).score, -900);
        }
    }
}

// A file of normal size with anything in it that the reader does not understand
// is read as far as it goes, and the whole original is kept as "data.dat.bad"
// before the first save writes over it; that is said once.
TEST(UserProfileFile, FilesNotUnderstoodAreKeptBeforeTheFirstSave)
{
    Lines twoPlayers = kPlayerFile;
    twoPlayers.insert(twoPlayers.end(), { u"name", u"Second", u"user end" });
    std::string flipped = ProfileFileBytes(twoPlayers);
    const std::string userEnd = ProfileFileBytes({ u"user end" }, u"");
    flipped[flipped.find(userEnd) + userEnd.size() - 2] ^= 0x20; // "user enD": the two players would merge
    const std::string whole = ProfileFileBytes(twoPlayers);
    std::string noise(3000, '\0');
    std::mt19937 bytes(7);
    for (char& c : noise)
        c = static_cast<char>(bytes());
    Lines unknownKey = kPlayerFile, wordScore = kPlayerFile, strayRank = kPlayerFile,
          noBlocks = { u"active user", u"A" };
    unknownKey.insert(unknownKey.begin() + 5, { u"colour", u"blue" });
    wordScore[18] = u"120 points";
    strayRank.insert(strayRank.begin() + 10, u"level medal");
    const std::string unreadLines = "it holds lines that could not be read";
    const std::string cutInAPlayer = "it ends inside a player's entry";
    const std::string noList = "it ends before its list of players";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::u16string> names;
        std::string why; // what the debug line says is wrong, all of it
    } cases[] = {
        { "a flipped byte in user end", flipped, { u"Second" }, unreadLines },
        // The cut leaves "user e", which is no key.
        { "cut short in the last player", whole.substr(0, whole.size() - 12), { u"Player" },
            unreadLines + "; " + cutInAPlayer },
        { "cut short after a line", whole.substr(0, whole.size() - ProfileFileBytes({ u"user end" }).size()),
            { u"Player" }, cutInAPlayer },
        { "cut short in a unit", whole.substr(0, whole.size() - 1), { u"Player", u"Second" },
            "it ends in half a character" },
        { "random bytes", noise, {}, unreadLines + "; " + noList },
        { "a key this program does not know", ProfileFileBytes(unknownKey), { u"Player" }, unreadLines },
        { "a score that is not a number", ProfileFileBytes(wordScore), { u"Player" }, unreadLines },
        { "a line in the level list that is no key", ProfileFileBytes(strayRank), { u"Player" }, unreadLines },
        { "a byte-order mark", "\xFF\xFE" + ProfileFileBytes(kPlayerFile), { u"Player" }, unreadLines },
        { "no profile blocks", ProfileFileBytes(noBlocks), {}, noList },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileFolder folder;
        folder.Write("data.dat", c.bytes);
        CUserProfileManager profiles(nullptr);
        std::vector<std::string> messages, named;
        {
            platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
            platform::RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
            profiles.Load();
            std::vector<std::u16string> names;
            for (int i = 0; i < profiles.GetUserCount(); ++i)
                names.push_back(profiles.GetUserAt(i).name);
            EXPECT_EQ(names, c.names);
            profiles.AddUser(u"Newcomer");
            profiles.RecordLevelResult("data/configs/level_2.xml", u"gold");
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("kept as " + folder / "data.dat.bad"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("(" + c.why + ")"), std::string::npos) << messages[0];
        // Named on standard error too, whatever the debug switch.
        EXPECT_EQ(named,
            std::vector<std::string> { "reefcast: " + folder / "data.dat" + ": the profile file is not read whole ("
                + c.why + "); the game goes on with what was read, and the whole file is kept as "
                + folder / "data.dat.bad" + "\n" });
        EXPECT_EQ(folder.Read("data.dat.bad"), c.bytes);
        CUserProfileManager again(nullptr);
        again.Load();
        EXPECT_EQ(again.GetActiveUserName(), u"Newcomer");
    }
}

// An earlier file kept aside is not written over: the next free name is taken,
// and the same file read twice is kept once.
TEST(UserProfileFile, AFileKeptAsideEarlierStays)
{
    ProfileFolder folder;
    folder.Write("data.dat.bad", "an earlier file");
    const std::string cut = ProfileFileBytes(kPlayerFile).substr(0, 100);
    for (int run = 0; run < 2; ++run) {
        folder.Write("data.dat", cut);
        CUserProfileManager profiles(nullptr);
        profiles.Load();
        EXPECT_EQ(folder.Read("data.dat.bad"), "an earlier file");
        EXPECT_EQ(folder.Read("data.dat.bad2"), cut);
        EXPECT_FALSE(platform::FileExists(folder / "data.dat.bad3"));
    }
    // Where no copy can be made, nothing is written over the original.
    for (int n = 3; n <= 9; ++n)
        folder.Write("data.dat.bad" + std::to_string(n), "another");
    folder.Write("data.dat", ProfileFileBytes({ u"users info", u"name", u"Other" }));
    RecordingOwner owner;
    CUserProfileManager profiles(&owner);
    std::vector<std::string> messages, named;
    platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
    platform::RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
    profiles.Load();
    // The owner names this on standard error, in the words of the box it shows:
    // the reader does not name it twice.
    EXPECT_TRUE(named.empty()) << named[0];
    // The player is told at the start that old copies must go, not that the disk is full.
    EXPECT_EQ(owner.toldUnsaved, 1);
    EXPECT_EQ(owner.lastFault, UserProfileOwner::SaveFault::kNoPlaceAside);
    EXPECT_EQ(owner.lastDetail, "it ends inside a player's entry");
    profiles.AddUser(u"Newcomer");
    EXPECT_FALSE(profiles.Save());
    EXPECT_EQ(owner.toldUnsaved, 1);
    EXPECT_EQ(folder.ProfileFile(), ProfileFileBytes({ u"users info", u"name", u"Other" }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("not written over"), std::string::npos) << messages[0];
}

TEST(UserProfileFile, ValueLinesOfTheLevelAndFlagLists)
{
    CUserProfileManager profiles(nullptr);
    profiles.LoadFromBytes(ProfileFileBytes({
        u"users info",
        u"name",
        u"A\\nB",
        u"complete levels",
        u"level rank", // no level yet: its value is read as a line of the list
        u"level name",
        u"one.xml",
        u"level name",
        u"two.xml",
        u"level rank",
        u"silver",
        u"complete levels end",
        u"complete levels", // a second list adds to the first
        u"level name",
        u"three.xml",
        u"complete levels end",
        u"flags",
        u"k",
        u"1",
        u"k",
        u"2",
        u"flags end",
        u"scores",
        u"  -12 points",
        u"money",
        u"lots",
        u"sound_volume",
        u"0.3abc",
        u"music_volume",
        u"loud",
        u"user end",
        u"name",
        u"Huge",
        u"scores",
        u"99999999999",
        u"sound_volume", // volumes are brought within 0 to 1
        u"1000",
        u"music_volume",
        u"-0.5",
        u"user end",
    }));
    ASSERT_EQ(profiles.GetUserCount(), 2);
    const CUserProfile& a = profiles.GetUserAt(0);
    EXPECT_EQ(a.name, u"A\nB");
    ASSERT_EQ(a.completedLevels.size(), 3u);
    EXPECT_EQ(a.completedLevels[0].levelPath, "one.xml");
    EXPECT_EQ(a.completedLevels[0].rank, u"");
    EXPECT_EQ(a.completedLevels[1].rank, u"silver");
    EXPECT_EQ(a.completedLevels[2].levelPath, "three.xml");
    EXPECT_EQ(a.GetFlag(u"k"), 2);
    EXPECT_EQ(a.score, -12);
    EXPECT_EQ(a.money, 0);
    EXPECT_EQ(a.soundVolume, 0.3);
    EXPECT_EQ(a.musicVolume, 0);
    EXPECT_EQ(profiles.GetUserAt(1).score, 2147483647);
    EXPECT_EQ(profiles.GetUserAt(1).soundVolume, 1.0);
    EXPECT_EQ(profiles.GetUserAt(1).musicVolume, 0.0);
}

TEST(UserProfileFile, AnEmptyActiveNameNeverCostsTheProfiles)
{
    ProfileFolder folder;
    // What an earlier writer left: the empty active name vanished as an empty line.
    folder.Write("data.dat",
        ProfileFileBytes(
            { u"active user", u"", u"users info", u"name", u"A", u"user end", u"name", u"B", u"user end" }));
    CUserProfileManager profiles(nullptr);
    profiles.Load();
    ASSERT_EQ(profiles.GetUserCount(), 2);

    // Saving writes the name the queries would give: the first profile's.
    ASSERT_TRUE(profiles.Save());
    CUserProfileManager reread(nullptr);
    reread.Load();
    EXPECT_EQ(reread.GetUserCount(), 2);
    EXPECT_EQ(reread.GetActiveUserName(), u"A");

    // Without profiles the empty name stays, and reads back as no profiles.
    CUserProfileManager empty(nullptr);
    ASSERT_TRUE(empty.Save());
    EXPECT_EQ(folder.ProfileFile(), ProfileFileBytes({ u"active user", u"", u"users info" }));
}

TEST(UserProfileFile, FirstRunSetsDefaultVolumes)
{
    ProfileFolder folder;
    RecordingOwner owner;
    CUserProfileManager profiles(&owner);
    profiles.Load();
    EXPECT_EQ(owner.musicVolume, 0.8);
    EXPECT_EQ(owner.sfxVolume, 0.8);
    EXPECT_EQ(owner.applied, 1);
    EXPECT_EQ(profiles.GetUserCount(), 0);
    EXPECT_FALSE(platform::FileExists(folder / "data.dat"));
}

TEST(UserProfileFile, AFailedWriteKeepsTheOldFileAndSaysSoOnce)
{
    ProfileFolder folder;
    folder.Write("data.dat", ProfileFileBytes(kPlayerFile));
    RecordingOwner owner;
    CUserProfileManager profiles(&owner);
    profiles.Load();
    std::vector<std::string> messages;
    platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
    {
        ScopedFileSizeLimit limit(64); // a full disk part-way through the file
        profiles.RecordLevelResult("data/configs/level_2.xml", u"gold");
        profiles.SetFlag("tutorial", 0);
        profiles.SetSoundVolume(0.5);
    }
    EXPECT_EQ(folder.ProfileFile(), ProfileFileBytes(kPlayerFile));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("data.dat"), std::string::npos);
    EXPECT_EQ(owner.toldUnsaved, 1);
    EXPECT_TRUE(profiles.Save()); // the change is still in memory

    // Once saves work again, a new failure is said and told again, once.
    const std::string fault = RunWithReadOnlyFolder(folder.Path(), [&]() -> std::string {
        profiles.SetFlag("tutorial", 1);
        profiles.SetFlag("tutorial", 0);
        if (messages.size() != 2 || owner.toldUnsaved != 2)
            return "said " + std::to_string(messages.size()) + " times, told " + std::to_string(owner.toldUnsaved);
        return std::string();
    });
    EXPECT_EQ(fault, "");
}

// Only a missing file is a first run. A file that is there and cannot be read
// (left by a start with sudo, or with its read permission taken away, or a
// folder of that name) is never written over: the player is told at once, once,
// what is wrong and which file, and every save of the run is refused.
TEST(UserProfileFile, AFileThatCannotBeReadIsNeverWrittenOver)
{
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        bool ownedByPlayer; // else it stays root's, as after a start with sudo
        unsigned mode;
        bool folder;
        const char* detail;
    } cases[] = {
        { "another user's file of mode 0600", false, 0600, false, "Permission denied" },
        { "the player's file of mode 0200", true, 0200, false, "Permission denied" },
        { "the player's file of mode 0000", true, 0000, false, "Permission denied" },
        { "a folder of that name", true, 0755, true, "it is not a file" },
    };
    const std::string bytes = ProfileFileBytes(kPlayerFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileFolder folder;
        OwnByChild(folder.Path());
        const std::string path = c.folder ? folder / "data.dat" : folder.Write("data.dat", bytes);
        if (c.folder) {
            ASSERT_TRUE(platform::CreateFolder(path));
        }
        if (c.ownedByPlayer)
            OwnByChild(path);
        fs::permissions(path, static_cast<fs::perms>(c.mode));
        const std::string fault = RunWithoutRoot([&]() -> std::string {
            RecordingOwner owner;
            CUserProfileManager profiles(&owner);
            profiles.Load();
            if (owner.toldUnsaved != 1 || owner.lastFault != UserProfileOwner::SaveFault::kCannotRead)
                return "told " + std::to_string(owner.toldUnsaved) + " times at the start";
            if (owner.lastDetail != c.detail)
                return "told why: " + owner.lastDetail;
            if (owner.musicVolume != 0.8 || profiles.GetUserCount() != 0)
                return "not started as without profiles";
            // The first-run dialog makes a profile; its saves are refused silently.
            profiles.AddUser(u"Newcomer");
            profiles.RecordLevelResult("data/configs/level_2.xml", u"gold");
            if (profiles.Save() || owner.toldUnsaved != 1)
                return "a save was not refused, or told again";
            return std::string();
        });
        EXPECT_EQ(fault, "");
        if (c.folder) {
            EXPECT_TRUE(platform::IsDirectory(path));
        } else {
            fs::permissions(path, static_cast<fs::perms>(0600));
            EXPECT_EQ(folder.ProfileFile(), bytes);
        }
        EXPECT_FALSE(platform::FileExists(folder / "data.dat.bad"));
    }
}

// The format lets the active name name none of the players (the queries fall
// back to the first): such a file is whole. It is never set aside, never said to
// be damaged, and never stops a save, even when every name for a kept copy is
// taken. (A file cut just after a "user end" cannot be told from it: the format
// has no count and no end mark.)
TEST(UserProfileFile, AnActiveNameThatNamesNoPlayerIsAWholeFile)
{
    Lines three = kPlayerFile;
    three[1] = u"Gone";
    three.insert(three.end(), { u"name", u"Second", u"user end", u"name", u"Third", u"user end" });
    ProfileFolder folder;
    for (int n = 1; n <= 9; ++n)
        folder.Write(n == 1 ? std::string("data.dat.bad") : "data.dat.bad" + std::to_string(n), "an older copy");
    for (const std::string& file :
        { ProfileFileBytes(three), ProfileFileBytes({ u"active user", u"Gone", u"users info" }) }) {
        folder.Write("data.dat", file);
        RecordingOwner owner;
        CUserProfileManager profiles(&owner);
        std::vector<std::string> messages, named;
        {
            platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
            platform::RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
            profiles.Load();
            EXPECT_EQ(profiles.LoadFault(), "");
            EXPECT_EQ(profiles.GetActiveUserName(), profiles.GetUserCount() > 0 ? u"Player" : u"");
            profiles.AddUser(u"Newcomer");
            EXPECT_TRUE(profiles.Save());
        }
        EXPECT_EQ(messages, std::vector<std::string> {});
        EXPECT_EQ(owner.toldUnsaved, 0);
        EXPECT_EQ(folder.Read("data.dat.bad"), "an older copy");
        CUserProfileManager again(nullptr);
        again.Load();
        EXPECT_EQ(again.GetActiveUserName(), u"Newcomer");
        EXPECT_EQ(again.GetUserCount(), profiles.GetUserCount());
    }
}

// A name longer than a player can type (eight units) is cut where it is read,
// never between the two units of one character, and never costs the profile:
// the active name is cut the same way and still names it. The original is kept
// aside, and the debug line says why.
TEST(UserProfileFile, LongNamesAreCutWhereTheyAreRead)
{
    const std::u16string fish = u"\U0001F41F"; // two units
    const struct {
        const char* what;
        std::u16string name;
        std::u16string kept;
    } cases[] = {
        { "nine letters", u"ABCDEFGHI", u"ABCDEFGH" },
        { "32 000 letters", std::u16string(32000, u'W'), u"WWWWWWWW" },
        { "a million letters", std::u16string(1000000, u'W'), u"WWWWWWWW" },
        { "a pair across the cut", u"ABCDEFG" + fish + u"Z", u"ABCDEFG" },
        { "pairs only", fish + fish + fish + fish + fish, fish + fish + fish + fish },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines = kPlayerFile;
        lines[1] = c.name;
        lines[4] = c.name;
        lines.insert(lines.end(), { u"name", u"Other", u"user end" });
        const std::string bytes = ProfileFileBytes(lines);
        ProfileFolder folder;
        folder.Write("data.dat", bytes);
        CUserProfileManager profiles(nullptr);
        std::vector<std::string> messages, named;
        {
            platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
            platform::RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
            profiles.Load();
        }
        ASSERT_EQ(profiles.GetUserCount(), 2);
        EXPECT_EQ(profiles.GetUserAt(0).name, c.kept);
        EXPECT_EQ(profiles.GetUserAt(0).score, 120);
        EXPECT_EQ(profiles.GetActiveUserName(), c.kept);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("a player's name is longer than 8 characters and was cut"), std::string::npos)
            << messages[0];
        EXPECT_EQ(messages[0].find("could not be read"), std::string::npos) << messages[0];
        profiles.SetFlag("tutorial", 0);
        EXPECT_EQ(folder.Read("data.dat.bad"), bytes);
        CUserProfileManager again(nullptr);
        again.Load();
        EXPECT_EQ(again.GetActiveUserName(), c.kept);
        EXPECT_EQ(again.LoadFault(), "");
    }
}

// One player's block with a name and a score.
Lines PlayerBlock(const std::u16string& name, int score)
{
    return { u"name", name, u"scores", NarrowToWide(std::to_string(score)), u"user end" };
}

// Players are told apart by name alone. Names that are the same once cut to the
// eight units a player can type, names two players share, and players without a
// name would merge two players or leave one that can never be chosen: each
// such player gets a number at the end of its name, within the eight units and
// never splitting a character, and the active name goes with its player.
// After a save the file reads back as the same players, none renamed again.
TEST(UserProfileFile, EveryPlayerKeepsANameOfItsOwn)
{
    const std::u16string fish = u"\U0001F41F"; // two units
    struct Player {
        std::u16string inFile; // empty: the block has no name line
        int score;
        std::u16string name; // as the game keeps it
    };
    const struct {
        const char* what;
        std::vector<Player> players;
        std::u16string activeLine;
        int activeScore;
        std::string why; // what the debug line says about the names, all of it
    } cases[] = {
        { "two long names alike in their first 8 units, the second active",
            { { u"Adventurer", 100, u"Adventur" }, { u"Adventuress", 9999, u"Adventu2" } }, u"Adventuress", 9999,
            "a player's name is longer than 8 characters and was cut; "
            "a player's name was given a number to tell it from another player's" },
        { "the same with digits at the cut", { { u"Marina1234", 5, u"Marina12" }, { u"Marina1299", 7, u"Marina13" } },
            u"Marina1299", 7,
            "a player's name is longer than 8 characters and was cut; "
            "a player's name was given a number to tell it from another player's" },
        { "a short name keeps it before a long one cut to it",
            { { u"Adventuress", 9999, u"Adventu2" }, { u"Adventur", 1, u"Adventur" } }, u"Adventuress", 9999,
            "a player's name is longer than 8 characters and was cut; "
            "a player's name was given a number to tell it from another player's" },
        { "a number that another player already has is passed over",
            { { u"Adventuress", 9999, u"Adventur" }, { u"Adventurer", 2, u"Adventu3" },
                { u"Adventu2", 3, u"Adventu2" } },
            u"Adventurer", 2,
            "a player's name is longer than 8 characters and was cut; "
            "a player's name was given a number to tell it from another player's" },
        { "two players of one name: the active line names the first", { { u"Bob", 1, u"Bob" }, { u"Bob", 2, u"Bob2" } },
            u"Bob", 1, "a player's name was given a number to tell it from another player's" },
        { "eight units of one name", { { u"Marina12", 1, u"Marina12" }, { u"Marina12", 2, u"Marina13" } }, u"Marina12",
            1, "a player's name was given a number to tell it from another player's" },
        { "characters of two units are never split",
            { { fish + fish + fish + fish + u"A", 1, fish + fish + fish + fish },
                { fish + fish + fish + fish + u"B", 2, fish + fish + fish + u"2" } },
            fish + fish + fish + fish + u"B", 2,
            "a player's name is longer than 8 characters and was cut; "
            "a player's name was given a number to tell it from another player's" },
        { "players without a name", { { u"", 1, u"1" }, { u"", 2, u"2" }, { u"Cleo", 3, u"Cleo" } }, u"Cleo", 3,
            "a player had no name and was given a number" },
        { "numbers of two digits take a unit more of the name",
            { { u"WWWWWWWWW", 1, u"WWWWWWWW" }, { u"WWWWWWWWW", 2, u"WWWWWWW2" }, { u"WWWWWWWWW", 3, u"WWWWWWW3" },
                { u"WWWWWWWWW", 4, u"WWWWWWW4" }, { u"WWWWWWWWW", 5, u"WWWWWWW5" }, { u"WWWWWWWWW", 6, u"WWWWWWW6" },
                { u"WWWWWWWWW", 7, u"WWWWWWW7" }, { u"WWWWWWWWW", 8, u"WWWWWWW8" }, { u"WWWWWWWWW", 9, u"WWWWWWW9" },
                { u"WWWWWWWWW", 10, u"WWWWWW10" }, { u"WWWWWWWWW", 11, u"WWWWWW11" } },
            u"WWWWWWWWW", 1,
            "a player's name is longer than 8 characters and was cut; "
            "a player's name was given a number to tell it from another player's" },
        { "an active name that names none never picks a player by its cut",
            { { u"Other", 1, u"Other" }, { u"Adventur", 2, u"Adventur" } }, u"Adventuress", 1,
            "a player's name is longer than 8 characters and was cut" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines = { u"active user", c.activeLine, u"users info" };
        for (const Player& player : c.players) {
            Lines block = PlayerBlock(player.inFile, player.score);
            if (player.inFile.empty())
                block.erase(block.begin(), block.begin() + 2);
            lines.insert(lines.end(), block.begin(), block.end());
        }
        ProfileFolder folder;
        folder.Write("data.dat", ProfileFileBytes(lines));
        CUserProfileManager profiles(nullptr);
        std::vector<std::string> messages, named;
        {
            platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
            platform::RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
            profiles.Load();
        }
        EXPECT_EQ(profiles.LoadFault(), c.why);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("(" + c.why + ")"), std::string::npos) << messages[0];
        // Named on standard error too, whatever the debug switch.
        EXPECT_EQ(named,
            std::vector<std::string> { "reefcast: " + folder / "data.dat" + ": the profile file is not read whole ("
                + c.why + "); the game goes on with what was read, and the whole file is kept as "
                + folder / "data.dat.bad" + "\n" });
        ASSERT_NE(profiles.GetCurrentUser(), nullptr);
        EXPECT_EQ(profiles.GetCurrentUser()->score, c.activeScore);

        // Every player can be found, and so chosen, by the name the game shows,
        // and only that player.
        const auto expectPlayers = [&](CUserProfileManager& read) {
            ASSERT_EQ(read.GetUserCount(), static_cast<int>(c.players.size()));
            for (size_t i = 0; i < c.players.size(); ++i) {
                const std::u16string& name = c.players[i].name;
                EXPECT_EQ(read.GetUserAt(static_cast<int>(i)).name, name);
                EXPECT_LE(name.size(), CUserProfileManager::kMaxNameLength);
                EXPECT_EQ(read.FindUser(name), &read.GetUserAt(static_cast<int>(i)));
            }
        };
        expectPlayers(profiles);

        // A save and a new start keep the same players, the same one active.
        profiles.SetFlag("tutorial", 1);
        CUserProfileManager again(nullptr);
        again.Load();
        EXPECT_EQ(again.LoadFault(), "");
        expectPlayers(again);
        ASSERT_NE(again.GetCurrentUser(), nullptr);
        EXPECT_EQ(again.GetCurrentUser()->score, c.activeScore);

        // Each player chosen in turn is the one the next start greets.
        for (const Player& player : c.players) {
            again.SelectUser(player.name, true);
            CUserProfileManager next(nullptr);
            next.Load();
            ASSERT_NE(next.GetCurrentUser(), nullptr);
            EXPECT_EQ(next.GetActiveUserName(), player.name);
            EXPECT_EQ(next.GetCurrentUser()->score, player.score);
        }
    }
}

// A name is settled as the next start will read it, not as it stands once cut:
// the reader drops carriage returns at a line's end (and skips a line of
// nothing but them) and widens tabs. Whatever the file holds, the players read
// are the players a save writes and the next start reads again: the same
// names, scores and completed levels, the same player active.
TEST(UserProfileFile, EveryNameReadsBackAsItWasSaved)
{
    const std::u16string cr8(8, u'\r');
    struct Player {
        std::u16string inFile;
        int score;
        std::u16string name; // as the game keeps it from the first start on
    };
    const struct {
        const char* what;
        std::vector<Player> players;
        std::u16string activeLine;
        int activeScore;
    } cases[] = {
        { "a cut that ends in a carriage return, beside the name it reads as",
            { { u"abcdefg", 100, u"abcdefg" }, { u"abcdefg\rX", 9999, u"abcdefg2" } }, u"abcdefg\rX", 9999 },
        { "the same with the short name after it",
            { { u"abcdefg\rX", 9999, u"abcdefg2" }, { u"abcdefg", 100, u"abcdefg" } }, u"abcdefg", 100 },
        { "a cut that ends in many carriage returns", { { u"ab", 1, u"ab" }, { u"ab\r\r\r\r\r\rX", 2, u"ab2" } },
            u"ab\r\r\r\r\r\rX", 2 },
        { "a cut of nothing but carriage returns", { { cr8 + u"X", 7, u"1" }, { u"Cleo", 3, u"Cleo" } }, cr8 + u"X",
            7 },
        { "a carriage return after a line break at the cut",
            { { u"abcdef\\n", 1, u"abcdef\n" }, { u"abcdef\\n\rX", 2, u"abcdef\n2" } }, u"abcdef\\n\rX", 2 },
        { "tabs widen before the cut", { { u"ab      ", 1, u"ab      " }, { u"ab\t\tX", 2, u"ab     2" } }, u"ab\t\tX",
            2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines = { u"active user", c.activeLine, u"users info" };
        for (const Player& player : c.players) {
            const std::u16string score = NarrowToWide(std::to_string(player.score));
            lines.insert(lines.end(),
                { u"name", player.inFile, u"complete levels", u"level name", u"level_" + score + u".xml", u"level rank",
                    u"gold", u"complete levels end", u"scores", score, u"user end" });
        }
        ProfileFolder folder;
        folder.Write("data.dat", ProfileFileBytes(lines));
        CUserProfileManager first(nullptr);
        first.Load();
        ASSERT_EQ(first.GetUserCount(), static_cast<int>(c.players.size()));
        for (size_t i = 0; i < c.players.size(); ++i)
            EXPECT_EQ(first.GetUserAt(static_cast<int>(i)).name, c.players[i].name) << "player " << i;
        ASSERT_NE(first.GetCurrentUser(), nullptr);
        EXPECT_EQ(first.GetCurrentUser()->score, c.activeScore);

        // Two rounds of the game's own save and a new start change nothing.
        CUserProfileManager second(nullptr), third(nullptr);
        CUserProfileManager* previous = &first;
        for (CUserProfileManager* read : { &second, &third }) {
            CUserProfileManager& next = *read;
            ASSERT_TRUE(previous->Save());
            next.Load();
            EXPECT_EQ(next.LoadFault(), "");
            ASSERT_EQ(next.GetUserCount(), static_cast<int>(c.players.size()));
            for (size_t i = 0; i < c.players.size(); ++i) {
                SCOPED_TRACE("player " + std::to_string(i));
                const CUserProfile& read = next.GetUserAt(static_cast<int>(i));
                EXPECT_EQ(read.name, c.players[i].name);
                EXPECT_EQ(read.score, c.players[i].score);
                ASSERT_EQ(read.completedLevels.size(), 1u);
                EXPECT_EQ(read.completedLevels[0].levelPath, "level_" + std::to_string(c.players[i].score) + ".xml");
                EXPECT_EQ(read.completedLevels[0].rank, u"gold");
            }
            EXPECT_EQ(next.GetActiveUserName(), previous->GetActiveUserName());
            ASSERT_NE(next.GetCurrentUser(), nullptr);
            EXPECT_EQ(next.GetCurrentUser()->score, c.activeScore);
            previous = &next;
        }
    }
}

// A text holding a line break (a backslash and "n" in the file) is written
// back the same way, so it stays one line: two names that differ after the
// break stay two players, and a flag key with a break stays one flag. Carriage
// returns at a line's end are part of the line's end however many there are.
// A level read without a path or without a rank does not take the next key
// for it when written again.
TEST(UserProfileFile, TextsKeepTheirLinesWhenWrittenAgain)
{
    ProfileFolder folder;
    folder.Write("data.dat",
        ProfileFileBytes({ u"active user", u"Ann\\nB\r\r", u"users info", u"name", u"Ann\\nA", u"flags", u"a\\nb", u"1",
            u"flags end", u"scores", u"1", u"user end", u"name", u"Ann\\nB\r\r", u"complete levels", u"level name",
            u"one.xml", u"level name",
            u"\u2603.xml", // no narrow path
            u"level rank", u"silver", u"level name", u"two.xml", u"level rank", u"gold", u"complete levels end",
            u"scores", u"2", u"user end" }));
    CUserProfileManager profiles(nullptr);
    profiles.Load();
    EXPECT_EQ(profiles.LoadFault(), "");
    ASSERT_EQ(profiles.GetUserCount(), 2);
    EXPECT_EQ(profiles.GetActiveUserName(), u"Ann\nB");
    EXPECT_EQ(profiles.GetUserAt(0).GetFlag(u"a\nb"), 1);
    ASSERT_EQ(profiles.GetUserAt(1).completedLevels.size(), 3u);
    EXPECT_EQ(profiles.GetUserAt(1).completedLevels[1].levelPath, "");
    ASSERT_TRUE(profiles.Save());

    CUserProfileManager again(nullptr);
    again.Load();
    EXPECT_EQ(again.LoadFault(), "");
    ASSERT_EQ(again.GetUserCount(), 2);
    EXPECT_EQ(again.GetUserAt(0).name, u"Ann\nA");
    EXPECT_EQ(again.GetUserAt(0).flags, (std::map<std::u16string, int32_t> { { u"a\nb", 1 } }));
    EXPECT_EQ(again.GetUserAt(1).name, u"Ann\nB");
    EXPECT_EQ(again.GetActiveUserName(), u"Ann\nB");
    EXPECT_EQ(again.GetCurrentUser()->score, 2);
    EXPECT_EQ(again.GetLevelRank("one.xml"), u"");
    EXPECT_TRUE(again.IsLevelCompleted("one.xml"));
    EXPECT_EQ(again.GetLevelRank("two.xml"), u"gold");
    EXPECT_EQ(again.GetCurrentUser()->completedLevels.size(), 2u);
}

// With a profile file, the active player's volumes are the ones heard from the
// start, whatever the application held before (its settings may be missing).
TEST(UserProfileFile, LoadingAppliesTheActivePlayersVolumes)
{
    class ApplyingOwner : public RecordingOwner {
    public:
        void ApplyUserVolumes() override
        {
            ++applied;
            if (CUserProfile* user = profiles ? profiles->GetCurrentUser() : nullptr) {
                musicVolume = user->musicVolume;
                sfxVolume = user->soundVolume;
            }
        }
        CUserProfileManager* profiles = nullptr;
    };
    Lines two = kPlayerFile;
    two[1] = u"Second";
    two.insert(
        two.end(), { u"name", u"Second", u"sound_volume", u"0.600000", u"music_volume", u"0.300000", u"user end" });
    ProfileFolder folder;
    folder.Write("data.dat", ProfileFileBytes(two));
    ApplyingOwner owner;
    owner.musicVolume = owner.sfxVolume = 0;
    CUserProfileManager profiles(&owner);
    owner.profiles = &profiles;
    profiles.Load();
    EXPECT_EQ(owner.applied, 1);
    EXPECT_EQ(owner.musicVolume, 0.3);
    EXPECT_EQ(owner.sfxVolume, 0.6);
}

// A save killed part-way leaves its temporary beside the file; the next start
// removes it, before any save.
TEST(UserProfileFile, TheNextStartRemovesTheTemporariesOfKilledSaves)
{
    ProfileFolder folder;
    folder.Write("data.dat", ProfileFileBytes(kPlayerFile));
    folder.Write(".data.dat.Ab12Cd", "half a file");
    CUserProfileManager profiles(nullptr);
    profiles.Load();
    EXPECT_FALSE(platform::FileExists(folder / ".data.dat.Ab12Cd"));
    EXPECT_EQ(profiles.GetUserCount(), 1);
}

// A hostile 100 MB profile file is not read: the game starts as on a first run,
// and the file is moved aside whole, so that the first save loses nothing of it.
// Where it cannot be moved, nothing is written over it either.
TEST(UserProfileFile, OversizedFilesAreSetAsideUnread)
{
    const long sizes[] = { CUserProfileManager::kMaxFileBytes + 1, 100L << 20 };
    for (long size : sizes) {
        SCOPED_TRACE(size);
        ProfileFolder folder;
        // A whole player's file followed by a sparse run of zeros: no disk space is used.
        std::filesystem::resize_file(folder.Write("data.dat", ProfileFileBytes(kPlayerFile)), size);
        RecordingOwner owner;
        CUserProfileManager profiles(&owner);
        std::vector<std::string> messages, named;
        {
            platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
            platform::RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
            profiles.Load();
        }
        EXPECT_EQ(profiles.GetUserCount(), 0);
        EXPECT_EQ(owner.musicVolume, 0.8);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("is kept as " + folder / "data.dat.bad"), std::string::npos) << messages[0];
        // Named on standard error too, whatever the debug switch.
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0],
            "reefcast: " + folder / "data.dat"
                + ": the profile file is larger than 4 MB and is not read; it is kept as " + folder / "data.dat.bad"
                + ", and the game starts without its players\n");

        profiles.AddUser(u"Newcomer");
        EXPECT_EQ(std::filesystem::file_size(folder / "data.dat.bad"), static_cast<uintmax_t>(size));
        std::string head(ProfileFileBytes(kPlayerFile).size(), '\0');
        std::ifstream(folder / "data.dat.bad", std::ios::binary)
            .read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, ProfileFileBytes(kPlayerFile));
        CUserProfileManager again(nullptr);
        again.Load();
        ASSERT_EQ(again.GetUserCount(), 1);
        EXPECT_EQ(again.GetUserAt(0).name, u"Newcomer");
    }

    // At the limit the file is read.
    ProfileFolder folder;
    std::filesystem::resize_file(
        folder.Write("data.dat", ProfileFileBytes(kPlayerFile)), CUserProfileManager::kMaxFileBytes);
    CUserProfileManager profiles(nullptr);
    profiles.Load();
    EXPECT_EQ(profiles.GetUserCount(), 1);
}

TEST(UserProfileFile, AnOversizedFileThatCannotBeMovedIsNotWrittenOver)
{
    ProfileFolder folder;
    std::filesystem::resize_file(folder.Write("data.dat", ProfileFileBytes(kPlayerFile)), 100L << 20);
    const std::string fault = RunWithReadOnlyFolder(folder.Path(), [&]() -> std::string {
        CUserProfileManager profiles(nullptr);
        std::vector<std::string> messages;
        platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
        profiles.Load();
        if (profiles.GetUserCount() != 0)
            return "the file was read";
        if (messages.size() != 1 || messages[0].find("not written over") == std::string::npos)
            return "said: " + (messages.empty() ? std::string("nothing") : messages[0]);
        return std::string();
    });
    EXPECT_EQ(fault, "");

    // The move can also fail in a folder that takes writes: here "data.dat.bad"
    // and the names after it are folders that are not empty. Saves are then
    // refused all run long.
    for (const char* aside : { "data.dat.bad", "data.dat.bad2", "data.dat.bad3", "data.dat.bad4", "data.dat.bad5",
             "data.dat.bad6", "data.dat.bad7", "data.dat.bad8", "data.dat.bad9" }) {
        ASSERT_TRUE(platform::CreateFolder(folder / aside));
        folder.Write(std::string(aside) + "/inside", "x");
    }
    CUserProfileManager profiles(nullptr);
    profiles.Load();
    EXPECT_EQ(profiles.GetUserCount(), 0);
    profiles.AddUser(u"Newcomer");
    EXPECT_FALSE(profiles.Save());
    EXPECT_EQ(std::filesystem::file_size(folder / "data.dat"), static_cast<uintmax_t>(100L << 20));
}

// A writer killed at any moment leaves the old file or a new one, never a mix.
TEST(UserProfileFile, KilledWritersLeaveAWholeFile)
{
    ProfileFolder folder;
    CUserProfileManager profiles(nullptr);
    profiles.AddUser(u"Writer");
    const std::string oldFile = folder.ProfileFile();
    CUserProfileManager silver(nullptr), gold(nullptr);
    silver.LoadFromBytes(oldFile);
    gold.LoadFromBytes(oldFile);
    // Built in memory, away from the file: the child only writes.
    for (int i = 0; i < 1000; ++i) {
        silver.GetUserAt(0).completedLevels.push_back(
            { "data/configs/level_" + std::to_string(i) + ".xml", u"silver" });
        gold.GetUserAt(0).completedLevels.push_back({ "data/configs/level_" + std::to_string(i) + ".xml", u"gold" });
    }
    const std::string silverFile = silver.SaveToBytes();
    const std::string goldFile = gold.SaveToBytes();

    const KillTrialOutcome outcome = RunKillTrials(
        folder / "data.dat", [&](int i) { (i % 2 ? gold : silver).Save(); }, { oldFile, silverFile, goldFile }, 150,
        20261214);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_GT(outcome.newFiles, 0); // the writers did get through sometimes

    // Whatever temporaries the killed saves left, the next save removes.
    EXPECT_TRUE(profiles.Save());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "data.dat" });
}

} // namespace
