// The constants of the pak archive format, shared by the reader (PakInterface)
// and the archive writer tool. Every byte of an archive, header and directory
// included, is stored XORed with the scramble byte.
//
// Layout (little-endian, plain values): magic, version, then directory entries
// { flags (bit 7 clear), name length, name, data size (32 bits), FILETIME
// (low 32 bits, high 32 bits) } ended by a flag byte with bit 7 set, then the
// entries' data back to back in directory order.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kPakScrambleByte = 0xF7;
constexpr uint32_t kPakMagic = 0xBAC04AC0;
constexpr uint32_t kPakVersion = 0;
constexpr uint8_t kPakEndOfDirectoryFlag = 0x80;
constexpr int kPakMaxNameLength = 255;
// The game's archive holds a few hundred files. A directory of more entries than
// this is refused whole: each entry costs a record of its own, and a small file of
// millions of 14-byte entries would otherwise take seconds and hundreds of
// megabytes to load.
constexpr size_t kPakMaxEntries = 65536;

inline uint8_t ScramblePakByte(uint8_t plain)
{
    return static_cast<uint8_t>(plain ^ kPakScrambleByte);
}
