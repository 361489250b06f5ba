// The keyboard focus and the pointer of the X server, worked as a user or
// another client would: through a connection of the test's own and the
// server's test extension, which makes input the server cannot tell from a
// real device's. Kept apart because the X headers define names (Font, Window,
// None) that clash with the framework's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

class TestSeat {
public:
    TestSeat();
    ~TestSeat();
    TestSeat(const TestSeat&) = delete;
    TestSeat& operator=(const TestSeat&) = delete;

    // Whether the server could be reached and has the test extension; `why`
    // says what is missing.
    bool Ready(std::string& why) const;

    // The X window behind an SDL window, or 0 where it is none.
    static uint64_t WindowOf(SDL_Window* window);
    // Whether the window is on the screen.
    bool Viewable(uint64_t window);
    // Moves the pointer over this point of the window.
    void PointAt(uint64_t window, int x, int y);
    // A press and release of the first button where the pointer is.
    void Click();
    // Another client takes the keyboard focus: gives it to the root window, or
    // lets it follow the pointer from the root (PointerRoot).
    void TakeFocusAway(bool pointerRoot);
    // The window that holds the keyboard focus (0 for none or PointerRoot).
    uint64_t FocusHolder();
    // Another client shows a small window of its own near the screen's bottom
    // right corner and gives it the keyboard focus, as a program the player
    // turned to; false when its window never came on the screen. The window
    // stays until the seat goes.
    bool FocusOtherWindow();

    struct Connection;

private:
    std::unique_ptr<Connection> connection;
};
