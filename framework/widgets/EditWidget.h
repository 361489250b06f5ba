// The one-line text field: a text with a cursor, a selection, one undo step
// (runs of typing or deleting count as one), clipboard copy, cut and paste,
// a password character, limits on length and pixel width, horizontal scrolling
// and a blinking caret it draws itself. Keys arrive as key codes, typed text and
// Ctrl+letter as characters (Ctrl+C 3, Ctrl+V 22, Ctrl+X 24, Ctrl+Z 26). A
// typed character and a pasted one pass the same test (TakesCharacter): not a
// control character, not a leading blank where the field takes none, shown by
// the font, taken by the listener.
//
// Whatever the text's length, the field measures no more than its box shows:
// the run of characters it shows is laid out once for the text, the scroll,
// the font and the width (and found again at each paint by comparing its
// units), scrolling measures back from the cursor no further than the box, and
// the width limits cut the text to the prefix that fits.
#pragma once

#include "framework/widgets/Widget.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EditListener;
class Font;

class EditWidget : public Widget {
public:
    EditWidget(int id, EditListener* listener);
    ~EditWidget() override;

    // Plain when colour 0 (the background its owner draws) is opaque, else
    // through what lies beneath.
    void Invalidate() override;
    void Tick() override;
    void Paint(Graphics* g) override;
    // The field's rectangle when anything it draws changed since its last paint
    // (the text, the scroll, the selection, the caret's blink), else nothing.
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    bool WantsFocus() override { return true; }
    void OnFocusGained() override;
    void OnFocusLost() override;
    void OnChar(char16_t character) override;
    void OnKeyDown(uint32_t key) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseButtonUp(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseDrag(int32_t localX, int32_t localY) override;

    // One key (a key code, with character 0) or one character (key 0).
    virtual void ProcessKey(uint32_t key, char16_t character);
    virtual void SelectWordAtCursor();
    // Keeps a copy of the font and, when given, of the width font (limited to the
    // maximum width).
    virtual void SetFont(Font* newFont, Font* widthFont);
    // The whole new text is selected.
    virtual void SetText(const std::u16string& newText, bool fromStart);
    // Letters and the underscore: what the word jumps and double-click select.
    virtual bool IsWordChar(char16_t character) const;
    // The index before which the point falls, from the first visible character
    // on; a point left of the text gives the first visible index.
    virtual int CharIndexAtPoint(int32_t localX, int32_t localY);
    virtual void ScrollToCursor(bool bigSteps);
    // Drops characters from the end until the text fits the width limits.
    void TrimToWidth();
    // The text as shown: password characters in a password field.
    const std::u16string& DisplayText();
    // The space, the no-break space and the ideographic space.
    static bool IsBlank(char16_t character);

    int id;
    std::u16string text;
    std::u16string displayText;
    std::unique_ptr<Font> font; // made on first use
    // Extra fonts the text must fit, each with its pixel limit (-1: the maximum width).
    std::vector<std::pair<std::unique_ptr<Font>, int>> widthFonts;
    EditListener* listener;
    bool caretVisible = false;
    bool showAsFocused = false;
    bool doubleClickPending = false;
    int cursor = 0;
    int anchor = -1;
    int blinkCounter = 0;
    int blinkPeriod = 40;
    int firstVisible = 0;
    int maxChars = -1;
    int maxWidth = -1;
    char16_t passwordChar = 0;
    // False: a blank typed or pasted where only blanks would stand before it
    // is not taken (a name field whose ends are trimmed keeps its length for
    // what is read).
    bool takesLeadingBlanks = true;
    std::u16string undoText;
    int undoCursor = 0, undoAnchor = 0;
    int lastEditPosition = 0;

private:
    // The characters the box shows from firstVisible, through the first one
    // past its right edge, and where each begins: laid out once for the text,
    // the scroll, the font and the width.
    struct VisibleRun {
        Font* font = nullptr;
        int fontHeight = 0;
        int boxWidth = -1;
        int firstVisible = -1;
        size_t textSize = 0;
        char16_t passwordChar = 0;
        std::u16string units;
        std::vector<int> x; // x[k]: the width of units [0, k); one more entry than units
    };
    const VisibleRun& Visible();
    // The x of an index from the box's text start: 0 up to the first visible
    // index, the run's end past it.
    int XOf(int index);
    // The shown character (the password character in a password field).
    char16_t ShownAt(size_t index) const { return passwordChar != 0 ? passwordChar : text[index]; }
    // The first index from which the shown text up to `end` is narrower than
    // `room`, measured back from `end` no further than `room` allows.
    int FirstStartShowing(int end, int room);

    // What Paint draws from.
    struct PaintedLook {
        std::u16string shown; // the visible run's units
        Font* font = nullptr;
        int firstVisible = 0, cursor = 0, anchor = -1;
        bool caretVisible = false, focused = false;
        Color text, band, selectedText;
        int width = 0, height = 0;
        bool operator==(const PaintedLook&) const = default;
    };
    PaintedLook CurrentLook();

    Font* EnsureFont();
    // Whether a character typed or pasted enters the text, `before` being what
    // would stand before it.
    bool TakesCharacter(char16_t character, std::u16string_view before);
    // The checks of TakesCharacter before the font's: not a control character,
    // not a blank where only blanks stand before it and the field takes none.
    bool Admissible(char16_t character, bool onlyBlanksBefore) const;
    // The text before an index (clamped to the text).
    std::u16string_view TextBefore(int index) const;
    bool paintedOnce = false;
    VisibleRun visible;
    PaintedLook paintedLook;
};
