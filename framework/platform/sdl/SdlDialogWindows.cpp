// The SDL back-end's modal message box, list and text-entry windows.
#include "framework/platform/sdl/SdlDialogWindows.h"

#include "framework/platform/DialogLayout.h"
#include "framework/platform/Dialogs.h"
#include "framework/platform/InputRecords.h"
#include "framework/platform/Termination.h"
#include "framework/platform/sdl/SdlSharedImage.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace platform {

namespace {

// The built-in font (DialogGlyphOf), drawn at twice its size but in the crash
// windows' text boxes.
constexpr int kGlyphWidth = kDialogGlyphWidth;
// Tails below the base line are part of the cell, so Text paints every row of a glyph in one loop.
constexpr int kGlyphRows = kDialogGlyphHeight + kDialogGlyphDescent;
constexpr int kScale = 2;
constexpr int kAdvance = DialogAdvance(kScale);
constexpr int kTextHeight = DialogTextHeight(kScale);
// The text's height with its descenders.
constexpr int kInkHeight = kTextHeight + kDialogGlyphDescent * kScale;

struct Colour {
    Uint8 r, g, b;
};
constexpr Colour kFace { 224, 224, 224 };
constexpr Colour kLight { 255, 255, 255 };
constexpr Colour kShadow { 128, 128, 128 };
constexpr Colour kDark { 64, 64, 64 };
constexpr Colour kInk { 0, 0, 0 };
constexpr Colour kSelection { 51, 102, 204 };

using Box = DialogRect;

// The label of a button that is not enabled.
constexpr Colour kGreyInk { 150, 150, 150 };
constexpr Colour kTrack { 200, 200, 200 };

// The screen's area that windows may use.
DialogRect UsableScreen()
{
    // Without a usable answer from SDL, a 640 by 480 screen at the origin stands in, so that the
    // layouts get an area with a positive size.
    SDL_Rect bounds {};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        return DialogRect { 0, 0, 640, 480 };
    return DialogRect { bounds.x, bounds.y, bounds.w, bounds.h };
}

// What NextEvent reports. With Timeout or Close the caller has no event to handle, whatever the
// event variable holds.
enum class Wait {
    Event, // an event of this window
    Timeout, // the time given passed first
    Close, // the close box, a quit request or a termination signal
};

// The window a modal dialog draws in, with the event filter that keeps the
// program's other windows disabled while it is up.
class DialogWindow {
public:
    // Centred on the screen.
    DialogWindow(const std::u16string& caption, int width, int height)
        : DialogWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height)
    {
    }
    // The client area where `client` says, on the screen. An X window manager
    // puts the frame's corner where the window was asked for, so the request
    // names where the frame goes; once the frame is known the window is moved
    // back onto the screen if it still sticks out.
    DialogWindow(const std::u16string& caption, const DialogRect& client)
        : DialogWindow(caption, client.x - kDialogFrameWidth / 2,
            client.y - (kDialogFrameHeight - kDialogFrameWidth / 2), client.width, client.height)
    {
        // Set after the delegated constructor has made the window. The try here fails when the
        // frame's size is not yet known; the flag then stays set and NextEvent tries again with
        // each window event of this window.
        keepOnScreen = true;
        KeepOnScreen();
    }

    // Both public ways to open a box end here. A failure is not thrown: it leaves the window or
    // the renderer null, which IsOpen reports, and the destructor copes with either.
    DialogWindow(const std::u16string& caption, int x, int y, int width, int height)
    {
        // Asked before the window is made, since the new window may take the keyboard. The ID is
        // kept and not the pointer, so that the destructor can find out whether the owner still
        // exists.
        if (SDL_Window* focused = SDL_GetKeyboardFocus())
            ownerId = SDL_GetWindowID(focused);
        window = SDL_CreateWindow(Utf16ToUtf8(caption).c_str(), x, y, width, height, SDL_WINDOW_SHOWN);
        if (!window)
            return;
        // On X11 the software renderer draws into the program's own pixels of
        // the window (SDL's lie in shared memory any user may read).
        if (PrivateWindowPixels::Offered(window)) {
            // Stays set even when it yields no surface: the last choice of renderer below goes by
            // it to keep SDL's own pixels out of use on X11.
            ownPixels = std::make_unique<PrivateWindowPixels>(window);
            // Made once: the renderer draws into this surface to the end.
            ownSurface = ownPixels->Surface();
            if (ownSurface) {
                renderer = SDL_CreateSoftwareRenderer(ownSurface);
            } else {
                // Where those cannot be made the box draws into plain memory,
                // whose pixels go to the window through the connection.
                int width = 0, height = 0;
                // The size the window really got, which may differ from the size asked for; the
                // surface has to match the window.
                SDL_GetWindowSize(window, &width, &height);
                plainSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
                const SDL_Rect whole { 0, 0, width, height };
                // One copy is tried before the renderer is made, so that a box whose pixels cannot
                // reach the window does not count as open.
                if (plainSurface && ownPixels->PutConverted(plainSurface, &whole, 1))
                    renderer = SDL_CreateSoftwareRenderer(plainSurface);
                // No renderer came of it, so the surface has no user. With the pointer null as
                // well, neither Present nor the destructor touches it.
                if (!renderer && plainSurface) {
                    SDL_FreeSurface(plainSurface);
                    plainSurface = nullptr;
                }
            }
        }
        // Elsewhere SDL's own pixels of the window. On X11 never: they lie in
        // shared memory any user may read. A box that has neither (no memory
        // left for its pixels) is not opened, and its caller takes the answer
        // a closed box gives.
        if (!renderer && !ownPixels)
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        // NextEvent compares each event's window with this ID to tell the box's own events from
        // the rest.
        windowId = SDL_GetWindowID(window);
        SDL_RaiseWindow(window);
    }

    ~DialogWindow()
    {
        // The order matters: the renderer draws into one of the surfaces and goes first, then the
        // pixels, which were made for the window, and the window last.
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (plainSurface)
            SDL_FreeSurface(plainSurface);
        ownPixels.reset();
        if (window)
            SDL_DestroyWindow(window);
        // The window that had the keyboard takes it back, as the owner of a
        // modal box does when it closes: without a window manager nobody else
        // would give it back, and the program would stand still, inactive.
        if (SDL_Window* owner = ownerId ? SDL_GetWindowFromID(ownerId) : nullptr;
            owner && (SDL_GetWindowFlags(owner) & (SDL_WINDOW_SHOWN | SDL_WINDOW_MINIMIZED)) == SDL_WINDOW_SHOWN) {
            // The test above masks both flags and wants SHOWN alone, so an owner that is minimized
            // as well is left as it is, and so is one that has been destroyed meanwhile.
            SDL_RaiseWindow(owner);
            SDL_SetWindowInputFocus(owner);
        }
        // What the other windows missed besides input goes back to the queue, in order.
        for (SDL_Event& event : held)
            SDL_PushEvent(&event);
    }

    // The destructor frees raw SDL pointers and pushes the held events, so a copy would do both
    // twice.
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // To be checked before anything is drawn: the drawing methods use the renderer without a test
    // of their own.
    bool IsOpen() const { return window && renderer; }

    // Waits for the next event of this window. False when the dialog must close:
    // its close box, a quit request or a termination signal. The wait wakes every
    // 100 ms to look for the signal, which sets only a flag.
    bool NextEvent(SDL_Event& event) { return NextEvent(event, -1) == Wait::Event; }

    // The same, giving up after `milliseconds` (never, when negative).
    Wait NextEvent(SDL_Event& event, int milliseconds)
    {
        // Elapsed time is taken as an unsigned difference from this start, which stays right when
        // SDL's millisecond counter wraps to 0.
        const Uint32 start = SDL_GetTicks();
        for (;;) {
            // Looked at before each wait, so that a signal is noticed within one slice even when
            // no event arrives.
            if (TerminationRequested())
                return Wait::Close;
            // The wait goes in slices. With 250 ms allowed and no events it sleeps about 100, 100
            // and 50 ms and then reports Timeout. With 0 it reports Timeout before it looks at the
            // queue.
            int slice = 100;
            if (milliseconds >= 0) {
                const int passed = static_cast<int>(SDL_GetTicks() - start);
                if (passed >= milliseconds)
                    return Wait::Timeout;
                slice = std::min(slice, milliseconds - passed);
            }
            if (!SDL_WaitEventTimeout(&event, slice))
                continue;
            // 0 stands for no particular window. Together with the input flag it decides below
            // whether an event is the box's, is held for later or is dropped.
            Uint32 target = 0;
            bool input = true;
            switch (event.type) {
            case SDL_QUIT:
                // Held like the others, and so put back in the queue when the box is destroyed.
                held.push_back(event); // the program still hears of it
                return Wait::Close;
            case SDL_WINDOWEVENT:
                target = event.window.windowID;
                input = false;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                target = event.key.windowID;
                break;
            case SDL_TEXTINPUT:
                target = event.text.windowID;
                break;
            case SDL_TEXTEDITING:
                target = event.edit.windowID;
                break;
            case SDL_MOUSEMOTION:
                target = event.motion.windowID;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                target = event.button.windowID;
                break;
            case SDL_MOUSEWHEEL:
                target = event.wheel.windowID;
                break;
            // The window is left at 0 and the event still counts as input, so touches are dropped
            // while the box is up.
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
            case SDL_MULTIGESTURE:
                break;
            // Everything else belongs to no window here and is not input, so it is held for the
            // program.
            default:
                input = false;
                break;
            }
            if (target == windowId) {
                if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
                    return Wait::Close;
                // The frame's size may become known only after the window is up, so each window
                // event is a chance to finish the placing. The event still goes to the caller,
                // whose loop then draws the box anew.
                if (event.type == SDL_WINDOWEVENT)
                    KeepOnScreen();
                return Wait::Event;
            }
            // Events of windows that are gone (an earlier dialog's) are dropped too.
            if (!input && (target == 0 || SDL_GetWindowFromID(target)))
                held.push_back(event);
        }
    }

    // The bevels, outlines and backgrounds are all made of this. Nothing drawn is sure to be seen
    // before Present.
    void Fill(const Box& box, Colour colour)
    {
        SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
        SDL_Rect rect { box.x, box.y, box.width, box.height };
        SDL_RenderFillRect(renderer, &rect);
    }

    // A one-pixel bevel: sunken for entry fields and lists, raised for buttons.
    void Bevel(const Box& box, bool sunken)
    {
        // The light comes from the top left, so swapping the bright and dark sides makes the box
        // look pressed in. The bottom and right edges are drawn last and so own the two corners
        // they share with the top and left ones.
        Colour topLeft = sunken ? kShadow : kLight, bottomRight = sunken ? kLight : kDark;
        Fill(Box { box.x, box.y, box.width, 1 }, topLeft);
        Fill(Box { box.x, box.y, 1, box.height }, topLeft);
        Fill(Box { box.x, box.y + box.height - 1, box.width, 1 }, bottomRight);
        Fill(Box { box.x + box.width - 1, box.y, 1, box.height }, bottomRight);
    }

    void Outline(const Box& box, Colour colour)
    {
        Fill(Box { box.x, box.y, box.width, 1 }, colour);
        Fill(Box { box.x, box.y, 1, box.height }, colour);
        Fill(Box { box.x, box.y + box.height - 1, box.width, 1 }, colour);
        Fill(Box { box.x + box.width - 1, box.y, 1, box.height }, colour);
    }

    // Draws the characters that fit between x and right, starting at x.
    void Text(int x, int y, std::u16string_view text, Colour colour, int right, int scale = kScale)
    {
        // Set once for the whole string; the dots below are filled directly and rely on it.
        SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
        for (char16_t unit : text) {
            // A character that would cross the limit is left out whole, and the rest of the text
            // with it.
            if (x + kGlyphWidth * scale > right)
                break;
            if (unit != u' ') {
                const DialogGlyph& cell = DialogGlyphOf(unit);
                // Each row of a glyph is a bit mask whose bit 0x10 is the leftmost column. A row
                // of 0x11 sets dots in columns 0 and 4.
                for (int row = 0; row < kGlyphRows; ++row)
                    for (int column = 0; column < kGlyphWidth; ++column)
                        if (cell.rows[row] & (0x10 >> column)) {
                            // One font dot becomes a square of scale by scale pixels: at scale 2,
                            // column 3 of row 1 is a 2 by 2 square 6 pixels right of x and 2 below
                            // y.
                            SDL_Rect dot { x + column * scale, y + row * scale, scale, scale };
                            SDL_RenderFillRect(renderer, &dot);
                        }
            }
            // Blanks move on as well, so character n of a string starts at n advances. The callers
            // rely on this to place carets and to turn clicks into columns.
            x += DialogAdvance(scale);
        }
    }

    void Clear()
    {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        Fill(Box { 0, 0, width, height }, kFace);
    }

    void Present()
    {
        // The renderer has to carry out its drawing first; only then do the surfaces below hold
        // the whole picture to copy to the window.
        SDL_RenderPresent(renderer);
        if (ownSurface) {
            const SDL_Rect whole { 0, 0, ownSurface->w, ownSurface->h };
            ownPixels->Put(&whole, 1);
            // The renderer draws into the pixels again at any time.
            ownPixels->Finish();
        } else if (plainSurface && ownPixels) {
            // The same copy that the constructor tried once before it accepted this surface.
            const SDL_Rect whole { 0, 0, plainSurface->w, plainSurface->h };
            ownPixels->PutConverted(plainSurface, &whole, 1);
        }
    }

private:
    // Moves the window so that its frame lies on the screen's usable area, once
    // the window manager has told the frame's size.
    void KeepOnScreen()
    {
        // Does nothing for centred boxes, for a window that could not be made, or once the placing
        // is done.
        if (!keepOnScreen || !window)
            return;
        int top = 0, left = 0, bottom = 0, right = 0;
        // Borders that add up to 0 are taken as not told yet. The flag stays set and a later
        // window event tries again.
        if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0 || top + left + bottom + right == 0)
            return;
        // Cleared before the move, so that it happens at most once: the window events that the
        // move causes do not come back here, and a user may then drag the box where he likes.
        keepOnScreen = false;
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &width, &height);
        const DialogRect screen = UsableScreen();
        // Positions are those of the client area, so the frame's sides are added. On a screen from
        // 0 to 640 with 4-pixel sides, a box 350 wide may stand from 4 to 286, and an x of 500
        // becomes 286. The inner max keeps the upper limit from falling below the lower one, which
        // std::clamp forbids; a box wider than the screen then stands at its left edge.
        const int newX
            = std::clamp(x, screen.x + left, std::max(screen.x + left, screen.x + screen.width - right - width));
        // The same for the height. A box that is too tall keeps its top, and with it the title
        // bar, on the screen.
        const int newY
            = std::clamp(y, screen.y + top, std::max(screen.y + top, screen.y + screen.height - bottom - height));
        if (newX != x || newY != y)
            SDL_SetWindowPosition(window, newX, newY);
    }

    // Set while the placing on the screen is still to be done; only the constructor that takes a
    // client area sets it.
    bool keepOnScreen = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<PrivateWindowPixels> ownPixels;
    // Comes from ownPixels and is not freed here, unlike plainSurface. Null while ownPixels is set
    // means that the box draws into plain memory.
    SDL_Surface* ownSurface = nullptr;
    SDL_Surface* plainSurface = nullptr; // where the window's own pixels could not be made
    Uint32 windowId = 0;
    Uint32 ownerId = 0; // the window that had the keyboard when the box opened
    // Events taken from the queue that the program still needs, in the order they came. They wait
    // here and not in the queue, where NextEvent would meet them again at once.
    std::vector<SDL_Event> held;
};

// A button as drawn, its box in the window's client area. Whether it is held down is kept by each
// dialog's loop and handed to DrawButton.
struct Button {
    Box box;
    std::u16string label;
    // Affects just the black outline. What Return does is decided in each dialog's own key
    // handling.
    bool isDefault = false;
    bool enabled = true;
};

// Draws the whole button anew, the label last. The label does not move when the button is pressed;
// only the bevel turns over.
void DrawButton(DialogWindow& dialog, const Button& button, bool pressed)
{
    dialog.Fill(button.box, kFace);
    dialog.Bevel(button.box, pressed);
    // The outline lies one pixel outside the box, so a default button needs that much room around
    // it.
    if (button.isDefault)
        dialog.Outline(Box { button.box.x - 1, button.box.y - 1, button.box.width + 2, button.box.height + 2 }, kInk);
    // The last character has no neighbour, so the gap after it is taken off; otherwise the label
    // would stand slightly left of the middle.
    int textWidth = static_cast<int>(button.label.size()) * kAdvance - kScale;
    // A label wider than the button starts 2 pixels inside its left edge, and Text drops the
    // characters that would cross the right one.
    dialog.Text(std::max(button.box.x + 2, button.box.x + (button.box.width - textWidth) / 2),
        button.box.y + (button.box.height - kTextHeight) / 2, button.label, button.enabled ? kInk : kGreyInk,
        button.box.x + button.box.width);
}

} // namespace

// Runs the box to its end and returns the code of the chosen button. When the box cannot be
// opened, shown is false and the result is the one Esc would give, so a caller that ignores shown
// still gets a valid answer.
int RunSdlMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t type, bool& shown)
{
    // Room for three buttons. The count must be at least 1, because the last answer is read
    // without a test.
    int answers[3] = { IDOK, 0, 0 };
    const int count = MessageBoxButtons(type, answers);
    // Esc and the close box answer with the box's cancelling button: Cancel, or
    // No when there are only Yes and No, or the only button.
    int escapeAnswer = answers[count - 1];
    // The last button is the starting choice, and a Cancel button replaces it wherever it stands
    // in the row.
    for (int i = 0; i < count; ++i)
        if (answers[i] == IDCANCEL)
            escapeAnswer = IDCANCEL;

    // The text is cut to what the screen holds, so that the buttons stay on it.
    const MessageBoxLayout layout = LayOutMessageBox(text, count, UsableScreen());
    DialogWindow dialog(caption, layout.window);
    shown = dialog.IsOpen();
    if (!shown)
        return escapeAnswer;
    // Indexed by the answer code itself, so the order has to follow the codes from IDOK at 1 to
    // IDNO at 7. Entry 0 is a filler.
    static const char16_t* const kLabels[] = { u"", u"OK", u"Cancel", u"Abort", u"Retry", u"Ignore", u"Yes", u"No" };
    std::vector<Button> buttons;
    // The first button gets the default outline, in step with Return, which answers with the first
    // code.
    for (int i = 0; i < count; ++i)
        buttons.push_back(Button { layout.buttons[static_cast<size_t>(i)], kLabels[answers[i]], i == 0 });
    // The button the mouse went down on, or -1.
    int pressed = -1;

    // Each round draws the whole box and then waits for one event, so a change of state needs no
    // redraw call of its own.
    for (;;) {
        dialog.Clear();
        for (size_t row = 0; row < layout.lines.size(); ++row)
            dialog.Text(layout.textX, layout.textY + static_cast<int>(row) * layout.rowHeight, layout.lines[row], kInk,
                layout.window.width - layout.textX);
        for (int i = 0; i < count; ++i)
            DrawButton(dialog, buttons[static_cast<size_t>(i)], pressed == i);
        dialog.Present();

        SDL_Event event;
        if (!dialog.NextEvent(event))
            return escapeAnswer;
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE)
                return escapeAnswer;
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                return answers[0];
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT)
                break;
            // Pressing only marks the button; the answer is given on release.
            for (int i = 0; i < count; ++i)
                if (buttons[static_cast<size_t>(i)].box.Contains(event.button.x, event.button.y))
                    pressed = i;
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || pressed < 0)
                break;
            // The release must be over the same button. Sliding off before letting go takes the
            // click back.
            if (buttons[static_cast<size_t>(pressed)].box.Contains(event.button.x, event.button.y))
                return answers[pressed];
            pressed = -1;
            break;
        default:
            break;
        }
    }
}

// Returns the index of the chosen line, or -1 when the list is dismissed or could not be opened.
int RunSdlListDialog(const std::u16string& caption, const std::vector<std::u16string>& lines)
{
    DialogWindow dialog(caption, 350, 340);
    if (!dialog.IsOpen())
        return -1;
    const Box list { 10, 10, 330, 320 };
    const int rowHeight = kInkHeight + 2;
    // The 4 leaves out a 2-pixel margin at the top and bottom, inside the bevel. At least one row
    // is assumed, so that paging moves.
    const int visibleRows = std::max(1, (list.height - 4) / rowHeight);
    const int count = static_cast<int>(lines.size());
    // Text runs from 4 pixels inside the left edge to 4 inside the right one: of 330 pixels, 322
    // are left for characters.
    const int columns = (list.width - 8) / kAdvance;
    // The longest line sets how far the list can be scrolled to the right.
    size_t longest = 0;
    for (const std::u16string& line : lines)
        longest = std::max(longest, line.size());
    // -1 stands for an empty list, where Return does nothing and the box can only be dismissed.
    int selected = count > 0 ? 0 : -1;
    int top = 0;
    int shift = 0; // characters scrolled away to the left

    // Moves the view no further than needed. With 10 rows visible from row 0, selecting row 12
    // makes row 3 the top one, so that 12 becomes the last row shown.
    auto keepInView = [&]() {
        top = std::clamp(top, 0, std::max(0, count - visibleRows));
        if (selected >= 0 && selected < top)
            top = selected;
        if (selected >= top + visibleRows)
            top = selected - visibleRows + 1;
    };
    // Takes any row and clamps it, so the keys can pass positions beyond either end. An empty list
    // returns first, since its upper limit of -1 would break std::clamp.
    auto select = [&](int row) {
        if (count == 0)
            return;
        selected = std::clamp(row, 0, count - 1);
        keepInView();
    };

    for (;;) {
        dialog.Clear();
        dialog.Fill(list, kLight);
        dialog.Bevel(list, true);
        for (int row = 0; row < visibleRows && top + row < count; ++row) {
            int index = top + row;
            Box line { list.x + 2, list.y + 2 + row * rowHeight, list.width - 4, rowHeight };
            bool isSelected = index == selected;
            if (isSelected)
                dialog.Fill(line, kSelection);
            std::u16string_view text = lines[static_cast<size_t>(index)];
            // substr throws for a start beyond the end, so the start is cut to the line's length.
            // A line shorter than the shift shows as blank.
            text = text.substr(std::min(text.size(), static_cast<size_t>(shift)));
            dialog.Text(line.x + 2, line.y + 2, text, isSelected ? kLight : kInk, line.x + line.width - 2);
        }
        dialog.Present();

        SDL_Event event;
        if (!dialog.NextEvent(event))
            return -1;
        switch (event.type) {
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
            case SDLK_ESCAPE:
                return -1;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (selected >= 0)
                    return selected;
                break;
            case SDLK_UP:
                select(selected - 1);
                break;
            case SDLK_DOWN:
                select(selected + 1);
                break;
            case SDLK_PAGEUP:
                select(selected - visibleRows);
                break;
            case SDLK_PAGEDOWN:
                select(selected + visibleRows);
                break;
            case SDLK_HOME:
                select(0);
                break;
            case SDLK_END:
                select(count - 1);
                break;
            case SDLK_LEFT:
                shift = std::max(0, shift - 4);
                break;
            case SDLK_RIGHT:
                // Stops when the end of the longest line is in view. With 40 characters and 30
                // columns the steps are 4, 8 and then 10.
                shift = std::clamp(shift + 4, 0, std::max(0, static_cast<int>(longest) - columns));
                break;
            default:
                break;
            }
            break;
        case SDL_MOUSEWHEEL:
            // The wheel moves the view and leaves the selection, which may go out of sight; the
            // next arrow key brings it back through keepInView. A positive wheel value scrolls up.
            top -= event.wheel.y * 3;
            top = std::clamp(top, 0, std::max(0, count - visibleRows));
            break;
        case SDL_MOUSEBUTTONDOWN: {
            if (event.button.button != SDL_BUTTON_LEFT || !list.Contains(event.button.x, event.button.y))
                break;
            int row = top + (event.button.y - list.y - 2) / rowHeight;
            // Integer division rounds towards 0, so a click on the margin above the first row also
            // gives the top row; the last test rules it out. The other two keep clicks below the
            // last line from selecting anything.
            if (row < 0 || row >= count || event.button.y < list.y + 2)
                break;
            selected = row;
            // SDL counts quick clicks in one place. The first selects the row and the second
            // chooses it, like Return.
            if (event.button.clicks >= 2)
                return row;
            break;
        }
        default:
            break;
        }
    }
}

// Lets the user edit a copy of the text. The caller's string is changed only when the result is
// true, so a dismissed box leaves it as it was.
bool RunSdlTextEntryDialog(const std::u16string& caption, std::u16string& text)
{
    DialogWindow dialog(caption, 350, 90);
    if (!dialog.IsOpen())
        return false;
    const Box field { 10, 10, 330, 28 };
    const int columns = (field.width - 8) / kAdvance;
    Button ok { Box { 52, 52, 105, 28 }, u"Ok", true };
    Button cancel { Box { 192, 52, 105, 28 }, u"Cancel", false };
    std::u16string entry = text;
    // A position between UTF-16 units, from 0 to the entry's size. All the editing below keeps it
    // in that range.
    size_t caret = entry.size();
    // The selection is all or nothing. An existing text starts out selected, so that the first
    // character typed replaces it.
    bool allSelected = !entry.empty();
    // Points to one of the two buttons above, or is null while none is held down.
    const Button* pressed = nullptr;

    auto eraseSelection = [&]() {
        entry.clear();
        caret = 0;
        allSelected = false;
    };

    for (;;) {
        dialog.Clear();
        dialog.Fill(field, kLight);
        dialog.Bevel(field, true);
        // The part of the text that holds the caret.
        size_t first = caret > static_cast<size_t>(columns) ? caret - static_cast<size_t>(columns) : 0;
        std::u16string_view shown = std::u16string_view(entry).substr(first);
        int textX = field.x + 4, textY = field.y + (field.height - kTextHeight) / 2;
        if (allSelected) {
            // The text may run on beyond the field, so the marked part is cut to the columns that
            // fit.
            int selectedWidth = static_cast<int>(std::min(shown.size(), static_cast<size_t>(columns))) * kAdvance;
            dialog.Fill(Box { textX - 1, textY - 2, selectedWidth, kInkHeight + 4 }, kSelection);
        }
        dialog.Text(textX, textY, shown, allSelected ? kLight : kInk, field.x + field.width - 4);
        if (!allSelected)
            dialog.Fill(
                Box { textX + static_cast<int>(caret - first) * kAdvance - 2, textY - 2, 1, kInkHeight + 4 }, kInk);
        DrawButton(dialog, ok, pressed == &ok);
        DrawButton(dialog, cancel, pressed == &cancel);
        dialog.Present();

        SDL_Event event;
        if (!dialog.NextEvent(event))
            return false;
        switch (event.type) {
        case SDL_TEXTINPUT: {
            if (allSelected)
                eraseSelection();
            // One event may bring several characters as UTF-8. The caret moves by the UTF-16 units
            // they turn into, not by one.
            std::u16string typed = Utf8ToUtf16(event.text.text);
            entry.insert(caret, typed);
            caret += typed.size();
            break;
        }
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
            case SDLK_ESCAPE:
                return false;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                // The only exits that hand the text back are this one and the Ok button.
                text = entry;
                return true;
            case SDLK_BACKSPACE:
                if (allSelected)
                    eraseSelection();
                else if (caret > 0)
                    entry.erase(--caret, 1);
                break;
            case SDLK_DELETE:
                if (allSelected)
                    eraseSelection();
                else if (caret < entry.size())
                    entry.erase(caret, 1);
                break;
            case SDLK_LEFT:
                // An arrow key ends the selection and moves the caret in the same stroke, starting
                // from where the caret stood.
                allSelected = false;
                if (caret > 0)
                    --caret;
                break;
            case SDLK_RIGHT:
                allSelected = false;
                if (caret < entry.size())
                    ++caret;
                break;
            case SDLK_HOME:
                allSelected = false, caret = 0;
                break;
            case SDLK_END:
                allSelected = false, caret = entry.size();
                break;
            case SDLK_a:
                // Without Ctrl nothing is done here, since a plain letter arrives as text input.
                if (event.key.keysym.mod & KMOD_CTRL)
                    allSelected = !entry.empty(), caret = entry.size();
                break;
            default:
                break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT)
                break;
            if (ok.box.Contains(event.button.x, event.button.y))
                pressed = &ok;
            else if (cancel.box.Contains(event.button.x, event.button.y))
                pressed = &cancel;
            else if (field.Contains(event.button.x, event.button.y)) {
                allSelected = false;
                // Half an advance is added so that the caret goes to the nearest gap between
                // characters. With an advance of 12, a click 17 pixels into the text gives column
                // 1 and one at 18 gives column 2. The column counts from the first character in
                // view, hence the sum below.
                int column = (event.button.x - textX + kAdvance / 2) / kAdvance;
                caret = std::min(entry.size(), first + static_cast<size_t>(std::max(0, column)));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || !pressed)
                break;
            if (pressed->box.Contains(event.button.x, event.button.y)) {
                if (pressed == &ok) {
                    text = entry;
                    return true;
                }
                return false;
            }
            pressed = nullptr;
            break;
        default:
            break;
        }
    }
}

namespace {

// The scroll bar's thumb: where it stands on the track for the rows shown.
Box ScrollThumb(const Box& track, int top, int rows, int visible)
{
    // When all rows fit there is nothing to scroll and the thumb fills the track. The test also
    // keeps the division below away from 0 rows.
    if (rows <= visible || track.height <= 0)
        return track;
    // The thumb takes the share of the track that the visible rows are of all rows, but at least
    // 12 pixels, so that it can still be grabbed. With 100 rows, 20 visible and a track of 200
    // pixels it is 40 high; at top row 80, the last one possible, it starts 160 down and ends
    // exactly at the track's end.
    const int height = std::max(12, track.height * visible / rows);
    const int y = track.y + (track.height - height) * top / std::max(1, rows - visible);
    return Box { track.x, y, track.width, height };
}

// The row of the wrapped text that holds a position of the text.
size_t RowOf(const std::vector<DialogTextLine>& lines, size_t position)
{
    // Finds the first row that starts after the position; the row before it holds the position.
    // With rows starting at 0, 10 and 20, position 10 is in row 1 and 25 in row 2. The rows must
    // be in order of their start. Callers index the rows with the result, so there must be at
    // least one.
    auto after = std::upper_bound(
        lines.begin(), lines.end(), position, [](size_t at, const DialogTextLine& line) { return at < line.start; });
    return after == lines.begin() ? 0 : static_cast<size_t>(after - lines.begin() - 1);
}

} // namespace

// Shows a report to read or a text to edit, and returns the index of the button clicked or -1 when
// the window is dismissed. The caller's text is written only for an editable box, and then on
// every way out once the window has opened, dismissal included.
int RunSdlCrashWindow(const CrashWindowSpec& spec, std::u16string& text, bool& shown)
{
    // An empty second label means a window with one button.
    const int buttonCount = spec.buttons[1].empty() ? 1 : 2;
    const CrashWindowLayout layout = LayOutCrashWindow(buttonCount, UsableScreen(), spec.offset);
    DialogWindow dialog(spec.caption, layout.window);
    shown = dialog.IsOpen();
    if (!shown)
        return -1;
    const std::vector<std::u16string> headline = CrashHeadlineLines(spec.headline, layout);
    std::vector<Button> buttons;
    for (int i = 0; i < buttonCount; ++i)
        buttons.push_back(Button { layout.buttons[static_cast<size_t>(i)], spec.buttons[i], false, spec.enabled[i] });

    // The box's text: a report is shown up to a limit (the whole of it is in the
    // file); an entry holds at most its length.
    std::u16string content = spec.text;
    if (spec.editable) {
        content = content.substr(0, spec.maxLength);
    } else if (content.size() > kCrashWindowTextLimit) {
        // The cut text gets three dots on a line of their own, so that the reader sees there is
        // more.
        content.resize(kCrashWindowTextLimit);
        content += u"\r\n...";
    }
    size_t caret = content.size();
    const Box box = layout.textBox;
    const Box track = layout.scrollBar;
    const int rowHeight = DialogRowHeight(1);
    const int visible = layout.textRows;
    const size_t columns = static_cast<size_t>(layout.textColumns);
    WrappedDialogText wrapped;
    // The rows hold positions in the content and not text of their own, so they are stale after
    // any change to it and must be made again before use.
    auto rewrap = [&]() { wrapped = WrapDialogText(content, columns, SIZE_MAX, SIZE_MAX); };
    rewrap();
    int top = 0;
    auto rows = [&]() { return static_cast<int>(wrapped.lines.size()); };
    // Every change of the top row goes through here, so callers may pass rows before the start or
    // past the end. Text that fits the box stays at row 0.
    auto scrollTo = [&](int row) { top = std::clamp(row, 0, std::max(0, rows() - visible)); };
    auto showCaret = [&]() {
        const int row = static_cast<int>(RowOf(wrapped.lines, caret));
        if (row < top)
            scrollTo(row);
        else if (row >= top + visible)
            scrollTo(row - visible + 1);
    };
    // The caret can stand beyond the row's own characters, for instance at a line break, and then
    // counts as at the row's end.
    auto caretColumn = [&]() {
        const DialogTextLine& line = wrapped.lines[RowOf(wrapped.lines, caret)];
        return std::min(caret - line.start, line.length);
    };
    // Goes up or down by rows and keeps the column as far as the new row reaches: from column 8
    // onto a row of 3 characters the caret lands at 3. No wish for column 8 is remembered for the
    // row after that.
    auto moveRows = [&](int by) {
        const size_t column = caretColumn();
        const int row = std::clamp(static_cast<int>(RowOf(wrapped.lines, caret)) + by, 0, rows() - 1);
        const DialogTextLine& line = wrapped.lines[static_cast<size_t>(row)];
        caret = line.start + std::min(column, line.length);
        showCaret();
    };
    // The order matters: showCaret looks the caret up in the rows, which have to match the changed
    // content first.
    auto edited = [&]() {
        rewrap();
        showCaret();
    };
    if (spec.editable)
        showCaret();
    int pressed = -1;
    // The distance from the thumb's top to the mouse, or -1 when no drag is on. It keeps the thumb
    // from jumping under the pointer when a drag starts.
    int dragOffset = -1; // where the thumb was taken, while it is dragged

    for (;;) {
        dialog.Clear();
        for (size_t row = 0; row < headline.size(); ++row)
            dialog.Text(layout.headline.x + 2, layout.headline.y + 2 + static_cast<int>(row) * DialogRowHeight(2),
                headline[row], kInk, layout.headline.x + layout.headline.width);
        dialog.Fill(box, kLight);
        dialog.Bevel(box, true);
        const int textX = box.x + 4, textY = box.y + 3;
        for (int row = 0; row < visible && top + row < rows(); ++row) {
            const DialogTextLine& line = wrapped.lines[static_cast<size_t>(top + row)];
            dialog.Text(textX, textY + row * rowHeight, DialogLineText(content, line), kInk, track.x - 1, 1);
        }
        if (spec.editable) {
            // Relative to the view. The wheel and the scroll bar move the view without the caret,
            // so its row may be out of sight and is then not drawn.
            const int row = static_cast<int>(RowOf(wrapped.lines, caret)) - top;
            if (row >= 0 && row < visible)
                dialog.Fill(Box { textX + static_cast<int>(caretColumn()) * DialogAdvance(1) - 1,
                                textY + row * rowHeight - 1, 1, DialogTextHeight(1) + 2 },
                    kInk);
        }
        dialog.Fill(track, kTrack);
        // Also used by the mouse handling below, so that clicks are judged by the thumb as it was
        // just drawn.
        const Box thumb = ScrollThumb(track, top, rows(), visible);
        if (rows() > visible) {
            dialog.Fill(thumb, kFace);
            dialog.Bevel(thumb, false);
        }
        for (int i = 0; i < buttonCount; ++i)
            DrawButton(dialog, buttons[static_cast<size_t>(i)], pressed == i);
        dialog.Present();

        SDL_Event event;
        if (!dialog.NextEvent(event)) {
            // What was typed so far goes back to the caller even though no button was chosen.
            if (spec.editable)
                text = content;
            return -1;
        }
        switch (event.type) {
        case SDL_TEXTINPUT:
            if (spec.editable) {
                std::u16string typed = Utf8ToUtf16(event.text.text);
                // Control characters are taken out; the line breaks typed into the entry come from
                // the Return key below.
                typed.erase(
                    std::remove_if(typed.begin(), typed.end(), [](char16_t unit) { return unit < 32; }), typed.end());
                // Cuts the input to the room left: with a limit of 100 and 98 units present, 5
                // typed ones become 2. The inner min keeps the unsigned difference from wrapping.
                typed = typed.substr(0, spec.maxLength - std::min(spec.maxLength, content.size()));
                content.insert(caret, typed);
                caret += typed.size();
                edited();
            }
            break;
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
            case SDLK_ESCAPE:
                if (spec.editable)
                    text = content;
                return -1;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (spec.editable && content.size() < spec.maxLength) {
                    // Inserts before the caret and steps past the new line break. Return does not
                    // press a button in this window, since it is needed for the text.
                    content.insert(caret++, 1, u'\n');
                    edited();
                }
                break;
            case SDLK_BACKSPACE:
                if (spec.editable && caret > 0) {
                    content.erase(--caret, 1);
                    edited();
                }
                break;
            case SDLK_DELETE:
                if (spec.editable && caret < content.size()) {
                    content.erase(caret, 1);
                    edited();
                }
                break;
            case SDLK_LEFT:
                if (spec.editable && caret > 0)
                    --caret, showCaret();
                break;
            case SDLK_RIGHT:
                if (spec.editable && caret < content.size())
                    ++caret, showCaret();
                break;
            case SDLK_UP:
                // In an entry the arrow and page keys move the caret and the view follows it; in a
                // report there is no caret and they move the view itself.
                spec.editable ? moveRows(-1) : scrollTo(top - 1);
                break;
            case SDLK_DOWN:
                spec.editable ? moveRows(1) : scrollTo(top + 1);
                break;
            case SDLK_PAGEUP:
                spec.editable ? moveRows(-visible) : scrollTo(top - visible);
                break;
            case SDLK_PAGEDOWN:
                spec.editable ? moveRows(visible) : scrollTo(top + visible);
                break;
            case SDLK_HOME:
                // The start of the wrapped row, not of the whole text.
                if (spec.editable)
                    caret = wrapped.lines[RowOf(wrapped.lines, caret)].start, showCaret();
                else
                    scrollTo(0);
                break;
            case SDLK_END:
                if (spec.editable) {
                    const DialogTextLine& line = wrapped.lines[RowOf(wrapped.lines, caret)];
                    caret = line.start + line.length, showCaret();
                } else {
                    // One past the last possible top row; scrollTo brings it back to the final
                    // page.
                    scrollTo(rows());
                }
                break;
            default:
                break;
            }
            break;
        case SDL_MOUSEWHEEL:
            scrollTo(top - event.wheel.y * 3);
            break;
        case SDL_MOUSEBUTTONDOWN: {
            if (event.button.button != SDL_BUTTON_LEFT)
                break;
            const int x = event.button.x, y = event.button.y;
            for (int i = 0; i < buttonCount; ++i)
                if (buttons[static_cast<size_t>(i)].enabled && buttons[static_cast<size_t>(i)].box.Contains(x, y))
                    pressed = i;
            // Tested before the text, and only when there is something to scroll. Beside the thumb
            // a click moves one page towards the mouse.
            if (rows() > visible && track.Contains(x, y)) {
                if (thumb.Contains(x, y))
                    dragOffset = y - thumb.y;
                else
                    scrollTo(y < thumb.y ? top - visible : top + visible);
            } else if (spec.editable && box.Contains(x, y)) {
                // A click below the last row goes to that row, and one beyond a row's end to the
                // end of the row.
                const int row = std::clamp(top + (y - textY) / rowHeight, 0, rows() - 1);
                const DialogTextLine& line = wrapped.lines[static_cast<size_t>(row)];
                const int column = std::max(0, (x - textX + DialogAdvance(1) / 2) / DialogAdvance(1));
                caret = line.start + std::min(static_cast<size_t>(column), line.length);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (dragOffset >= 0 && rows() > visible) {
                const int room = std::max(1, track.height - thumb.height);
                // The reverse of ScrollThumb: pixels moved along the free part of the track become
                // rows. With a track of 200, a thumb of 40 and 80 rows out of view, a thumb 80
                // pixels down gives top row 40. Positions outside the track are clamped by
                // scrollTo.
                scrollTo((event.motion.y - dragOffset - track.y) * (rows() - visible) / room);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT)
                break;
            // The drag ends wherever the mouse is let go, also outside the track.
            dragOffset = -1;
            // No check for a disabled button is needed here, because the press above does not mark
            // one.
            if (pressed >= 0 && buttons[static_cast<size_t>(pressed)].box.Contains(event.button.x, event.button.y)) {
                if (spec.editable)
                    text = content;
                return pressed;
            }
            pressed = -1;
            break;
        default:
            break;
        }
    }
}

// Runs until the poll returns false. The poll is called on this thread between events; it learns
// whether Abort was asked for since its last call and may change the line shown. The result is
// false only when the window could not be opened, in which case the poll was not called.
bool RunSdlProgressWindow(
    const std::u16string& caption, const std::function<bool(bool abortPressed, std::u16string& line)>& poll)
{
    const ProgressWindowLayout layout = LayOutProgressWindow(UsableScreen());
    DialogWindow dialog(caption, layout.window);
    if (!dialog.IsOpen())
        return false;
    Button abort { layout.button, u"Abort", true, true };
    std::u16string line;
    bool abortPressed = false;
    bool pressed = false;
    // Due at once, so the poll fills in the line before the window is first drawn.
    Uint32 nextPoll = SDL_GetTicks();
    for (;;) {
        const Uint32 now = SDL_GetTicks();
        // The signed difference keeps the comparison right when the millisecond counter wraps:
        // with the next poll at 0x10 and now at 0xFFFFFFF0 it is -32, so the poll is not yet due.
        if (static_cast<int32_t>(now - nextPoll) >= 0) {
            const bool keepOpen = poll(abortPressed, line);
            // Each request is told to the poll once. Whether to end is the poll's decision, so the
            // window may stay up after Abort.
            abortPressed = false;
            if (!keepOpen)
                return true;
            nextPoll = now + kProgressPollMilliseconds;
        }
        dialog.Clear();
        dialog.Fill(layout.text, kFace);
        dialog.Text(layout.text.x + 2, layout.text.y + (layout.text.height - DialogTextHeight(1)) / 2, line, kInk,
            layout.text.x + layout.text.width, 1);
        DrawButton(dialog, abort, pressed);
        dialog.Present();

        SDL_Event event;
        // The time left may have run out while drawing. It must not go below 0, because NextEvent
        // takes a negative time as no limit and the polls would stop until the next event.
        const int wait = std::max(0, static_cast<int>(nextPoll - SDL_GetTicks()));
        switch (dialog.NextEvent(event, wait)) {
        case Wait::Timeout:
            // Back to the top, where the poll is now due.
            continue;
        case Wait::Close:
            // The close box, a quit request and a termination signal do not end the loop
            // themselves; they count as Abort and are passed to the poll.
            abortPressed = true;
            // The window stays until the poll lets it go: no busy wait meanwhile.
            nextPoll = SDL_GetTicks();
            continue;
        case Wait::Event:
            break;
        }
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_RETURN
                || event.key.keysym.sym == SDLK_KP_ENTER || event.key.keysym.sym == SDLK_SPACE)
                abortPressed = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT && abort.box.Contains(event.button.x, event.button.y))
                pressed = true;
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && pressed && abort.box.Contains(event.button.x, event.button.y))
                abortPressed = true;
            // Cleared by the release of any mouse button, inside the button or not, so a press
            // that slid off does not count later.
            pressed = false;
            break;
        default:
            break;
        }
        if (abortPressed)
            nextPoll = SDL_GetTicks(); // Abort acts at once, not at the next poll
    }
}

} // namespace platform
