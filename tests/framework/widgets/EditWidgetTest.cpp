// The edit field: typing, undo runs, word jumps, selections, the clipboard,
// password fields, limits, the listener's vetoes, mouse selection, scrolling and
// the caret's blink.
#include "WidgetTestSupport.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/EditListener.h"
#include "framework/widgets/EditWidget.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace widgettest;

// Drives an edit field through the widget manager with key-downs, key-ups and characters, then
// compares its text, cursor, selection and clipboard. One helper holds the fake services, the
// manager and the focused field; the listener here takes what it is asked about until a test names
// a key, a character or a length to refuse. The tables of cases use a fresh field for each entry,
// so that undo, selection and clipboard do not carry over. Cursor and anchor are positions between
// characters, and an anchor of -1 means that nothing is selected. Expected widths rest on the test
// font's 6 pixels a character.
struct Vetoes : EditListener {
    void OnEditSubmitted(int, const std::u16string& text) override { submitted.push_back(text); }
    bool AcceptKey(int, uint32_t key) override { return key != refusedKey; }
    bool AcceptChar(int, char16_t c) override { return c != refusedChar; }
    // The text is the whole content the field would have after the edit, not just the inserted
    // part. With a limit of 3, "adc" passes and one more letter is refused.
    bool AcceptText(int, const std::u16string& text) override { return text.size() <= acceptedLength; }
    std::vector<std::u16string> submitted;
    // Zero refuses nothing here, since no test sends key 0 or character 0 to a field with this
    // listener.
    uint32_t refusedKey = 0;
    char16_t refusedChar = 0;
    size_t acceptedLength = 1000;
};

// Virtual key codes as Windows numbers them. The bare 8 and 13 used further down are Backspace and
// Enter.
constexpr uint32_t kShift = 16, kCtrl = 17, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46;

// An edit field with the focus, driven through the manager as the application
// drives it: keys as key-downs, typed text and Ctrl+letter as characters.
struct Field {
    explicit Field(EditListener* listener = nullptr, int fieldWidth = 200)
        : edit(1, listener)
    {
        edit.SetBounds(0, 0, fieldWidth, 20);
        tree.manager.AddChild(&edit);
        // Keys and characters go to the focused widget, so the helpers below depend on this.
        tree.manager.SetFocus(&edit);
    }
    // The field is destroyed before the tree, so it leaves the manager while both are still alive.
    ~Field() { tree.manager.RemoveAllChildren(false, false); }

    // Sends characters only, without key-downs, so keys that act on their key-down have to go
    // through Key instead.
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            tree.manager.OnChar(c);
    }
    void Key(uint32_t key)
    {
        tree.manager.OnKeyDown(key);
        tree.manager.OnKeyUp(key);
    }
    // The modifier stays down for the whole action, so several keys inside it count as one held
    // stretch, as when a selection is extended twice.
    void WithKey(uint32_t modifier, const std::function<void()>& action)
    {
        tree.manager.OnKeyDown(modifier);
        action();
        tree.manager.OnKeyUp(modifier);
    }
    // Ctrl+letter: the key and its control character, as the platform sends them.
    void Ctrl(char letter)
    {
        // The letter must be upper case, since it serves as the key code as well. 'C' gives
        // character 3, 'V' 22 and 'Z' 26; a small 'a' would give 33, an exclamation mark.
        WithKey(kCtrl, [&] {
            tree.manager.OnKeyDown(uint32_t(letter));
            tree.manager.OnChar(char16_t(letter - 'A' + 1));
            tree.manager.OnKeyUp(uint32_t(letter));
        });
    }
    // For keys without a control character of their own, such as the arrows.
    void CtrlKey(uint32_t key)
    {
        WithKey(kCtrl, [&] { Key(key); });
    }

    // The order matters: the tree takes the address of the services, and the field goes first when
    // the members are destroyed in reverse.
    FakeServices services;
    Tree tree { &services };
    EditWidget edit;
};

TEST(EditWidgetTest, UndoTakesBackAWholeRunOfTyping)
{
    struct Case {
        const char* what;
        std::function<void(Field&)> edits;
        std::u16string before, afterUndo;
    };
    const Case cases[] = {
        { "typing", [](Field& f) { f.Type(u"abc"); }, u"abc", u"" },
        { "typing after a move",
            [](Field& f) {
                // Moving the cursor ends the run of typing, so undo takes back only the x and not
                // the two letters before it.
                f.Type(u"ab");
                f.Key(kLeft);
                f.Type(u"x");
            },
            u"axb", u"ab" },
        { "typing then backspacing",
            [](Field& f) {
                // Backspacing joins the run of typing it follows: one undo goes back to the empty
                // field, not to "abc".
                f.Type(u"abc");
                f.Key(8);
                f.Key(8);
            },
            u"a", u"" },
        { "deleting forward",
            [](Field& f) {
                // The two deletions make one run, separate from the typing before them, so undo
                // brings back both letters and stops at "abc".
                f.Type(u"abc");
                f.Key(kHome);
                f.Key(kDelete);
                f.Key(kDelete);
            },
            u"c", u"abc" },
        { "a cut",
            [](Field& f) {
                // Shift+Left selects the c, and the cut is a step of its own in the undo.
                f.Type(u"abc");
                f.WithKey(kShift, [&] { f.Key(kLeft); });
                f.Ctrl('X');
            },
            u"ab", u"abc" },
    };
    for (const Case& c : cases) {
        Field f;
        c.edits(f);
        EXPECT_EQ(f.edit.text, c.before) << c.what;
        f.Ctrl('Z');
        EXPECT_EQ(f.edit.text, c.afterUndo) << c.what;
        f.Ctrl('Z'); // a second undo redoes
        EXPECT_EQ(f.edit.text, c.before) << c.what;
    }
}

TEST(EditWidgetTest, WordJumps)
{
    struct Case {
        std::u16string text;
        int start;
        uint32_t key;
        int cursor;
    };
    // A jump to the right skips the blanks and lands on the next word, so two blanks lead to 5;
    // with no next word it goes to the end. A jump to the left lands on the start of a word. The
    // full stop divides words: from the end of "a_b.c" the cursor stops at 4, before the c.
    const Case cases[] = {
        { u"abc def", 0, kRight, 4 },
        { u"abc def", 4, kLeft, 0 },
        { u"abc def", 7, kLeft, 4 },
        { u"abc  def", 0, kRight, 5 },
        { u"abc", 0, kRight, 3 },
        { u"a_b.c", 5, kLeft, 4 },
    };
    for (const Case& c : cases) {
        Field f;
        f.edit.SetText(c.text, true);
        f.edit.cursor = c.start;
        // Clears any selection, so that the jump is measured from the cursor set above.
        f.edit.anchor = -1;
        f.CtrlKey(c.key);
        EXPECT_EQ(f.edit.cursor, c.cursor) << std::string(c.text.begin(), c.text.end()) << " from " << c.start;
    }
}

TEST(EditWidgetTest, CopyTakesTheShownSelection)
{
    struct Case {
        char16_t password;
        char letter;
        std::string clipboard;
        std::u16string left;
    };
    // A password field gives out the characters it shows, so three selected letters are copied as
    // three stars and the real text never reaches the clipboard.
    const Case cases[] = {
        { 0, 'C', "ell", u"hello world" },
        { u'*', 'C', "***", u"hello world" },
        { 0, 'X', "ell", u"ho world" },
    };
    for (const Case& c : cases) {
        Field f;
        f.edit.passwordChar = c.password;
        f.edit.SetText(u"hello world", true);
        // The cursor may stand before the anchor. Positions 1 to 4 hold "ell"; the character at 4
        // is not part of the selection.
        f.edit.cursor = 1;
        f.edit.anchor = 4;
        f.Ctrl(c.letter);
        EXPECT_EQ(f.services.clipboard, c.clipboard);
        EXPECT_EQ(f.edit.text, c.left);
    }
    Field f;
    f.edit.SetText(u"abc", true);
    f.edit.anchor = -1;
    f.services.clipboard = "kept";
    f.Ctrl('C'); // nothing selected: the clipboard stays
    EXPECT_EQ(f.services.clipboard, "kept");
}

TEST(EditWidgetTest, PasteKeepsWhatTheFontAndListenerAccept)
{
    struct Case {
        std::string clipboard;
        int maxChars;
        char16_t refused;
        std::u16string text;
    };
    // A refused character does not use up the limit: without the 3, the five places go to 1, 2, 4,
    // 5 and 6. A limit of -1 is none. The paste ends at the first line break, so the second line
    // is dropped whole.
    const Case cases[] = {
        { "123456789", 5, 0, u"12345" },
        { "123456789", 5, u'3', u"12456" },
        { "a b\r\nsecond line", -1, 0, u"a b" },
        { "tab\there", -1, 0, u"tabhere" }, // no width in the font: dropped
        { "\xe9t\xe9", -1, 0, u"\u00e9t\u00e9" }, // bytes widened one by one
        // Delete and C1 controls, which the font gives a width: not text.
        { "a\x7f\x85\x9f\x01z", -1, 0, u"az" },
    };
    for (const Case& c : cases) {
        Vetoes vetoes;
        vetoes.refusedChar = c.refused;
        Field f(&vetoes);
        f.edit.maxChars = c.maxChars;
        f.services.clipboard = c.clipboard;
        f.Ctrl('V');
        EXPECT_EQ(f.edit.text, c.text) << c.clipboard;
    }
}

TEST(EditWidgetTest, EveryCharacterTheFontAndListenerTakeTypesItself)
{
    struct Case {
        std::u16string typed;
        char16_t refused;
        std::u16string text;
    };
    // The backspace character does not delete the a before it, because Backspace acts on its
    // key-down and not on its character.
    const Case cases[] = {
        { u"A B", 0, u"A B" }, { u"a1 _Z!.-'", 0, u"a1 _Z!.-'" },
        { u"Zo\u00eb \u00df\u4e00", 0, u"Zo\u00eb \u00df\u4e00" },
        // The characters of keys that act (Backspace, Tab, Enter, Escape), of
        // Ctrl+letters that do nothing here, Delete and the C1 controls.
        { u"a\x01\x08\t\r\x1b\x7f\u0085\u009fb", 0, u"ab" }, { u"a b c", u' ', u"abc" }, // the listener's veto
    };
    for (const Case& c : cases) {
        Vetoes vetoes;
        vetoes.refusedChar = c.refused;
        Field f(&vetoes);
        f.Type(c.typed);
        EXPECT_EQ(f.edit.text, c.text);
        // A character that is not taken must not move the cursor either, so it ends right behind
        // the last one taken.
        EXPECT_EQ(f.edit.cursor, static_cast<int>(c.text.size()));
    }
    // Pasting takes what typing takes.
    Field f;
    f.services.clipboard = "1 !";
    f.Ctrl('V');
    f.Type(u" x");
    EXPECT_EQ(f.edit.text, u"1 ! x");
}

// Typing a character and pasting it decide alike, for every byte the
// clipboard can hold, with the listener's veto and a field that takes no
// leading blank.
TEST(EditWidgetTest, ACharacterTypedAndThePastedOneAreTakenAlike)
{
    for (bool leadingBlanks : { true, false })
        for (int byte = 1; byte < 256; ++byte) {
            // These would do something other than insert in one of the two ways, so typing and
            // pasting could not be compared.
            if (byte == 3 || byte == 22 || byte == 24 || byte == 26 || byte == '\r' || byte == '\n')
                continue; // Ctrl+C, V, X and Z act; a line break ends a paste
            const char16_t c = static_cast<char16_t>(byte);
            std::u16string typed, pasted;
            // Way 0 types the character and way 1 pastes it, each into a fresh field so that
            // neither result touches the other.
            for (int way = 0; way < 2; ++way) {
                Vetoes vetoes;
                // One refused letter among the bytes is enough to show that the veto reaches both
                // ways.
                vetoes.refusedChar = u'q';
                Field f(&vetoes);
                f.edit.takesLeadingBlanks = leadingBlanks;
                if (way == 0) {
                    f.Type(std::u16string(1, c));
                    typed = f.edit.text;
                } else {
                    // Where char is signed, bytes above 127 turn negative here. The paste has to
                    // widen them as unsigned to match: byte 0xE9 is U+00E9, the value that way 0
                    // types.
                    f.services.clipboard = std::string(1, static_cast<char>(byte));
                    f.Ctrl('V');
                    pasted = f.edit.text;
                }
            }
            EXPECT_EQ(typed, pasted) << "byte " << byte << (leadingBlanks ? "" : " in a field without leading blanks");
        }
}

// A field whose ends are trimmed takes no blank where only blanks would stand
// before it, typed or pasted, so that its length goes to what is read.
TEST(EditWidgetTest, AFieldWithoutLeadingBlanksKeepsItsLengthForTheText)
{
    struct Case {
        const char* what;
        bool takesLeadingBlanks;
        std::function<void(Field&)> edits;
        std::u16string text;
    };
    // With a limit of 8, dropping the two leading blanks leaves room for "Sea Hors", while a field
    // that takes them ends at "  Sea Ho". The no-break space and the ideographic space count as
    // blanks too.
    const Case cases[] = {
        { "typed", false, [](Field& f) { f.Type(u"  Sea Horse "); }, u"Sea Hors" },
        { "pasted", false,
            [](Field& f) {
                f.services.clipboard = "  Sea Horse ";
                f.Ctrl('V');
            },
            u"Sea Hors" },
        { "other blanks typed", false, [](Field& f) { f.Type(u"\u00a0\u3000 Ann"); }, u"Ann" },
        { "typed over the whole text selected", false,
            [](Field& f) {
                // The blank would stand first once the selected text is gone, so it is not taken,
                // although there are letters in the field when it is typed.
                f.edit.SetText(u"Ann", false);
                f.edit.anchor = 0;
                f.Type(u" Bo");
            },
            u"Bo" },
        { "typed at the start of a text", false,
            [](Field& f) {
                // What counts is what stands before the blank, not after it: at position 0 there
                // is nothing, so it is refused.
                f.Type(u"Ann");
                f.Key(kHome);
                f.Type(u" ");
            },
            u"Ann" },
        { "pasted at the start of a text", false,
            [](Field& f) {
                // Only the first pasted blank is dropped. The one after B and the one after C have
                // a letter before them and stay, which gives 7 characters, within the limit.
                f.Type(u"Ann");
                f.Key(kHome);
                f.services.clipboard = " B C ";
                f.Ctrl('V');
            },
            u"B C Ann" },
        { "inner and trailing blanks", false, [](Field& f) { f.Type(u"A  B "); }, u"A  B " },
        { "a field that takes them", true, [](Field& f) { f.Type(u"  Sea Horse "); }, u"  Sea Ho" },
    };
    for (const Case& c : cases) {
        Field f;
        f.edit.maxChars = 8;
        f.edit.takesLeadingBlanks = c.takesLeadingBlanks;
        c.edits(f);
        EXPECT_EQ(f.edit.text, c.text) << c.what;
    }
}

TEST(EditWidgetTest, ChangedAreaIsTheFieldOnlyWhenItsPictureChanged)
{
    struct Case {
        const char* what;
        std::function<void(Field&)> change;
        bool changed;
    };
    const Case cases[] = {
        { "nothing", [](Field&) {}, false },
        { "a tick inside the blink", [](Field& f) { f.tree.manager.TickFrame(); }, false },
        { "the caret's blink",
            [](Field& f) {
                // One tick more than the period, because the caret changes only on the tick after
                // it.
                for (int i = 0; i <= f.edit.blinkPeriod; ++i)
                    f.tree.manager.TickFrame();
            },
            true },
        { "a letter typed", [](Field& f) { f.Type(u"x"); }, true },
        { "the cursor moved", [](Field& f) { f.Key(kHome); }, true },
        { "a selection", [](Field& f) { f.WithKey(kShift, [&] { f.Key(kLeft); }); }, true },
        { "the focus lost", [](Field& f) { f.tree.manager.SetFocus(nullptr); }, true },
        { "another text colour", [](Field& f) { f.edit.SetColor(2, Color(1, 2, 3)); }, true },
    };
    for (const Case& c : cases) {
        Field f;
        // Gives Home and Shift+Left some text to move over; in an empty field they would change
        // nothing.
        f.Type(u"abc");
        std::vector<WidgetRect> areas;
        // True means that the field can name its changed areas, not that there are any: the list
        // may come back empty.
        EXPECT_TRUE(f.edit.GetChangedAreas(areas)) << c.what;
        ASSERT_EQ(areas.size(), 1u) << c.what; // never painted yet
        MemoryImage target;
        target.SetSize(200, 20);
        Graphics g(&target);
        // Painting sets the picture that later changes are compared with. Without it the field
        // would still count as never painted, and the unchanged cases would fail.
        f.edit.Paint(&g);
        c.change(f);
        areas.clear();
        EXPECT_TRUE(f.edit.GetChangedAreas(areas)) << c.what;
        std::vector<WidgetRect> expected;
        // A change reports the whole field, even when only the caret differs.
        if (c.changed)
            expected.push_back(WidgetRect { 0, 0, 200, 20 });
        EXPECT_EQ(areas, expected) << c.what;
    }
}

TEST(EditWidgetTest, ARefusedTextLeavesEverythingAsBefore)
{
    Vetoes vetoes;
    vetoes.acceptedLength = 3;
    Field f(&vetoes);
    f.Type(u"abc");
    // Selects the b, set directly on the fields and without keys.
    f.edit.cursor = 1;
    f.edit.anchor = 2;
    f.Type(u"d"); // replaces the selection: "adc", still accepted
    EXPECT_EQ(f.edit.text, u"adc");
    f.edit.anchor = 0;
    f.Key(kEnd);
    // Kept as they are after End instead of written out, since the test is about what the refusal
    // leaves unchanged.
    int cursor = f.edit.cursor, anchor = f.edit.anchor;
    // The text would be "adce", one over the accepted 3, so the whole edit is turned down.
    f.Type(u"e");
    EXPECT_EQ(f.edit.text, u"adc");
    EXPECT_EQ(f.edit.cursor, cursor);
    EXPECT_EQ(f.edit.anchor, anchor);
}

TEST(EditWidgetTest, KeysPassTheListenerAndEnterSubmits)
{
    Vetoes vetoes;
    vetoes.refusedKey = kHome;
    Field f(&vetoes);
    f.Type(u"abc");
    f.Key(kHome);
    // Home was refused, so the cursor stays behind the three typed letters.
    EXPECT_EQ(f.edit.cursor, 3);
    f.Key(13);
    EXPECT_EQ(vetoes.submitted, (std::vector<std::u16string> { u"abc" }));
    // The letter keys arrive as characters too: their key-downs do nothing.
    f.tree.manager.OnKeyDown('A');
    // Enter submitted the text without clearing it, and the key-down of A added nothing.
    EXPECT_EQ(f.edit.text, u"abc");
    Field bare; // no listener: every key is taken
    bare.Type(u"xy");
    bare.Key(kHome);
    EXPECT_EQ(bare.edit.cursor, 0);
}

TEST(EditWidgetTest, ShiftExtendsTheSelectionAndTypingReplacesIt)
{
    Field f;
    f.Type(u"abc");
    // Shift is held across both moves, so the anchor stays at 3, where the selection began, and
    // only the cursor goes back to 1.
    f.WithKey(kShift, [&] {
        f.Key(kLeft);
        f.Key(kLeft);
    });
    EXPECT_EQ(f.edit.cursor, 1);
    EXPECT_EQ(f.edit.anchor, 3);
    f.Key(kRight); // without Shift: to the selection's far end
    EXPECT_EQ(f.edit.cursor, 3);
    EXPECT_EQ(f.edit.anchor, -1);
    // Selects the whole text from its end back to its start, and the next letter takes its place.
    f.WithKey(kShift, [&] { f.Key(kHome); });
    f.Type(u"z");
    EXPECT_EQ(f.edit.text, u"z");
}

TEST(EditWidgetTest, WidthLimitsTrimTheEnd)
{
    Field f;
    f.edit.maxWidth = 30; // five characters of the test font
    f.Type(u"abcdefg");
    EXPECT_EQ(f.edit.text, u"abcde");
    FixedFont narrow;
    f.edit.SetFont(&narrow, &narrow);
    // 18 pixels hold three characters. The limit takes effect with the next letter: "abcdex" is
    // cut from its end, so the x just typed goes as well.
    f.edit.maxWidth = 18;
    f.Type(u"x");
    EXPECT_EQ(f.edit.text, u"abc");
}

TEST(EditWidgetTest, FontIsMadeOnFirstUseEvenBeforeAPaint)
{
    Field f;
    // Room for two characters. Trimming has to measure the text, so the paste needs a font
    // although nothing was painted.
    f.edit.maxWidth = 12;
    f.services.clipboard = "abc";
    f.Ctrl('V');
    EXPECT_EQ(f.edit.text, u"ab");
    EXPECT_EQ(f.services.fontsMade, (std::vector<std::string> { "Arial Unicode MS 10" }));
    EditWidget alone(1, nullptr); // no application at all: nothing to paste, no font
    // 22 is the character of Ctrl+V. With no application there is neither a clipboard nor a font,
    // and both calls have to leave the empty text as it is.
    alone.ProcessKey(0, 22);
    alone.TrimToWidth();
    EXPECT_EQ(alone.text, u"");
}

TEST(EditWidgetTest, MousePicksCharactersAndDoubleClickSelectsAWord)
{
    Field f;
    f.edit.SetText(u"ab cd", true);
    // The first boundary is 5 + 3 = 8, so 7 still gives 0 and 8 gives 1; the next is 14. A point
    // far to the right gives the length of the text, 5.
    struct Case {
        int x, index;
    };
    // Boundaries halfway through each 6-pixel character, plus 5.
    for (Case c : { Case { 0, 0 }, Case { 7, 0 }, Case { 8, 1 }, Case { 14, 2 }, Case { 500, 5 } })
        EXPECT_EQ(f.edit.CharIndexAtPoint(c.x, 5), c.index) << c.x;
    f.tree.manager.OnMouseMove(25, 5);
    EXPECT_EQ(f.services.LastCursor(), CURSOR_TEXT);
    // x 25 falls on the c, so the double click selects "cd": the anchor goes to 3 and the cursor
    // to 5.
    f.tree.manager.OnMouseDown(25, 5, CLICK_LEFT_DOUBLE);
    f.tree.manager.OnMouseUp(25, 5, CLICK_LEFT);
    EXPECT_EQ(f.edit.anchor, 3);
    EXPECT_EQ(f.edit.cursor, 5);
    // The press at 2 sets the anchor to 0, and the drag to 14 takes the cursor to 2 while the
    // anchor stays.
    f.tree.manager.OnMouseDown(2, 5, CLICK_LEFT);
    f.tree.manager.OnMouseMove(14, 5);
    f.tree.manager.OnMouseUp(14, 5, CLICK_LEFT);
    EXPECT_EQ(f.edit.anchor, 0);
    EXPECT_EQ(f.edit.cursor, 2);
}

TEST(EditWidgetTest, FieldScrollsToKeepTheCursorInView)
{
    Field f(nullptr, 50);
    // Fifteen characters need 90 pixels, more than the 50 of this field, so it has to scroll.
    f.Type(u"abcdefghijklmno");
    EXPECT_GT(f.edit.firstVisible, 0);
    // The distance in pixels from the first visible character to the cursor has to stay below 42.
    EXPECT_LT(6 * (f.edit.cursor - f.edit.firstVisible), 50 - 8);
    // A point at the box's left edge stands before its first visible character.
    EXPECT_EQ(f.edit.CharIndexAtPoint(0, 5), f.edit.firstVisible);
    f.Key(kHome);
    EXPECT_EQ(f.edit.firstVisible, 0);
}

TEST(EditWidgetTest, CaretBlinksWhileFocused)
{
    Field f;
    EXPECT_TRUE(f.edit.caretVisible);
    // Forty ticks stay within the first blink; the one after them hides the caret.
    for (int i = 0; i < 40; ++i)
        f.tree.manager.TickFrame();
    EXPECT_TRUE(f.edit.caretVisible);
    f.tree.manager.TickFrame();
    EXPECT_FALSE(f.edit.caretVisible);
    // The caret is hidden at this point, and losing the focus must not bring it back.
    f.tree.manager.SetFocus(nullptr);
    EXPECT_FALSE(f.edit.caretVisible);
}

} // namespace
