// Symbols from a linker map file in the current folder, for the section:offset
// groups of a crash report: "SSSS:OOOOOOOO" becomes the function's name with its
// distance, and, where the map lists line numbers, the source file and line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

class MapFileSymbols {
public:
    // Reads a map file's text: symbol lines and "Line numbers" blocks. Lines that
    // fit neither are skipped; a bad hexadecimal field skips its entry.
    void Parse(std::string_view text);
    // Reads the first "*.map" file of the folder; false when there is none.
    bool LoadFromFolder(const std::string& folder);
    // The report with every known group replaced.
    std::string Symbolise(const std::string& report) const;

    size_t SymbolCount() const { return symbols.size(); }
    size_t LineCount() const { return lines.size(); }

private:
    using Key = std::pair<uint32_t, uint32_t>; // section, offset
    struct SourceLine {
        std::string file;
        int line = 0;
    };
    std::map<Key, std::string> symbols;
    std::map<Key, SourceLine> lines;
};

// Reads 8 (or n) hexadecimal digits; false on any other character.
bool ParseHexField(std::string_view text, uint32_t& value);
