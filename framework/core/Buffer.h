// A growable byte store written and read at bit granularity. It carries the demo
// command stream and the bytes passed through it. Bit k of the stream is bit
// (k mod 8) of byte (k div 8), least significant first; integers are little-endian
// groups of 8 bits written at the current bit position, without alignment.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

class Buffer {
public:
    // The most bytes a buffer holds: its bit positions are 32-bit signed.
    static constexpr int32_t kMaxBytes = INT32_MAX / 8;

    Buffer() = default;
    virtual ~Buffer() = default;

    void Rewind() { readPosition = 0; }
    void Reset();

    void PutByte(uint8_t value);
    void PutBits(uint32_t value, int count); // the lowest `count` bits, lowest first
    void PutBool(bool value);
    void PutInt16(uint16_t value);
    void PutInt32(uint32_t value);
    void PutString(const std::string& text); // 16-bit length, then the bytes
    void PutBytes(const void* bytes, int count);
    void AssignBytes(const void* bytes, int count);
    // Takes the bytes themselves, without a copy (at most kMaxBytes are kept).
    void AssignBytes(std::vector<uint8_t>&& bytes);

    uint8_t TakeByte();
    uint32_t TakeBits(int count, bool sign);
    bool TakeBool();
    uint16_t TakeInt16();
    uint32_t TakeInt32();
    std::string TakeString();
    void TakeBytes(void* destination, int count);

    const uint8_t* DataPointer() const { return bytes.empty() ? nullptr : bytes.data(); }
    int ByteLength() const { return (bitLength + 7) / 8; }
    bool IsExhausted() const { return readPosition >= bitLength; }

    int32_t BitLength() const { return bitLength; }
    int32_t ReadPosition() const { return readPosition; }
    int32_t WritePosition() const { return writePosition; }
    void SetReadPosition(int32_t bits) { readPosition = bits; }

private:
    std::vector<uint8_t> bytes;
    int32_t bitLength = 0;
    int32_t readPosition = 0;
    int32_t writePosition = 0;
};
