// The settings store: the program's stand-in for the current user's registry.
// Keys form a tree named by paths split at '\' ("SOFTWARE\Maker\Game\Test3D"),
// compared without regard to case; each key holds named, typed values. The file
// store keeps the whole tree in one text file that it rewrites atomically after
// every change, or once at the end of a change set; the memory store serves tests
// and can be told to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Value types, numbered as the registry numbers them.
constexpr uint32_t kSettingString = 1; // REG_SZ: text bytes and a terminating zero
constexpr uint32_t kSettingBinary = 3; // REG_BINARY
constexpr uint32_t kSettingDword = 4; // REG_DWORD: 4 bytes, little-endian

struct SettingValue {
    uint32_t type = kSettingBinary;
    std::vector<uint8_t> data;
};

SettingValue MakeDwordSetting(uint32_t value);
SettingValue MakeStringSetting(std::string_view text); // stores the terminating zero

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // True when the key exists (OpenKey) or exists or could be made (CreateKey).
    virtual bool OpenKey(std::string_view keyPath) = 0;
    virtual bool CreateKey(std::string_view keyPath) = 0;
    // Sets a value in an existing key; false when the key does not exist or the store fails.
    virtual bool SetValue(std::string_view keyPath, std::string_view name, const SettingValue& value) = 0;
    virtual bool QueryValue(std::string_view keyPath, std::string_view name, SettingValue& value) = 0;
    virtual bool DeleteValue(std::string_view keyPath, std::string_view name) = 0;
    // Deletes the key with everything below it.
    virtual bool DeleteKey(std::string_view keyPath) = 0;
    virtual std::vector<std::string> SubKeyNames(std::string_view keyPath) = 0;
    virtual std::vector<std::string> ValueNames(std::string_view keyPath) = 0;

    // A change set: the changes between BeginChanges and the matching EndChanges
    // are saved together, once, at its end (a set inside another belongs to the
    // outer one). Until then each change answers true; EndChanges answers whether
    // the save succeeded, and a save that fails undoes the whole set.
    virtual void BeginChanges() { }
    virtual bool EndChanges() { return true; }
};

// Holds a change set open for its lifetime.
class SettingsChangeSet {
public:
    explicit SettingsChangeSet(SettingsStore& store)
        : store(store)
    {
        store.BeginChanges();
    }
    ~SettingsChangeSet() { store.EndChanges(); }
    SettingsChangeSet(const SettingsChangeSet&) = delete;
    SettingsChangeSet& operator=(const SettingsChangeSet&) = delete;

private:
    SettingsStore& store;
};

// The tree of keys both stores keep in memory.
class SettingsTree {
public:
    struct Key {
        std::string name; // as first written
        std::map<std::string, std::pair<std::string, SettingValue>> values; // lower-case name -> (name, value)
        std::map<std::string, std::unique_ptr<Key>> children; // lower-case name -> key
    };

    Key* Find(std::string_view keyPath);
    Key* FindOrCreate(std::string_view keyPath);
    bool Erase(std::string_view keyPath);
    Key& Root() { return root; }

    // The text form: one "[key\path]" section per key that holds values or has no
    // sub-keys, then "name"=dword:XXXXXXXX, "name"="text" or "name"=hex(T):bb,bb lines.
    std::string Serialize() const;
    // Reads the text form; lines it does not understand are skipped and counted.
    // Returns how many were skipped (blank lines and ";" comments are not counted).
    size_t Parse(std::string_view text);

private:
    Key root;
};

class MemorySettingsStore : public SettingsStore {
public:
    bool OpenKey(std::string_view keyPath) override;
    bool CreateKey(std::string_view keyPath) override;
    bool SetValue(std::string_view keyPath, std::string_view name, const SettingValue& value) override;
    bool QueryValue(std::string_view keyPath, std::string_view name, SettingValue& value) override;
    bool DeleteValue(std::string_view keyPath, std::string_view name) override;
    bool DeleteKey(std::string_view keyPath) override;
    std::vector<std::string> SubKeyNames(std::string_view keyPath) override;
    std::vector<std::string> ValueNames(std::string_view keyPath) override;

    void BeginChanges() override { ++openChangeSets; }
    bool EndChanges() override;

    // Failure injection: while set, every operation that creates or changes fails,
    // and (with failReads) every read fails too.
    void SetFailWrites(bool fail) { failWrites = fail; }
    void SetFailReads(bool fail) { failReads = fail; }

protected:
    // Called after a change, or at the end of a change set that changed
    // anything; the file store saves here. A value set to what it holds already
    // is no change.
    virtual bool Commit() { return true; }
    SettingsTree tree;

private:
    bool Changed();

    bool failWrites = false;
    bool failReads = false;
    int openChangeSets = 0;
    bool unsaved = false;
};

// The store kept in one file. Loads the file when made; a missing or unreadable
// file gives an empty store. A change that cannot be saved is undone and reported.
// Opening removes the temporary files a killed save left behind; a file with lines
// that cannot be read is kept whole as path + ".bad" (and said once in the debug
// output) before a save drops them. A file larger than kMaxSettingsFileBytes is
// not read: it is moved aside to path + ".bad" and the store starts empty. (When
// ".bad" holds another file, ".bad2" to ".bad9"; when the file cannot be kept,
// nothing is saved over it in this run.) A save that would make the file larger
// than kMaxSettingsFileBytes fails: the store never writes a file it would not
// read. A symbolic link to the file stays a link, and the file keeps its
// permissions. A save that fails is said in the debug output and told to the
// unsaved-settings listener, once: again only after a save worked in between (as
// the profile file's failures are told).
class FileSettingsStore : public MemorySettingsStore {
public:
    // The program's own settings take a few hundred bytes.
    static constexpr uint64_t kMaxSettingsFileBytes = 1024 * 1024;

    explicit FileSettingsStore(std::string path);
    const std::string& Path() const { return path; }
    // Told the file's path and why it cannot be saved when a save fails (on the
    // thread that saved).
    void SetUnsavedListener(std::function<void(const std::string& path, const std::string& reason)> listener)
    {
        unsavedListener = std::move(listener);
    }

protected:
    bool Commit() override;

private:
    std::string path;
    bool saidUnsaved = false; // the last save failed, and that was said
    std::function<void(const std::string&, const std::string&)> unsavedListener;
    bool keepUnreadFile = false; // a file not read whole that could not be kept aside
};

// "$XDG_CONFIG_HOME/<company>/<product>/registry.ini".
std::string DefaultSettingsPath(std::string_view company, std::string_view product);

} // namespace platform
