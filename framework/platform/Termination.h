// Termination requests from outside the program (SIGINT, SIGTERM). The signal
// handler only sets a flag; the main loop and every modal wait check it and end
// the program in order, so a request is answered within a fraction of a second
// whatever the program is doing.
#pragma once

namespace platform {

// Installs the handlers for SIGINT and SIGTERM (once; later calls do nothing).
void WatchTerminationSignals();
// A termination signal arrived (or RequestTermination was called).
bool TerminationRequested();
// The same request from inside the program; any thread, and signal handlers.
void RequestTermination();
// Forgets a request (tests that raise one).
void ClearTerminationRequest();

} // namespace platform
