/*
 * Drives a profile manager through its public calls and compares what it holds in memory with the
 * data file it writes. Each test first puts a ProfileFolder in place, so saves land in a temporary
 * folder that outlives the managers declared after it. A second manager, given the file's bytes or
 * told to load, shows what was stored apart from what only the first one remembers. A
 * RecordingOwner is used where the application's volumes matter.
 */
#include "UserProfileTestSupport.h"

#include "framework/platform/Files.h"

#include <gtest/gtest.h>

namespace {

using gametest::ProfileFileBytes;
using gametest::ProfileFolder;
using gametest::RecordingOwner;

TEST(UserProfileManager, MedalsAreOnlyEverImproved)
{
    ProfileFolder folder;
    struct Case {
        std::u16string first;
        std::u16string second;
        std::u16string kept;
    };
    // A bronze after not_win leaves not_win in place, so bronze is no improvement here, while
    // silver is.
    const Case cases[] = {
        { u"gold", u"silver", u"gold" },
        { u"silver", u"gold", u"gold" },
        { u"silver", u"not_win", u"silver" },
        { u"gold", u"not_win", u"gold" },
        { u"not_win", u"silver", u"silver" },
        { u"not_win", u"bronze", u"not_win" },
    };
    for (const Case& c : cases) {
        CUserProfileManager profiles(nullptr);
        profiles.AddUser(u"P");
        profiles.RecordLevelResult("data/configs/level_3.xml", c.first);
        profiles.RecordLevelResult("data/configs/level_3.xml", c.second);
        EXPECT_EQ(profiles.GetLevelRank("data/configs/level_3.xml"), c.kept);
        // The repeat updates the level's one entry; a second entry would make the size 2.
        EXPECT_EQ(profiles.GetUserAt(0).completedLevels.size(), 1u);
    }

    CUserProfileManager profiles(nullptr);
    profiles.AddUser(u"P");
    // Taken once the new profile is on disk, so equal bytes at the end show that a result with an
    // empty path or an empty rank is neither kept nor written.
    const std::string before = folder.ProfileFile();
    profiles.RecordLevelResult("", u"gold");
    profiles.RecordLevelResult("data/configs/level_3.xml", u"");
    EXPECT_FALSE(profiles.IsLevelCompleted("data/configs/level_3.xml"));
    EXPECT_FALSE(profiles.IsLevelCompleted("DATA/configs/level_3.xml"));
    EXPECT_EQ(folder.ProfileFile(), before);
}

TEST(UserProfileManager, AddingAndSelectingUsers)
{
    ProfileFolder folder;
    RecordingOwner owner;
    CUserProfileManager profiles(&owner);
    profiles.AddUser(u"Ann");
    profiles.AddUser(u"Bob");
    // The owner is asked to apply the volumes once per added profile, hence 2.
    EXPECT_EQ(owner.applied, 2);
    EXPECT_EQ(profiles.GetActiveUserName(), u"Bob");
    EXPECT_EQ(profiles.FindUser(u"Ann")->musicVolume, 0.25); // the application's volumes
    EXPECT_EQ(profiles.FindUser(u"Ann")->soundVolume, 0.75);
    EXPECT_EQ(profiles.FindUser(u"ann"), nullptr);

    profiles.SelectUser(u"Ann", false);
    // Selecting applies the volumes too, even when the choice is not saved.
    EXPECT_EQ(owner.applied, 3);
    CUserProfileManager onDisk(nullptr);
    onDisk.LoadFromBytes(folder.ProfileFile());
    EXPECT_EQ(onDisk.GetActiveUserName(), u"Bob"); // selected without saving
    profiles.SelectUser(u"Ann", true);
    CUserProfileManager saved(nullptr);
    saved.LoadFromBytes(folder.ProfileFile());
    EXPECT_EQ(saved.GetActiveUserName(), u"Ann");

    // An active name that matches no profile falls back to the first.
    profiles.SelectUser(u"Nobody", false);
    EXPECT_EQ(profiles.GetCurrentUser(), &profiles.GetUserAt(0));
    // The name reported is that of the profile fallen back to, not the unmatched one asked for.
    EXPECT_EQ(profiles.GetActiveUserName(), u"Ann");
}

TEST(UserProfileManager, DeletingUsers)
{
    ProfileFolder folder;
    CUserProfileManager profiles(nullptr);
    profiles.AddUser(u"Ann");
    profiles.AddUser(u"Bob");
    profiles.AddUser(u"Cid");
    profiles.SelectUser(u"Bob", false);
    profiles.DeleteUser(u"Bob");
    // Of Ann and Cid, who are left, the first takes over, not the one that followed Bob.
    EXPECT_EQ(profiles.GetActiveUserName(), u"Ann");
    profiles.SelectUser(u"Cid", false);
    profiles.DeleteUser(u"Ann"); // not the active one
    EXPECT_EQ(profiles.GetActiveUserName(), u"Cid");
    profiles.DeleteUser(u"Cid");
    EXPECT_EQ(profiles.GetUserCount(), 0);
    EXPECT_EQ(profiles.GetCurrentUser(), nullptr);
    // The stored name stays, but greets no one: the queries know no player,
    // also after a restart.
    EXPECT_EQ(profiles.GetActiveUserName(), u"");
    profiles.DeleteUser(u"Nobody"); // writes the file in any case
    // Cid's name is still stored, and nothing follows the "users info" line because the list is
    // empty.
    EXPECT_EQ(folder.ProfileFile(), ProfileFileBytes({ u"active user", u"Cid", u"users info" }));
    CUserProfileManager restarted(nullptr);
    restarted.Load();
    EXPECT_EQ(restarted.GetUserCount(), 0);
    EXPECT_EQ(restarted.GetActiveUserName(), u"");
    // A stored name without any profile must load as an ordinary file, leaving no data.dat.bad.
    EXPECT_FALSE(platform::FileExists(folder / "data.dat.bad"));
    // The next player made is the active one.
    restarted.AddUser(u"Dee");
    EXPECT_EQ(restarted.GetActiveUserName(), u"Dee");
}

TEST(UserProfileManager, FlagsAndVolumesOfTheCurrentProfile)
{
    ProfileFolder folder;
    CUserProfileManager profiles(nullptr);
    // Without a profile: nothing changes in memory, but the file is written.
    profiles.SetFlag("disable_tips", 1);
    profiles.SetMusicVolume(0.1);
    // -1 stands for a flag that is not there, which keeps it apart from a stored 0.
    EXPECT_EQ(profiles.GetFlag("disable_tips"), -1);
    EXPECT_EQ(profiles.GetLevelRank("x"), u"");
    EXPECT_EQ(folder.ProfileFile(), ProfileFileBytes({ u"active user", u"", u"users info" }));

    profiles.AddUser(u"P");
    profiles.SetFlag("disable_tips", 1);
    profiles.SetFlag("tutorial", 0);
    // 0.125 is exact in binary, so the value read back can be compared without a tolerance.
    profiles.SetSoundVolume(0.125);
    profiles.SetMusicVolume(1);
    EXPECT_EQ(profiles.GetFlag("disable_tips"), 1);
    EXPECT_EQ(profiles.GetFlagWide(u"tutorial"), 0);
    EXPECT_EQ(profiles.GetFlag("Fish_help_flag"), -1);

    CUserProfileManager saved(nullptr);
    saved.LoadFromBytes(folder.ProfileFile());
    ASSERT_EQ(saved.GetUserCount(), 1);
    EXPECT_EQ(saved.GetFlag("disable_tips"), 1);
    EXPECT_EQ(saved.GetUserAt(0).soundVolume, 0.125);
    EXPECT_EQ(saved.GetUserAt(0).musicVolume, 1.0);
}

} // namespace
