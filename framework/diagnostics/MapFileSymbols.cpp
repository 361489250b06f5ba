// The map-file reader and the report's symbolisation.
#include "framework/diagnostics/MapFileSymbols.h"

#include "framework/platform/FileOpener.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A demangled name; the name as written when it is no mangled one.
std::string Undecorate(const std::string& name)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it is copied into a string and released
    // with free. A nonzero status means there is nothing to release.
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !plain)
        return name;
    std::string result(plain);
    std::free(plain);
    return result;
}

// Takes blanks followed by digits up to the end of the field, as in "    42". An all-blank field
// or a blank after a digit fails, and value is then left as it was.
bool ParseDecimalField(std::string_view text, int& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return false;
    int result = 0;
    for (; i < text.size(); ++i) {
        // The limit is tested before the multiplication, so the largest result is 999999999, which
        // fits an int.
        if (text[i] < '0' || text[i] > '9' || result > 99999999)
            return false;
        result = result * 10 + (text[i] - '0');
    }
    value = result;
    return true;
}

// Tests for four hexadecimal digits, a colon and eight more digits. The length is checked first,
// so the 13 indexed characters lie inside the text.
bool IsGroupAt(const std::string& text, size_t at)
{
    if (at + 13 > text.size() || text[at + 4] != ':')
        return false;
    for (size_t i = 0; i < 13; ++i)
        if (i != 4 && !IsHexDigit(text[at + i]))
            return false;
    return true;
}

} // namespace

// Eight digits fill 32 bits exactly, so the length limit rules out overflow. On failure value is
// left unchanged.
bool ParseHexField(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t result = 0;
    for (char c : text) {
        if (!IsHexDigit(c))
            return false;
        // Setting bit 0x20 turns an upper-case letter into lower case: 'B' becomes 'b', which
        // gives 1 + 10 = 11.
        const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        result = result * 16 + digit;
    }
    value = result;
    return true;
}

// Adds to both maps without clearing them; a later entry with the same section and offset replaces
// the earlier one. Each line is tried as a block heading, then as a symbol line, then as a row of
// line numbers, and sourceFile carries the heading's name to the rows below it.
void MapFileSymbols::Parse(std::string_view text)
{
    bool inSource = false;
    std::string sourceFile;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        // The carriage return has to go before the length tests, since a row of line numbers must
        // measure exactly 80 characters.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        if (line.size() >= 12 && line.substr(0, 12) == "Line numbers") {
            const size_t open = line.find('(');
            if (open == std::string_view::npos) {
                // No file named: the entries that follow belong to none.
                inSource = false;
                continue;
            }
            const size_t close = line.rfind(')');
            // The last closing parenthesis ends the name, so a path may contain parentheses
            // itself. Without one after the opening, the name runs to the end of the line.
            const size_t stop = close == std::string_view::npos || close < open ? line.size() : close;
            sourceFile = std::string(line.substr(open + 1, stop - open - 1));
            inSource = true;
            continue;
        }
        // Columns are fixed: section in 1 to 4, colon in 5, offset in 6 to 13, a blank in 20 and
        // the name from 21 to the next blank. The length test makes these indexes valid.
        if (line.size() > 22 && line[5] == ':') {
            uint32_t section = 0, offset = 0;
            if (ParseHexField(line.substr(1, 4), section) && ParseHexField(line.substr(6, 8), offset)
                && line[20] == ' ') {
                const size_t blank = line.find(' ', 21);
                if (blank != std::string_view::npos && blank > 21)
                    symbols[Key(section, offset)] = std::string(line.substr(21, blank - 21));
            }
            continue;
        }
        if (inSource && line.size() == 80) {
            for (size_t entry = 0; entry < 4; ++entry) {
                std::string_view field = line.substr(entry * 20, 20);
                int lineNumber = 0;
                uint32_t section = 0, offset = 0;
                if (field[6] != ' ' || field[11] != ':' || !ParseDecimalField(field.substr(0, 6), lineNumber)
                    || !ParseHexField(field.substr(7, 4), section) || !ParseHexField(field.substr(12, 8), offset))
                    continue;
                lines[Key(section, offset)] = SourceLine { sourceFile, lineNumber };
            }
        }
    }
}

bool MapFileSymbols::LoadFromFolder(const std::string& folder)
{
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty iteration, and so false.
    // Directory order is unspecified, so with several map files any of them may be the one read.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".map" || !entry.is_regular_file(error))
            continue;
        // Through the opener, within the map file's bound: a larger file (or one
        // that is no plain file) is refused unread and named, and the report goes
        // unsymbolised.
        std::vector<uint8_t> bytes;
        if (!platform::ReadFileWithin(platform::files::kMapFile, path.string(), bytes))
            return false;
        Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return true;
    }
    return false;
}

// With foo() mapped at 0001:00001000, the group "0001:00001010" becomes "foo()+0x10". Text outside
// groups is copied through, and a group with neither a symbol nor a line at or below it in its
// section stays as written.
std::string MapFileSymbols::Symbolise(const std::string& report) const
{
    std::string result;
    result.reserve(report.size());
    size_t i = 0;
    while (i < report.size()) {
        if (!IsGroupAt(report, i)) {
            result += report[i++];
            continue;
        }
        uint32_t section = 0, offset = 0;
        ParseHexField(std::string_view(report).substr(i, 4), section);
        ParseHexField(std::string_view(report).substr(i + 5, 8), offset);
        const Key key(section, offset);
        std::string replacement = report.substr(i, 13);
        // upper_bound finds the first symbol past the address, so one step back is the nearest at
        // or below it. The begin test must come before the decrement, and the section test keeps a
        // symbol of a lower section from matching.
        auto symbol = symbols.upper_bound(key);
        if (symbol != symbols.begin() && (--symbol)->first.first == section) {
            replacement = Undecorate(symbol->second);
            // Both offsets are in the same section and the symbol's is not the larger, so the
            // unsigned subtraction cannot wrap.
            const uint32_t distance = offset - symbol->first.second;
            if (distance != 0) {
                char text[16];
                std::snprintf(text, sizeof text, "+0x%X", distance);
                replacement += text;
            }
        }
        // Same search as for the symbol, but independent of it: a group without a symbol keeps its
        // digits and may still gain a source line.
        auto line = lines.upper_bound(key);
        if (line != lines.begin() && (--line)->first.first == section) {
            char text[48];
            std::snprintf(text, sizeof text, " line %d +0x%X", line->second.line, offset - line->first.second);
            replacement += "\r\n    " + line->second.file + text;
        }
        result += replacement;
        // The whole group is consumed and its replacement is not scanned again, so digits in a
        // name or path are not taken for another group.
        i += 13;
    }
    return result;
}
