// The crash facility's first part: a handler for faults (invalid memory access,
// bus error, arithmetic and illegal-instruction faults), run on an alternate stack.
// The previous handlers are kept; after the callback they are put back and the
// fault takes its course through them.
#pragma once

namespace platform {

using FaultCallback = void (*)(int signalNumber);

bool InstallFaultHandler(FaultCallback callback);
void RemoveFaultHandler();
bool IsFaultHandlerInstalled();
// Raises the invalid-memory-access fault on purpose.
[[noreturn]] void RaiseAccessFault();

} // namespace platform
