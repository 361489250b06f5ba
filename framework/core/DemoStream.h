// The demo command stream: every input message and every answer from the outside
// world that a recorded run consumed, as bit-packed commands stamped with the
// number of fixed updates between them. The application records into it while
// recording and plays it back command by command; this class writes and reads
// the commands and keeps the stream's header state.
//
// A command is a 4-bit gap (updates since the previous command), a 1-bit short
// flag, then a 1-bit short kind or a 5-bit DemoCommand number, then its payload.
// Gaps over 15 updates are filled with Idle commands.
#pragma once

#include "framework/core/Buffer.h"

#include <cstdint>
#include <string>
#include <vector>

// The numbers of the long commands. Numbers not listed are never written and
// carry no payload.
enum class DemoCommand : int32_t {
    MouseMove = 0,
    Activate = 1,
    Minimize = 2,
    KeyDown = 3,
    KeyUp = 4,
    Char = 5,
    Close = 6,
    MouseEnter = 7,
    MouseLeave = 8,
    LoadingDone = 9,
    RegistryRead = 11,
    RegistryWrite = 12,
    FileExists = 14,
    TransferResult = 17,
    BufferSync = 18,
    MouseWheel = 21,
    DisplayMode = 23,
    Idle = 31,
};

// The kinds of the short commands.
enum class DemoShortCommand : int32_t {
    SmallMouseMove = 0,
    MouseButton = 1,
};

// A named point of a recording.
struct DemoMarker {
    std::string name;
    int32_t updateCount = 0;
};

class DemoStream {
public:
    // The stream's bits (the application's demo buffer).
    Buffer& Bits() { return buffer; }
    const Buffer& Bits() const { return buffer; }

    // Replaces the stream with recorded bytes, ready to play from the start.
    void StartPlayback(const Buffer& commands);

    // Recording. Every writer first writes the gap to `updateCount`.
    void WriteGap(int32_t updateCount);
    void WriteShortHeader(int32_t updateCount, DemoShortCommand kind);
    void WriteLongHeader(int32_t updateCount, DemoCommand command);

    // The range of a long MouseMove's 12-bit unsigned fields, wide enough for a
    // window or screen of 4096 pixels a side. Points beyond it are written as its
    // nearest end: negative points, which only a drag under capture outside the
    // window makes, as 0.
    static constexpr int32_t kMousePointMin = 0;
    static constexpr int32_t kMousePointMax = 4095;
    static int32_t ClampMousePoint(int32_t value);

    // A mouse message's move from the last recorded point: a small move when both
    // changes are below 32 in size, a long MouseMove with the absolute point
    // otherwise, nothing when the point did not change. Both points are taken
    // clamped to the field's range, so a recorder that keeps the clamped point
    // as its last one replays exactly. True when written.
    bool WriteMouseMoveTo(int32_t updateCount, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
    void WriteSmallMouseMove(int32_t updateCount, int32_t dx, int32_t dy);
    void WriteMouseMove(int32_t updateCount, int32_t x, int32_t y);
    // button: 1 left, 2 left double, -1 right, -2 right double, 3 middle.
    void WriteMouseButton(int32_t updateCount, bool down, int32_t button);
    void WriteActivate(int32_t updateCount, bool active);
    void WriteMinimize(int32_t updateCount, bool minimized);
    void WriteKeyDown(int32_t updateCount, uint8_t key);
    void WriteKeyUp(int32_t updateCount, uint8_t key);
    void WriteChar(int32_t updateCount, char16_t character);
    // Close, MouseEnter, MouseLeave, LoadingDone, Idle: commands without payload.
    void WriteCommand(int32_t updateCount, DemoCommand command);
    void WriteRegistryRead(int32_t updateCount, bool success, uint32_t type, const std::vector<uint8_t>& data);
    void WriteRegistryWrite(int32_t updateCount, bool success);
    void WriteFileExists(int32_t updateCount, bool exists);
    void WriteTransferResult(int32_t updateCount, int32_t transferId, uint8_t result, const std::string& content);
    void WriteBufferSync(int32_t updateCount, const Buffer& value);
    // The wheel delta is stored as notches: delta / 120, truncated toward zero.
    void WriteMouseWheel(int32_t updateCount, int32_t wheelDelta);
    void WriteDisplayMode(int32_t updateCount, bool windowed, int32_t refreshRate);

    // Playback. Reads the next header when none is waiting and tells whether the
    // waiting command is due at `updateCount`. A header, or the fixed part of a
    // payload, that does not fit in the bits left (the last byte's zero padding)
    // ends the stream instead.
    bool PeekCommand(int32_t updateCount);
    // The waiting command has been taken; the next peek reads a new header.
    void ConsumeCommand() { needCommandHeader = true; }
    bool IsCommandWaiting() const { return !needCommandHeader && !ended; }
    // Nothing more can be played: the stream ended, or no command is waiting and
    // every bit has been read.
    bool IsExhausted() const { return ended || (needCommandHeader && buffer.IsExhausted()); }

    int32_t LastCommandUpdate() const { return lastCommandUpdate; }
    bool CommandIsShort() const { return commandIsShort; }
    int32_t CommandNumber() const { return commandNumber; }

    // Payload readers for the waiting command; the caller knows which one to use
    // (hooks read their own payload without checking the number). Each returns
    // false, with zero values, when the payload does not fit in the stream, which
    // then ends.
    bool TakeSmallMouseMove(int32_t& dx, int32_t& dy);
    bool TakeMouseButton(bool& down, int32_t& button);
    bool TakeMouseMove(int32_t& x, int32_t& y); // 0 to 4095
    bool TakeFlag(bool& flag); // Activate, RegistryWrite, FileExists
    bool TakeMinimize(bool& minimized);
    bool TakeKey(uint8_t& key); // KeyDown, KeyUp
    bool TakeChar(char16_t& character);
    bool TakeRegistryRead(bool& success, uint32_t& type, std::vector<uint8_t>& data);
    bool TakeTransferResult(int32_t& transferId, uint8_t& result, std::string& content);
    // Replaces the value's content with the recorded bytes.
    bool TakeBufferSync(Buffer& value);
    bool TakeMouseWheel(int32_t& notches);
    bool TakeDisplayMode(bool& windowed, int32_t& refreshRate);

    // The waiting command is the answer of a hook (registry, file test, transfer,
    // synced value) rather than input.
    bool IsAnswerWaiting() const;
    // Reads past the waiting answer, payload and all, and consumes it. For an
    // answer that no hook asked for: the playback has left the recorded course,
    // and it goes on without the answer rather than wait for a hook that never
    // comes.
    void DropAnswer();

private:
    bool Fits(int64_t bits) const;
    bool End();

    Buffer buffer;
    int32_t lastCommandUpdate = 0;
    bool needCommandHeader = true;
    bool commandIsShort = false;
    int32_t commandNumber = 0;
    bool ended = false;
};
