// The settings store: the program's stand-in for the current user's registry.
// Keys form a tree named by paths split at '\' ("SOFTWARE\Maker\Game\Test3D"),
// compared without regard to case; each key holds named, typed values. The file
// store keeps the whole tree in one text file that it rewrites atomically after
// every change; the memory store serves tests and can be told to fail.
#pragma once

#include <cstdint>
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

    // Failure injection: while set, every operation that creates or changes fails,
    // and (with failReads) every read fails too.
    void SetFailWrites(bool fail) { failWrites = fail; }
    void SetFailReads(bool fail) { failReads = fail; }

protected:
    // Called after every successful change; the file store saves here.
    virtual bool Commit() { return true; }
    SettingsTree tree;

private:
    bool failWrites = false;
    bool failReads = false;
};

// The store kept in one file. Loads the file when made; a missing or unreadable
// file gives an empty store. A change that cannot be saved is undone and reported.
// Opening removes the temporary files a killed save left behind; a file with lines
// that cannot be read is kept whole as path + ".bad" (and said once in the debug
// output) before a save drops them. A symbolic link to the file stays a link, and
// the file keeps its permissions.
class FileSettingsStore : public MemorySettingsStore {
public:
    explicit FileSettingsStore(std::string path);
    const std::string& Path() const { return path; }

protected:
    bool Commit() override;

private:
    std::string path;
};

// "$XDG_CONFIG_HOME/<company>/<product>/registry.ini".
std::string DefaultSettingsPath(std::string_view company, std::string_view product);

} // namespace platform
