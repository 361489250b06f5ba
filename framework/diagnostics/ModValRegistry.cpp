// The live-constant registry: marker search, binding and the source reparse.
#include "framework/diagnostics/ModValRegistry.h"

#include "framework/platform/CodeAddresses.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Platform.h"
#include "framework/platform/TextEncoding.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace {

// An array of characters, not a string literal, so it has no closing null and sizeof gives exactly
// the 10 characters to compare.
constexpr char kMarkerText[] = { 'D', 'E', 'R', 'O', 'R', 'E', 'Z', 'I', 'Z', 'A' };
constexpr size_t kMarkerLength = sizeof kMarkerText;
// The binding byte and the four record bytes come before the marker text.
constexpr size_t kMarkerHead = 5;

// marker points at the binding byte, five bytes before the marker text; line is the line of the
// call when the program was compiled.
struct Entry {
    const unsigned char* marker;
    int line;
};

// entries is keyed by the ordinal from __COUNTER__, so walking it follows the order in which the
// calls were compiled. bound is set by BindMarker, and ReparseSourceFiles passes over files
// without it.
struct ModValFile {
    bool bound = false;
    std::map<int, Entry> entries;
};

// Joins the two halves of the mechanism: ScanRange fills files with the markers found in the
// image, while BindMarker gives a marker its record. A reparse writes new values into the records,
// and ModValRead takes them from there.
struct Registry {
    std::map<std::string, ModValFile> files;
    // Zero means that the image has not been scanned yet; ReparseSourceFiles then sets it from the
    // program file's time.
    int64_t newestSourceTime = 0;
    std::map<std::string, int> namedConstants;
    // Records live for the whole process: a bound marker holds its record's number.
    std::deque<std::unique_ptr<ModValRecord>> records;
};

// Built on first use, so a live constant read while other static objects are being constructed
// finds the registry ready.
Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Before the platform is started there are no dialogs to ask, so the text goes to standard error
// and the box's default answer is returned.
int ShowBox(const std::string& text, const std::string& caption, uint32_t type)
{
    const std::u16string wideText = platform::Utf8ToUtf16(text);
    const std::u16string wideCaption = platform::Utf8ToUtf16(caption);
    if (!platform::IsPlatformStarted()) {
        platform::WriteMessageBoxToStandardError(wideText, wideCaption);
        return platform::DefaultMessageBoxAnswer(type);
    }
    return platform::GetDialogs().MessageBox(platform::kNoWindow, wideText, wideCaption, type);
}

// Gives 0 when the time cannot be read, so a missing source file does not count as newer than the
// program.
int64_t FileTimeSeconds(const std::string& name)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(name, error);
    if (error)
        return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(time).time_since_epoch())
        .count();
}

// The image is read byte by byte across whole segments, padding included; the
// address sanitizer's view of globals has no say in that.
#if defined(__clang__) || defined(__GNUC__)
#define REEFCAST_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define REEFCAST_NO_SANITIZE_ADDRESS
#endif

// Stops at the null, at end or after 4096 characters, whichever comes first, so bytes that merely
// resemble a marker cannot make the read run on.
REEFCAST_NO_SANITIZE_ADDRESS std::string ReadMarkerText(const unsigned char* text, const unsigned char* end)
{
    std::string result;
    while (text < end && *text != 0 && result.size() < 4096)
        result += char(*text++);
    return result;
}

// The number is stored low byte first: 02 01 00 00 reads as 258. The access is volatile because
// the marker is a string literal whose bytes change at run time, and the compiler could otherwise
// assume their initial values.
uint32_t RecordNumber(const unsigned char* marker)
{
    const volatile unsigned char* bytes = marker;
    return uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 24;
}

struct PatchContext {
    unsigned char* marker;
    uint32_t number;
};

// Runs as the callback of WriteIntoImage, with a PatchContext as its context.
void WritePatch(void* context)
{
    auto* patch = static_cast<PatchContext*>(context);
    volatile unsigned char* bytes = patch->marker;
    bytes[1] = uint8_t(patch->number);
    bytes[2] = uint8_t(patch->number >> 8);
    bytes[3] = uint8_t(patch->number >> 16);
    bytes[4] = uint8_t(patch->number >> 24);
    // Cleared last: a zero here declares the marker bound, so the number must already be in place.
    // The volatile accesses keep this order.
    bytes[0] = 0;
}

// The record's index in the deque becomes the number written into the marker. The record is
// therefore added first, and removed again if the image cannot be written, which keeps numbers and
// indexes in step.
ModValRecord* PatchMarker(const unsigned char* marker)
{
    Registry& registry = GetRegistry();
    registry.records.push_back(std::make_unique<ModValRecord>());
    PatchContext patch { const_cast<unsigned char*>(marker), uint32_t(registry.records.size() - 1) };
    if (!platform::WriteIntoImage(marker, kMarkerHead, WritePatch, &patch)) {
        registry.records.pop_back();
        return nullptr;
    }
    return registry.records.back().get();
}

// The macro places a 1 in this byte and WritePatch turns it into 0. The read is volatile for the
// same reason as in RecordNumber.
bool IsBound(const unsigned char* marker)
{
    const volatile unsigned char* bytes = marker;
    return bytes[0] == 0;
}

// The argument of one call: a string, an integer or a floating-point number.
bool ParseArgument(const char* text, ModValRecord& parsed)
{
    parsed = ModValRecord {};
    if (ModValRegistry::ParseStringValue(text, parsed.textValue))
        return true;
    // Integers are tried before floating-point numbers. "3)" thus fills intValue and leaves
    // floatValue at 0, which the double form of ModValRead relies on; "2.5)" fails here at the
    // point and goes on to the next parser.
    if (ModValRegistry::ParseIntValue(text, parsed.intValue))
        return true;
    parsed.intValue = 0;
    if (ModValRegistry::ParseDoubleValue(text, parsed.floatValue))
        return true;
    return false;
}

// The format must hold "%s" followed by one "%d": the text is cut at "%s", and the rest is used as
// the format for the line number.
std::string Message(const char* format, const std::string& file, int line)
{
    char text[128];
    const std::string formatted = std::string(format);
    // The name goes in whole; only the line number is formatted.
    const size_t at = formatted.find("%s");
    std::snprintf(text, sizeof text, formatted.substr(at + 2).c_str(), line);
    return formatted.substr(0, at) + file + text;
}

// Re-reads one source file; false after an error message.
bool ReparseFile(const std::string& name, ModValFile& file)
{
    // Through the opener, within the source file's bound.
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileWithin(platform::files::kModValSource, name, bytes)) {
        ShowBox("ERROR: Unable to open " + name + " for reparsing.", "MODVAL ERROR!",
            platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    // The stream has its own copy of the text, so the raw bytes are released before the scan.
    bytes = {};
    // The cursor moves forward through the entries in step with the lines, so one pass over the
    // file serves every call.
    auto cursor = file.entries.begin();
    // These states outlive a line, so that calls inside comments and strings that span lines are
    // not taken for live ones.
    bool inString = false, inBlockComment = false, inLineComment = false;
    int lineNumber = 0;
    std::string line;
    while (std::getline(stream, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A closing backslash joins the next line on, which keeps a line comment or an open string
        // going.
        const bool continues = !line.empty() && line.back() == '\\';
        if (inLineComment) {
            inLineComment = continues;
            continue;
        }
        size_t i = 0;
        while (i < line.size()) {
            if (inBlockComment) {
                const size_t close = line.find("*/", i);
                if (close == std::string::npos) {
                    i = line.size();
                    break;
                }
                inBlockComment = false;
                i = close + 2;
                continue;
            }
            if (inString) {
                // The escaped character is skipped with its backslash, so \" does not close the
                // string. After a backslash at the line's end, i passes the size and the loop
                // stops with the string still open.
                if (line[i] == '\\')
                    i += 2;
                else if (line[i++] == '"')
                    inString = false;
                continue;
            }
            const char c = line[i];
            if (c == '"') {
                inString = true;
                ++i;
            } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
                inBlockComment = true;
                i += 2;
            } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
                inLineComment = continues;
                i = line.size();
            } else if (c == '(') {
                // The character before the M must exist and be no letter, so "= M(5)" counts and
                // "SUM(5)" does not. The numbered form is tested in the same way, one character
                // further back.
                const bool plain = i >= 2 && line[i - 1] == 'M' && !IsLetter(line[i - 2]);
                const bool numbered = i >= 3 && line[i - 1] >= '1' && line[i - 1] <= '9' && line[i - 2] == 'M'
                    && !IsLetter(line[i - 3]);
                if (plain || numbered) {
                    while (cursor != file.entries.end() && cursor->second.line < lineNumber)
                        ++cursor;
                    if (cursor != file.entries.end() && cursor->second.line == lineNumber) {
                        const unsigned char* marker = cursor->second.marker;
                        ++cursor;
                        ModValRecord parsed;
                        // The value must begin right after the parenthesis, as the parsers skip no
                        // blanks: "M( 5)" is an error. Calls handled before the error keep their
                        // new values.
                        if (!ParseArgument(line.c_str() + i + 1, parsed)) {
                            ShowBox(Message("ERROR in %s on line %d.  Parsing Error.", name, lineNumber),
                                "MODVAL ERROR", platform::MB_OK | platform::MB_ICONERROR);
                            return false;
                        }
                        // A call that has not run yet is bound here, so its first run already sees
                        // the edited value.
                        ModValRecord* record
                            = IsBound(marker) ? ModValRegistry::RecordOf(marker) : ModValRegistry::BindMarker(marker);
                        if (record) {
                            // All three values are replaced together, so one left from an earlier
                            // reparse cannot survive a change of the argument's kind.
                            record->intValue = parsed.intValue;
                            record->floatValue = parsed.floatValue;
                            record->textValue = parsed.textValue;
                            record->reparsed = true;
                        }
                    }
                }
                // Steps past the parenthesis alone, so the argument is scanned like other source
                // and a quoted one passes through the string state.
                ++i;
            } else {
                ++i;
            }
        }
        if (inString && !continues) {
            ShowBox(Message("ERROR in %s on line %d: Error parsing quotes", name, lineNumber), "MODVAL ERROR",
                platform::MB_OK | platform::MB_ICONERROR);
            return false;
        }
    }
    // Reached with a state still open when the file ends inside a block comment, or when its last
    // line ends in a backslash within a string or line comment.
    const char* failure = nullptr;
    if (inString)
        failure = "ERROR in %s on line %d: Error parsing quotes";
    else if (inBlockComment)
        failure = "ERROR in %s on line %d: Error parsing c comment";
    else if (inLineComment)
        failure = "ERROR in %s on line %d: Error parsing c++ comment";
    if (failure) {
        ShowBox(Message(failure, name, lineNumber), "MODVAL ERROR", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    return true;
}

} // namespace

// Returns the address of the marker text, not of the binding byte; ScanRange steps back over the
// head itself.
REEFCAST_NO_SANITIZE_ADDRESS const unsigned char* ModValRegistry::FindMarker(
    const unsigned char* start, const unsigned char* end)
{
    // Checked first, since end - kMarkerLength would otherwise lie before start.
    if (end - start < ptrdiff_t(kMarkerLength))
        return nullptr;
    const unsigned char* last = end - kMarkerLength;
    for (const unsigned char* at = start; at <= last; ++at) {
        if (*at != 'D')
            continue;
        size_t i = 1;
        while (i < kMarkerLength && at[i] == static_cast<unsigned char>(kMarkerText[i]))
            ++i;
        if (i == kMarkerLength)
            return at;
    }
    return nullptr;
}

bool ModValRegistry::SplitMarkerText(const char* text, std::string& file, int& ordinal, int& line)
{
    const size_t length = std::strlen(text);
    if (length == 0)
        return false;
    // Back from the end over digits and exactly one comma.
    size_t at = length - 1;
    int commas = 0;
    while (at > 0) {
        if (IsDigit(text[at])) {
            --at;
        } else if (text[at] == ',' && commas == 0) {
            ++commas;
            --at;
        } else {
            break;
        }
    }
    // The walk must have stopped at the comma that ends the file name, with at least one character
    // before it.
    if (at == length - 1 || at == 0 || text[at] != ',')
        return false;
    int values[2] = { 0, 0 };
    int which = 0;
    bool hasDigits[2] = { false, false };
    for (size_t i = at + 1; i < length; ++i) {
        if (text[i] == ',') {
            if (++which > 1)
                return false;
            continue;
        }
        // Tested before the multiplication: from 214748363 the largest next value is 2147483639,
        // still within an int.
        if (values[which] > (INT_MAX - 9) / 10)
            return false;
        values[which] = values[which] * 10 + (text[i] - '0');
        hasDigits[which] = true;
    }
    if (which != 1 || !hasDigits[0] || !hasDigits[1])
        return false;
    file.assign(text, at);
    ordinal = values[0];
    line = values[1];
    return true;
}

// Text that matches but is not followed by a name and two numbers is skipped, so chance matches in
// the image register nothing. The same file and ordinal found again replace the earlier entry.
bool ModValRegistry::ScanRange(const unsigned char* start, size_t length)
{
    const unsigned char* end = start + length;
    bool registered = false;
    for (const unsigned char* at = FindMarker(start, end); at; at = FindMarker(at + kMarkerLength, end)) {
        // Too close to the start for the five head bytes to lie inside the range.
        if (at - start < ptrdiff_t(kMarkerHead))
            continue;
        const std::string text = ReadMarkerText(at + kMarkerLength, end);
        std::string file;
        int ordinal = 0, line = 0;
        if (!SplitMarkerText(text.c_str(), file, ordinal, line))
            continue;
        GetRegistry().files[file].entries[ordinal] = Entry { at - kMarkerHead, line };
        registered = true;
    }
    return registered;
}

void ModValRegistry::ScanImage()
{
    // The search ends with the first segment that registers a marker; the segments after it are
    // not read.
    for (const platform::ImageSegment& segment : platform::ProgramImageSegments())
        if (ScanRange(segment.start, segment.length))
            break;
}

// Takes the address of the binding byte, so the text starts 5 + 10 = 15 bytes further on. Null
// means that the text does not split or the image could not be written, and the caller then keeps
// its compiled value.
ModValRecord* ModValRegistry::BindMarker(const unsigned char* marker)
{
    const std::string text = ReadMarkerText(marker + kMarkerHead + kMarkerLength, marker + kMarkerHead + 4096);
    std::string file;
    int ordinal = 0, line = 0;
    if (!SplitMarkerText(text.c_str(), file, ordinal, line))
        return nullptr;
    // Works before the image scan too: the file is created here without entries, and ScanRange
    // adds them to it later.
    GetRegistry().files[file].bound = true;
    return PatchMarker(marker);
}

ModValRecord* ModValRegistry::RecordOf(const unsigned char* marker)
{
    if (!IsBound(marker))
        return nullptr;
    Registry& registry = GetRegistry();
    const uint32_t number = RecordNumber(marker);
    // The range check turns a number without a record into null instead of an invalid index.
    return number < registry.records.size() ? registry.records[number].get() : nullptr;
}

// Reads up to the closing quote and sets value only on success. What follows the quote is not
// examined.
bool ModValRegistry::ParseStringValue(const char* text, std::string& value)
{
    if (*text != '"')
        return false;
    std::string result;
    for (++text; *text != '"'; ++text) {
        if (*text == 0)
            return false;
        if (*text == '\\') {
            // A backslash at the very end of the text brings the null here, which the default case
            // refuses before the loop could step past it.
            switch (*++text) {
            case '"':
                result += '"';
                break;
            case '\\':
                result += '\\';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            default:
                return false;
            }
            continue;
        }
        result += *text;
    }
    value = result;
    return true;
}

// Accepts a registered name, a hexadecimal number without a sign, or a decimal number with an
// optional minus. Numbers must end at the closing parenthesis, so "2.5)" and "1+2)" fail. On
// failure value is 0.
bool ModValRegistry::ParseIntValue(const char* text, int& value)
{
    value = 0;
    if (IsLetter(*text) || *text == '_') {
        const char* end = text;
        while (IsLetter(*end) || IsDigit(*end) || *end == '_')
            ++end;
        const auto& named = GetRegistry().namedConstants;
        auto found = named.find(std::string(text, end));
        if (found != named.end()) {
            value = found->second;
            return true;
        }
    }
    // An unregistered name also arrives here and fails, as its first character is neither a digit
    // nor the parenthesis.
    const char* at = text;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    int64_t result = 0;
    if (!negative && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        at += 2;
        int digits = 0;
        for (;; ++at, ++digits) {
            const char c = *at;
            int digit;
            if (IsDigit(c))
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            result = result * 16 + digit;
            // Up to 32 bits: a colour such as 0xFF00FF00 keeps its bits.
            if (result > 0xFFFFFFFFLL)
                return false;
        }
        if (*at != ')')
            return false;
        // Goes through uint32_t to keep the bit pattern: 0xFF00FF00 becomes -16711936.
        value = int(uint32_t(result));
        return true;
    }
    for (; IsDigit(*at); ++at) {
        result = result * 10 + (*at - '0');
        // The negative range reaches one further: -2147483648 is accepted and 2147483648 is
        // refused. Testing after each digit also keeps the 64-bit result from overflowing.
        if (result > int64_t(INT_MAX) + (negative ? 1 : 0))
            return false;
    }
    if (*at != ')')
        return false;
    value = int(negative ? -result : result);
    return true;
}

// Reads plain decimals with an optional minus and a closing f; exponents are refused. "2.5f)"
// gives 2 + 5 * 0.1 = 2.5.
bool ModValRegistry::ParseDoubleValue(const char* text, double& value)
{
    value = 0;
    const char* at = text;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    double result = 0;
    for (; IsDigit(*at); ++at)
        result = result * 10 + (*at - '0');
    if (*at == '.') {
        double weight = 1;
        for (++at; IsDigit(*at); ++at) {
            weight /= 10;
            result += (*at - '0') * weight;
        }
    }
    if (*at == 'f')
        ++at;
    if (*at != ')')
        return false;
    value = negative ? -result : result;
    return true;
}

void ModValRegistry::SetNamedConstant(const std::string& name, int value)
{
    GetRegistry().namedConstants[name] = value;
}

// The records are left alone, because bound markers in the image still hold their numbers. The
// zero time makes the next ReparseSourceFiles scan the image again.
void ModValRegistry::Clear()
{
    Registry& registry = GetRegistry();
    registry.files.clear();
    registry.newestSourceTime = 0;
    registry.namedConstants.clear();
}

// Returns true when every bound file parsed and at least one was newer than the newest time known.
// New values are applied even when it returns false, up to the point of an error.
bool ModValRegistry::ReparseSourceFiles()
{
    Registry& registry = GetRegistry();
    if (registry.newestSourceTime == 0) {
        // The program file's own time is the starting mark, so a source counts as changed when it
        // was saved after the program was written.
        registry.newestSourceTime = FileTimeSeconds(platform::ProgramFilePath());
        ScanImage();
    }
    bool changed = false;
    std::string parsedFiles;
    for (auto& [name, file] : registry.files) {
        if (!file.bound)
            continue;
        const int64_t time = FileTimeSeconds(name);
        if (time > registry.newestSourceTime) {
            // Raising the mark means that a second reparse without another save finds no change
            // and ends in the warning.
            registry.newestSourceTime = time;
            changed = true;
        }
        if (!parsedFiles.empty())
            parsedFiles += "\r\n  ";
        parsedFiles += name;
        if (!ReparseFile(name, file))
            return false;
    }
    if (changed)
        return true;
    ShowBox("WARNING: No file changes detected.  Files parsed: \r\n  " + (parsedFiles.empty() ? "none" : parsedFiles),
        "MODVAL WARNING!", platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

// The first call binds the marker, which also makes its source file eligible for a reparse. Until
// a reparse has reached this call, or if binding fails, the compiled value is returned.
int ModValRead(const char* marker, int value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(marker);
    ModValRecord* record = IsBound(bytes) ? ModValRegistry::RecordOf(bytes) : ModValRegistry::BindMarker(bytes);
    return record && record->reparsed ? record->intValue : value;
}

double ModValRead(const char* marker, double value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(marker);
    ModValRecord* record = IsBound(bytes) ? ModValRegistry::RecordOf(bytes) : ModValRegistry::BindMarker(bytes);
    if (!record || !record->reparsed)
        return value;
    // An edit may turn 2.5 into 3: the integer stands for the number then.
    return record->floatValue != 0 ? record->floatValue : double(record->intValue);
}

float ModValRead(const char* marker, float value)
{
    // Shares the double form, so an integer written in place of a fraction works here as well.
    return float(ModValRead(marker, double(value)));
}

// After a reparse the pointer refers to the record's own string. The next reparse assigns that
// string anew and may invalidate the pointer, so read it again at each use and do not keep it.
const char* ModValRead(const char* marker, const char* value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(marker);
    ModValRecord* record = IsBound(bytes) ? ModValRegistry::RecordOf(bytes) : ModValRegistry::BindMarker(bytes);
    return record && record->reparsed ? record->textValue.c_str() : value;
}
