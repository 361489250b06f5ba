// Termination requests from outside the program (SIGINT, SIGTERM). The signal
// handler sets a flag; the main loop and every modal wait check it and end the
// program in order. Behind those checks a watchdog thread ends the process
// itself (_exit, status 0, as an orderly end after a signal gives) when the
// program has not ended 0.8 s after the first signal, whatever its
// main thread is doing (work that never checks the flag, a write waiting on a
// slow disk); a second signal ends it at once. That loses nothing but changes
// not yet saved: every file the program writes (the profile, the settings, the
// caches, the crash and leak reports) is written beside its name and renamed
// over it (platform::WriteFileAtomically), so a process ended at any instant
// leaves each file whole, old or new.
#pragma once

namespace platform {

// What becomes of a request from outside that the program does not answer.
enum class UnansweredTermination {
    kEndsTheProcess, // the watchdog ends it 0.8 s after the first signal; a second signal ends it at once
    kWaits, // only the flag is set (tests that raise a signal in their own process)
};

// Installs the handlers for SIGINT and SIGTERM (once; later calls do nothing
// but start the watchdog, if a later call asks for it and none runs).
void WatchTerminationSignals(UnansweredTermination unanswered = UnansweredTermination::kEndsTheProcess);
// A termination signal arrived (or RequestTermination was called).
bool TerminationRequested();
// The same request from inside the program; any thread, and signal handlers.
// It sets the flag only: the watchdog follows signals from outside, so a
// request the program makes of itself is always answered in order.
void RequestTermination();
// Forgets a request, and the signals the watchdog is counting (tests that
// raise one).
void ClearTerminationRequest();

// The time a request from outside may go unanswered before the watchdog ends
// the process: within the second a request is to be answered in, with room for
// the process's own teardown after the _exit (a sanitized build's large
// mappings take 0.1 to 0.25 s to undo on a loaded machine).
constexpr int kUnansweredTerminationMilliseconds = 800;

} // namespace platform
