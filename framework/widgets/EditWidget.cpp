// The edit field's keys, clipboard, undo, limits, scrolling, mouse selection,
// caret and drawing.
#include "framework/widgets/EditWidget.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextWrap.h"
#include "framework/widgets/EditListener.h"
#include "framework/widgets/WidgetAppServices.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <typeinfo>

namespace {

// The uint32_t codes are compared with ProcessKey's key argument, the char16_t ones below with its
// character argument. The two number ranges overlap, so a value means nothing until it is known
// which argument carried it.
constexpr uint32_t kShift = 16;
constexpr uint32_t kControl = 17;
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kEnter = 13;
constexpr uint32_t kEnd = 35;
constexpr uint32_t kHome = 36;
constexpr uint32_t kLeft = 37;
constexpr uint32_t kRight = 39;
constexpr uint32_t kDelete = 46;
constexpr char16_t kCopy = 3;
constexpr char16_t kPaste = 22;
constexpr char16_t kCut = 24;
constexpr char16_t kUndo = 26;

// The clipboard holds narrow text, one byte a character; characters beyond a
// byte (never typed here) become '?'.
std::string NarrowBytes(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 256 ? static_cast<char>(c) : '?';
    return narrow;
}

} // namespace

// Colour 0 is read by Invalidate for its alpha; Paint takes 2 for the text, 3 for the band and 4
// for the text inside the band.
EditWidget::EditWidget(int id, EditListener* listener)
    : id(id)
    , listener(listener)
{
    // Background (drawn by the owner), unused, text, selection and caret, selected text.
    colors = { Color(255, 255, 255), Color(0, 0, 0), Color(0, 0, 0), Color(0, 0, 0), Color(255, 255, 255) };
}

// Defined here, where Font is a complete type: the header only forward-declares it, and the
// unique_ptr members need the full type to delete their fonts.
EditWidget::~EditWidget() = default;

void EditWidget::Invalidate()
{
    if (GetColor(0).alpha == 255)
        Widget::Invalidate();
    else
        InvalidateDeep();
}

// A font set by SetFont wins; otherwise a default one is made and kept. The result can still be
// null, so callers test it before measuring, and a failed creation is tried again at the next
// call.
Font* EditWidget::EnsureFont()
{
    if (!font)
        font.reset(MakeWidgetFont(AppServices(), kWidgetFontFace, 10, kWidgetAnsiCharSet));
    return font.get();
}

// ProcessKey copies and cuts from this string, so a password field puts its mask characters on the
// clipboard, not the text.
const std::u16string& EditWidget::DisplayText()
{
    if (passwordChar == 0)
        return text;
    if (displayText.size() != text.size())
        displayText.assign(text.size(), passwordChar);
    return displayText;
}

// The cached run is reused while its font, sizes, scroll and text length match and its own units
// still equal the text's. Comparing the units catches a replacement that leaves the length
// unchanged; a change past the run does not affect what is shown.
const EditWidget::VisibleRun& EditWidget::Visible()
{
    Font* measure = EnsureFont();
    const int fontHeight = measure ? measure->GetHeight() : 0;
    const size_t length = text.size();
    const size_t from = std::min(static_cast<size_t>(std::max(firstVisible, 0)), length);
    // The last condition keeps the loop below within the text: ShownAt indexes without a check.
    bool same = visible.font == measure && visible.fontHeight == fontHeight && visible.boxWidth == width
        && visible.firstVisible == firstVisible && visible.textSize == length && visible.passwordChar == passwordChar
        && visible.units.size() <= length - from;
    for (size_t k = 0; same && k < visible.units.size(); ++k)
        same = ShownAt(from + k) == visible.units[k];
    if (same)
        return visible;

    visible.font = measure;
    visible.fontHeight = fontHeight;
    visible.boxWidth = width;
    visible.firstVisible = firstVisible;
    visible.textSize = length;
    visible.passwordChar = passwordChar;
    visible.units.clear();
    // The leading 0 is where the first unit begins, so x has an entry even for an empty run and
    // XOf can index it without a test.
    visible.x.assign(1, 0);
    // Each character counts a pixel at least, so the run ends within the
    // line's bound of the box's width.
    const int room = std::max(width - 8, 0);
    const size_t most = std::min(length - from, textwrap::LineCharacterBound(room));
    textwrap::WidthCounter counter(measure);
    for (size_t k = 0; k < most; ++k) {
        const char16_t ch = ShownAt(from + k);
        const int64_t through = counter.Add(ch);
        visible.units += ch;
        visible.x.push_back(static_cast<int>(std::min<int64_t>(through, INT_MAX)));
        // The test follows the push, so the character crossing the edge is kept and drawn clipped.
        // With width 108 the room is 100: characters ending at 40, 80 and 120 are all kept, giving
        // x = 0, 40, 80, 120.
        if (through > room)
            break;
    }
    return visible;
}

int EditWidget::XOf(int index)
{
    const VisibleRun& run = Visible();
    if (index <= firstVisible)
        return 0;
    const size_t k = static_cast<size_t>(index) - static_cast<size_t>(std::max(firstVisible, 0));
    // With firstVisible 5 and x = 0, 40, 80, 120, index 7 gives 80, and index 20 gives the run's
    // end, 120, which Paint then clamps to the box.
    return run.x[std::min(k, run.x.size() - 1)];
}

// ScrollToCursor uses this to find the smallest scroll that still shows the cursor. With five
// characters of 10 pixels, end 5 and room 30, the walk accepts 10 and 20, stops at 30 for s = 2
// and returns 3. If the last character alone fills the room, the result is end itself.
int EditWidget::FirstStartShowing(int end, int room)
{
    Font* measure = EnsureFont();
    end = std::clamp(end, 0, static_cast<int>(text.size()));
    // The width of [s, end) is the first character's own, plus each later one
    // kerned to the one before it (each a pixel at least): the later part is
    // kept as s goes back, so that every character is measured twice at most.
    auto measured = [&](char16_t ch, char16_t previous) {
        return int64_t { std::max(measure ? measure->MeasureCharKerned(ch, previous) : 0, 1) };
    };
    int64_t later = 0;
    for (int s = end - 1; s >= 0; --s) {
        const char16_t ch = ShownAt(static_cast<size_t>(s));
        if (later + measured(ch, 0) >= room)
            return s + 1;
        // Once the walk moves one further back, this character is no longer the first, so its
        // kerned width is what counts from then on.
        if (s > 0)
            later += measured(ch, ShownAt(static_cast<size_t>(s) - 1));
    }
    return 0;
}

bool EditWidget::IsBlank(char16_t character)
{
    return character == u' ' || character == 0xA0 || character == 0x3000;
}

bool EditWidget::Admissible(char16_t character, bool onlyBlanksBefore) const
{
    // Control characters arrive for keys that act (Backspace, Tab, Enter,
    // Escape, Ctrl+letter) and in pasted text: they never enter the text.
    if (character < 0x20 || character == 0x7F || (character >= 0x80 && character < 0xA0))
        return false;
    return takesLeadingBlanks || !IsBlank(character) || !onlyBlanksBefore;
}

// The tests run from cheapest to last word: the listener is asked only about characters the font
// can show. Without a font nothing is accepted. Character 0, which ProcessKey passes along with a
// key code, fails as a control character, so a key with no action of its own types nothing.
bool EditWidget::TakesCharacter(char16_t character, std::u16string_view before)
{
    // all_of is true for an empty range, so a blank at the very start counts as a leading one.
    if (!Admissible(character, std::all_of(before.begin(), before.end(), [](char16_t c) { return IsBlank(c); })))
        return false;
    Font* measure = EnsureFont();
    return measure && measure->MeasureChar(character) != 0 && (!listener || listener->AcceptChar(id, character));
}

// The view points into text and is valid only until text is next modified; ProcessKey uses it
// before it erases or inserts.
std::u16string_view EditWidget::TextBefore(int index) const
{
    return std::u16string_view(text).substr(
        0, static_cast<size_t>(std::clamp(index, 0, static_cast<int>(text.size()))));
}

bool EditWidget::IsWordChar(char16_t character) const
{
    return (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z') || character == u'_';
}

// A null newFont drops the current one, and EnsureFont then makes the default at the next use. The
// limit -1 stored with the width font makes TrimToWidth fall back to maxWidth.
void EditWidget::SetFont(Font* newFont, Font* widthFont)
{
    font.reset(newFont ? newFont->Clone() : nullptr);
    visible = VisibleRun {}; // a new font may stand where the old one stood
    widthFonts.clear();
    if (widthFont)
        widthFonts.emplace_back(std::unique_ptr<Font>(widthFont->Clone()), -1);
}

// Neither the length and width limits nor AcceptText are applied here, and the undo state is left
// as it was. An empty text leaves cursor and anchor both at 0, which counts as no selection.
void EditWidget::SetText(const std::u16string& newText, bool fromStart)
{
    text = newText;
    cursor = static_cast<int>(text.size());
    anchor = 0;
    if (fromStart)
        firstVisible = 0;
    else
        ScrollToCursor(true);
    Invalidate();
}

void EditWidget::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    // Must follow the base call, since the scroll is worked out from the new width.
    ScrollToCursor(false);
}

// When width fonts are present they replace the field's own font as the measure. Each pass cuts
// what the one before left, so the text ends up fitting them all. A limit that is not positive
// means no limit. The cursor and anchor are not adjusted here; ProcessKey clamps them afterwards.
void EditWidget::TrimToWidth()
{
    EnsureFont();
    // The prefix that fits, found a character at a time: a line's work
    // whatever the text's length.
    auto trim = [this](Font* measure, int pixels) {
        if (pixels <= 0 || !measure || text.empty())
            return;
        const textwrap::FittedLine fitted = textwrap::FitLine(measure, text, pixels);
        if (fitted.cut)
            text.resize(fitted.shown.size());
    };
    if (widthFonts.empty()) {
        trim(font.get(), maxWidth);
        return;
    }
    for (auto& [widthFont, limit] : widthFonts)
        trim(widthFont.get(), limit > 0 ? limit : maxWidth);
}

int EditWidget::CharIndexAtPoint(int32_t localX, int32_t)
{
    const int length = static_cast<int>(text.size());
    const int from = std::clamp(firstVisible, 0, length);
    // The halfway points only grow, and by half a pixel a character at least:
    // the walk ends within the widest screen's width from the first visible.
    const int64_t reach = std::clamp<int64_t>(localX, INT_MIN, textwrap::kWidestScreen);
    textwrap::WidthCounter counter(EnsureFont());
    int result = from;
    int64_t before = 0;
    for (int i = from; i < length; ++i) {
        const int64_t through = counter.Add(ShownAt(static_cast<size_t>(i)));
        // A character is passed once the point reaches its middle plus 5. With characters of 10
        // pixels the first threshold is 10 and the second 20, so x = 9 gives the first visible
        // index and x = 10 the next.
        if (reach < (before + through) / 2 + 5)
            break;
        result = i + 1;
        before = through;
    }
    return result;
}

// First scrolls back if the cursor lies left of the view, then forward if it lies too far right.
// Callers set cursor, text and width before calling.
void EditWidget::ScrollToCursor(bool bigSteps)
{
    // The steps the field scrolls by are taken at once, as many as needed.
    const int step = bigSteps ? 10 : 1;
    if (cursor < firstVisible) {
        // Rounded up to whole steps: with firstVisible 25, cursor 12 and a step of 10, (13 + 9) /
        // 10 = 2 steps bring the view to 5.
        const int64_t steps = (int64_t { firstVisible } - std::max(cursor, 0) + step - 1) / step;
        firstVisible = static_cast<int>(std::max<int64_t>(0, firstVisible - steps * step));
        Invalidate();
    }
    // The text area is width - 8, so a narrower box has no pixel in which to show a character.
    if (!EnsureFont() || width < 9)
        return;
    const int last = static_cast<int>(text.size()) - 1;
    if (firstVisible >= last)
        return;
    const int start = FirstStartShowing(cursor, width - 8);
    if (start <= firstVisible)
        return;
    const int64_t steps = (int64_t { start } - firstVisible + step - 1) / step;
    // The cap at the last index stops a big step from scrolling the whole text out of view.
    firstVisible = static_cast<int>(std::min<int64_t>(firstVisible + steps * step, last));
    Invalidate();
}

// The anchor walks back while the character before it belongs to the word; the cursor walks on
// while the next one does, then steps past the last. In "ab cd" with the cursor at 3 this selects
// 3 to 5, "cd". With the cursor at the end of the text nothing is selected.
void EditWidget::SelectWordAtCursor()
{
    int length = static_cast<int>(text.size());
    if (cursor >= length)
        return;
    anchor = cursor;
    while (anchor > 0 && IsWordChar(text[static_cast<size_t>(anchor) - 1]))
        --anchor;
    while (cursor < length - 1 && IsWordChar(text[static_cast<size_t>(cursor) + 1]))
        ++cursor;
    if (cursor < length)
        ++cursor;
}

void EditWidget::OnKeyDown(uint32_t key)
{
    // The letters 'A' to 'Y' arrive as characters as well.
    bool typedAsCharacter = key >= 65 && key <= 89;
    // A key refused by AcceptKey edits nothing, yet the base class is still told of it.
    if (!typedAsCharacter && (!listener || listener->AcceptKey(id, key)))
        ProcessKey(key, 0);
    Widget::OnKeyDown(key);
}

void EditWidget::OnChar(char16_t character)
{
    // Backspace and Enter may also arrive here as characters 8 and 13. With key 0 they match no
    // key branch and fail TakesCharacter, so their action is not done twice.
    ProcessKey(0, character);
}

// One branch below edits text, cursor and anchor and sets two flags: clearAnchor, whether the
// selection is dropped, and newUndoStep, whether the state before becomes the undo state. The
// common tail then applies the limits, clamps the positions, scrolls and asks the listener, which
// can still have the edit rolled back.
void EditWidget::ProcessKey(uint32_t key, char16_t character)
{
    // Modifiers take effect through manager->keyDown when another key comes; on their own they
    // change nothing.
    if (key == kShift || key == kControl)
        return;
    bool shift = manager && manager->keyDown[kShift];
    bool control = manager && manager->keyDown[kControl];

    bool clearAnchor = !shift;
    bool newUndoStep = false;
    // Fixes the selection's still end at the old cursor before a branch moves it. If the cursor
    // then does not move, the tail resets the anchor to -1.
    if (shift && anchor == -1)
        anchor = cursor;
    const std::u16string oldText = text;
    const int oldCursor = cursor, oldAnchor = anchor;
    bool selection = anchor != -1 && anchor != cursor;
    // Meaningful only when selection is true; with no anchor, low is -1.
    int low = std::min(cursor, anchor), high = std::max(cursor, anchor);
    int length = static_cast<int>(text.size());
    // Works from low and high as taken above, so it must run before anything else changes the
    // text.
    auto eraseSelection = [&] {
        text.erase(static_cast<size_t>(low), static_cast<size_t>(high - low));
        cursor = low;
        anchor = -1;
        newUndoStep = true;
    };

    if ((character == kCopy || character == kCut) && selection) {
        const std::u16string& shown = DisplayText();
        std::u16string part = shown.substr(static_cast<size_t>(low), static_cast<size_t>(high - low));
        if (WidgetAppServices* services = AppServices())
            services->CopyTextToClipboard(NarrowBytes(part));
        if (character == kCopy)
            clearAnchor = false;
        else
            eraseSelection();
    } else if (character == kPaste) {
        WidgetAppServices* services = AppServices();
        std::string clipboard = services ? services->ReadClipboardText() : std::string();
        if (!clipboard.empty()) {
            if (selection)
                eraseSelection();
            anchor = -1;
            // Computed after the selection is gone, since erasing it moves the cursor.
            const size_t at = static_cast<size_t>(std::clamp(cursor, 0, static_cast<int>(text.size())));
            // Each character is judged with what will stand before it: the
            // text up to the cursor and the characters of the paste kept so far.
            // The font is asked once for each of the 256 byte values at most;
            // characters past the most the field holds would be cut at once.
            bool onlyBlanks = std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), IsBlank);
            // Indexed by byte value: -1 not asked yet, 0 not shown by the font, 1 shown.
            std::array<signed char, 256> shown;
            shown.fill(-1);
            Font* measure = EnsureFont();
            std::u16string kept;
            for (char c : clipboard) {
                // With maxChars 10 and the cursor at 4, at most 6 characters are kept. Text after
                // the cursor is not counted: the limit in the tail cuts it from the end, so a
                // paste can push out what stood there.
                if (maxChars != -1 && at + kept.size() >= static_cast<size_t>(std::max(maxChars, 0)))
                    break;
                // char may be signed; without this step a byte such as 0xE9 would widen to 0xFFE9
                // and index the table with a negative number.
                const unsigned char byte = static_cast<unsigned char>(c);
                const char16_t wide = byte;
                // The field has one line, so a paste ends at the first line break, while other
                // unacceptable characters are merely skipped.
                if (wide == u'\r' || wide == u'\n')
                    break;
                if (!Admissible(wide, onlyBlanks))
                    continue;
                if (shown[byte] < 0)
                    shown[byte] = measure && measure->MeasureChar(wide) != 0 ? 1 : 0;
                if (shown[byte] == 0 || (listener && !listener->AcceptChar(id, wide)))
                    continue;
                kept += wide;
                onlyBlanks = onlyBlanks && IsBlank(wide);
            }
            text.insert(at, kept);
            cursor += static_cast<int>(kept.size());
            newUndoStep = true;
        }
    } else if (character == kUndo) {
        // Swapping instead of copying makes a second undo bring back what the first one took away.
        std::swap(text, undoText);
        std::swap(cursor, undoCursor);
        std::swap(anchor, undoAnchor);
        lastEditPosition = -1;
        clearAnchor = false;
    } else if (key == kBackspace || key == kDelete) {
        if (length > 0) {
            if (selection) {
                eraseSelection();
            } else if (key == kBackspace) {
                if (cursor > 0) {
                    text.erase(static_cast<size_t>(cursor) - 1, 1);
                    --cursor;
                }
                anchor = -1;
                // A Backspace at 5 leaves the cursor at 4 and stores 3; the next starts at 4 = 3 +
                // 1 and so joins the same undo step. Typing stores the position it typed at, so a
                // Backspace straight after it joins too.
                newUndoStep = oldCursor != lastEditPosition + 1;
                lastEditPosition = oldCursor - 2;
            } else {
                if (cursor < length)
                    text.erase(static_cast<size_t>(cursor), 1);
                // Delete leaves the cursor in place, so repeated presses match the stored position
                // and form one undo step.
                newUndoStep = cursor != lastEditPosition;
                lastEditPosition = cursor;
            }
        }
    } else if (key == kEnter) {
        // The steps below still use this object after the callback, so the listener must not
        // destroy the field inside it.
        if (listener)
            listener->OnEditSubmitted(id, text);
    } else if (key == kEnd) {
        cursor = length;
    } else if (key == kHome) {
        cursor = 0;
    } else if (key == kLeft) {
        if (control) {
            // Skips back over non-word characters, then over the word, landing on its start: in
            // "ab cd" the cursor goes from 5 to 3, then to 0.
            while (cursor > 0 && !IsWordChar(text[static_cast<size_t>(cursor) - 1]))
                --cursor;
            while (cursor > 0 && IsWordChar(text[static_cast<size_t>(cursor) - 1]))
                --cursor;
        } else if (shift || anchor == -1) {
            // May reach -1 here; the clamp in the tail brings it back to 0.
            --cursor;
        } else {
            // Without Shift, a selection collapses to its left end instead of the cursor moving
            // one further.
            cursor = std::min(cursor, anchor);
        }
    } else if (key == kRight) {
        // The character after the cursor is the one at cursor + 1.
        if (control) {
            // The loops stop one short of the target and the increment below completes the jump:
            // in "ab cd" from 0 the first stops at 1, the second at 2, and the cursor ends at 3,
            // the start of "cd".
            while (cursor < length - 1 && IsWordChar(text[static_cast<size_t>(cursor) + 1]))
                ++cursor;
            while (cursor < length - 1 && !IsWordChar(text[static_cast<size_t>(cursor) + 1]))
                ++cursor;
        }
        if (shift || anchor == -1)
            ++cursor;
        else
            cursor = std::max(anchor, cursor);
    } else if (TakesCharacter(character, TextBefore(selection ? low : cursor))) {
        if (selection) {
            eraseSelection();
        } else {
            // Typing at 5 stores 5 and moves the cursor to 6 = 5 + 1, so the next character
            // continues the same undo step; typing elsewhere starts a new one.
            newUndoStep = cursor != lastEditPosition + 1;
            lastEditPosition = cursor;
        }
        cursor = std::clamp(cursor, 0, static_cast<int>(text.size()));
        text.insert(static_cast<size_t>(cursor), 1, character);
        ++cursor;
        anchor = -1;
        // Scrolls by single characters first, so the big-step scroll in the tail does not make the
        // view jump by ten while typing.
        ScrollToCursor(false);
    } else {
        // A refused character or a key without an action leaves the selection standing.
        clearAnchor = false;
    }

    if (maxChars != -1 && static_cast<int>(text.size()) > std::max(maxChars, 0))
        text.resize(static_cast<size_t>(std::max(maxChars, 0)));
    // Both cuts come before the cursor is clamped, since either can leave it past the end.
    TrimToWidth();
    int newLength = static_cast<int>(text.size());
    cursor = std::clamp(cursor, 0, newLength);
    // A selection end past a cut text would reach beyond it.
    if (anchor > newLength)
        anchor = newLength;
    // A moved cursor restarts the blink with the caret on, so it stays visible while moving.
    if (cursor != oldCursor) {
        blinkCounter = 0;
        caretVisible = true;
    }
    ScrollToCursor(true);
    if (clearAnchor || anchor == cursor)
        anchor = -1;

    // The listener judges the text after the limits were applied. A refusal restores the state
    // saved at the start, and the undo state is replaced only by an accepted edit.
    if (listener && !listener->AcceptText(id, text)) {
        text = oldText;
        cursor = oldCursor;
        anchor = oldAnchor;
    } else if (newUndoStep) {
        undoText = oldText;
        undoCursor = oldCursor;
        undoAnchor = oldAnchor;
    }
    Invalidate();
}

void EditWidget::OnMouseButtonDown(int32_t localX, int32_t localY, int, int clickCount)
{
    anchor = -1;
    // The index depends on firstVisible, so the point is resolved before ScrollToCursor may move
    // the view.
    cursor = CharIndexAtPoint(localX, localY);
    if (clickCount > 1) {
        doubleClickPending = true;
        SelectWordAtCursor();
    }
    Invalidate();
    ScrollToCursor(false);
}

void EditWidget::OnMouseDrag(int32_t localX, int32_t localY)
{
    // The first drag step makes the position of the press the selection's fixed end; later steps
    // move only the cursor.
    if (anchor == -1)
        anchor = cursor;
    cursor = CharIndexAtPoint(localX, localY);
    Invalidate();
    ScrollToCursor(false);
}

void EditWidget::OnMouseButtonUp(int32_t localX, int32_t localY, int, int)
{
    if (anchor == cursor)
        anchor = -1;
    // The word is selected again at the point of release, replacing whatever a drag during the
    // double click had selected.
    if (doubleClickPending) {
        anchor = -1;
        cursor = CharIndexAtPoint(localX, localY);
        doubleClickPending = false;
        SelectWordAtCursor();
    }
    Invalidate();
}

void EditWidget::OnMouseEnter()
{
    if (WidgetAppServices* services = AppServices())
        services->ChangeCursor(CURSOR_TEXT);
}

void EditWidget::OnMouseLeave()
{
    if (WidgetAppServices* services = AppServices())
        services->ChangeCursor(CURSOR_POINTER);
}

void EditWidget::OnFocusGained()
{
    Widget::OnFocusGained();
    caretVisible = true;
    blinkCounter = 0;
    Invalidate();
}

void EditWidget::OnFocusLost()
{
    Widget::OnFocusLost();
    caretVisible = false;
    Invalidate();
}

void EditWidget::Tick()
{
    Widget::Tick();
    if (!hasFocus)
        return;
    // With the period at 40 the caret flips on the 41st tick after a reset.
    if (++blinkCounter > blinkPeriod) {
        blinkCounter = 0;
        caretVisible = !caretVisible;
        Invalidate();
    }
}

// Must hold whatever Paint's output depends on: a new drawing input left out here would change
// without GetChangedAreas reporting it.
EditWidget::PaintedLook EditWidget::CurrentLook()
{
    PaintedLook look;
    look.font = EnsureFont();
    look.shown = Visible().units;
    look.firstVisible = firstVisible;
    look.cursor = cursor;
    look.anchor = anchor;
    look.caretVisible = caretVisible;
    look.focused = hasFocus || showAsFocused;
    look.text = GetColor(2);
    look.band = GetColor(3);
    look.selectedText = GetColor(4);
    look.width = width;
    look.height = height;
    return look;
}

bool EditWidget::GetChangedAreas(std::vector<WidgetRect>& areas)
{
    // A field of its own kind only: another may draw more than this one knows.
    if (typeid(*this) != typeid(EditWidget))
        return false;
    if (!paintedOnce || !(CurrentLook() == paintedLook))
        areas.push_back(WidgetRect { 0, 0, width, height });
    return true;
}

void EditWidget::Paint(Graphics* g)
{
    paintedOnce = true;
    // Recorded before the font test, so a field without a font also counts as painted in its
    // present state.
    paintedLook = CurrentLook();
    Font* measure = EnsureFont();
    if (!measure)
        return;
    // Only the run the box shows is drawn; the characters after it stand
    // past the clip.
    const std::u16string& visibleText = Visible().units;
    int fontHeight = measure->GetHeight();
    // DrawText is given the baseline: in a height of 24, a font 14 high with an ascent of 11 gives
    // 5 + 11 = 16.
    int textY = (height - fontHeight) / 2 + measure->GetAscent();
    bool focused = hasFocus || showAsFocused;

    Graphics plain(*g);
    plain.SetFont(measure);
    plain.NarrowClipRect(4, 0, width - 8, height);
    plain.SetColor(GetColor(2));
    plain.DrawText(visibleText, 4, textY);

    // The selection, or a 2-pixel caret while it blinks on.
    int cursorX = XOf(cursor);
    // Without a selection the band runs from the cursor to 2 pixels after it. While the caret is
    // off, the cursor's side moves 2 to the right: 50 to 52 becomes 52 to 52, an empty band. With
    // a selection the same shift makes its cursor end blink.
    int otherX = anchor != -1 && anchor != cursor ? XOf(anchor) : cursorX + 2;
    if (!caretVisible)
        cursorX += 2;
    cursorX = std::clamp(cursorX, 0, std::max(0, width - 8));
    otherX = std::clamp(otherX, 0, std::max(0, width - 8));
    Rect band(4 + std::min(cursorX, otherX), (height - fontHeight) / 2, std::abs(otherX - cursorX), fontHeight);
    Graphics inverted(*g);
    inverted.SetFont(measure);
    inverted.NarrowClipRect(band.x, band.y, band.width, band.height);
    if (focused) {
        inverted.SetColor(GetColor(3));
        inverted.FillRect(band);
    }
    inverted.SetColor(GetColor(focused ? 4 : 2));
    // The same run is drawn again at the same place, clipped to the band, so its glyphs line up
    // with the first drawing and differ only in colour. Without focus the band is not filled and
    // colour 2 is used, so the selection does not show.
    inverted.DrawText(visibleText, 4, textY);
}
