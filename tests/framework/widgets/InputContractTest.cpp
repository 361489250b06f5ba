// What the edit field relies on of the platform's input, checked through both
// back-ends' translation: typed text arrives as characters, Ctrl+letter once as
// its control character, Backspace, Tab, Enter and Escape once per press as
// characters besides their key-downs, and letter keys also as key-downs. The SDL
// back-end's key numbers and the headless back-end's pushed events give the
// same records, which reach the field as the application hands them on.
#include "WidgetTestSupport.h"

#include "framework/platform/InputRecords.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "framework/platform/sdl/SdlKeys.h"
#include "framework/widgets/EditListener.h"
#include "framework/widgets/EditWidget.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace widgettest;

// One thing the user does: a key going down or up (by its SDL key code and scan
// code, with Ctrl held or not), or text typed.
struct UserInput {
    int32_t sdlKey = 0, sdlScan = 0;
    bool down = false, ctrl = false;
    const char* text = nullptr;
};

constexpr int32_t kSdlShift = 0x400000E1, kSdlCtrl = 0x400000E0, kSdlHome = 0x4000004A;

UserInput Down(int32_t key, int32_t scan, bool ctrl = false)
{
    return UserInput { key, scan, true, ctrl, nullptr };
}
UserInput Up(int32_t key, int32_t scan, bool ctrl = false)
{
    return UserInput { key, scan, false, ctrl, nullptr };
}
UserInput Text(const char* text)
{
    return UserInput { 0, 0, false, false, text };
}

// Types "Ab", "1" and "_", presses Backspace, selects with Shift+Home, cuts with
// Ctrl+X, pastes with Ctrl+V, then Enter and Escape.
const std::vector<UserInput> kSession = {
    Down(kSdlShift, 225),
    Down('a', 4),
    Text("A"),
    Up('a', 4),
    Up(kSdlShift, 225), //
    Down('b', 5),
    Text("b"),
    Up('b', 5), //
    Down('1', 30),
    Text("1"),
    Up('1', 30), //
    Down(kSdlShift, 225),
    Down('-', 45),
    Text("_"),
    Up('-', 45),
    Up(kSdlShift, 225), //
    Down(8, 42),
    Up(8, 42), //
    Down(kSdlShift, 225),
    Down(kSdlHome, 74),
    Up(kSdlHome, 74),
    Up(kSdlShift, 225), //
    Down(kSdlCtrl, 224, true),
    Down('x', 27, true),
    Up('x', 27, true), //
    Down('v', 25, true),
    Up('v', 25, true),
    Up(kSdlCtrl, 224, true), //
    Down(13, 40),
    Up(13, 40),
    Down(27, 41),
    Up(27, 41),
};

KeyEvent KeyOf(const UserInput& input)
{
    KeyEvent key;
    key.virtualKey = VirtualKeyFromSdl(input.sdlKey, input.sdlScan);
    key.down = input.down;
    key.ctrl = input.ctrl;
    return key;
}

// The SDL back-end posts these records for the session.
std::vector<MessageRecord> SdlRecords()
{
    std::vector<MessageRecord> records;
    bool ctrl = false;
    for (const UserInput& input : kSession) {
        std::vector<MessageRecord> made;
        if (input.text) {
            made = TextRecords(1, input.text, ctrl, false, false);
        } else {
            made = KeyRecords(1, KeyOf(input));
            ctrl = input.ctrl && !(input.sdlKey == kSdlCtrl && !input.down);
        }
        records.insert(records.end(), made.begin(), made.end());
    }
    return records;
}

// The headless back-end, given the same session, hands out these.
std::vector<MessageRecord> HeadlessRecords()
{
    std::string error;
    EXPECT_TRUE(StartPlatform(PlatformKind::Headless, error)) << error;
    HeadlessWindowSystem& windows = GetHeadlessPlatform()->HeadlessWindows();
    bool ctrl = false;
    for (const UserInput& input : kSession) {
        if (input.text) {
            windows.PushText(1, input.text, ctrl);
        } else {
            windows.PushKey(1, KeyOf(input));
            ctrl = input.ctrl && !(input.sdlKey == kSdlCtrl && !input.down);
        }
    }
    std::vector<MessageRecord> records;
    MessageRecord record;
    while (windows.PeekMessage(record))
        records.push_back(record);
    StopPlatform();
    return records;
}

struct Submissions : EditListener {
    void OnEditSubmitted(int, const std::u16string& text) override { submitted.push_back(text); }
    std::vector<std::u16string> submitted;
};

TEST(InputContractTest, BothBackEndsTypeIntoAnEditField)
{
    const std::vector<MessageRecord> sdl = SdlRecords(), headless = HeadlessRecords();
    ASSERT_EQ(sdl.size(), headless.size());
    for (size_t i = 0; i < sdl.size(); ++i) {
        EXPECT_EQ(sdl[i].message, headless[i].message) << i;
        EXPECT_EQ(sdl[i].wParam, headless[i].wParam) << i;
    }
    // Each of these presses types its character exactly once.
    std::vector<uintptr_t> characters;
    for (const MessageRecord& record : sdl)
        if (record.message == WM_CHAR)
            characters.push_back(record.wParam);
    EXPECT_EQ(characters, (std::vector<uintptr_t> { 'A', 'b', '1', '_', 8, 24, 22, 13, 27 }));

    FakeServices services;
    Tree tree(&services);
    Submissions submissions;
    EditWidget edit(1, &submissions);
    edit.SetBounds(0, 0, 200, 20);
    tree.manager.AddChild(&edit);
    tree.manager.SetFocus(&edit);
    std::vector<std::u16string> texts;
    for (const MessageRecord& record : headless) {
        // As the application hands the records on.
        if (record.message == WM_KEYDOWN)
            tree.manager.OnKeyDown(static_cast<uint32_t>(record.wParam));
        else if (record.message == WM_KEYUP)
            tree.manager.OnKeyUp(static_cast<uint32_t>(record.wParam));
        else if (record.message == WM_CHAR)
            tree.manager.OnChar(static_cast<char16_t>(record.wParam));
        if (texts.empty() || texts.back() != edit.text)
            texts.push_back(edit.text);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string> { u"", u"A", u"Ab", u"Ab1", u"Ab1_", u"Ab1", u"", u"Ab1" }));
    EXPECT_EQ(services.clipboard, "Ab1");
    EXPECT_EQ(submissions.submitted, (std::vector<std::u16string> { u"Ab1" }));
    tree.manager.RemoveAllChildren(false, false);
}

} // namespace
