// The fault handler: a callback for faults (invalid memory access, bus error,
// arithmetic and illegal-instruction faults, an abort), run on an alternate stack so
// that a stack overflow can still be reported. One fault is handled at a time: a
// fault while the callback runs (a second thread's, or one inside the report) ends
// the process at once. After the callback the previous handlers are put back and
// the fault takes its course through them. The alternate stack is the calling
// thread's own: InstallFaultHandler gives the main thread one, and every other
// thread the program runs code on takes one with PrepareThreadForFaults (the
// threads started by StartThread, framework/platform/Threads.h, do so first).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One register of the faulting thread, as this machine's architecture names it.
struct FaultRegister {
    const char* name;
    uint64_t value;
};

constexpr int kMaxFaultRegisters = 24;
constexpr int kMaxFaultFrames = 64;

// What is known about a fault when the callback runs.
struct FaultInfo {
    int signalNumber = 0;
    int signalCode = 0; // the kind within the signal (si_code)
    uint64_t faultAddress = 0; // the memory address the access was made to, where there is one
    uint64_t instructionAddress = 0;
    uint64_t stackAddress = 0;
    uint32_t threadId = 0;
    bool stackOverflow = false; // the access hit the guard below the stack
    FaultRegister registers[kMaxFaultRegisters] {};
    int registerCount = 0;
    // Return addresses from the faulting instruction outwards (the first is the
    // faulting instruction itself); empty when the stack could not be walked.
    uint64_t frames[kMaxFaultFrames] {};
    int frameCount = 0;
};

using FaultCallback = void (*)(const FaultInfo& info);

bool InstallFaultHandler(FaultCallback callback);
void RemoveFaultHandler();
bool IsFaultHandlerInstalled();
// Gives the calling thread an alternate signal stack of its own, where the fault
// handler runs when this thread's stack is exhausted; it is given back when the
// thread ends, and the thread's earlier alternate stack (a sanitizer's) restored.
// Called again on the same thread it does nothing, so a callback on a thread a
// library started may call it each time.
void PrepareThreadForFaults();
// Whether the calling thread holds an alternate stack of PrepareThreadForFaults.
bool ThreadHasFaultStack();
// Called from the fault callback: runs finish on the process's main thread (the
// one that installed the handler), which ends the process afterwards as the fault
// would. A fault on the main thread runs it at once and returns. A fault on
// another thread hands it to the main thread by a signal, whose handler runs it
// on the main thread's alternate stack, and waits there without return; when the
// main thread does not take it in a few seconds (it has ended, or cannot take
// signals) finish runs on the faulting thread and the call returns.
void FinishFaultOnMainThread(void (*finish)());
// Raises the invalid-memory-access fault on purpose.
[[noreturn]] void RaiseAccessFault();
// Exhausts the calling thread's stack on purpose, by endless recursion.
[[noreturn]] void OverflowStack();
// The operating system's name, release and version, one line.
std::string DescribeSystem();

} // namespace platform
