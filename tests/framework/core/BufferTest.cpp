/*
 * Checks a bit-level buffer by writing fields and comparing either the raw bytes or the values
 * read back in the same order. Fields carry no type or width of their own, so a reader must repeat
 * the writer's sequence of calls. Writing appends at the end while reading moves a separate
 * position, which Rewind sets back without dropping the content.
 */
#include "framework/core/Buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Bytes(const Buffer& buffer)
{
    // DataPointer gives null for an empty buffer, as a later test checks, and that becomes an
    // empty vector.
    const uint8_t* data = buffer.DataPointer();
    return data ? std::vector<uint8_t>(data, data + buffer.ByteLength()) : std::vector<uint8_t>();
}

TEST(Buffer, BitsAndBytesPackLowestBitFirst)
{
    Buffer buffer;
    // 5 fills bits 0 to 2. The low five bits of 0xAB (01011) go above it: 0x0B << 3 | 5 = 0x5D.
    // The top three (101) start the next byte as 0x05.
    buffer.PutBits(5, 3);
    buffer.PutByte(0xAB);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t> { 0x5D, 0x05 }));
    EXPECT_EQ(buffer.BitLength(), 11);
    EXPECT_EQ(buffer.TakeBits(3, false), 5u);
    EXPECT_EQ(buffer.TakeByte(), 0xAB);
}

TEST(Buffer, SignedFieldsReadAsTwosComplement)
{
    Buffer buffer;
    buffer.PutBits(0x3F, 6);
    EXPECT_EQ(static_cast<int32_t>(buffer.TakeBits(6, true)), -1);
    buffer.Rewind();
    EXPECT_EQ(buffer.TakeBits(6, false), 63u);
    buffer.Reset();
    buffer.PutBits(0x10, 5); // -16 in five bits
    EXPECT_EQ(static_cast<int32_t>(buffer.TakeBits(5, true)), -16);
    buffer.Reset();
    buffer.PutBits(0x80000001u, 32);
    // A full 32-bit field has no higher bits left for the sign to fill.
    EXPECT_EQ(buffer.TakeBits(32, true), 0x80000001u);
}

TEST(Buffer, IntegersAreLittleEndianAtAnyBitPosition)
{
    Buffer buffer;
    buffer.PutInt32(258);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t> { 2, 1, 0, 0 }));

    Buffer shifted;
    // One leading bit pushes the later fields off the byte boundaries. 122 bits are written in
    // total, and IsExhausted at the end counts those rather than the 16 bytes holding them.
    shifted.PutBits(1, 1);
    shifted.PutInt16(0xBEEF);
    shifted.PutInt32(0xDEADBEEF);
    shifted.PutBool(true);
    shifted.PutString("fish");
    uint8_t raw[3] = { 9, 8, 7 };
    shifted.PutBytes(raw, 3);
    EXPECT_EQ(shifted.TakeBits(1, false), 1u);
    EXPECT_EQ(shifted.TakeInt16(), 0xBEEF);
    EXPECT_EQ(shifted.TakeInt32(), 0xDEADBEEFu);
    EXPECT_TRUE(shifted.TakeBool());
    EXPECT_EQ(shifted.TakeString(), "fish");
    uint8_t back[3] = {};
    shifted.TakeBytes(back, 3);
    EXPECT_EQ(back[0], 9);
    EXPECT_EQ(back[2], 7);
    EXPECT_TRUE(shifted.IsExhausted());
}

TEST(Buffer, EmptyAndExhaustedReadsGiveZeros)
{
    Buffer buffer;
    EXPECT_TRUE(buffer.IsExhausted());
    EXPECT_EQ(buffer.TakeByte(), 0);
    EXPECT_EQ(buffer.ReadPosition(), 0); // a failed byte read does not move
    EXPECT_EQ(buffer.DataPointer(), nullptr);
    EXPECT_EQ(buffer.ByteLength(), 0);
    EXPECT_EQ(buffer.TakeString(), "");

    for (int i = 0; i < 3; ++i)
        buffer.PutBits(1, 1);
    EXPECT_EQ(buffer.ByteLength(), 1);
    buffer.TakeBits(3, false);
    EXPECT_TRUE(buffer.IsExhausted());
    EXPECT_EQ(buffer.TakeBits(5, false), 0u); // the fill bits of the last byte can still be read
    EXPECT_EQ(buffer.ReadPosition(), 8);
    EXPECT_EQ(buffer.TakeBits(4, false), 0u); // past the bytes nothing moves
    EXPECT_EQ(buffer.ReadPosition(), 8);
}

TEST(Buffer, StringsCarryA16BitLength)
{
    Buffer buffer;
    buffer.PutString("");
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t> { 0, 0 }));
    EXPECT_EQ(buffer.TakeString(), "");

    Buffer tooLong;
    // 40000 as a signed 16-bit value is -25536.
    tooLong.PutString(std::string(40000, 'x')); // reads back as a negative length
    EXPECT_EQ(tooLong.TakeString(), "");
}

TEST(Buffer, AssignedBytesAreReadFromTheStart)
{
    const uint8_t data[] = { 0x34, 0x12, 0xFF };
    Buffer buffer;
    buffer.AssignBytes(data, 3);
    EXPECT_EQ(buffer.BitLength(), 24);
    EXPECT_EQ(buffer.TakeInt16(), 0x1234);
    EXPECT_EQ(buffer.TakeBits(8, true), 0xFFFFFFFFu);
    EXPECT_TRUE(buffer.IsExhausted());
}

} // namespace
