// Small sound files built byte by byte for the audio tests: WAV files with any
// header fields, AU files, and the path of the Ogg fixtures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audiotest {

using Bytes = std::vector<uint8_t>;

// Writes the lowest `bytes` bytes, lowest first: 44100 (0xAC44) in two bytes is 44 AC. At most 4,
// the width of the value.
inline void PutLittle(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutBig(Bytes& out, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Reads exactly four characters, so shorter tags need their padding, as in "fmt ".
inline void PutTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

struct WavFields {
    uint32_t formatTag = 1;
    uint32_t channels = 1;
    uint32_t rate = 44100;
    uint32_t bits = 16;
    bool withFormat = true;
    // Any other value is written as it stands, which lets a test declare more or less data than
    // follows.
    uint32_t declaredDataSize = 0xFFFFFFFF; // all ones: the real size
};

inline Bytes MakeWav(const WavFields& fields, const Bytes& data)
{
    Bytes out;
    PutTag(out, "RIFF");
    // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
    PutLittle(out, uint32_t(data.size() + 36), 4);
    PutTag(out, "WAVE");
    if (fields.withFormat) {
        PutTag(out, "fmt ");
        PutLittle(out, 16, 4);
        PutLittle(out, fields.formatTag, 2);
        PutLittle(out, fields.channels, 2);
        PutLittle(out, fields.rate, 4);
        // Bytes per second, then bytes per frame: the defaults give 88200 and 2.
        PutLittle(out, fields.rate * fields.channels * fields.bits / 8, 4);
        PutLittle(out, fields.channels * fields.bits / 8, 2);
        PutLittle(out, fields.bits, 2);
    }
    PutTag(out, "data");
    PutLittle(out, fields.declaredDataSize == 0xFFFFFFFF ? uint32_t(data.size()) : fields.declaredDataSize, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// `count` 16-bit samples of one value.
inline Bytes Samples16(int16_t value, size_t count)
{
    Bytes out(count * 2);
    // memcpy keeps the machine's byte order, which matches WAV data on little-endian machines.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&out[i * 2], &value, 2);
    return out;
}

inline Bytes MakeAu(
    uint32_t offset, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels, const Bytes& data)
{
    Bytes out;
    PutTag(out, ".snd");
    PutBig(out, offset);
    PutBig(out, size);
    PutBig(out, encoding);
    PutBig(out, rate);
    PutBig(out, channels);
    // The header takes 24 bytes. A larger offset is filled up with zeros, while a smaller one cuts
    // nothing off and the data still starts at byte 24.
    out.resize(std::max<size_t>(out.size(), offset), 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline std::string Fixture(const std::string& name)
{
    return std::string(REEFCAST_AUDIO_FIXTURES) + "/" + name;
}

inline Bytes ReadFileBytes(const std::string& path)
{
    // Binary mode keeps line-end bytes unchanged on Windows. A file that cannot be opened gives no
    // bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string AsString(const Bytes& bytes)
{
    // Built from the range, so zero bytes inside are kept.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace audiotest
