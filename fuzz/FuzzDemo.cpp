// libFuzzer target: the demo file reader, then the command stream it yields
// played to its end the way a playback takes it, command by command with every
// payload read. The input's bytes are also played as a bare command stream, so
// the stream is fuzzed without first passing the file's checks.
#include "FuzzFile.h"

#include "framework/core/DemoFile.h"
#include "framework/core/DemoStream.h"

#include <cstdlib>

namespace {

void TakePayload(DemoStream& stream)
{
    int32_t a = 0, b = 0;
    bool flag = false;
    uint8_t byte = 0;
    if (stream.CommandIsShort()) {
        if (stream.CommandNumber() == static_cast<int32_t>(DemoShortCommand::SmallMouseMove))
            stream.TakeSmallMouseMove(a, b);
        else
            stream.TakeMouseButton(flag, a);
        return;
    }
    switch (static_cast<DemoCommand>(stream.CommandNumber())) {
    case DemoCommand::MouseMove:
        stream.TakeMouseMove(a, b);
        if (a < 0 || a > 4095 || b < 0 || b > 4095)
            std::abort(); // mouse points are 12-bit unsigned
        break;
    case DemoCommand::Activate:
    case DemoCommand::RegistryWrite:
    case DemoCommand::FileExists:
        stream.TakeFlag(flag);
        break;
    case DemoCommand::Minimize:
        stream.TakeMinimize(flag);
        break;
    case DemoCommand::KeyDown:
    case DemoCommand::KeyUp:
        stream.TakeKey(byte);
        break;
    case DemoCommand::Char: {
        char16_t character = 0;
        stream.TakeChar(character);
        break;
    }
    case DemoCommand::RegistryRead: {
        uint32_t type = 0;
        std::vector<uint8_t> bytes;
        stream.TakeRegistryRead(flag, type, bytes);
        break;
    }
    case DemoCommand::TransferResult: {
        std::string content;
        stream.TakeTransferResult(a, byte, content);
        break;
    }
    case DemoCommand::BufferSync: {
        Buffer value;
        stream.TakeBufferSync(value);
        break;
    }
    case DemoCommand::MouseWheel:
        stream.TakeMouseWheel(a);
        break;
    case DemoCommand::DisplayMode:
        stream.TakeDisplayMode(flag, a);
        break;
    default:
        break; // commands without payload
    }
}

void Play(const Buffer& commands)
{
    DemoStream stream;
    stream.StartPlayback(commands);
    for (int32_t update = 0; !stream.IsExhausted(); ++update) {
        while (!stream.IsExhausted() && stream.PeekCommand(update)) {
            TakePayload(stream);
            stream.ConsumeCommand();
        }
        if (stream.IsCommandWaiting() && stream.LastCommandUpdate() < update)
            std::abort(); // a command was skipped
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Buffer bare;
    bare.PutBytes(data, static_cast<int>(size));
    Play(bare);

    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    DemoFileContents contents;
    std::string error;
    if (ReadDemoFile(input.Path(), "1.0", contents, error))
        Play(contents.commands);
    else if (error.empty())
        std::abort(); // a refusal always says why
    return 0;
}
