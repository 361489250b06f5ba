// Parsing and writing the readable particle description.
#include "tools/psiwriter/ParticleDescription.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace {

// Converts particle effects between a readable text, one key per line, and a ParticleDescription,
// which holds one definition and an ordered list of records. ParseParticleDescription cleans each
// line and hands it to ParseLine, which either sets fields of the definition or appends a record.
// DescribeParticleFile writes the same keys back, and ReadParticleFileBytes fills the same
// structure from the binary form. The table from ScalarKeys serves both directions, so a key names
// the same fields when read and when written. Floats are written in the shortest form that reads
// back as the same value.
std::string FloatText(float value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The whole word has to be used up, so "1.5x" is refused, as are an empty word and a leading plus
// sign. The result does not depend on the locale.
bool ParseFloat(const std::string& word, float& value)
{
    const char* end = word.data() + word.size();
    auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// A number outside 32 bits, such as 2147483648, is refused rather than wrapped.
bool ParseInt(const std::string& word, int32_t& value)
{
    const char* end = word.data() + word.size();
    auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// The definition's float fields by key: each key names one to four fields.
std::map<std::string, std::vector<float ParticleDefinition::*>> ScalarKeys()
{
    using D = ParticleDefinition;
    // The order of the fields is the order of the values on the line: "size 4 1 0.5" sets
    // sizeStart to 4, sizeEnd to 1 and sizeVariation to 0.5.
    return {
        { "effect_lifetime", { &D::effectLifetime } },
        { "life", { &D::lifeMin, &D::lifeMax } },
        { "direction", { &D::direction } },
        { "spread", { &D::spread } },
        { "speed", { &D::speedMin, &D::speedMax } },
        { "gravity", { &D::gravityMin, &D::gravityMax } },
        { "radial", { &D::radialMin, &D::radialMax } },
        { "tangential", { &D::tangentialMin, &D::tangentialMax } },
        { "size", { &D::sizeStart, &D::sizeEnd, &D::sizeVariation } },
        { "spin", { &D::spinStart, &D::spinEnd, &D::spinVariation } },
        { "colour_variation", { &D::colourVariation } },
        { "alpha_variation", { &D::alphaVariation } },
    };
}

// The order in which a description is written.
const char* const kScalarOrder[] = { "effect_lifetime", "life", "direction", "spread", "speed", "gravity", "radial",
    "tangential", "size", "spin", "colour_variation", "alpha_variation" };

// Texts are written on one line: backslash, line breaks and other control or
// non-ASCII bytes are escaped as \\, \n and \xHH.
std::string EscapeText(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, so bytes from 0x80 up do not turn negative in the comparisons and in the
    // index into `digits`.
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            // Always two digits, which is what UnescapeText expects: a tab becomes \x09 and the
            // byte 0xE9 becomes \xE9.
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Appends to `out`, so the caller passes an empty string. On failure `out` keeps the part decoded
// before the broken escape.
bool UnescapeText(const std::string& text, std::string& out)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end has nothing to escape.
        if (i + 1 >= text.size())
            return false;
        const char next = text[++i];
        if (next == '\\') {
            out += '\\';
        } else if (next == 'n') {
            // `i` stands on the x here, so the two digits are at i + 1 and i + 2, and both must
            // lie within the text.
            out += '\n';
        } else if (next == 'x' && i + 2 < text.size()) {
            unsigned value = 0;
            auto result = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            // Both digits must have been read: "\x4g" stops after the 4 and is refused.
            if (result.ec != std::errc() || result.ptr != text.data() + i + 3)
                return false;
            out += char(value);
            // Steps over the digits; the loop's own increment then moves on to the next character.
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Keys that append a record are listed here, and those that set the definition outside the scalar
// table in the next list. A new key needs a place in one of them or in ScalarKeys, or ParseLine
// reports it as unknown before reaching its branch.
const char* const kRecordKeys[] = { "blend", "position", "text", "area", "path", "path_settings", "tag" };
const char* const kOtherKeys[] = { "emission_rate", "relative", "reserved", "colour_start", "colour_end" };

bool IsKnownKey(const std::string& key)
{
    for (const char* known : kRecordKeys)
        if (key == known)
            return true;
    for (const char* known : kOtherKeys)
        if (key == known)
            return true;
    return ScalarKeys().count(key) != 0;
}

// Splits at any run of whitespace, so the spacing between values does not matter. A blank line
// gives an empty list.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

bool ParseFloats(const std::vector<std::string>& words, std::vector<float>& values)
{
    // Starts at 1 because word 0 is the key. A key without values succeeds with an empty list, so
    // callers check the count themselves.
    for (size_t i = 1; i < words.size(); ++i) {
        float value;
        if (!ParseFloat(words[i], value))
            return false;
        values.push_back(value);
    }
    return true;
}

bool ParseInts(const std::vector<std::string>& words, std::vector<int32_t>& values)
{
    for (size_t i = 1; i < words.size(); ++i) {
        int32_t value;
        if (!ParseInt(words[i], value))
            return false;
        values.push_back(value);
    }
    return true;
}

// One line; an empty error means success.
std::string ParseLine(const std::string& line, ParticleDescription& out)
{
    const std::vector<std::string> words = Words(line);
    // The line must hold at least one word; the caller skips blank lines before it gets here.
    const std::string& key = words[0];
    const size_t count = words.size() - 1;
    ParticleDefinition& d = out.definition;
    // Built on the first call and kept for all later lines.
    static const auto scalars = ScalarKeys();
    if (!IsKnownKey(key))
        return "unknown key " + key;

    if (auto found = scalars.find(key); found != scalars.end()) {
        std::vector<float> values;
        if (!ParseFloats(words, values))
            return "a value of " + key + " is not a number";
        // The count must match exactly, and fields are assigned only after both checks, so a
        // refused line leaves the definition as it was.
        if (values.size() != found->second.size())
            return key + " takes " + std::to_string(found->second.size()) + " values";
        for (size_t i = 0; i < values.size(); ++i)
            d.*(found->second[i]) = values[i];
        return "";
    }
    if (key == "colour_start" || key == "colour_end") {
        std::vector<float> values;
        if (!ParseFloats(words, values) || values.size() != 4)
            return key + " takes 4 numbers (red, green, blue, alpha)";
        // Both colours are arrays of four floats in the order red, green, blue, alpha, so one loop
        // serves either.
        float* target = key == "colour_start" ? d.colourStart : d.colourEnd;
        for (size_t i = 0; i < 4; ++i)
            target[i] = values[i];
        return "";
    }
    if (key == "text") {
        // The rest of the line after one space, kept as written.
        ParticleRecord record;
        record.tag = uint8_t(ParticleRecordTag::Text);
        // Taken from the raw line, since splitting into words would lose the spacing. Just one
        // space after the key is dropped: with two spaces before "hi", the text is " hi". A bare
        // "text" gives an empty text.
        const size_t at = line.find("text") + 4;
        if (!UnescapeText(at < line.size() ? line.substr(at + 1) : std::string(), record.text))
            return "text has a broken escape (\\\\, \\n or \\xHH)";
        out.records.push_back(record);
        return "";
    }
    std::vector<int32_t> ints;
    // A position may have fractions, so its failure here is let through and its values are read
    // again as floats below. For the other keys that reach this point, `ints` now has exactly
    // `count` values.
    if (!ParseInts(words, ints)) {
        if (key != "position")
            return "a value of " + key + " is not a whole number";
    }
    // Checked before narrowing to a byte, where 256 would silently become 0.
    auto byteValue = [](int32_t value) { return value >= 0 && value <= 255; };
    if (key == "emission_rate" || key == "relative") {
        if (count != 1)
            return key + " takes 1 value";
        if (key == "emission_rate")
            d.emissionRate = ints[0];
        else if (byteValue(ints[0]))
            d.relative = uint8_t(ints[0]);
        else
            return "relative is a byte (0 to 255)";
        return "";
    }
    if (key == "reserved") {
        // The count is tested first, so the three values are only looked at when they exist.
        if (count != 3 || !byteValue(ints[0]) || !byteValue(ints[1]) || !byteValue(ints[2]))
            return "reserved takes 3 bytes";
        for (size_t i = 0; i < 3; ++i)
            d.reserved[i] = uint8_t(ints[i]);
        return "";
    }
    ParticleRecord record;
    if (key == "blend" || key == "tag") {
        if (count != 1 || !byteValue(ints[0]))
            return key + " takes 1 byte (0 to 255)";
        record.tag = key == "blend" ? uint8_t(ParticleRecordTag::Blend) : uint8_t(ints[0]);
        record.blend = key == "blend" ? uint8_t(ints[0]) : 0;
        // A tag up to PathSettings written this way would give a record without the fields that
        // belong to it, so those tags are accepted only through their own keys.
        if (key == "tag" && record.tag <= uint8_t(ParticleRecordTag::PathSettings))
            return "tag is for tags above 5; the others have their own keys";
    } else if (key == "position") {
        std::vector<float> values;
        if (!ParseFloats(words, values) || values.size() != 2)
            return "position takes 2 numbers";
        record.tag = uint8_t(ParticleRecordTag::StartPosition);
        record.position[0] = values[0];
        record.position[1] = values[1];
    } else if (key == "area" || key == "path") {
        // Numbers are taken two at a time: "area 0 0 10 5" gives the points (0, 0) and (10, 5). No
        // numbers at all is accepted and gives a record without points.
        if (count % 2 != 0)
            return key + " takes pairs of whole numbers";
        record.tag = uint8_t(key == "area" ? ParticleRecordTag::EmissionArea : ParticleRecordTag::Path);
        for (size_t i = 0; i < ints.size(); i += 2)
            record.points.push_back({ ints[i], ints[i + 1] });
    } else if (key == "path_settings") {
        if (count != 2)
            return "path_settings takes 2 whole numbers";
        record.tag = uint8_t(ParticleRecordTag::PathSettings);
        record.settings[0] = ints[0];
        record.settings[1] = ints[1];
    }
    // Records keep the order of their lines, and DescribeParticleFile writes them in that order.
    out.records.push_back(record);
    return "";
}

} // namespace

// Stops at the first bad line. `out` is reset at the start and then holds whatever the lines
// before the bad one set.
bool ParseParticleDescription(const std::string& text, ParticleDescription& out, std::string& error)
{
    out = ParticleDescription();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in a message matches the line in
        // the text.
        ++number;
        // Reading by line leaves the carriage return of a CRLF ending in place; without this it
        // would become part of a text record.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A comment runs to the end of the line, except in a text record.
        const bool isText = Words(line).size() > 0 && Words(line)[0] == "text";
        if (!isText) {
            const size_t hash = line.find('#');
            if (hash != std::string::npos)
                line.erase(hash);
        }
        // Tested after the comment is cut off, so a line with only a comment is skipped as well
        // and ParseLine gets at least one word.
        if (Words(line).empty())
            continue;
        const std::string message = ParseLine(line, out);
        if (!message.empty()) {
            error = "line " + std::to_string(number) + ": " + message;
            return false;
        }
    }
    return true;
}

// Writes the definition first and then the records, in the form ParseParticleDescription reads.
// Every scalar key is written, whatever its value.
std::string DescribeParticleFile(const ParticleDescription& description)
{
    const ParticleDefinition& d = description.definition;
    std::ostringstream out;
    out << "emission_rate " << d.emissionRate << "\n";
    const auto scalars = ScalarKeys();
    for (const char* key : kScalarOrder) {
        out << key;
        // The lookup throws when a key is not in the table, so each name in kScalarOrder must also
        // be in ScalarKeys.
        for (float ParticleDefinition::*field : scalars.at(key))
            out << " " << FloatText(d.*field);
        out << "\n";
        // `relative` and the two colours are not in the float table, so they are slipped in after
        // the key they are to follow.
        if (std::string(key) == "spread")
            out << "relative " << int(d.relative) << "\n";
        if (std::string(key) == "spin") {
            out << "colour_start";
            for (float value : d.colourStart)
                out << " " << FloatText(value);
            out << "\ncolour_end";
            for (float value : d.colourEnd)
                out << " " << FloatText(value);
            out << "\n";
        }
    }
    // Left out when all three bytes are zero. The casts to int make the bytes print as numbers,
    // where a uint8_t would print as a character.
    if (d.reserved[0] || d.reserved[1] || d.reserved[2])
        out << "reserved " << int(d.reserved[0]) << " " << int(d.reserved[1]) << " " << int(d.reserved[2]) << "\n";
    for (const ParticleRecord& record : description.records) {
        switch (static_cast<ParticleRecordTag>(record.tag)) {
        case ParticleRecordTag::Blend:
            out << "blend " << int(record.blend);
            break;
        case ParticleRecordTag::StartPosition:
            out << "position " << FloatText(record.position[0]) << " " << FloatText(record.position[1]);
            break;
        case ParticleRecordTag::Text:
            // Escaping keeps a text with line breaks on one line, and the single space written
            // after the key is the one the parser drops.
            out << "text " << EscapeText(record.text);
            break;
        case ParticleRecordTag::EmissionArea:
        case ParticleRecordTag::Path:
            // Both kinds carry a list of points and differ only in the key.
            out << (record.tag == uint8_t(ParticleRecordTag::Path) ? "path" : "area");
            for (const ParticlePoint& point : record.points)
                out << " " << point.x << " " << point.y;
            break;
        case ParticleRecordTag::PathSettings:
            out << "path_settings " << record.settings[0] << " " << record.settings[1];
            break;
        // Other tags are written as their number alone, which ParseLine accepts back for tags
        // above PathSettings.
        default:
            out << "tag " << int(record.tag);
            break;
        }
        out << "\n";
    }
    return out.str();
}

ParticleDescription ReadParticleFileBytes(const std::vector<uint8_t>& bytes)
{
    ParticleDescription description;
    MemoryParticleSource source(bytes.data(), bytes.size());
    // The definition has to be read before the records: both calls draw from the same source, and
    // the second goes on where the first stopped.
    ReadParticleDefinition(source, description.definition);
    bool blend = false;
    ReadParticleRecords(source, blend, &description.records);
    return description;
}
