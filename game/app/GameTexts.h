// The table of every text the game shows, looked up by number; read once at
// start-up from "data/gametexts.txt" (UTF-16LE with or without byte-order mark,
// or UTF-8 with one). Number -1 is the window title. Main thread only.
//
// A text of the table can be as large as the file (16 MB): whatever shows a text,
// whether once a frame or from each of many help entries and comic phrases, refers
// to the table's own string (TextRef) instead of keeping a copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// A text held by what shows it, without a copy: a reference to a string that
// outlives the holder (a text of the game texts table, which keeps each of its
// strings in place for the table's life, or a constant). It cannot be made from
// a temporary string. Reads as the string; an empty text by default.
class TextRef {
public:
    TextRef() = default;
    TextRef(const std::u16string& text)
        : text(&text)
    {
    }
    TextRef(std::u16string&&) = delete;

    const std::u16string& Get() const { return text ? *text : Empty(); }
    operator const std::u16string&() const { return Get(); }
    size_t size() const { return Get().size(); }
    bool empty() const { return Get().empty(); }
    char16_t operator[](size_t index) const { return Get()[index]; }
    friend bool operator==(const TextRef& a, std::u16string_view b) { return std::u16string_view(a.Get()) == b; }

    // The one empty text that references default to.
    static const std::u16string& Empty();

private:
    const std::u16string* text = nullptr;
};

class CGameTexts {
public:
    CGameTexts() = default;

    // Files above this size are refused unread (and said in the debug output).
    static constexpr long kMaxFileBytes = 16L * 1024 * 1024;
    // The most texts the table holds: the game's file has 139. The lines of
    // further numbers are not read, and the file is named on standard error; the
    // table stays small enough to go at once when the game ends.
    static constexpr size_t kMostTexts = 16384;

    // Reads "data/gametexts.txt" from disk; a missing or oversized file leaves the
    // table empty. `stop` (when given) is asked as the file is read and every few
    // thousand lines: true leaves the table with the lines read so far.
    void Load(const std::function<bool()>& stop = {});
    // Takes the lines of a text file's bytes, as Load does with the file's.
    void LoadFromBytes(std::string_view bytes, const std::function<bool()>& stop = {});
    // The table's text, or an empty string when the table has none. The
    // reference stays valid as long as the table: a text read again in its place
    // changes what it reads, never where it is.
    const std::u16string& GetText(int32_t id) const;

    size_t GetCount() const { return texts.size(); }

private:
    std::map<int32_t, std::u16string> texts;
};

// A file's bytes as the units of a Unicode text stream: a byte-order mark selects
// UTF-16LE or UTF-8 and is dropped, no mark means UTF-16LE, and a carriage return
// before a line feed is dropped.
std::u16string DecodeUnicodeText(std::string_view bytes);
