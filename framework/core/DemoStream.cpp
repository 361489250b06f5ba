// Writing and reading the demo command stream.
#include "framework/core/DemoStream.h"

namespace {

// The gap field's width and its largest value belong together: four bits hold 0 to 15. PeekCommand
// reads the same width, so changing it makes existing recordings unreadable.
constexpr int kGapBits = 4;
constexpr int kMaxGap = 15;

// The bits a command's payload needs at least, known from its header.
int MinimumPayloadBits(bool isShort, int32_t number)
{
    // A small move is two 6-bit changes, 12 bits; a button is one down bit and a 3-bit number, 4
    // bits.
    if (isShort)
        return number == static_cast<int32_t>(DemoShortCommand::SmallMouseMove) ? 12 : 4;
    switch (static_cast<DemoCommand>(number)) {
    case DemoCommand::MouseMove:
        return 24;
    case DemoCommand::Activate:
    case DemoCommand::RegistryRead:
    case DemoCommand::RegistryWrite:
    case DemoCommand::FileExists:
        // One bit is enough for a failed RegistryRead, which stores nothing after its success
        // flag. TakeRegistryRead checks the rest of a successful one itself.
        return 1;
    case DemoCommand::Minimize:
    case DemoCommand::KeyDown:
    case DemoCommand::KeyUp:
    case DemoCommand::MouseWheel:
        return 8;
    case DemoCommand::Char:
        // The width bit and the narrowest character, 1 + 8.
        return 9;
    case DemoCommand::TransferResult:
        // The id, the result and the string's 16-bit length, which is there even when the string
        // is empty.
        return 32 + 8 + 16;
    case DemoCommand::BufferSync:
        return 32;
    case DemoCommand::DisplayMode:
        return 16;
    default:
        // Commands without payload and unlisted numbers need no bits beyond their header.
        return 0;
    }
}

} // namespace

void DemoStream::StartPlayback(const Buffer& commands)
{
    buffer = commands;
    buffer.Rewind();
    // The first command's gap counts from update 0.
    lastCommandUpdate = 0;
    needCommandHeader = true;
    commandIsShort = false;
    commandNumber = 0;
    ended = false;
}

void DemoStream::WriteGap(int32_t updateCount)
{
    // With the last command at 0 and updateCount at 40, this writes 15 and Idle, 15 and Idle, and
    // leaves a gap of 10. A gap of exactly 15 needs no filler. updateCount must not lie before
    // lastCommandUpdate, because the field is unsigned and playback only adds gaps.
    while (updateCount - lastCommandUpdate > kMaxGap) {
        buffer.PutBits(kMaxGap, kGapBits);
        lastCommandUpdate += kMaxGap;
        // The flag and number are written by hand because the gap is already out; WriteLongHeader
        // would put a second gap in front of them.
        buffer.PutBits(0, 1);
        buffer.PutBits(static_cast<uint32_t>(DemoCommand::Idle), 5);
    }
    // This gap has no command behind it yet, so the caller must write the flag and number next, as
    // both header writers do.
    buffer.PutBits(static_cast<uint32_t>(updateCount - lastCommandUpdate), kGapBits);
    lastCommandUpdate = updateCount;
}

void DemoStream::WriteShortHeader(int32_t updateCount, DemoShortCommand kind)
{
    WriteGap(updateCount);
    buffer.PutBits(1, 1);
    buffer.PutBits(static_cast<uint32_t>(kind), 1);
}

void DemoStream::WriteLongHeader(int32_t updateCount, DemoCommand command)
{
    WriteGap(updateCount);
    buffer.PutBits(0, 1);
    buffer.PutBits(static_cast<uint32_t>(command), 5);
}

int32_t DemoStream::ClampMousePoint(int32_t value)
{
    return value < kMousePointMin ? kMousePointMin : value > kMousePointMax ? kMousePointMax : value;
}

bool DemoStream::WriteMouseMoveTo(int32_t updateCount, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    // Clamping comes before the subtraction, so the change is the one playback can reproduce. A
    // move in x from 4090 to 4200 counts as 4090 to 4095 and is written as a small move of 5; one
    // from -50 to -10 is no change at all.
    fromX = ClampMousePoint(fromX), fromY = ClampMousePoint(fromY);
    toX = ClampMousePoint(toX), toY = ClampMousePoint(toY);
    int32_t dx = toX - fromX, dy = toY - fromY;
    if (dx == 0 && dy == 0)
        return false;
    // Both changes must fit a signed 6-bit field. 31 and -31 still go as a small move; 32 in
    // either direction sends the absolute point instead.
    if (dx > -32 && dx < 32 && dy > -32 && dy < 32)
        WriteSmallMouseMove(updateCount, dx, dy);
    else
        WriteMouseMove(updateCount, toX, toY);
    return true;
}

void DemoStream::WriteSmallMouseMove(int32_t updateCount, int32_t dx, int32_t dy)
{
    WriteShortHeader(updateCount, DemoShortCommand::SmallMouseMove);
    // A negative change goes in as its low six bits: -3 is stored as 111101, and the signed read
    // in TakeSmallMouseMove turns it back into -3.
    buffer.PutBits(static_cast<uint32_t>(dx), 6);
    buffer.PutBits(static_cast<uint32_t>(dy), 6);
}

void DemoStream::WriteMouseMove(int32_t updateCount, int32_t x, int32_t y)
{
    WriteLongHeader(updateCount, DemoCommand::MouseMove);
    buffer.PutBits(static_cast<uint32_t>(ClampMousePoint(x)), 12);
    buffer.PutBits(static_cast<uint32_t>(ClampMousePoint(y)), 12);
}

void DemoStream::WriteMouseButton(int32_t updateCount, bool down, int32_t button)
{
    WriteShortHeader(updateCount, DemoShortCommand::MouseButton);
    buffer.PutBits(down ? 1 : 0, 1);
    // Three signed bits hold -4 to 3, which covers the button codes from -2 to 3.
    buffer.PutBits(static_cast<uint32_t>(button), 3);
}

void DemoStream::WriteActivate(int32_t updateCount, bool active)
{
    WriteLongHeader(updateCount, DemoCommand::Activate);
    buffer.PutBits(active ? 1 : 0, 1);
}

void DemoStream::WriteMinimize(int32_t updateCount, bool minimized)
{
    WriteLongHeader(updateCount, DemoCommand::Minimize);
    // PutBool pairs with TakeBool, for which TakeMinimize checks eight bits, not the single bit of
    // WriteActivate. Changing one side alone would shift every command after it.
    buffer.PutBool(minimized);
}

void DemoStream::WriteKeyDown(int32_t updateCount, uint8_t key)
{
    WriteLongHeader(updateCount, DemoCommand::KeyDown);
    buffer.PutBits(key, 8);
}

void DemoStream::WriteKeyUp(int32_t updateCount, uint8_t key)
{
    WriteLongHeader(updateCount, DemoCommand::KeyUp);
    buffer.PutBits(key, 8);
}

void DemoStream::WriteChar(int32_t updateCount, char16_t character)
{
    WriteLongHeader(updateCount, DemoCommand::Char);
    buffer.PutBits(1, 1); // always wide when recording
    buffer.PutBits(character, 16);
}

void DemoStream::WriteCommand(int32_t updateCount, DemoCommand command)
{
    // Only for commands that MinimumPayloadBits lists with no payload. With any other, the reader
    // would take the next command's bits as the missing payload.
    WriteLongHeader(updateCount, command);
}

void DemoStream::WriteRegistryRead(int32_t updateCount, bool success, uint32_t type, const std::vector<uint8_t>& data)
{
    WriteLongHeader(updateCount, DemoCommand::RegistryRead);
    buffer.PutBits(success ? 1 : 0, 1);
    if (!success)
        return;
    buffer.PutBits(type, 32);
    // The size goes before the bytes so that the reader can check it against the stream first.
    buffer.PutBits(static_cast<uint32_t>(data.size()), 32);
    for (uint8_t byte : data)
        buffer.PutBits(byte, 8);
}

void DemoStream::WriteRegistryWrite(int32_t updateCount, bool success)
{
    WriteLongHeader(updateCount, DemoCommand::RegistryWrite);
    buffer.PutBits(success ? 1 : 0, 1);
}

void DemoStream::WriteFileExists(int32_t updateCount, bool exists)
{
    WriteLongHeader(updateCount, DemoCommand::FileExists);
    buffer.PutBits(exists ? 1 : 0, 1);
}

void DemoStream::WriteTransferResult(
    int32_t updateCount, int32_t transferId, uint8_t result, const std::string& content)
{
    WriteLongHeader(updateCount, DemoCommand::TransferResult);
    buffer.PutBits(static_cast<uint32_t>(transferId), 32);
    buffer.PutBits(result, 8);
    // For result 2 the content is dropped and playback yields an empty string. The string is still
    // written, since the reader expects its length field.
    buffer.PutString(result == 2 ? std::string() : content);
}

void DemoStream::WriteBufferSync(int32_t updateCount, const Buffer& value)
{
    WriteLongHeader(updateCount, DemoCommand::BufferSync);
    int count = value.ByteLength();
    buffer.PutBits(static_cast<uint32_t>(count), 32);
    const uint8_t* bytes = value.DataPointer();
    for (int i = 0; i < count; ++i)
        buffer.PutBits(bytes[i], 8);
}

void DemoStream::WriteMouseWheel(int32_t updateCount, int32_t wheelDelta)
{
    WriteLongHeader(updateCount, DemoCommand::MouseWheel);
    // The notches are kept as a signed byte: -240 becomes -2. A delta of 60 becomes 0, yet the
    // command is still written.
    buffer.PutBits(static_cast<uint32_t>(wheelDelta / 120), 8);
}

void DemoStream::WriteDisplayMode(int32_t updateCount, bool windowed, int32_t refreshRate)
{
    WriteLongHeader(updateCount, DemoCommand::DisplayMode);
    buffer.PutBool(windowed);
    buffer.PutBits(static_cast<uint32_t>(refreshRate), 8);
}

bool DemoStream::Fits(int64_t bits) const
{
    // The sum is done in 64 bits because callers pass a recorded 32-bit count times 8, which can
    // exceed 32 bits.
    return bits <= static_cast<int64_t>(buffer.BitLength()) - buffer.ReadPosition();
}

bool DemoStream::End()
{
    // Ending lasts until the next StartPlayback. The result is always false so that readers can
    // leave with "return End()".
    ended = true;
    buffer.SetReadPosition(buffer.BitLength());
    return false;
}

bool DemoStream::PeekCommand(int32_t updateCount)
{
    if (ended)
        return false;
    // A header is read once and then kept, so repeated peeks before its update only compare
    // numbers. The next header is read after ConsumeCommand.
    if (needCommandHeader) {
        // The zero bits that pad the last byte read as a long header with too few
        // bits behind it; they end the stream rather than play a mouse move.
        if (!Fits(kGapBits + 1))
            return End();
        int32_t gap = static_cast<int32_t>(buffer.TakeBits(kGapBits, false));
        bool isShort = buffer.TakeBits(1, false) == 1;
        int numberBits = isShort ? 1 : 5;
        if (!Fits(numberBits))
            return End();
        int32_t number = static_cast<int32_t>(buffer.TakeBits(numberBits, false));
        if (!Fits(MinimumPayloadBits(isShort, number)))
            return End();
        // The state changes only after all the checks, so a header that ends the stream leaves the
        // last command's update and number in place.
        lastCommandUpdate += gap;
        commandIsShort = isShort;
        commandNumber = number;
        needCommandHeader = false;
    }
    // The test is for equality: a command not consumed at its own update is never due again and
    // blocks those behind it. Several commands can share an update through gaps of 0, so a caller
    // peeks and consumes until this is false. Idle fillers come up here like other commands.
    return updateCount == lastCommandUpdate;
}

// Like the other readers, this takes only the payload. The caller must still call ConsumeCommand,
// or the next peek offers the same command with its payload already gone.
bool DemoStream::TakeSmallMouseMove(int32_t& dx, int32_t& dy)
{
    dx = dy = 0;
    if (ended || !Fits(12))
        return End();
    dx = static_cast<int32_t>(buffer.TakeBits(6, true));
    dy = static_cast<int32_t>(buffer.TakeBits(6, true));
    return true;
}

bool DemoStream::TakeMouseButton(bool& down, int32_t& button)
{
    down = false;
    button = 0;
    if (ended || !Fits(4))
        return End();
    down = buffer.TakeBits(1, false) == 1;
    button = static_cast<int32_t>(buffer.TakeBits(3, true));
    return true;
}

bool DemoStream::TakeMouseMove(int32_t& x, int32_t& y)
{
    x = y = 0;
    if (ended || !Fits(24))
        return End();
    x = static_cast<int32_t>(buffer.TakeBits(12, false));
    y = static_cast<int32_t>(buffer.TakeBits(12, false));
    return true;
}

bool DemoStream::TakeFlag(bool& flag)
{
    flag = false;
    if (ended || !Fits(1))
        return End();
    flag = buffer.TakeBits(1, false) == 1;
    return true;
}

bool DemoStream::TakeMinimize(bool& minimized)
{
    minimized = false;
    if (ended || !Fits(8))
        return End();
    minimized = buffer.TakeBool();
    return true;
}

bool DemoStream::TakeKey(uint8_t& key)
{
    key = 0;
    if (ended || !Fits(8))
        return End();
    key = static_cast<uint8_t>(buffer.TakeBits(8, false));
    return true;
}

bool DemoStream::TakeChar(char16_t& character)
{
    character = 0;
    if (ended || !Fits(1))
        return End();
    int bits = buffer.TakeBits(1, false) == 1 ? 16 : 8;
    // PeekCommand made sure of only nine bits, so a wide character needs this second check.
    if (!Fits(bits))
        return End();
    character = static_cast<char16_t>(buffer.TakeBits(bits, false));
    return true;
}

bool DemoStream::TakeRegistryRead(bool& success, uint32_t& type, std::vector<uint8_t>& data)
{
    success = false;
    type = 0;
    data.clear();
    if (ended || !Fits(1))
        return End();
    // A recorded failure is still a payload read in full: the return value is true while success
    // stays false.
    if (buffer.TakeBits(1, false) == 0)
        return true;
    if (!Fits(64))
        return End();
    type = buffer.TakeBits(32, false);
    uint32_t size = buffer.TakeBits(32, false);
    // The size is checked against the stream before anything is allocated.
    if (!Fits(static_cast<int64_t>(size) * 8)) {
        // The type was already read, so it is cleared again to keep the outputs zero on failure.
        type = 0;
        return End();
    }
    success = true;
    data.resize(size);
    for (uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(buffer.TakeBits(8, false));
    return true;
}

bool DemoStream::TakeTransferResult(int32_t& transferId, uint8_t& result, std::string& content)
{
    transferId = 0;
    result = 0;
    content.clear();
    if (ended || !Fits(56))
        return End();
    transferId = static_cast<int32_t>(buffer.TakeBits(32, false));
    result = static_cast<uint8_t>(buffer.TakeBits(8, false));
    // The length is only looked at here. The position is put back afterwards because TakeString
    // reads the length field itself.
    int32_t saved = buffer.ReadPosition();
    int16_t length = static_cast<int16_t>(buffer.TakeInt16());
    if (length > 0 && !Fits(static_cast<int64_t>(length) * 8)) {
        buffer.SetReadPosition(saved);
        transferId = 0;
        result = 0;
        return End();
    }
    buffer.SetReadPosition(saved);
    content = buffer.TakeString();
    return true;
}

bool DemoStream::TakeBufferSync(Buffer& value)
{
    if (ended || !Fits(32))
        return End();
    uint32_t count = buffer.TakeBits(32, false);
    if (!Fits(static_cast<int64_t>(count) * 8))
        return End();
    // The value is emptied only once all the bytes are known to be there, so on failure it keeps
    // its former content.
    value.Reset();
    for (uint32_t i = 0; i < count; ++i)
        value.PutByte(buffer.TakeByte());
    return true;
}

bool DemoStream::TakeMouseWheel(int32_t& notches)
{
    notches = 0;
    if (ended || !Fits(8))
        return End();
    // The result is in notches, not in the wheel delta given to WriteMouseWheel.
    notches = static_cast<int32_t>(buffer.TakeBits(8, true));
    return true;
}

bool DemoStream::TakeDisplayMode(bool& windowed, int32_t& refreshRate)
{
    windowed = false;
    refreshRate = 0;
    if (ended || !Fits(16))
        return End();
    windowed = buffer.TakeBool();
    refreshRate = static_cast<int32_t>(buffer.TakeBits(8, false));
    return true;
}

bool DemoStream::IsAnswerWaiting() const
{
    // Short and long commands share numbers, 1 being both MouseButton and Activate, so the flag is
    // tested before the number is read as a DemoCommand. The answer need not be due yet.
    if (!IsCommandWaiting() || commandIsShort)
        return false;
    switch (static_cast<DemoCommand>(commandNumber)) {
    case DemoCommand::RegistryRead:
    case DemoCommand::RegistryWrite:
    case DemoCommand::FileExists:
    case DemoCommand::TransferResult:
    case DemoCommand::BufferSync:
        return true;
    default:
        return false;
    }
}

void DemoStream::DropAnswer()
{
    if (!IsAnswerWaiting())
        return;
    switch (static_cast<DemoCommand>(commandNumber)) {
    case DemoCommand::RegistryRead: {
        bool success = false;
        uint32_t type = 0;
        std::vector<uint8_t> data;
        TakeRegistryRead(success, type, data);
        break;
    }
    case DemoCommand::TransferResult: {
        int32_t id = 0;
        uint8_t result = 0;
        std::string content;
        TakeTransferResult(id, result, content);
        break;
    }
    case DemoCommand::BufferSync: {
        Buffer value;
        TakeBufferSync(value);
        break;
    }
    // RegistryWrite and FileExists carry a single bit. A new kind of answer with another payload
    // needs its own case here, besides its entries in IsAnswerWaiting and MinimumPayloadBits.
    default: {
        bool flag = false;
        TakeFlag(flag);
        break;
    }
    }
    // This follows the payload read because the next header starts where that read stopped. If the
    // payload did not fit, the stream has ended and peeks stay false.
    ConsumeCommand();
}
