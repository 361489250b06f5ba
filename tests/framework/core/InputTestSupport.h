// Helpers of the window-input and demo tests: a widget that logs every call the
// widget tree makes on it with the update it came in, and a reader that turns a
// recorded demo stream into readable lines.
#pragma once

#include "framework/core/DemoStream.h"
#include "framework/core/VelaAppBase.h"
#include "framework/widgets/Widget.h"

#include <functional>
#include <string>
#include <vector>

// A widget that fills the game area, takes the focus and logs the calls it gets
// as "u<update> <call> <arguments>".
class LoggingWidget : public Widget {
public:
    // The application pointer is kept, not owned. Log() dereferences it on every call, so it must
    // be valid whenever the widget receives one.
    explicit LoggingWidget(VelaAppBase* application)
        : application(application)
    {
        wantsFocus = true;
        SetBounds(0, 0, 2000, 2000);
    }

    // Reads updateCount at the moment of the call, so an entry carries the update in which the
    // call arrived. A move to 10,20 during update 3 gives "u3 move 10,20". Entries stay in call
    // order.
    void Log(const std::string& text) { log.push_back("u" + std::to_string(application->updateCount) + " " + text); }
    static std::string Point(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }

    void OnMouseMove(int32_t x, int32_t y) override { Log("move " + Point(x, y)); }
    void OnMouseDrag(int32_t x, int32_t y) override { Log("drag " + Point(x, y)); }
    // Logs before handing on to the base class, so that anything the base handler sets off on this
    // widget appears after this entry.
    void OnMouseDown(int32_t x, int32_t y, int code) override
    {
        Log("down " + Point(x, y) + " " + std::to_string(code));
        Widget::OnMouseDown(x, y, code);
    }
    void OnMouseUp(int32_t x, int32_t y, int code) override
    {
        Log("up " + Point(x, y) + " " + std::to_string(code));
        Widget::OnMouseUp(x, y, code);
    }
    void OnMouseWheel(int delta) override { Log("wheel " + std::to_string(delta)); }
    void OnMouseEnter() override { Log("enter"); }
    void OnMouseLeave() override { Log("leave"); }
    // The order is log, hook, base handler: the hook runs with its key already logged and before
    // Widget reacts to it. An empty std::function throws when called, hence the test.
    void OnKeyDown(uint32_t key) override
    {
        Log("keydown " + std::to_string(key));
        if (onKeyDown)
            onKeyDown(key);
        Widget::OnKeyDown(key);
    }
    void OnKeyUp(uint32_t key) override { Log("keyup " + std::to_string(key)); }
    // Written as its code number, so 'A' gives "char 65" and unprintable characters stay readable.
    void OnChar(char16_t character) override { Log("char " + std::to_string(static_cast<int>(character))); }

    VelaAppBase* application;
    std::vector<std::string> log;
    // Optional hook a test can set to act from inside a key press; left empty, OnKeyDown skips it.
    std::function<void(uint32_t)> onKeyDown;
};

// The commands of recorded bits, one line each: "u<update> <command> <payload>".
// Idle filler is left out.
inline std::vector<std::string> DecodeDemoStream(const Buffer& recorded)
{
    // Playback gets a local copy, since the recorded buffer is const. With a null data pointer
    // nothing is copied and playback starts on an empty buffer.
    Buffer bytes;
    if (recorded.DataPointer())
        bytes.PutBytes(recorded.DataPointer(), recorded.ByteLength());
    DemoStream stream;
    stream.StartPlayback(bytes);
    std::vector<std::string> lines;
    while (!stream.IsExhausted()) {
        // The end is tested again after the peek, because the peek may find no further command;
        // without that test a line would be built from none.
        stream.PeekCommand(0);
        if (stream.IsExhausted())
            break;
        std::string line = "u" + std::to_string(stream.LastCommandUpdate()) + " ";
        int32_t number = stream.CommandNumber();
        // Declared inside the loop, so no payload value carries over from the command before.
        int32_t a = 0, b = 0;
        bool flag = false;
        // Short and full commands are numbered by separate enums, so this must be settled before
        // the number is interpreted.
        if (stream.CommandIsShort()) {
            if (number == static_cast<int32_t>(DemoShortCommand::SmallMouseMove)) {
                stream.TakeSmallMouseMove(a, b);
                // "move" here and "MouseMove" below differ on purpose in the output: a test can
                // tell which encoding was recorded.
                line += "move " + std::to_string(a) + "," + std::to_string(b);
            } else {
                // Any short command that is not a small move is read as a button, with flag
                // choosing between press and release.
                stream.TakeMouseButton(flag, a);
                line += std::string(flag ? "press " : "release ") + std::to_string(a);
            }
        } else {
            switch (static_cast<DemoCommand>(number)) {
            case DemoCommand::MouseMove:
                stream.TakeMouseMove(a, b);
                line += "MouseMove " + std::to_string(a) + "," + std::to_string(b);
                break;
            case DemoCommand::Activate:
                stream.TakeFlag(flag);
                // A bool goes through std::to_string as 1 or 0.
                line += "Activate " + std::to_string(flag);
                break;
            case DemoCommand::Minimize:
                stream.TakeMinimize(flag);
                line += "Minimize " + std::to_string(flag);
                break;
            case DemoCommand::KeyDown:
            case DemoCommand::KeyUp: {
                uint8_t key = 0;
                stream.TakeKey(key);
                line += std::string(number == static_cast<int32_t>(DemoCommand::KeyDown) ? "KeyDown " : "KeyUp ")
                    + std::to_string(key);
                break;
            }
            case DemoCommand::Char: {
                char16_t character = 0;
                stream.TakeChar(character);
                line += "Char " + std::to_string(static_cast<int>(character));
                break;
            }
            case DemoCommand::Close:
                line += "Close";
                break;
            case DemoCommand::MouseEnter:
                line += "MouseEnter";
                break;
            case DemoCommand::MouseLeave:
                line += "MouseLeave";
                break;
            case DemoCommand::LoadingDone:
                line += "LoadingDone";
                break;
            // Type and data are taken from the stream but left out of the line, which shows the
            // flag alone.
            case DemoCommand::RegistryRead: {
                uint32_t type = 0;
                std::vector<uint8_t> data;
                stream.TakeRegistryRead(flag, type, data);
                line += "RegistryRead " + std::to_string(flag);
                break;
            }
            case DemoCommand::RegistryWrite:
                stream.TakeFlag(flag);
                line += "RegistryWrite " + std::to_string(flag);
                break;
            case DemoCommand::FileExists:
                stream.TakeFlag(flag);
                line += "FileExists " + std::to_string(flag);
                break;
            // Shows the length in bytes, not the content, so two different values of equal length
            // give the same line.
            case DemoCommand::BufferSync: {
                Buffer value;
                stream.TakeBufferSync(value);
                line += "BufferSync " + std::to_string(value.ByteLength());
                break;
            }
            case DemoCommand::MouseWheel:
                stream.TakeMouseWheel(a);
                line += "MouseWheel " + std::to_string(a);
                break;
            case DemoCommand::DisplayMode:
                stream.TakeDisplayMode(flag, a);
                line += "DisplayMode " + std::to_string(flag) + " " + std::to_string(a);
                break;
            // The continue goes back to the while loop and skips the shared consume and push_back
            // below, so the command has to be consumed here.
            case DemoCommand::Idle:
                stream.ConsumeCommand();
                continue;
            // An unlisted command shows its number alone; its payload is not taken.
            default:
                line += "Command " + std::to_string(number);
                break;
            }
        }
        stream.ConsumeCommand();
        lines.push_back(line);
    }
    return lines;
}
