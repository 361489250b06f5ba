#include "framework/platform/SettingsStore.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "support/FileSizeLimit.h"
#include "support/KilledWriters.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace platform;

const char* kKey = "SOFTWARE\\Cobaltwhisk\\Reefcast";

void FillStore(SettingsStore& store)
{
    ASSERT_TRUE(store.CreateKey(kKey));
    ASSERT_TRUE(store.SetValue(kKey, "MusicVolume", MakeDwordSetting(85)));
    ASSERT_TRUE(store.SetValue(kKey, "Player", MakeStringSetting("Ann \"the\" \\fish\\")));
    ASSERT_TRUE(store.CreateKey(std::string(kKey) + "\\Test3D"));
    ASSERT_TRUE(store.SetValue(std::string(kKey) + "\\Test3D", "DisplayGUID",
        SettingValue { kSettingBinary, { 0, 1, 0xFE, 0xFF, '\n', '"' } }));
    ASSERT_TRUE(store.SetValue(std::string(kKey) + "\\Test3D", "Odd", SettingValue { kSettingString, { 'a', 1, 0 } }));
}

void ExpectFilled(SettingsStore& store)
{
    SettingValue value;
    ASSERT_TRUE(store.QueryValue(kKey, "musicvolume", value)); // names without regard to case
    EXPECT_EQ(value.type, kSettingDword);
    EXPECT_EQ(value.data, MakeDwordSetting(85).data);
    ASSERT_TRUE(store.QueryValue("software\\COBALTWHISK\\reefcast", "Player", value));
    EXPECT_EQ(value.type, kSettingString);
    EXPECT_EQ(value.data, MakeStringSetting("Ann \"the\" \\fish\\").data);
    ASSERT_TRUE(store.QueryValue(std::string(kKey) + "\\Test3D", "DisplayGUID", value));
    EXPECT_EQ(value.type, kSettingBinary);
    EXPECT_EQ(value.data, (std::vector<uint8_t> { 0, 1, 0xFE, 0xFF, '\n', '"' }));
    ASSERT_TRUE(store.QueryValue(std::string(kKey) + "\\Test3D", "Odd", value));
    EXPECT_EQ(value.type, kSettingString);
    EXPECT_EQ(value.data, (std::vector<uint8_t> { 'a', 1, 0 }));
    EXPECT_EQ(store.SubKeyNames(kKey), std::vector<std::string> { "Test3D" });
    EXPECT_EQ(store.ValueNames(kKey), (std::vector<std::string> { "MusicVolume", "Player" }));
}

TEST(SettingsStore, MemoryStoreKeepsTypedValuesInKeys)
{
    MemorySettingsStore store;
    SettingValue value;
    EXPECT_FALSE(store.OpenKey(kKey));
    EXPECT_FALSE(store.SetValue(kKey, "X", MakeDwordSetting(1))); // the key must exist first
    FillStore(store);
    ExpectFilled(store);
    EXPECT_FALSE(store.QueryValue(kKey, "Missing", value));
    EXPECT_TRUE(store.DeleteValue(kKey, "PLAYER"));
    EXPECT_FALSE(store.QueryValue(kKey, "Player", value));
    EXPECT_FALSE(store.DeleteValue(kKey, "Player"));
    EXPECT_TRUE(store.DeleteKey(std::string(kKey) + "\\Test3D"));
    EXPECT_FALSE(store.OpenKey(std::string(kKey) + "\\Test3D"));
    EXPECT_TRUE(store.OpenKey(kKey));
}

TEST(SettingsStore, MemoryStoreFailsOnRequest)
{
    MemorySettingsStore store;
    FillStore(store);
    store.SetFailWrites(true);
    EXPECT_FALSE(store.SetValue(kKey, "MusicVolume", MakeDwordSetting(10)));
    EXPECT_FALSE(store.CreateKey("SOFTWARE\\Other"));
    store.SetFailWrites(false);
    store.SetFailReads(true);
    SettingValue value;
    EXPECT_FALSE(store.QueryValue(kKey, "MusicVolume", value));
    store.SetFailReads(false);
    ASSERT_TRUE(store.QueryValue(kKey, "MusicVolume", value));
    EXPECT_EQ(value.data, MakeDwordSetting(85).data);
}

TEST(SettingsStore, FileStoreRoundTripsThroughItsFile)
{
    TempFolder temp;
    std::string path = DefaultSettingsPath("Cobaltwhisk", "Reefcast");
    EXPECT_EQ(path, temp.Path() + "/config-home/Cobaltwhisk/Reefcast/registry.ini");
    {
        FileSettingsStore store(path);
        FillStore(store);
    }
    FileSettingsStore reloaded(path);
    ExpectFilled(reloaded);
    std::string text = temp.Read("config-home/Cobaltwhisk/Reefcast/registry.ini");
    EXPECT_NE(text.find("\"MusicVolume\"=dword:00000055"), std::string::npos) << text;
}

TEST(SettingsStore, FileStoreSkipsDamagedLinesAndKeepsTheOriginal)
{
    TempFolder temp;
    const std::string original = "[SOFTWARE\\A]\n"
                                 "\"Good\"=dword:0000000a\n"
                                 "\"Short\"=dword:12\n"
                                 "\"Bad\"=hex(zz):01\n"
                                 "\"Unclosed=\"x\n"
                                 "garbage line\n"
                                 "[unclosed section\n"
                                 "\"Orphan\"=dword:00000001\n"
                                 "[SOFTWARE\\A]\r\n"
                                 "\"Text\"=\"ok\"\r\n";
    std::string path = temp.Write("registry.ini", original);
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(path, ownerOnly);
    std::vector<std::string> said, named;
    DebugOutputCapture capture([&](std::string_view text) { said.emplace_back(text); });
    std::optional<RefusalCapture> refusals;
    refusals.emplace([&](std::string_view line) { named.emplace_back(line); });
    FileSettingsStore store(path);
    // Named on standard error too, whatever the debug switch.
    EXPECT_EQ(named,
        std::vector<std::string> { "reefcast: " + path
            + ": 6 of the settings file's lines cannot be read and are left out; the original is kept as " + path
            + ".bad\n" });
    SettingValue value;
    ASSERT_TRUE(store.QueryValue("SOFTWARE\\A", "Good", value));
    EXPECT_EQ(value.data, MakeDwordSetting(10).data);
    ASSERT_TRUE(store.QueryValue("SOFTWARE\\A", "Text", value));
    EXPECT_EQ(value.data, MakeStringSetting("ok").data);
    EXPECT_EQ(store.ValueNames("SOFTWARE\\A"), (std::vector<std::string> { "Good", "Text" }));

    // The rewrite drops the six lines it could not read; the original is kept
    // whole beside it, and that is said once.
    ASSERT_TRUE(store.SetValue("SOFTWARE\\A", "Good", MakeDwordSetting(11)));
    EXPECT_EQ(temp.Read("registry.ini.bad"), original);
    EXPECT_EQ(std::filesystem::status(path + ".bad").permissions() & std::filesystem::perms::all, ownerOnly);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, ownerOnly);
    EXPECT_EQ(temp.Read("registry.ini").find("garbage"), std::string::npos);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("6 unreadable line(s) in " + path + "; the original is kept as " + path + ".bad"),
        std::string::npos)
        << said[0];

    // A file read whole says nothing and leaves no copy.
    said.clear();
    named.clear();
    refusals.emplace([&](std::string_view line) { named.emplace_back(line); });
    std::filesystem::remove(path + ".bad");
    FileSettingsStore clean(path);
    EXPECT_TRUE(said.empty());
    EXPECT_TRUE(named.empty()) << named[0];
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
}

TEST(SettingsStore, OpeningRemovesTheTemporariesOfAKilledSave)
{
    TempFolder temp;
    std::string path = temp.Write("cfg/registry.ini", "[SOFTWARE\\A]\n\"V\"=dword:00000001\n");
    temp.Write("cfg/.registry.ini.a1B2c3", "half a save");
    temp.Write("cfg/.registry.ini.Zz9900", "");
    // Not its own: another file's temporary, and names of other forms.
    for (const char* name : { ".profile.dat.a1B2c3", ".registry.ini.a1B2c", ".registry.ini.a1B2c3d",
             "registry.ini.a1B2c3", ".registry.ini.a-B2c3" })
        temp.Write(std::string("cfg/") + name, "keep");

    FileSettingsStore store(path);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp / "cfg"))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left,
        (std::set<std::string> { "registry.ini", ".profile.dat.a1B2c3", ".registry.ini.a1B2c", ".registry.ini.a1B2c3d",
            "registry.ini.a1B2c3", ".registry.ini.a-B2c3" }));
    SettingValue value;
    EXPECT_TRUE(store.QueryValue("SOFTWARE\\A", "V", value));
}

TEST(SettingsStore, SavingKeepsALinkedFileAndItsPermissions)
{
    // registry.ini is a link into another folder, to a file only its owner may read.
    TempFolder temp;
    std::string real = temp.Write("dotfiles/reefcast.ini", "[SOFTWARE\\A]\n\"V\"=dword:00000001\n");
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directories(temp / "cfg");
    std::filesystem::create_symlink("../dotfiles/reefcast.ini", temp / "cfg/registry.ini");

    FileSettingsStore store(temp / "cfg/registry.ini");
    ASSERT_TRUE(store.SetValue("SOFTWARE\\A", "V", MakeDwordSetting(2)));

    EXPECT_TRUE(std::filesystem::is_symlink(temp / "cfg/registry.ini"));
    EXPECT_NE(temp.Read("dotfiles/reefcast.ini").find("dword:00000002"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp / "dotfiles"), {}), 1); // no temporary left
}

TEST(SettingsStore, AChangeThatCannotBeSavedIsUndone)
{
    TempFolder temp;
    std::string path = temp / "registry.ini";
    FileSettingsStore store(path);
    FillStore(store);

    bool changed;
    {
        ScopedFileSizeLimit limit(8);
        changed = store.SetValue(kKey, "MusicVolume", MakeDwordSetting(10));
    }

    EXPECT_FALSE(changed);
    ExpectFilled(store); // still the saved state
    FileSettingsStore reloaded(path);
    ExpectFilled(reloaded);
}

// A save killed at any moment leaves the old file or a new one, never a mix.
TEST(SettingsStore, KilledSavesLeaveAWholeFile)
{
    TempFolder temp;
    const std::string path = temp / "registry.ini";
    FileSettingsStore store(path);
    FillStore(store);
    const std::string oldFile = temp.Read("registry.ini");
    // Large values, so that a save takes long enough to be killed part-way.
    const SettingValue variants[] = { { kSettingBinary, std::vector<uint8_t>(30000, 0x5A) },
        { kSettingBinary, std::vector<uint8_t>(30000, 0xA5) } };
    std::vector<std::string> wholeFiles { oldFile };
    temp.Write("scratch.ini", oldFile);
    FileSettingsStore scratch(temp / "scratch.ini");
    for (const SettingValue& value : variants) {
        ASSERT_TRUE(scratch.SetValue(kKey, "Big", value));
        wholeFiles.push_back(temp.Read("scratch.ini"));
    }

    const KillTrialOutcome outcome = RunKillTrials(
        path, [&](int i) { store.SetValue(kKey, "Big", variants[i % 2]); }, wholeFiles, 100, 20261214);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_GT(outcome.newFiles, 0);
}

// Two changes that cannot be saved: both refused and said once, the saved state
// kept in memory and in the file. Returns the faults found.
std::string TryUnsavableChanges(const std::string& path)
{
    std::vector<std::string> messages;
    DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
    const std::string before = ReadWholeFileText(path);
    FileSettingsStore store(path);
    std::string faults;
    if (store.SetValue(kKey, "MusicVolume", MakeDwordSetting(10)))
        faults += "a change was reported saved; ";
    if (store.SetValue(kKey, "Player", MakeStringSetting("Bob")))
        faults += "a second change was reported saved; ";
    SettingValue value;
    if (!store.QueryValue(kKey, "MusicVolume", value) || value.data != MakeDwordSetting(85).data)
        faults += "the saved value is gone from memory; ";
    if (messages.size() != 1 || messages[0].find(path) == std::string::npos)
        faults += std::to_string(messages.size()) + " message(s) instead of one naming the file; ";
    if (ReadWholeFileText(path) != before)
        faults += "the file changed; ";
    return faults;
}

TEST(SettingsStore, AFullDiskOrReadOnlyFolderKeepsWhatWasSavedAndSaysSoOnce)
{
    TempFolder temp;
    const std::string path = temp / "registry.ini";
    {
        FileSettingsStore store(path);
        FillStore(store);
    }
    {
        ScopedFileSizeLimit limit(8);
        EXPECT_EQ(TryUnsavableChanges(path), "");
    }
    EXPECT_EQ(RunWithReadOnlyFolder(temp.Path(), [&] { return TryUnsavableChanges(path); }), "");
    FileSettingsStore reloaded(path);
    ExpectFilled(reloaded);
}

// A file that cannot be saved is told to the listener once, with the reason,
// however many saves fail; a save that works in between lets the next failure
// be told again. The cases: a folder in the file's place, a read-only folder.
TEST(SettingsStore, AFileThatCannotBeSavedIsToldOnceAndAgainAfterASaveWorked)
{
    TempFolder temp;
    const std::string path = temp / "registry.ini";
    std::vector<std::string> told;
    FileSettingsStore store(path);
    store.SetUnsavedListener(
        [&](const std::string& file, const std::string& reason) { told.push_back(file + ": " + reason); });
    ASSERT_TRUE(store.CreateKey(kKey));
    ASSERT_TRUE(DeleteFile(path));
    ASSERT_TRUE(CreateFolder(path));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(store.SetValue(kKey, "MusicVolume", MakeDwordSetting(10 + i)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], path + ": a folder has its name");

    // The failed saves went back to the file as it was (none): the key is made again.
    ASSERT_TRUE(RemoveFolder(path));
    ASSERT_TRUE(store.CreateKey(kKey));
    EXPECT_TRUE(store.SetValue(kKey, "MusicVolume", MakeDwordSetting(20)));
    EXPECT_EQ(told.size(), 1u);
    // The child's memory stays its own: it reports what it was told.
    const std::string inChild = RunWithReadOnlyFolder(temp.Path(), [&] {
        std::string result;
        for (int i = 0; i < 3; ++i)
            if (store.SetValue(kKey, "MusicVolume", MakeDwordSetting(30 + i)))
                result += "a save in a read-only folder worked; ";
        for (size_t i = 1; i < told.size(); ++i)
            result += told[i] + "; ";
        return result;
    });
    EXPECT_EQ(inChild, path + ": it cannot be written (a full disk, or a folder that does not allow writing); ");
}

// A memory store that counts its saves.
class CountingStore : public MemorySettingsStore {
public:
    int saves = 0;

protected:
    bool Commit() override
    {
        ++saves;
        return true;
    }
};

TEST(SettingsStore, AChangeSetIsSavedOnceAtItsEnd)
{
    CountingStore store;
    ASSERT_TRUE(store.CreateKey(kKey));
    ASSERT_EQ(store.saves, 1);
    {
        SettingsChangeSet outer(store);
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_TRUE(store.SetValue(kKey, "Value" + std::to_string(i), MakeDwordSetting(i)));
        {
            SettingsChangeSet inner(store); // part of the outer set
            EXPECT_TRUE(store.SetValue(kKey, "Inner", MakeDwordSetting(1)));
        }
        EXPECT_EQ(store.saves, 1);
        SettingValue value;
        ASSERT_TRUE(store.QueryValue(kKey, "Value8", value)); // readable before the save
        EXPECT_EQ(value.data, MakeDwordSetting(8).data);
    }
    EXPECT_EQ(store.saves, 2);

    // Values set to what they hold, and sets that change nothing, save nothing.
    {
        SettingsChangeSet same(store);
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_TRUE(store.SetValue(kKey, "Value" + std::to_string(i), MakeDwordSetting(i)));
    }
    EXPECT_TRUE(store.SetValue(kKey, "Inner", MakeDwordSetting(1)));
    EXPECT_EQ(store.saves, 2);
    // A name spelled another way, or a new type, is a change.
    EXPECT_TRUE(store.SetValue(kKey, "INNER", MakeDwordSetting(1)));
    EXPECT_TRUE(store.SetValue(kKey, "INNER", MakeStringSetting("1")));
    EXPECT_EQ(store.saves, 4);
    // An end without a beginning is nothing.
    EXPECT_TRUE(store.EndChanges());
    EXPECT_EQ(store.saves, 4);
}

TEST(SettingsStore, AChangeSetThatCannotBeSavedIsUndoneWhole)
{
    TempFolder temp;
    std::string path = temp / "registry.ini";
    FileSettingsStore store(path);
    FillStore(store);
    const std::string before = temp.Read("registry.ini");

    store.BeginChanges();
    EXPECT_TRUE(store.SetValue(kKey, "MusicVolume", MakeDwordSetting(10)));
    EXPECT_TRUE(store.SetValue(kKey, "New", MakeDwordSetting(1)));
    EXPECT_EQ(temp.Read("registry.ini"), before); // nothing saved inside the set
    bool saved;
    {
        ScopedFileSizeLimit limit(8);
        saved = store.EndChanges();
    }
    EXPECT_FALSE(saved);
    ExpectFilled(store);
    SettingValue value;
    EXPECT_FALSE(store.QueryValue(kKey, "New", value));
    EXPECT_EQ(temp.Read("registry.ini"), before);

    // The next set saves.
    {
        SettingsChangeSet changes(store);
        EXPECT_TRUE(store.SetValue(kKey, "New", MakeDwordSetting(2)));
    }
    FileSettingsStore reloaded(path);
    ASSERT_TRUE(reloaded.QueryValue(kKey, "New", value));
    EXPECT_EQ(value.data, MakeDwordSetting(2).data);
}

TEST(SettingsStore, AnOversizedFileIsMovedAsideUnreadAndTheStoreStartsEmpty)
{
    TempFolder temp;
    const std::string path = temp / "registry.ini";
    struct Case {
        const char* name;
        uint64_t bytes;
        bool refused;
    };
    for (Case c : { Case { "at the bound", FileSettingsStore::kMaxSettingsFileBytes, false },
             Case { "one byte over", FileSettingsStore::kMaxSettingsFileBytes + 1, true },
             Case { "50 MB", uint64_t { 50 } << 20, true } }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path + ".bad");
        // A valid file: one value, then comment lines up to the size.
        std::string text = "[SOFTWARE\\Cobaltwhisk\\Reefcast]\n\"MusicVolume\"=dword:00000021\n";
        text += std::string(c.bytes - text.size() - 1, ';') + "\n";
        temp.Write("registry.ini", text);
        std::vector<std::string> messages, named;
        DebugOutputCapture capture([&](std::string_view message) { messages.emplace_back(message); });
        RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });

        FileSettingsStore store(path);
        SettingValue value;
        EXPECT_EQ(store.QueryValue(kKey, "MusicVolume", value), !c.refused);
        if (!c.refused) {
            EXPECT_TRUE(messages.empty());
            EXPECT_TRUE(named.empty());
            EXPECT_FALSE(FileExists(path + ".bad"));
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(
            messages[0].find("is larger than 1 MB and is not read; it is kept as " + path + ".bad"), std::string::npos)
            << messages[0];
        // Named on standard error too, whatever the debug switch.
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0],
            "reefcast: " + path + ": the settings file is larger than 1 MB and is not read; it is kept as " + path
                + ".bad, and the default settings are used\n");
        EXPECT_EQ(ReadWholeFileText(path + ".bad"), text); // kept whole
        EXPECT_FALSE(FileExists(path));
        // The store works as on a first run.
        FillStore(store);
        FileSettingsStore reloaded(path);
        ExpectFilled(reloaded);
    }
}

// Files kept aside are numbered as the profile file's are: an earlier copy is
// never written over, the same file read twice is kept once, and where all nine
// names hold other files nothing is saved over the damaged file.
TEST(SettingsStore, DamagedFilesKeptAsideAreNumbered)
{
    TempFolder temp;
    const std::string path = temp / "registry.ini";
    const std::string damaged = "[SOFTWARE\\A]\n\"Good\"=dword:0000000a\ngarbage line\n";
    const std::string oversized(FileSettingsStore::kMaxSettingsFileBytes + 1, ';');
    temp.Write("registry.ini.bad", "an earlier file");
    for (int run = 0; run < 2; ++run) {
        temp.Write("registry.ini", damaged);
        FileSettingsStore store(path);
        EXPECT_TRUE(store.SetValue("SOFTWARE\\A", "Good", MakeDwordSetting(11)));
    }
    EXPECT_EQ(temp.Read("registry.ini.bad"), "an earlier file");
    EXPECT_EQ(temp.Read("registry.ini.bad2"), damaged);
    EXPECT_FALSE(FileExists(path + ".bad3"));
    temp.Write("registry.ini", oversized);
    {
        FileSettingsStore store(path);
    }
    EXPECT_EQ(temp.Read("registry.ini.bad3"), oversized);

    for (int n = 4; n <= 9; ++n)
        temp.Write("registry.ini.bad" + std::to_string(n), "another");
    const std::string another = damaged + "more garbage\n";
    temp.Write("registry.ini", another);
    std::vector<std::string> messages, named;
    DebugOutputCapture capture([&](std::string_view message) { messages.emplace_back(message); });
    RefusalCapture refusals([&](std::string_view line) { named.emplace_back(line); });
    FileSettingsStore store(path);
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named[0],
        "reefcast: " + path
            + ": 2 of the settings file's lines cannot be read and are left out; the original could not be kept aside"
              " and is not written over\n");
    EXPECT_FALSE(store.SetValue("SOFTWARE\\A", "Good", MakeDwordSetting(12)));
    EXPECT_EQ(temp.Read("registry.ini"), another);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("could not be kept aside and is not written over"), std::string::npos) << messages[0];
}

// The bound holds for what the store itself writes: a file at the bound is read,
// and a change that would make it larger fails instead of writing a file that the
// next start would move aside (losing every setting).
TEST(SettingsStore, NoSaveWritesAFileLargerThanTheBound)
{
    TempFolder temp;
    const std::string path = temp / "registry.ini";
    // One long text value, as long as makes the file exactly as large as the bound.
    SettingsTree tree;
    tree.FindOrCreate(kKey)->values["long"] = { "Long", MakeStringSetting("") };
    const size_t frame = tree.Serialize().size();
    tree.FindOrCreate(kKey)->values["long"]
        = { "Long", MakeStringSetting(std::string(FileSettingsStore::kMaxSettingsFileBytes - frame, 'x')) };
    const std::string full = tree.Serialize();
    ASSERT_EQ(full.size(), FileSettingsStore::kMaxSettingsFileBytes);
    temp.Write("registry.ini", full);
    {
        FileSettingsStore store(path);
        SettingValue value;
        ASSERT_TRUE(store.QueryValue(kKey, "Long", value));
        EXPECT_FALSE(store.SetValue(kKey, "InProgress", MakeDwordSetting(1)));
        EXPECT_FALSE(store.QueryValue(kKey, "InProgress", value)); // undone
        // A change that keeps the file within the bound is saved.
        EXPECT_TRUE(store.SetValue(kKey, "Long", MakeStringSetting("short")));
        EXPECT_TRUE(store.SetValue(kKey, "InProgress", MakeDwordSetting(1)));
    }
    FileSettingsStore again(path);
    SettingValue value;
    EXPECT_TRUE(again.QueryValue(kKey, "InProgress", value));
    EXPECT_FALSE(FileExists(path + ".bad"));
}

TEST(SettingsStore, AnOversizedFileThatCannotBeMovedIsNotWrittenOver)
{
    TempFolder temp;
    const std::string path = temp / "registry.ini";
    const std::string text(FileSettingsStore::kMaxSettingsFileBytes + 10, ';');
    temp.Write("registry.ini", text);
    for (const char* aside : { ".bad", ".bad2", ".bad3", ".bad4", ".bad5", ".bad6", ".bad7", ".bad8", ".bad9" })
        temp.Write("registry.ini" + std::string(aside) + "/x", "a folder where the file would go");
    std::vector<std::string> messages;
    DebugOutputCapture capture([&](std::string_view message) { messages.emplace_back(message); });

    FileSettingsStore store(path);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be moved aside and is not written over"), std::string::npos) << messages[0];
    EXPECT_FALSE(store.CreateKey(kKey));
    EXPECT_FALSE(store.OpenKey(kKey));
    EXPECT_EQ(ReadWholeFileText(path), text);
}

} // namespace
