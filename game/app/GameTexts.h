// The table of every text the game shows, looked up by number; read once at
// start-up from "data/gametexts.txt" (UTF-16LE with or without byte-order mark,
// or UTF-8 with one). Number -1 is the window title. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class CGameTexts {
public:
    CGameTexts() = default;

    // Files above this size are refused unread (and said in the debug output).
    static constexpr long kMaxFileBytes = 16L * 1024 * 1024;

    // Reads "data/gametexts.txt" from disk; a missing or oversized file leaves the
    // table empty.
    void Load();
    // Takes the lines of a text file's bytes, as Load does with the file's.
    void LoadFromBytes(std::string_view bytes);
    // A copy of the text, or an empty string when the table has none.
    std::u16string GetText(int32_t id) const;

    size_t GetCount() const { return texts.size(); }

private:
    std::map<int32_t, std::u16string> texts;
};

// A file's bytes as the units of a Unicode text stream: a byte-order mark selects
// UTF-16LE or UTF-8 and is dropped, no mark means UTF-16LE, and a carriage return
// before a line feed is dropped.
std::u16string DecodeUnicodeText(std::string_view bytes);
