// The check on what runs that the main thread reads no game data once the
// window exists: while a watch lives, the opener's observer
// (platform::SetOpenObserver: every open to read through the opener, and every
// entry of the data archive) and the picture readers' watcher
// (ImageLib::SetReadWatcher: every picture decoded) note each open and decode
// made on the thread that made the watch, the program's main thread in the
// tests that step the game themselves. Opens before the window exists are the
// start's (the settings, the archive, the profiles) and are not noted; opens on
// any other thread are the loading thread's, the decoders' and the sound's, and
// are not noted either.
//
// What the main thread may still read once the window exists: the player's
// settings and profile files, while the test says the start is under way
// (AllowPlayerFiles): the start reads them once, within their rows' bounds,
// before its first frame (`starting`). The game's own blurred copies, read
// back from the player's "cached" folder, are read ahead by a level's load as
// its other pictures are.
//
// Every other open or decode is a fault, noted with the flow step the test
// named (SetStep), the row's name and the path, so that a failure lists every
// read the main thread made and where in the play it came.
//
// One watch at a time; the observer and the watcher are the program's only
// ones while it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct MainThreadRead {
    std::string step; // the flow step under way
    std::string row; // the opener's row as the docs' table names it
    std::string path; // as the reader named it
    uint64_t opens = 0; // how many times in this step
    uint64_t pixels = 0; // decoded, when the read was a picture's
};

class MainThreadReadWatch {
public:
    // The calling thread is the main thread. `windowExists` is asked on the main
    // thread at each of its opens; none is noted before it holds. Without it the
    // window is taken to exist from the start. While `starting` holds (asked the
    // same way) the player's settings and profile files may be read.
    explicit MainThreadReadWatch(std::function<bool()> windowExists = {}, std::function<bool()> starting = {});
    ~MainThreadReadWatch();
    MainThreadReadWatch(const MainThreadReadWatch&) = delete;
    MainThreadReadWatch& operator=(const MainThreadReadWatch&) = delete;

    // The step of the play that the reads from now on are noted under.
    void SetStep(const std::string& step);
    // Whether the player's settings and profile files may be read, whatever
    // `starting` says.
    void AllowPlayerFiles(bool allowed);

    // The faults noted so far, in the order they first came.
    std::vector<MainThreadRead> Reads() const;
    // The same as lines for a failure message ("" when there were none).
    std::string Describe() const;
    // Opens and decodes noted at all on the main thread after the window, the
    // allowed ones included (a watch that saw nothing may not be watching).
    uint64_t Seen() const;
    void Clear();

    // A test's own reads on the main thread (a level's file read to find its
    // phrases) are not the program's: a pause stops the noting until it goes.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };
};

} // namespace testsupport
