// Bit-granular writing and reading of Buffer.
#include "framework/core/Buffer.h"

#include <utility>

// Packs bytes, bit groups, integers and strings into a byte vector and takes them out again, with
// separate bit positions for writing and reading. The integer, string and block methods are built
// on PutByte and TakeByte, so they also work from a position inside a byte. The stream holds no
// type marks, so values must be taken in the order and widths in which they were put.
void Buffer::Reset()
{
    bytes.clear();
    bitLength = 0;
    readPosition = 0;
    writePosition = 0;
}

void Buffer::PutByte(uint8_t value)
{
    int shift = writePosition % 8;
    if (shift == 0) {
        bytes.push_back(value);
    } else {
        // At write position 3 the value 0xFF puts its low 5 bits into the current byte as 0xF8 and
        // its high 3 bits into a new byte as 0x07.
        bytes[writePosition / 8] |= static_cast<uint8_t>(value << shift);
        bytes.push_back(static_cast<uint8_t>(value >> (8 - shift)));
    }
    writePosition += 8;
    if (writePosition > bitLength)
        bitLength = writePosition;
}

void Buffer::PutBits(uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        // A byte is added only at a byte boundary and starts as 0, because the bits are then ORed
        // in one by one.
        if (writePosition % 8 == 0)
            bytes.push_back(0);
        if (value & (1u << i))
            bytes[writePosition / 8] |= static_cast<uint8_t>(1u << (writePosition % 8));
        ++writePosition;
    }
    if (writePosition > bitLength)
        bitLength = writePosition;
}

void Buffer::PutBool(bool value)
{
    PutByte(value ? 1 : 0);
}

void Buffer::PutInt16(uint16_t value)
{
    PutByte(static_cast<uint8_t>(value));
    PutByte(static_cast<uint8_t>(value >> 8));
}

void Buffer::PutInt32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        PutByte(static_cast<uint8_t>(value >> (8 * i)));
}

void Buffer::PutString(const std::string& text)
{
    PutInt16(static_cast<uint16_t>(text.size()));
    for (char c : text)
        PutByte(static_cast<uint8_t>(c));
}

void Buffer::PutBytes(const void* source, int count)
{
    const uint8_t* data = static_cast<const uint8_t*>(source);
    for (int i = 0; i < count; ++i)
        PutByte(data[i]);
}

void Buffer::AssignBytes(std::vector<uint8_t>&& source)
{
    bytes = std::move(source);
    // The limit of 268435455 bytes makes 2147483640 bits, which still fits the signed 32-bit
    // length.
    if (bytes.size() > static_cast<size_t>(kMaxBytes))
        bytes.resize(static_cast<size_t>(kMaxBytes));
    bitLength = static_cast<int32_t>(bytes.size()) * 8;
}

void Buffer::AssignBytes(const void* source, int count)
{
    const uint8_t* data = static_cast<const uint8_t*>(source);
    bytes.assign(data, data + (count > 0 ? count : 0));
    bitLength = static_cast<int32_t>(bytes.size()) * 8;
}

// Gives 0 past the end and leaves the read position where it was. From position 3 a byte spans two
// stored bytes, so both must exist.
uint8_t Buffer::TakeByte()
{
    // Tested against the stored bytes, not the bit length: the zero bits that
    // fill the last byte can be read.
    if ((static_cast<size_t>(readPosition) + 7) / 8 >= bytes.size())
        return 0;
    int shift = readPosition % 8;
    size_t at = static_cast<size_t>(readPosition) / 8;
    uint8_t value
        = shift == 0 ? bytes[at] : static_cast<uint8_t>((bytes[at] >> shift) | (bytes[at + 1] << (8 - shift)));
    readPosition += 8;
    return value;
}

uint32_t Buffer::TakeBits(int count, bool sign)
{
    uint32_t value = 0;
    int lastBit = 0;
    for (int i = 0; i < count; ++i) {
        if (static_cast<size_t>(readPosition) / 8 >= bytes.size())
            break;
        lastBit = (bytes[readPosition / 8] >> (readPosition % 8)) & 1;
        if (lastBit)
            value |= 1u << i;
        ++readPosition;
    }
    // The last bit read is the sign: the bits of 5 (101) become 0xFFFFFFFD, or -3. A count of 32
    // leaves nothing to fill, and a shift by 32 would be undefined.
    if (sign && lastBit && count < 32)
        value |= ~0u << count;
    return value;
}

bool Buffer::TakeBool()
{
    return TakeByte() != 0;
}

uint16_t Buffer::TakeInt16()
{
    // Two statements fix the order, low byte first; within one expression the order of the calls
    // would be unspecified.
    uint16_t low = TakeByte();
    uint16_t high = TakeByte();
    return static_cast<uint16_t>(low | (high << 8));
}

uint32_t Buffer::TakeInt32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(TakeByte()) << (8 * i);
    return value;
}

std::string Buffer::TakeString()
{
    // The length is signed here: 0x8000 and above gives an empty text and reads no further bytes.
    int16_t length = static_cast<int16_t>(TakeInt16());
    std::string text;
    for (int i = 0; i < length; ++i)
        text += static_cast<char>(TakeByte());
    return text;
}

void Buffer::TakeBytes(void* destination, int count)
{
    uint8_t* data = static_cast<uint8_t*>(destination);
    for (int i = 0; i < count; ++i)
        data[i] = TakeByte();
}
