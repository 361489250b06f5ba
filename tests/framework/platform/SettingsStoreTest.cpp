#include "framework/platform/SettingsStore.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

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

TEST(SettingsStore, FileStoreSkipsDamagedLines)
{
    TempFolder temp;
    std::string path = temp.Write("registry.ini",
        "[SOFTWARE\\A]\n"
        "\"Good\"=dword:0000000a\n"
        "\"Short\"=dword:12\n"
        "\"Bad\"=hex(zz):01\n"
        "\"Unclosed=\"x\n"
        "garbage line\n"
        "[unclosed section\n"
        "\"Orphan\"=dword:00000001\n"
        "[SOFTWARE\\A]\r\n"
        "\"Text\"=\"ok\"\r\n");
    FileSettingsStore store(path);
    SettingValue value;
    ASSERT_TRUE(store.QueryValue("SOFTWARE\\A", "Good", value));
    EXPECT_EQ(value.data, MakeDwordSetting(10).data);
    ASSERT_TRUE(store.QueryValue("SOFTWARE\\A", "Text", value));
    EXPECT_EQ(value.data, MakeStringSetting("ok").data);
    EXPECT_EQ(store.ValueNames("SOFTWARE\\A"), (std::vector<std::string> { "Good", "Text" }));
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

} // namespace
