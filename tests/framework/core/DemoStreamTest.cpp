/*
 * Checks the bit-packed stream that records user input and replays it by update number. The Write
 * calls store how many updates have passed since the previous command, followed by its kind and
 * payload. Playback starts from stored bytes and runs a loop: PeekCommand asks whether a command
 * is due, CommandIsShort and CommandNumber name it, the matching Take call reads its payload and
 * ConsumeCommand releases it. Two kinds of trouble at the end of a stream are covered as well:
 * padding bits in the last byte and payloads cut short.
 */
#include "framework/core/DemoStream.h"
#include "framework/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// What playback saw: the update at which each command came due and what it was.
struct Played {
    int32_t update;
    // Short and long commands are numbered separately: 1 is a mouse button when short and an
    // activation when long, so the number means nothing without this flag.
    bool isShort;
    int32_t number;
    bool operator==(const Played&) const = default;
};

// GoogleTest finds this by argument lookup and prints mismatched entries with it instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Played& p)
{
    return out << "{" << p.update << (p.isShort ? " short " : " long ") << p.number << "}";
}

// The stream as a file holds it: whole bytes, the last one padded with zeros.
Buffer AsStoredBytes(const Buffer& recorded)
{
    // PutBytes adds whole bytes, so the copy no longer knows where the recording's bits ended: 38
    // recorded bits become 40, and playback has to cope with the two extra ones.
    Buffer stored;
    stored.PutBytes(recorded.DataPointer(), recorded.ByteLength());
    return stored;
}

TEST(DemoStream, LongGapsAreFilledWithIdleCommands)
{
    DemoStream recording;
    recording.WriteKeyDown(40, 0x41);

    // The gap since the previous command has four bits, so it reaches 15 at most. 40 is therefore
    // split as 15 + 15 + 10: two Idle commands (number 31), then the key. A header is the gap, a 0
    // bit for a long command and five bits of number, so the total is 10 + 10 + 10 + 8 = 38 bits.
    Buffer expected;
    for (int i = 0; i < 2; ++i) {
        expected.PutBits(15, 4);
        expected.PutBits(0, 1);
        expected.PutBits(31, 5);
    }
    expected.PutBits(10, 4);
    expected.PutBits(0, 1);
    expected.PutBits(3, 5);
    expected.PutBits(0x41, 8);
    // An assertion, because the next check reads five bytes from both pointers and both buffers
    // must have them.
    ASSERT_EQ(recording.Bits().BitLength(), expected.BitLength());
    EXPECT_EQ(std::vector<uint8_t>(recording.Bits().DataPointer(), recording.Bits().DataPointer() + 5),
        std::vector<uint8_t>(expected.DataPointer(), expected.DataPointer() + 5));

    DemoStream playback;
    playback.StartPlayback(AsStoredBytes(recording.Bits()));
    std::vector<Played> played;
    uint8_t key = 0;
    // Running on to 60 shows that the fill bits after the key bring no further command.
    for (int32_t update = 0; update <= 60; ++update) {
        while (!playback.IsExhausted() && playback.PeekCommand(update)) {
            played.push_back({ update, playback.CommandIsShort(), playback.CommandNumber() });
            // The key code has to be taken, or its eight bits would be read as the next header.
            // Idle has no payload.
            if (playback.CommandNumber() == static_cast<int32_t>(DemoCommand::KeyDown)) {
                EXPECT_TRUE(playback.TakeKey(key));
            }
            playback.ConsumeCommand();
        }
    }
    EXPECT_EQ(played, (std::vector<Played> { { 15, false, 31 }, { 30, false, 31 }, { 40, false, 3 } }));
    EXPECT_EQ(key, 0x41);
    EXPECT_TRUE(playback.IsExhausted());
}

TEST(DemoStream, MouseMovesAreSmallOrLongByDistance)
{
    const struct {
        // A move is small when both differences lie within -31 to 31; one coordinate outside that
        // range is enough to make it long.
        int32_t toX, toY;
        bool written, isShort;
    } cases[] = {
        { 105, 97, true, true }, // (+5, -3)
        { 131, 69, true, true }, // (+31, -31): the largest small move
        { 132, 100, true, false }, // 32 in x
        { 100, 68, true, false }, // -32 in y
        { 140, 100, true, false }, // 40 pixels
        { 100, 100, false, false }, // no change, nothing written
    };
    for (const auto& c : cases) {
        DemoStream recording;
        EXPECT_EQ(recording.WriteMouseMoveTo(3, 100, 100, c.toX, c.toY), c.written);
        if (!c.written) {
            EXPECT_EQ(recording.Bits().BitLength(), 0);
            continue;
        }
        DemoStream playback;
        playback.StartPlayback(AsStoredBytes(recording.Bits()));
        ASSERT_TRUE(playback.PeekCommand(3));
        EXPECT_EQ(playback.CommandIsShort(), c.isShort);
        int32_t x = 0, y = 0;
        if (c.isShort) {
            EXPECT_EQ(playback.CommandNumber(), static_cast<int32_t>(DemoShortCommand::SmallMouseMove));
            ASSERT_TRUE(playback.TakeSmallMouseMove(x, y));
            // A small move holds the difference, so the starting point 100, 100 is added back.
            EXPECT_EQ(100 + x, c.toX);
            EXPECT_EQ(100 + y, c.toY);
        } else {
            EXPECT_EQ(playback.CommandNumber(), static_cast<int32_t>(DemoCommand::MouseMove));
            ASSERT_TRUE(playback.TakeMouseMove(x, y)); // the absolute point
            EXPECT_EQ(x, c.toX);
            EXPECT_EQ(y, c.toY);
        }
    }
}

TEST(DemoStream, LongMovesHoldPointsUpTo4095AndClampTheRest)
{
    // The fields are 12 bits unsigned: a window or screen wider or taller than
    // 2048 pixels replays its clicks in place. Negative points (a drag under
    // capture left of or above the window) are written as 0, points beyond the
    // range as 4095.
    const struct {
        int32_t toX, toY;
        int32_t readX, readY;
    } cases[] = {
        { 2048, 2100, 2048, 2100 },
        { 4095, 0, 4095, 0 },
        { 3840, 2160, 3840, 2160 },
        { -60, -40, 0, 0 },
        { -3000, 5000, 0, 4095 },
        { 4096, -1, 4095, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toX);
        DemoStream recording;
        // From 500, 500 the targets are more than 31 pixels away after clamping as well, so the
        // long form is used: -60, -40 becomes 0, 0, still 500 away.
        ASSERT_TRUE(recording.WriteMouseMoveTo(0, 500, 500, c.toX, c.toY));
        DemoStream playback;
        playback.StartPlayback(AsStoredBytes(recording.Bits()));
        ASSERT_TRUE(playback.PeekCommand(0));
        ASSERT_FALSE(playback.CommandIsShort());
        int32_t x = 0, y = 0;
        ASSERT_TRUE(playback.TakeMouseMove(x, y));
        EXPECT_EQ(x, c.readX);
        EXPECT_EQ(y, c.readY);
    }
    // Both points are taken clamped: a move between two points beyond the range
    // is no move, one back into the range a small one.
    DemoStream recording;
    EXPECT_FALSE(recording.WriteMouseMoveTo(0, -3000, 10, -20, 10));
    // After clamping, x goes from 0 to 8, a difference of 8, although the raw points are 3008
    // apart.
    EXPECT_TRUE(recording.WriteMouseMoveTo(0, -3000, 10, 8, 10));
    DemoStream playback;
    playback.StartPlayback(AsStoredBytes(recording.Bits()));
    ASSERT_TRUE(playback.PeekCommand(0));
    EXPECT_TRUE(playback.CommandIsShort());
}

TEST(DemoStream, EveryCommandReadsBackItsPayload)
{
    DemoStream recording;
    Buffer synced;
    synced.PutString("clipboard");
    recording.WriteMouseButton(0, true, -2);
    recording.WriteActivate(1, true);
    recording.WriteMinimize(1, true);
    recording.WriteKeyUp(2, 0xBA);
    recording.WriteChar(2, 0x263A);
    recording.WriteCommand(2, DemoCommand::Close);
    recording.WriteCommand(3, DemoCommand::MouseEnter);
    recording.WriteCommand(3, DemoCommand::MouseLeave);
    recording.WriteCommand(4, DemoCommand::LoadingDone);
    recording.WriteRegistryRead(4, true, 3, { 1, 2, 250 });
    // The failed read is given data too, to show that playback does not hand it back.
    recording.WriteRegistryRead(4, false, 3, { 1 });
    recording.WriteRegistryWrite(5, false);
    recording.WriteFileExists(5, true);
    recording.WriteTransferResult(5, 77, 1, "answer");
    // With this result code the content is not handed back, unlike for result 1 above.
    recording.WriteTransferResult(5, 78, 2, "dropped");
    recording.WriteBufferSync(6, synced);
    // The wheel is stored in whole steps of 120: -240 reads back as -2, and 60 as 0.
    recording.WriteMouseWheel(6, -240);
    recording.WriteMouseWheel(6, 60);
    recording.WriteDisplayMode(7, true, 85);

    DemoStream playback;
    playback.StartPlayback(AsStoredBytes(recording.Bits()));
    // Consumes the command before the caller takes the payload. That works because the payload
    // bits stay unread until a Take call, which must come before the next PeekCommand. A failed
    // ASSERT_TRUE leaves the lambda but not the test.
    auto next = [&](int32_t update, bool isShort, int32_t number) {
        ASSERT_TRUE(playback.PeekCommand(update));
        EXPECT_EQ(playback.CommandIsShort(), isShort);
        EXPECT_EQ(playback.CommandNumber(), number);
        playback.ConsumeCommand();
    };
    auto nextLong = [&](int32_t update, DemoCommand command) { next(update, false, static_cast<int32_t>(command)); };

    bool flag = false;
    int32_t value = 0;
    next(0, true, static_cast<int32_t>(DemoShortCommand::MouseButton));
    ASSERT_TRUE(playback.TakeMouseButton(flag, value));
    EXPECT_TRUE(flag);
    EXPECT_EQ(value, -2);
    nextLong(1, DemoCommand::Activate);
    ASSERT_TRUE(playback.TakeFlag(flag));
    EXPECT_TRUE(flag);
    nextLong(1, DemoCommand::Minimize);
    ASSERT_TRUE(playback.TakeMinimize(flag));
    EXPECT_TRUE(flag);
    nextLong(2, DemoCommand::KeyUp);
    uint8_t key = 0;
    ASSERT_TRUE(playback.TakeKey(key));
    EXPECT_EQ(key, 0xBA);
    nextLong(2, DemoCommand::Char);
    char16_t character = 0;
    ASSERT_TRUE(playback.TakeChar(character));
    EXPECT_EQ(character, 0x263A);
    nextLong(2, DemoCommand::Close);
    nextLong(3, DemoCommand::MouseEnter);
    nextLong(3, DemoCommand::MouseLeave);
    nextLong(4, DemoCommand::LoadingDone);
    nextLong(4, DemoCommand::RegistryRead);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(playback.TakeRegistryRead(flag, type, data));
    EXPECT_TRUE(flag);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(data, (std::vector<uint8_t> { 1, 2, 250 }));
    nextLong(4, DemoCommand::RegistryRead);
    ASSERT_TRUE(playback.TakeRegistryRead(flag, type, data));
    EXPECT_FALSE(flag);
    // The vector still held 1, 2, 250 from the read before, so a failed read has to clear it.
    EXPECT_TRUE(data.empty());
    nextLong(5, DemoCommand::RegistryWrite);
    ASSERT_TRUE(playback.TakeFlag(flag));
    EXPECT_FALSE(flag);
    nextLong(5, DemoCommand::FileExists);
    ASSERT_TRUE(playback.TakeFlag(flag));
    EXPECT_TRUE(flag);
    int32_t id = 0;
    uint8_t result = 0;
    std::string content;
    nextLong(5, DemoCommand::TransferResult);
    ASSERT_TRUE(playback.TakeTransferResult(id, result, content));
    EXPECT_EQ(id, 77);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(content, "answer");
    nextLong(5, DemoCommand::TransferResult);
    ASSERT_TRUE(playback.TakeTransferResult(id, result, content));
    EXPECT_EQ(id, 78);
    EXPECT_EQ(content, "");
    nextLong(6, DemoCommand::BufferSync);
    Buffer restored;
    // The byte 99 has to be replaced, not added to: left in front, it would become part of the
    // string's length.
    restored.PutByte(99);
    ASSERT_TRUE(playback.TakeBufferSync(restored));
    restored.Rewind();
    EXPECT_EQ(restored.TakeString(), "clipboard");
    EXPECT_TRUE(restored.IsExhausted());
    nextLong(6, DemoCommand::MouseWheel);
    ASSERT_TRUE(playback.TakeMouseWheel(value));
    EXPECT_EQ(value, -2);
    nextLong(6, DemoCommand::MouseWheel);
    ASSERT_TRUE(playback.TakeMouseWheel(value));
    EXPECT_EQ(value, 0);
    nextLong(7, DemoCommand::DisplayMode);
    ASSERT_TRUE(playback.TakeDisplayMode(flag, value));
    EXPECT_TRUE(flag);
    EXPECT_EQ(value, 85);

    EXPECT_FALSE(playback.PeekCommand(7));
    EXPECT_TRUE(playback.IsExhausted());
}

TEST(DemoStream, ACommandIsNotDueBeforeItsUpdate)
{
    DemoStream recording;
    recording.WriteCommand(5, DemoCommand::Close);
    DemoStream playback;
    playback.StartPlayback(AsStoredBytes(recording.Bits()));
    // Looking too early still decodes the header and keeps it waiting, which is why
    // LastCommandUpdate already gives 5 and the stream is not exhausted. Peeking again at 5
    // returns the same command instead of reading another.
    EXPECT_FALSE(playback.PeekCommand(4));
    EXPECT_TRUE(playback.IsCommandWaiting());
    EXPECT_FALSE(playback.IsExhausted());
    EXPECT_EQ(playback.LastCommandUpdate(), 5);
    EXPECT_TRUE(playback.PeekCommand(5));
    playback.ConsumeCommand();
    EXPECT_FALSE(playback.IsCommandWaiting());
}

TEST(DemoStream, PaddingBitsEndTheStreamInsteadOfPlayingAMove)
{
    // Streams whose last byte carries 0 to 7 padding bits: small moves are 18 bits,
    // an activation 11, an Idle 10 and a key 18.
    std::set<int> paddings;
    // With no activation the total is 18 * moves + 28 bits, padded by 4, 2, 0 or 6 bits. An
    // activation adds 11 and gives 1, 7, 5 or 3. Four moves add 72 bits, nine whole bytes, so the
    // pattern repeats.
    for (int activations = 0; activations < 2; ++activations) {
        for (int moves = 0; moves < 8; ++moves) {
            DemoStream recording;
            for (int i = 0; i < moves; ++i)
                recording.WriteSmallMouseMove(i, 1, 1);
            for (int i = 0; i < activations; ++i)
                recording.WriteActivate(10, false);
            recording.WriteKeyDown(30, 7);
            paddings.insert(recording.Bits().ByteLength() * 8 - recording.Bits().BitLength());

            DemoStream playback;
            playback.StartPlayback(AsStoredBytes(recording.Bits()));
            int commands = 0;
            for (int32_t update = 0; update < 60; ++update) {
                while (!playback.IsExhausted() && playback.PeekCommand(update)) {
                    ++commands;
                    int32_t number = playback.CommandNumber();
                    // Zeros read as gap 0, long, number 0, which is a MouseMove due at once. At
                    // most 7 padding bits follow the key, fewer than the 10 of a long header, so
                    // they cannot hold a whole command.
                    EXPECT_FALSE(!playback.CommandIsShort() && number == static_cast<int32_t>(DemoCommand::MouseMove))
                        << "at update " << update << " with " << moves << " moves";
                    int32_t dx, dy;
                    uint8_t key;
                    bool flag;
                    if (playback.CommandIsShort()) {
                        playback.TakeSmallMouseMove(dx, dy);
                    } else if (number == static_cast<int32_t>(DemoCommand::KeyDown)) {
                        playback.TakeKey(key);
                    } else if (number == static_cast<int32_t>(DemoCommand::Activate)) {
                        playback.TakeFlag(flag);
                    }
                    playback.ConsumeCommand();
                }
            }
            // The moves, the activations, one Idle before the key (gap 20 or 30), the key.
            EXPECT_EQ(commands, moves + activations + 2) << moves << " moves";
            EXPECT_TRUE(playback.IsExhausted());
            EXPECT_FALSE(playback.IsCommandWaiting());
        }
    }
    EXPECT_EQ(paddings, (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST(DemoStream, APayloadCutShortEndsTheStream)
{
    // A MouseMove header with only 8 of its 24 payload bits.
    Buffer cut;
    cut.PutBits(0, 4);
    cut.PutBits(0, 1);
    cut.PutBits(0, 5);
    cut.PutBits(0xFF, 8);
    DemoStream playback;
    playback.StartPlayback(cut);
    // The fixed 24-bit payload is checked while peeking, so the command is not reported at all and
    // the rest of the stream is given up.
    EXPECT_FALSE(playback.PeekCommand(0));
    EXPECT_TRUE(playback.IsExhausted());
    EXPECT_EQ(playback.LastCommandUpdate(), 0);

    // A registry read that claims more data than the stream holds allocates nothing.
    DemoStream recording;
    recording.WriteRegistryRead(0, true, 1, { 1, 2, 3 });
    Buffer claimed;
    // Gap 0, long, number 11 (RegistryRead), success 1, type 1, then a length of 0xFFFFFFF0 with
    // one byte behind it.
    claimed.PutBits(0, 4);
    claimed.PutBits(0, 1);
    claimed.PutBits(11, 5);
    claimed.PutBits(1, 1);
    claimed.PutBits(1, 32);
    claimed.PutBits(0xFFFFFFF0u, 32);
    claimed.PutBits(0xAB, 8);
    playback.StartPlayback(claimed);
    // Here the size is part of the payload, so peeking succeeds and the failure comes from the
    // Take call.
    ASSERT_TRUE(playback.PeekCommand(0));
    // Starts as true so that the failed call must clear it.
    bool success = true;
    uint32_t type = 9;
    std::vector<uint8_t> data;
    EXPECT_FALSE(playback.TakeRegistryRead(success, type, data));
    EXPECT_FALSE(success);
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(playback.IsExhausted());
    EXPECT_FALSE(playback.PeekCommand(0));

    // A buffer sync with a count past the end leaves the value alone.
    Buffer sync;
    sync.PutBits(0, 4);
    sync.PutBits(0, 1);
    sync.PutBits(18, 5);
    sync.PutBits(1000, 32);
    playback.StartPlayback(sync);
    ASSERT_TRUE(playback.PeekCommand(0));
    Buffer value;
    value.PutByte(5);
    EXPECT_FALSE(playback.TakeBufferSync(value));
    EXPECT_EQ(value.ByteLength(), 1);
}

TEST(DemoStream, RecordedSequencesReplayExactly)
{
    RandomGenerator random;
    random.SetSeed(4357);
    for (int round = 0; round < 50; ++round) {
        DemoStream recording;
        std::vector<Played> written;
        int32_t update = 0;
        int count = 1 + static_cast<int>(random.Next() % 30);
        for (int i = 0; i < count; ++i) {
            // Steps of 0 to 39 can put several commands on one update and can leave gaps over 15,
            // which need Idle commands; 39 takes two, as 15 + 15 + 9.
            update += static_cast<int32_t>(random.Next() % 40);
            switch (random.Next() % 4) {
            case 0:
                recording.WriteSmallMouseMove(update, -3, 4);
                written.push_back({ update, true, 0 });
                break;
            case 1:
                recording.WriteMouseButton(update, false, 3);
                written.push_back({ update, true, 1 });
                break;
            case 2:
                recording.WriteCommand(update, DemoCommand::MouseEnter);
                written.push_back({ update, false, 7 });
                break;
            default:
                recording.WriteActivate(update, true);
                written.push_back({ update, false, 1 });
                break;
            }
        }
        DemoStream playback;
        playback.StartPlayback(AsStoredBytes(recording.Bits()));
        std::vector<Played> played;
        for (int32_t u = 0; u <= update + 20; ++u) {
            while (!playback.IsExhausted() && playback.PeekCommand(u)) {
                // Idle commands are added by the writer to fill gaps and are not in the expected
                // list, so they are left out here but still consumed.
                if (!(playback.CommandNumber() == static_cast<int32_t>(DemoCommand::Idle)
                        && !playback.CommandIsShort()))
                    played.push_back({ u, playback.CommandIsShort(), playback.CommandNumber() });
                int32_t a, b;
                bool flag;
                // MouseEnter and Idle carry no payload, so they fall through.
                if (playback.CommandIsShort() && playback.CommandNumber() == 0)
                    playback.TakeSmallMouseMove(a, b);
                else if (playback.CommandIsShort())
                    playback.TakeMouseButton(flag, a);
                else if (playback.CommandNumber() == static_cast<int32_t>(DemoCommand::Activate))
                    playback.TakeFlag(flag);
                playback.ConsumeCommand();
            }
        }
        EXPECT_EQ(played, written) << "round " << round;
        EXPECT_TRUE(playback.IsExhausted());
    }
}

} // namespace
