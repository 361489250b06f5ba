// The settings tree, its text form and the memory and file stores.
#include "framework/platform/SettingsStore.h"

#include "framework/platform/DebugOutput.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace platform {

// Keeps a tree of typed settings in memory, turns it to and from a line-based text, and saves that
// text to a file. Reads are answered from the tree alone. A change edits the tree first and then
// goes through Changed, which calls Commit at once or, inside a change set, leaves that to the
// outermost EndChanges. The file store's Commit writes the whole tree; when it cannot, it parses
// the file again, which replaces the nodes below the root, so a Key pointer must not be kept
// across a change. The assertion ties the bound for writing to the one for reading.
static_assert(FileSettingsStore::kMaxSettingsFileBytes == files::kSettings.bound);

namespace {

// Folds only A to Z, whatever the locale; bytes of accented letters stay as they are, so names
// that differ in the case of such a letter are different names. The maps are keyed by this form,
// so every lookup and insertion has to go through it.
std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// Splits a key path at backslashes (slashes too), dropping empty parts.
std::vector<std::string_view> SplitKeyPath(std::string_view keyPath)
{
    // The parts are views into keyPath and hold only as long as its text does.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // "A\\B/" gives "A" and "B": an empty stretch between or after separators fails the end >
    // start test. An empty path gives no parts, which Find and FindOrCreate take as the root.
    while (start <= keyPath.size()) {
        size_t end = keyPath.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = keyPath.size();
        if (end > start)
            parts.push_back(keyPath.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Puts a backslash before each quote and backslash, so that ReadQuoted can tell a quote in the
// text from the closing one: a"b is written as "a\"b".
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Reads a quoted text starting at `pos` (on the opening quote); leaves `pos` after it.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& text)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the text. A backslash that ends the line has nothing to escape and is kept as text, but
        // the closing quote is then missing and the read fails.
        if (c == '\\' && pos + 1 < line.size()) {
            text += line[++pos];
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            text += c;
        }
    }
    // No closing quote was found; `text` holds what was gathered so far and the caller has to drop
    // it.
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Commas and spaces may stand between pairs but not inside one: "01,ff" and "01ff" both give 1 and
// 255, while "1,ff" fails because the comma is no digit. Empty text succeeds with no bytes, which
// lets a value without data survive a save and a load. After a failure `bytes` may hold the pairs
// read before it.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ',' || text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return false;
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
    }
    return true;
}

// Decides whether a value can take the quoted form without loss. That form drops the final zero,
// and Parse puts it back, so a string lacking one must go out as hex.
bool IsPrintableText(const SettingValue& value)
{
    if (value.type != kSettingString || value.data.empty() || value.data.back() != 0)
        return false;
    // The bound leaves out the terminating zero. A zero or a line end further in is below 0x20 and
    // sends the value to the hex form, where it cannot break the line; bytes from 0x80 up pass.
    for (size_t i = 0; i + 1 < value.data.size(); ++i)
        if (value.data[i] < 0x20 || value.data[i] == 0x7F)
            return false;
    return true;
}

// Writes a key before its children. The maps are ordered by lower-case name, so the same tree
// gives the same text whatever order it was filled in.
void SerializeKey(const SettingsTree::Key& key, const std::string& path, std::string& out)
{
    // A key with children and no values needs no section, since parsing a child's path makes it
    // again; an empty key without children does, or it would be lost. The root's path is empty and
    // gets no section.
    if (!path.empty() && (!key.values.empty() || key.children.empty())) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& [lower, entry] : key.values) {
            const auto& [name, value] = entry;
            AppendQuoted(out, name);
            out += '=';
            // A dword value whose data is not exactly 4 bytes falls through to the hex form, which
            // keeps its bytes and type as they are.
            if (value.type == kSettingDword && value.data.size() == 4) {
                char hex[16];
                // The first byte is the lowest: 01 02 00 00 gives 0x201, written as
                // dword:00000201. The last byte is widened to unsigned before its shift because
                // bit 31 would not fit a signed int.
                uint32_t dword = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16)
                    | (static_cast<uint32_t>(value.data[3]) << 24);
                std::snprintf(hex, sizeof hex, "dword:%08x", dword);
                out += hex;
            } else if (IsPrintableText(value)) {
                AppendQuoted(
                    out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
            } else {
                // The type is written in hex, as Parse reads it: type 3 with the bytes 10 and 255
                // becomes hex(3):0a,ff.
                char head[32];
                std::snprintf(head, sizeof head, "hex(%x):", value.type);
                out += head;
                for (size_t i = 0; i < value.data.size(); ++i) {
                    char byte[4];
                    std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", value.data[i]);
                    out += byte;
                }
            }
            out += '\n';
        }
        out += '\n';
    }
    for (const auto& [lower, child] : key.children)
        SerializeKey(*child, path.empty() ? child->name : path + "\\" + child->name, out);
}

} // namespace

SettingValue MakeDwordSetting(uint32_t value)
{
    // Each cast keeps the low 8 bits, so 0x12345678 is stored as 78 56 34 12 on any machine.
    return { kSettingDword,
        { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24) } };
}

SettingValue MakeStringSetting(std::string_view text)
{
    SettingValue value { kSettingString, std::vector<uint8_t>(text.begin(), text.end()) };
    // Empty text thus still has one byte of data, which IsPrintableText needs to write it as "".
    value.data.push_back(0);
    return value;
}

// The tree owns the key returned; the pointer lasts until that key or one above it is erased or
// the tree is parsed anew.
SettingsTree::Key* SettingsTree::Find(std::string_view keyPath)
{
    Key* key = &root;
    for (std::string_view part : SplitKeyPath(keyPath)) {
        auto it = key->children.find(Lower(part));
        if (it == key->children.end())
            return nullptr;
        key = it->second.get();
    }
    return key;
}

SettingsTree::Key* SettingsTree::FindOrCreate(std::string_view keyPath)
{
    Key* key = &root;
    for (std::string_view part : SplitKeyPath(keyPath)) {
        // A missing name gets an empty pointer here, filled just below. A key already there keeps
        // the spelling it was first made with.
        auto& child = key->children[Lower(part)];
        if (!child) {
            child = std::make_unique<Key>();
            child->name = std::string(part);
        }
        key = child.get();
    }
    return key;
}

bool SettingsTree::Erase(std::string_view keyPath)
{
    auto parts = SplitKeyPath(keyPath);
    // A path without parts means the root, which cannot be erased.
    if (parts.empty())
        return false;
    Key* parent = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto it = parent->children.find(Lower(parts[i]));
        if (it == parent->children.end())
            return false;
        parent = it->second.get();
    }
    // Each key owns its children, so erasing the one entry frees everything below it.
    return parent->children.erase(Lower(parts.back())) > 0;
}

std::string SettingsTree::Serialize() const
{
    std::string out = "; Reefcast settings\n\n";
    SerializeKey(root, "", out);
    return out;
}

size_t SettingsTree::Parse(std::string_view text)
{
    // The text replaces the tree rather than adding to it, so parsing empty text clears the store.
    root = Key();
    size_t skipped = 0;
    // Null before the first section and after a damaged header; value lines met then are skipped
    // and counted instead of landing in the wrong key.
    Key* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // A lone "[" does not end in "]", so the length passed to substr cannot go below zero.
            // A section that appears twice adds to the same key.
            current = (line.back() == ']') ? FindOrCreate(line.substr(1, line.size() - 2)) : nullptr;
            skipped += current ? 0 : 1;
            continue;
        }
        size_t pos = 0;
        std::string name;
        if (!current || !ReadQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=') {
            ++skipped;
            continue;
        }
        std::string_view rest = line.substr(pos + 1);
        SettingValue value;
        if (rest.substr(0, 6) == "dword:" && rest.size() == 14) {
            std::vector<uint8_t> bytes;
            // The count matters as well as the digits: "dword:01,02,03" has the right length but
            // gives only three bytes.
            if (!ParseHexBytes(rest.substr(6), bytes) || bytes.size() != 4) {
                ++skipped;
                continue;
            }
            // The text has the highest byte first: 00000201 is read as 0, 0, 2, 1 and becomes
            // 0x201, which MakeDwordSetting stores as 01 02 00 00.
            value = MakeDwordSetting((uint32_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
        } else if (!rest.empty() && rest[0] == '"') {
            std::string textValue;
            size_t at = 0;
            if (!ReadQuoted(rest, at, textValue)) {
                ++skipped;
                continue;
            }
            value = MakeStringSetting(textValue);
        } else if (rest.substr(0, 4) == "hex(") {
            size_t close = rest.find("):");
            if (close == std::string_view::npos) {
                ++skipped;
                continue;
            }
            unsigned type = 0;
            // The type's digits begin at index 4, so "hex():" with none is refused.
            bool typeOk = close > 4;
            for (size_t i = 4; i < close && typeOk; ++i) {
                int digit = HexDigit(rest[i]);
                // Tested before the multiplication: a type below 0x10000000 times 16 plus a digit
                // still fits 32 bits, as 0x0fffffff and f give 0xffffffff.
                typeOk = digit >= 0 && type < 0x10000000;
                type = type * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
            }
            if (!typeOk || !ParseHexBytes(rest.substr(close + 2), value.data)) {
                ++skipped;
                continue;
            }
            value.type = type;
        } else {
            ++skipped;
            continue;
        }
        // Only a line read whole gets here. A name repeated in a section, in any case, takes the
        // later line's value and spelling.
        current->values[Lower(name)] = { name, std::move(value) };
    }
    return skipped;
}

bool MemorySettingsStore::OpenKey(std::string_view keyPath)
{
    return !failReads && tree.Find(keyPath) != nullptr;
}

bool MemorySettingsStore::CreateKey(std::string_view keyPath)
{
    // A key that is already there needs no save, so failing writes do not matter here.
    if (tree.Find(keyPath))
        return !failReads;
    if (failWrites)
        return false;
    tree.FindOrCreate(keyPath);
    return Changed();
}

bool MemorySettingsStore::SetValue(std::string_view keyPath, std::string_view name, const SettingValue& value)
{
    SettingsTree::Key* key = tree.Find(keyPath);
    if (failWrites || !key)
        return false;
    const std::string lower = Lower(name);
    auto it = key->values.find(lower);
    // The name is compared in its exact spelling, so setting the same value under a name with
    // other capitals counts as a change and is saved.
    if (it != key->values.end() && it->second.first == name && it->second.second.type == value.type
        && it->second.second.data == value.data)
        return true; // the store holds it already
    key->values[lower] = { std::string(name), value };
    return Changed();
}

bool MemorySettingsStore::QueryValue(std::string_view keyPath, std::string_view name, SettingValue& value)
{
    SettingsTree::Key* key = tree.Find(keyPath);
    if (failReads || !key)
        return false;
    auto it = key->values.find(Lower(name));
    if (it == key->values.end())
        return false;
    value = it->second.second;
    return true;
}

bool MemorySettingsStore::DeleteValue(std::string_view keyPath, std::string_view name)
{
    SettingsTree::Key* key = tree.Find(keyPath);
    if (failWrites || !key || key->values.erase(Lower(name)) == 0)
        return false;
    return Changed();
}

bool MemorySettingsStore::DeleteKey(std::string_view keyPath)
{
    if (failWrites || !tree.Erase(keyPath))
        return false;
    return Changed();
}

bool MemorySettingsStore::Changed()
{
    // The answer is true before anything is saved; a failed save shows only in the result of the
    // outermost EndChanges.
    if (openChangeSets > 0) {
        unsaved = true;
        return true;
    }
    return Commit();
}

bool MemorySettingsStore::EndChanges()
{
    // With two sets open, the inner end only lowers the count from 2 to 1 and leaves `unsaved` for
    // the outer one. A set that changed nothing saves nothing, and an end without a beginning
    // leaves the count at 0.
    if (openChangeSets == 0 || --openChangeSets > 0 || !unsaved)
        return true;
    unsaved = false;
    return Commit();
}

std::vector<std::string> MemorySettingsStore::SubKeyNames(std::string_view keyPath)
{
    std::vector<std::string> names;
    if (SettingsTree::Key* key = failReads ? nullptr : tree.Find(keyPath))
        for (const auto& [lower, child] : key->children)
            names.push_back(child->name);
    return names;
}

// Ordered by lower-case name but spelled as last set. An unknown key gives an empty list, the same
// as a key without values.
std::vector<std::string> MemorySettingsStore::ValueNames(std::string_view keyPath)
{
    std::vector<std::string> names;
    if (SettingsTree::Key* key = failReads ? nullptr : tree.Find(keyPath))
        for (const auto& [lower, entry] : key->values)
            names.push_back(entry.first);
    return names;
}

namespace {

// The file's text, unless it is missing, refused or unreadable; the outcome says
// which. Read quietly: the store names its own refusals.
bool ReadSettingsFile(const std::string& path, std::vector<uint8_t>& bytes, ReadOutcome* outcome = nullptr)
{
    return ReadFileWithin(files::kSettings, path, bytes, outcome, {}, true);
}

} // namespace

FileSettingsStore::FileSettingsStore(std::string path)
    : path(std::move(path))
{
    // The parameter has the member's name and was moved from above, so the body has to say
    // this->path.
    RemoveStaleTemporaries(this->path);
    std::vector<uint8_t> bytes;
    ReadOutcome outcome;
    if (!ReadSettingsFile(this->path, bytes, &outcome)) {
        if (outcome.fault == OpenFault::kTooLarge) {
            // Not read: kept aside whole, and the store starts as on a first run.
            const std::string aside = KeepAsideName(this->path, nullptr, files::kSettings);
            // The empty name is tested first, so no rename is tried without a target.
            keepUnreadFile = aside.empty() || !RenameFile(this->path, aside);
            const std::string what = "the settings file is larger than " + DescribeBytes(files::kSettings.bound)
                + " and is not read; "
                + (keepUnreadFile ? "it could not be moved aside and is not written over" : "it is kept as " + aside)
                + ", and the default settings are used";
            DebugOutput("Settings: " + this->path + ": " + what + "\r\n");
            TellRefused(this->path, what);
        } else if (outcome.fault == OpenFault::kNotAFile || outcome.fault == OpenFault::kUnreadable) {
            TellRefused(this->path, DescribeRefusal(files::kSettings, outcome.fault, outcome.error));
        }
        return;
    }
    // The lines that could be read stay in the tree and are used even when others were skipped.
    size_t skipped = tree.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (skipped == 0)
        return;
    // The next save writes only what could be read: the original is kept first,
    // beside the copies kept of earlier damaged files. Where it cannot be kept,
    // nothing is saved over it in this run.
    const std::string kept = KeepAsideName(this->path, &bytes, files::kSettings);
    // A copy, not a move: the original stays in place until a later save replaces it.
    bool saved = !kept.empty() && WriteFileAtomically(kept, bytes.data(), bytes.size());
    if (saved) {
        // The copy is as private as the original.
        std::error_code ignored;
        // Failing to read or set the permissions does not undo the copy; it still counts as kept.
        auto permissions = std::filesystem::status(TranslatePath(this->path), ignored).permissions();
        if (!ignored)
            std::filesystem::permissions(TranslatePath(kept), permissions, ignored);
    }
    keepUnreadFile = !saved;
    TellRefused(this->path,
        std::to_string(skipped) + " of the settings file's lines cannot be read and are left out; "
            + (saved ? "the original is kept as " + kept
                     : "the original could not be kept aside and is not written over"));
    DebugOutput("Settings: " + std::to_string(skipped) + " unreadable line(s) in " + this->path
        + (saved ? "; the original is kept as " + kept
                 : "; the original could not be kept aside and is not written over")
        + "\r\n");
}

bool FileSettingsStore::Commit()
{
    std::string text = tree.Serialize();
    // A file the next start would refuse is never written: the change fails.
    if (!keepUnreadFile && text.size() <= kMaxSettingsFileBytes
        && WriteFileAtomically(path, text.data(), text.size())) {
        // A save that works lets the next failure be told again.
        saidUnsaved = false;
        return true;
    }
    // A full disk or a read-only folder fails every save after it: said once,
    // and again only after a save that worked.
    if (!saidUnsaved) {
        saidUnsaved = true;
        std::string reason;
        // These tests follow the order of the conditions above, so the reason is the one that
        // stopped the save; the last two only choose words for a write that was tried and failed.
        if (keepUnreadFile)
            reason = "it could not be read whole, nor kept aside, and is not written over";
        else if (text.size() > kMaxSettingsFileBytes)
            reason = "the settings would be larger than the file may be";
        else if (IsDirectory(path))
            reason = "a folder has its name";
        else
            reason = "it cannot be written (a full disk, or a folder that does not allow writing)";
        DebugOutput(
            "Settings: could not save " + path + " (" + reason + "); the settings saved before stay as they were\r\n");
        // Called before the tree is put back, so a listener that reads the store still sees the
        // change about to be undone.
        if (unsavedListener)
            unsavedListener(path, reason);
    }
    // The file still holds the last saved state: go back to it.
    std::vector<uint8_t> bytes;
    // This undoes every change since the last save, a whole change set included. Where the file
    // cannot be read, as when none was ever saved, the empty text leaves an empty tree.
    tree.Parse(ReadSettingsFile(path, bytes)
            ? std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
            : std::string_view());
    return false;
}

std::string DefaultSettingsPath(std::string_view company, std::string_view product)
{
    return UserConfigFolder() + "/" + std::string(company) + "/" + std::string(product) + "/registry.ini";
}

} // namespace platform
