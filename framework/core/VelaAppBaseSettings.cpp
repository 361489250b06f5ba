// Registry settings on the platform's settings store: the raw read and write
// (which pass through the demo stream, so that a playback sees the recorded
// answers and leaves the store alone), the typed wrappers, the settings read at
// start-up and written at shutdown, the file test and the loading progress.
#include "framework/core/VelaAppBase.h"

#include "framework/core/PakInterface.h"
#include "framework/core/PreparedFiles.h"
#include "framework/diagnostics/CrashReporter.h"
#include "framework/platform/Dialogs.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"

#include <cstring>
#include <optional>

namespace {

constexpr uint32_t REG_SZ = platform::kSettingString;
constexpr uint32_t REG_DWORD = platform::kSettingDword;

} // namespace

platform::SettingsStore& VelaAppBase::Settings()
{
    if (settingsStore)
        return *settingsStore;
    if (!ownedSettingsStore) {
        auto store
            = std::make_unique<platform::FileSettingsStore>(platform::DefaultSettingsPath(companyName, productName));
        // Told once, as a profile that cannot be saved is: the player learns why
        // the settings do not last.
        store->SetUnsavedListener([this](const std::string& path, const std::string& reason) {
            const std::string text = "Your settings cannot be saved: the game cannot write its settings file\n" + path
                + "\n(" + reason
                + ").\nThe game runs on with the settings it has; changes made now are lost when it "
                  "ends.";
            // On standard error too, by the file, in the box's words.
            platform::TellRefusedForReason(path, platform::OnOneLine(text));
            std::lock_guard guard(settingsNoticeLock);
            settingsUnsavedText = NarrowToWide(text);
        });
        ownedSettingsStore = std::move(store);
    }
    return *ownedSettingsStore;
}

void VelaAppBase::TellUnsavedSettings()
{
    std::u16string text;
    {
        std::lock_guard guard(settingsNoticeLock);
        text.swap(settingsUnsavedText);
    }
    if (!text.empty())
        ShowMessageBoxWide(text, NarrowToWide(productName), platform::MB_OK | platform::MB_ICONWARNING);
}

// "SOFTWARE\" + the registry key; a value name with backslashes names a sub-key
// by everything before its last backslash.
std::string VelaAppBase::SettingsKeyPath(const std::string& name, std::string& valueName) const
{
    std::string path = "SOFTWARE\\" + RemoveTrailingSlash(registryKey);
    size_t cut = name.rfind('\\');
    if (cut == std::string::npos) {
        valueName = name;
    } else {
        path += '\\';
        path.append(name, 0, cut);
        valueName = name.substr(cut + 1);
    }
    return path;
}

bool VelaAppBase::RegistryWrite(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size)
{
    if (registryKey.empty())
        return false;
    if (playing) {
        if (closedByUser)
            return true;
        return PlayRegistryWrite();
    }
    std::string valueName;
    std::string keyPath = SettingsKeyPath(name, valueName);
    platform::SettingsStore& store = Settings();
    // A key made for the value and the value itself are one save.
    store.BeginChanges();
    bool written = store.OpenKey(keyPath) || store.CreateKey(keyPath);
    if (written) {
        platform::SettingValue value;
        value.type = type;
        if (data && size)
            value.data.assign(data, data + size);
        // The value's own result is the answer: a write the store refused is a failure.
        written = store.SetValue(keyPath, valueName, value);
    }
    written = store.EndChanges() && written;
    if (recording)
        RecordRegistryWrite(written);
    return written;
}

bool VelaAppBase::RegistryWriteString(const std::string& name, const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return RegistryWrite(name, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool VelaAppBase::RegistryWriteInteger(const std::string& name, int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    uint8_t bytes[4] = { static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
        static_cast<uint8_t>(bits >> 24) };
    return RegistryWrite(name, REG_DWORD, bytes, 4);
}

bool VelaAppBase::RegistryWriteBool(const std::string& name, bool value)
{
    return RegistryWriteInteger(name, value ? 1 : 0);
}

bool VelaAppBase::RegistryRead(const std::string& name, uint32_t& type, uint8_t* data, uint32_t& size)
{
    if (registryKey.empty())
        return false;
    if (playing) {
        if (closedByUser)
            return false;
        return PlayRegistryRead(type, data, size);
    }
    std::string valueName;
    std::string keyPath = SettingsKeyPath(name, valueName);
    platform::SettingsStore& store = Settings();
    platform::SettingValue value;
    // A value larger than the caller's buffer does not fit: the read fails and
    // leaves the buffer alone.
    bool read = store.OpenKey(keyPath) && store.QueryValue(keyPath, valueName, value) && value.data.size() <= size;
    if (!read) {
        if (recording)
            RecordRegistryRead(false, 0, nullptr, 0);
        return false;
    }
    type = value.type;
    size = static_cast<uint32_t>(value.data.size());
    if (size)
        std::memcpy(data, value.data.data(), size);
    if (recording)
        RecordRegistryRead(true, type, data, size);
    return true;
}

bool VelaAppBase::RegistryReadInteger(const std::string& name, int32_t& value)
{
    uint8_t bytes[4] = {};
    uint32_t type = 0, size = sizeof bytes;
    if (!RegistryRead(name, type, bytes, size) || type != REG_DWORD)
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
        | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

bool VelaAppBase::RegistryReadBool(const std::string& name, bool& value)
{
    int32_t number = 0;
    if (!RegistryReadInteger(name, number))
        return false;
    value = number != 0;
    return true;
}

void VelaAppBase::RegistryEraseValue(const std::u16string& name)
{
    // Acts on the real store in every mode: neither recorded nor replayed.
    std::string narrowName = WideToNarrow(name);
    if (registryKey.empty())
        return;
    std::string valueName;
    std::string keyPath = SettingsKeyPath(narrowName, valueName);
    platform::SettingsStore& store = Settings();
    if (store.OpenKey(keyPath))
        store.DeleteValue(keyPath, valueName);
}

void VelaAppBase::ReadSettings()
{
    settingsRead = true;
    registryKey = WideToNarrow(GetString("RegistryKey", NarrowToWide(registryKey)));
    if (registryKey.empty())
        return;

    int32_t number = 0;
    bool flag = false;
    if (RegistryReadInteger("MusicVolume", number))
        musicVolume = number / 100.0;
    if (RegistryReadInteger("SfxVolume", number))
        sfxVolume = number / 100.0;
    if (RegistryReadInteger("Muted", number))
        muteCount = number;
    if (RegistryReadInteger("ScreenMode", number))
        windowed = (number == 0);
    if (RegistryReadInteger("PreferredX", number))
        preferredX = number;
    if (RegistryReadInteger("PreferredY", number))
        preferredY = number;
    if (RegistryReadInteger("CustomCursors", number))
        SetCustomCursorsEnabled(number != 0);
    if (RegistryReadBool("WaitForVSync", flag))
        waitForVSync = flag;

    // 1 while running: an orderly end writes 0, so a 1 found later means the last run did not end in order.
    if (!IsScreenSaverMode())
        RegistryWriteInteger("InProgress", 1);
}

void VelaAppBase::WriteSettings()
{
    // The table is saved once, as one change set: a run killed before its end
    // leaves the store as it was, "InProgress" 1 included. A playback leaves the
    // store alone.
    std::optional<platform::SettingsChangeSet> changes;
    if (!registryKey.empty() && !playing)
        changes.emplace(Settings());
    RegistryWriteInteger("MusicVolume", static_cast<int32_t>(musicVolume * 100));
    RegistryWriteInteger("SfxVolume", static_cast<int32_t>(sfxVolume * 100));
    RegistryWriteInteger("Muted", (muteCount - autoMuteCount) > 0 ? 1 : 0);
    RegistryWriteInteger("ScreenMode", windowed ? 0 : 1);
    RegistryWriteInteger("PreferredX", preferredX);
    RegistryWriteInteger("PreferredY", preferredY);
    RegistryWriteInteger("CustomCursors", customCursorsEnabled ? 1 : 0);
    RegistryWriteInteger("InProgress", 0);
    RegistryWriteBool("WaitForVSync", waitForVSync);
}

// Whether the file opens: the archive's entry, or the file on disk within the
// XML files' bound (the files asked for are levels and the play link, which is
// smaller still).
bool VelaAppBase::IsFileAvailable(const std::string& path)
{
    if (playing) {
        if (closedByUser)
            return true;
        return PlayFileExists();
    }
    // A file read ahead with a level is known without an open.
    const PreparedFiles::Entry* prepared = FindPreparedFile(path);
    PakFileHandle* file = prepared ? nullptr : PakFileOpen(path, "rb", platform::files::kXml);
    bool opened = prepared ? prepared->state == PreparedFiles::State::Bytes : file != nullptr;
    if (recording)
        RecordFileExists(opened);
    if (file)
        PakFileClose(file);
    return opened;
}

double VelaAppBase::GetLoadingProgress()
{
    if (loadingHandled)
        return 1.0;
    if (!loadingStarted || loadingStepsTotal == 0)
        return 0.0;
    const int done = recording || playing ? shownLoadingSteps : loadingStepsDone.load();
    double progress = static_cast<double>(done) / loadingStepsTotal;
    return progress > 1.0 ? 1.0 : progress;
}

bool LoadDemoAttachment(Buffer& buffer)
{
    PakFileHandle* file = PakFileOpen(crashDemoFileName, "rb", platform::files::kDemo);
    if (!file)
        return false;
    PakFileSeek(file, 0, SEEK_END);
    long size = PakFileTell(file);
    PakFileSeek(file, 0, SEEK_SET);
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    bytes.resize(bytes.empty() ? 0 : PakFileRead(bytes.data(), 1, bytes.size(), file));
    PakFileClose(file);
    buffer.Reset();
    buffer.AssignBytes(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}
