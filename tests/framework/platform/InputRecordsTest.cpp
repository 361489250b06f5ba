// The rules that turn key, text, button, wheel and pointer-motion events into
// message records, and the headless answers of the list and text-entry windows.
#include "framework/platform/InputRecords.h"
#include "framework/platform/PointerMotions.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

constexpr WindowHandle kWindow = 0x101;

// The part of a record that the tables compare. lParam is left out and checked separately where
// its bits matter.
struct Expected {
    uint32_t message;
    uintptr_t wParam;
};

// Reduces records to their comparable part and checks each one's window on the way. EXPECT_EQ does
// not stop the helper, so a wrong window still yields the full summary for the caller's
// comparison.
std::vector<Expected> Summary(const std::vector<MessageRecord>& records)
{
    std::vector<Expected> summary;
    for (const MessageRecord& record : records) {
        EXPECT_EQ(record.window, kWindow);
        summary.push_back(Expected { record.message, record.wParam });
    }
    return summary;
}

// Lets EXPECT_EQ compare whole vectors of Expected, so the number and order of the records count
// too.
bool operator==(const Expected& a, const Expected& b)
{
    return a.message == b.message && a.wParam == b.wParam;
}

// GoogleTest calls this by name to show a mismatch: the message in hex, as message constants are
// usually written, and wParam in decimal.
void PrintTo(const Expected& e, std::ostream* out)
{
    *out << "{0x" << std::hex << e.message << ", " << std::dec << e.wParam << "}";
}

// Builds a fresh key press. The repeat flag keeps its default, and a test that wants a held key
// sets it afterwards.
KeyEvent Press(uint32_t key, bool ctrl = false, bool alt = false, bool altGr = false)
{
    KeyEvent event;
    event.virtualKey = key;
    event.down = true;
    event.ctrl = ctrl;
    event.alt = alt;
    event.altGr = altGr;
    return event;
}

// A plain letter or digit gives only its key message, since its character arrives as text. Ctrl
// with a letter gives the letter's place in the alphabet: 'C' is 3 and 'Z' is 26. Alt alone turns
// the messages into their SYS forms, with letters in lower case, while Ctrl+Alt and AltGr keep the
// plain key message and add no character. F10 is a plain key here, although Windows itself sends
// it as a system key.
TEST(KeyRecordsTest, KeysMakeKeyMessagesAndTheControlCharacters)
{
    const struct {
        const char* name;
        KeyEvent key;
        std::vector<Expected> records;
    } cases[] = {
        { "letter", Press('A'), { { WM_KEYDOWN, 'A' } } },
        { "digit", Press('7'), { { WM_KEYDOWN, '7' } } },
        { "backspace", Press(VK_BACK), { { WM_KEYDOWN, VK_BACK }, { WM_CHAR, 8 } } },
        { "tab", Press(VK_TAB), { { WM_KEYDOWN, VK_TAB }, { WM_CHAR, 9 } } },
        { "enter", Press(VK_RETURN), { { WM_KEYDOWN, VK_RETURN }, { WM_CHAR, 13 } } },
        { "escape", Press(VK_ESCAPE), { { WM_KEYDOWN, VK_ESCAPE }, { WM_CHAR, 27 } } },
        { "ctrl+c", Press('C', true), { { WM_KEYDOWN, 'C' }, { WM_CHAR, 3 } } },
        { "ctrl+z", Press('Z', true), { { WM_KEYDOWN, 'Z' }, { WM_CHAR, 26 } } },
        { "ctrl+digit", Press('1', true), { { WM_KEYDOWN, '1' } } },
        { "alt key", Press(VK_MENU, false, true), { { WM_SYSKEYDOWN, VK_MENU } } },
        { "alt+enter", Press(VK_RETURN, false, true), { { WM_SYSKEYDOWN, VK_RETURN }, { WM_SYSCHAR, 13 } } },
        { "alt+r", Press('R', false, true), { { WM_SYSKEYDOWN, 'R' }, { WM_SYSCHAR, 'r' } } },
        { "alt+5", Press('5', false, true), { { WM_SYSKEYDOWN, '5' }, { WM_SYSCHAR, '5' } } },
        { "alt+f4", Press(VK_F4, false, true), { { WM_SYSKEYDOWN, VK_F4 } } },
        { "ctrl+alt+q", Press('Q', true, true), { { WM_KEYDOWN, 'Q' } } },
        { "altgr+q", Press('Q', false, false, true), { { WM_KEYDOWN, 'Q' } } },
        { "f10", Press(VK_F10), { { WM_KEYDOWN, VK_F10 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Summary(KeyRecords(kWindow, c.key)), c.records) << c.name;
}

TEST(KeyRecordsTest, ReleasesAndRepeatsCarryTheirStateBits)
{
    KeyEvent up;
    // The down flag keeps its default, which makes this event a release.
    up.virtualKey = 'A';
    std::vector<MessageRecord> records = KeyRecords(kWindow, up);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, WM_KEYUP);
    // Bit 31 says the key is going up, bit 30 that it was down before, and the low word is the
    // repeat count: 0x80000000 + 0x40000000 + 1. The cast cuts lParam to 32 bits, so a
    // sign-extended 64-bit value compares equal.
    EXPECT_EQ(static_cast<uint32_t>(records[0].lParam), 0xC0000001u); // was down, going up, one repeat

    KeyEvent altUp = up;
    altUp.virtualKey = VK_MENU;
    altUp.alt = true;
    EXPECT_EQ(KeyRecords(kWindow, altUp)[0].message, WM_SYSKEYUP);

    KeyEvent repeat = Press('A');
    repeat.repeat = true;
    records = KeyRecords(kWindow, repeat);
    // A held key was already down but is not going up, so only bit 30 joins the count. The fresh
    // press below has neither bit and leaves just 1.
    EXPECT_EQ(static_cast<uint32_t>(records[0].lParam), 0x40000001u);
    EXPECT_EQ(static_cast<uint32_t>(KeyRecords(kWindow, Press('A'))[0].lParam), 1u);

    // Without a window there is nobody to receive the record, so the list is empty. Callers must
    // not take element 0 unchecked.
    EXPECT_TRUE(KeyRecords(kNoWindow, Press('A')).empty());
    EXPECT_TRUE(KeyRecords(kWindow, Press(0)).empty()); // a key without a number
}

TEST(TextRecordsTest, TextBecomesUtf16Units)
{
    // a, e acute, euro sign, and a character beyond the first plane (two units).
    std::vector<MessageRecord> records
        = TextRecords(kWindow, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", false, false, false);
    // The last character is U+1F600. Less 0x10000 that is 0xF600, whose upper bits 0x3D give
    // 0xD83D and whose lower ten bits 0x200 give 0xDE00, sent as two WM_CHAR records in that
    // order.
    EXPECT_EQ(Summary(records),
        (std::vector<Expected> {
            { WM_CHAR, 'a' }, { WM_CHAR, 0xE9 }, { WM_CHAR, 0x20AC }, { WM_CHAR, 0xD83D }, { WM_CHAR, 0xDE00 } }));

    // Ctrl and Alt presses type through their key records; AltGr types here.
    EXPECT_TRUE(TextRecords(kWindow, "a", true, false, false).empty());
    EXPECT_TRUE(TextRecords(kWindow, "a", false, true, false).empty());
    // AltGr may be reported together with Ctrl and Alt, so its flag overrides both; otherwise "@"
    // could not be typed on layouts that need it.
    EXPECT_EQ(Summary(TextRecords(kWindow, "@", true, true, true)), (std::vector<Expected> { { WM_CHAR, '@' } }));

    // Malformed bytes are skipped: a lone continuation byte, a cut sequence, an
    // encoded surrogate.
    EXPECT_EQ(Utf8ToUtf16("x\x80y\xE2\x82"), u"xy");
    // ED A0 80 would decode to 0xD800, half of a surrogate pair. All three bytes are dropped and
    // reading resumes at "z".
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80z"), u"z");
}

TEST(TextRecordsTest, Utf16ToUtf8RoundTrips)
{
    // Covers UTF-8 sequences of one, two, three and four bytes, the last of which is a surrogate
    // pair in UTF-16.
    std::u16string text = u"Jump To Time \u00e9\u263a\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // The literal is split because "b" is a hex digit: written in one piece, the escape would run
    // on into it.
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                          u"b"),
        "ab"); // a lone surrogate is dropped
}

// The click count goes on rising through a quick series, and only its even values make a double
// click: 1 down, 2 double, 3 down, 4 double. Releases ignore the count, as the left release with 2
// shows.
TEST(MouseRecordsTest, EverySecondPressIsADoubleClick)
{
    const struct {
        MouseButton button;
        bool down;
        int clicks;
        uint32_t message;
    } cases[] = {
        { MouseButton::Left, true, 1, WM_LBUTTONDOWN },
        { MouseButton::Left, true, 2, WM_LBUTTONDBLCLK },
        { MouseButton::Left, true, 3, WM_LBUTTONDOWN },
        { MouseButton::Left, true, 4, WM_LBUTTONDBLCLK },
        { MouseButton::Left, false, 2, WM_LBUTTONUP },
        { MouseButton::Right, true, 1, WM_RBUTTONDOWN },
        { MouseButton::Right, true, 2, WM_RBUTTONDBLCLK },
        { MouseButton::Right, false, 1, WM_RBUTTONUP },
        { MouseButton::Middle, true, 1, WM_MBUTTONDOWN },
        { MouseButton::Middle, true, 2, WM_MBUTTONDBLCLK },
        { MouseButton::Middle, false, 1, WM_MBUTTONUP },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MouseButtonMessage(c.button, c.down, c.clicks), c.message) << c.clicks;
    EXPECT_EQ(MouseKeyBits(true, false, true, true, false), MK_LBUTTON | MK_MBUTTON | MK_SHIFT);
}

// A motion is a move where it arrives, in the window's own pixels: from one
// pixel to its neighbour that shows the same pixel of a scaled frame too, and
// not to the pixel the pointer stands on. Each window is followed apart; a
// place told without a motion is no move but the next motion starts from it.
TEST(MouseRecordsTest, AMotionIsAMoveInTheWindowsOwnPixels)
{
    constexpr WindowHandle kOther = 0x102;
    // The rows run in order on one tracker, so each depends on those before it. The points fit a
    // scale of 0.8: window x 500 gives 400 and 501 gives 400.8, both frame pixel 400. That is why
    // movement has to be judged by the window point.
    const struct {
        const char* what;
        bool place; // told without a motion
        WindowHandle window;
        PixelPoint windowPoint, framePoint;
        bool moved;
    } steps[] = {
        { "the first motion", false, kWindow, { 500, 400 }, { 400, 304 }, true },
        { "to the next pixel, on the same frame point", false, kWindow, { 501, 400 }, { 400, 304 }, true },
        { "to the pixel it stands on", false, kWindow, { 501, 400 }, { 400, 304 }, false },
        { "over another window", false, kOther, { 501, 400 }, { 501, 400 }, true },
        { "back in the first, still standing", false, kWindow, { 501, 400 }, { 400, 304 }, false },
        { "a window moved under it", true, kWindow, { 480, 390 }, { 384, 296 }, false },
        { "from that place, not moved", false, kWindow, { 480, 390 }, { 384, 296 }, false },
        { "from that place, moved", false, kWindow, { 480, 391 }, { 384, 296 }, true },
    };
    // Shared by all rows, as it has to remember the last place in each window.
    PointerMotions motions;
    for (const auto& step : steps) {
        // Both calls store the place and return a WM_MOUSEMOVE. Place never marks it as moved in
        // these rows, even when the point has changed.
        const MessageRecord record = step.place
            ? motions.Place(step.window, step.windowPoint, step.framePoint, MK_LBUTTON)
            : motions.Motion(step.window, step.windowPoint, step.framePoint, MK_LBUTTON);
        EXPECT_EQ(record.window, step.window) << step.what;
        EXPECT_EQ(record.message, WM_MOUSEMOVE) << step.what;
        EXPECT_EQ((record.wParam & MK_POINTER_MOVED) != 0, step.moved) << step.what;
        // The moved flag is added on top of the button and key bits the caller passed, which must
        // come through unchanged.
        EXPECT_EQ(record.wParam & ~MK_POINTER_MOVED, MK_LBUTTON) << step.what;
        // The record carries the frame point, although the window point decided whether it was a
        // move.
        EXPECT_EQ(LowWordSigned(record.lParam), step.framePoint.x) << step.what;
        EXPECT_EQ(HighWordSigned(record.lParam), step.framePoint.y) << step.what;
    }
    // A window made anew under the same handle starts afresh.
    motions.Forget(kWindow);
    // This is the very point where the pointer last stood in this window. Without Forget it would
    // count as standing still.
    EXPECT_NE(
        motions.Motion(kWindow, PixelPoint { 480, 391 }, PixelPoint { 384, 296 }, 0).wParam & MK_POINTER_MOVED, 0u);
}

TEST(MouseRecordsTest, WheelDeltaIsNotchesTimes120)
{
    // The delta is in the high word of wParam and the key bits in the low word. Both it and the
    // position are signed, so a negative y such as -20 must survive the packing.
    MessageRecord down = WheelRecord(kWindow, -1, MK_CONTROL, 300, -20);
    EXPECT_EQ(down.message, WM_MOUSEWHEEL);
    EXPECT_EQ(HighWordSigned(static_cast<intptr_t>(down.wParam)), -120);
    EXPECT_EQ(down.wParam & 0xFFFF, MK_CONTROL);
    EXPECT_EQ(LowWordSigned(down.lParam), 300);
    EXPECT_EQ(HighWordSigned(down.lParam), -20);
    EXPECT_EQ(HighWordSigned(static_cast<intptr_t>(WheelRecord(kWindow, 3, 0, 0, 0).wParam)), 360);
    // A turn beyond the word's range is held at its end rather than wrapped.
    EXPECT_EQ(HighWordSigned(static_cast<intptr_t>(WheelRecord(kWindow, 300, 0, 0, 0).wParam)), 32767);
    // 300 notches would be 36000, past what a signed 16-bit word holds. Wrapped round, that would
    // read as -29536 and scroll the wrong way.
    EXPECT_EQ(HighWordSigned(static_cast<intptr_t>(WheelRecord(kWindow, -300, 0, 0, 0).wParam)), -32768);
}

// Scripted answers are used up in the order given. A list choice must be an index into the lines,
// so 5 with two lines gives -1, the same as closing the list. Every showing is recorded, whether
// it was answered or not.
TEST(HeadlessDialogsTest, ListAndTextEntryTakeScriptedAnswers)
{
    HeadlessDialogs dialogs;
    std::vector<std::u16string> lines = { u"one", u"two" };
    dialogs.ScriptListChoice(1);
    dialogs.ScriptListChoice(5); // beyond the list: no pick
    EXPECT_EQ(dialogs.ShowListDialog(kWindow, u"Marker List", lines), 1);
    EXPECT_EQ(dialogs.ShowListDialog(kWindow, u"Marker List", lines), -1);
    EXPECT_EQ(dialogs.ShowListDialog(kWindow, u"Marker List", lines), -1); // unscripted: closed
    ASSERT_EQ(dialogs.ShownLists().size(), 3u);
    EXPECT_EQ(dialogs.ShownLists()[0].caption, u"Marker List");
    EXPECT_EQ(dialogs.ShownLists()[0].lines, lines);

    // The text goes in as the initial value and comes out as the answer, so the calls below share
    // one variable.
    std::u16string text = u"1:30";
    dialogs.ScriptTextEntry(true, u"2:00");
    dialogs.ScriptTextEntry(false, u"ignored");
    EXPECT_TRUE(dialogs.ShowTextEntryDialog(kWindow, u"Jump To Time", text));
    EXPECT_EQ(text, u"2:00");
    EXPECT_FALSE(dialogs.ShowTextEntryDialog(kWindow, u"Jump To Time", text));
    EXPECT_EQ(text, u"2:00"); // cancel leaves the text alone
    EXPECT_FALSE(dialogs.ShowTextEntryDialog(kWindow, u"Jump To Time", text));
    ASSERT_EQ(dialogs.ShownTextEntries().size(), 3u);
    // The record holds the text as it was before the answer replaced it: "1:30" first, then the
    // "2:00" left by the first call.
    EXPECT_EQ(dialogs.ShownTextEntries()[0].initialText, u"1:30");
    EXPECT_EQ(dialogs.ShownTextEntries()[1].initialText, u"2:00");
}

} // namespace
