// The fault handler on POSIX: sigaction with the fault's details on an alternate
// stack, chaining to the handlers that were there before (a sanitizer's, or the
// default). The stack is walked from the faulting instruction with the C library's
// unwinder, which steps through the signal frame.
#include "framework/platform/FaultHandler.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

constexpr int kFaultSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
constexpr int kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

std::atomic<FaultCallback> installedCallback { nullptr };
// Set by the first fault; a fault that finds it set ends the process at once.
std::atomic_flag faultInProgress = ATOMIC_FLAG_INIT;
struct sigaction previousActions[kSignalCount];
bool installed = false;
// Large enough for the callback's report with its symbol lookups. The main
// thread's is allocated once and never freed; every other thread holds one of its
// own while it runs (ThreadFaultStack), since a thread that faults on an exhausted
// stack can run the handler nowhere else. Only the first fault is reported.
constexpr size_t kAlternateStackSize = 256 * 1024;
void* alternateStack = nullptr;

// A thread's own alternate stack: mapped on the thread's first call of
// PrepareThreadForFaults, with an inaccessible page below it so that a report
// that overran it would fault rather than write over other memory, and unmapped
// when the thread ends, after the alternate stack the thread had before is back.
class ThreadFaultStack {
public:
    void Prepare()
    {
        if (mapping)
            return;
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        void* map
            = ::mmap(nullptr, kAlternateStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return;
        ::mprotect(map, page, PROT_NONE);
        stack_t stack {};
        stack.ss_sp = static_cast<char*>(map) + page;
        stack.ss_size = kAlternateStackSize;
        if (::sigaltstack(&stack, &previous) != 0) {
            ::munmap(map, kAlternateStackSize + page);
            return;
        }
        mapping = map;
        mappingSize = kAlternateStackSize + page;
    }

    bool Held() const { return mapping != nullptr; }

    ~ThreadFaultStack()
    {
        if (!mapping)
            return;
        // A sanitizer frees the alternate stack a thread holds as the thread ends:
        // it must find its own there again, not this one.
        if (previous.ss_flags & SS_DISABLE) {
            stack_t none {};
            none.ss_flags = SS_DISABLE;
            ::sigaltstack(&none, nullptr);
        } else {
            ::sigaltstack(&previous, nullptr);
        }
        ::munmap(mapping, mappingSize);
    }

private:
    void* mapping = nullptr;
    size_t mappingSize = 0;
    stack_t previous {};
};

ThreadFaultStack& ThisThreadsFaultStack()
{
    thread_local ThreadFaultStack stack;
    return stack;
}
// The hand-over of a fault's finish to the main thread (FinishFaultOnMainThread).
// The signal is one of the real-time ones, which nothing else in the program or
// its libraries sends; its handler runs on the main thread's alternate stack.
int HandOverSignal()
{
    return SIGRTMIN + 4;
}
enum HandOverState : int { kNotOffered, kOffered, kTaken, kWithdrawn };
std::atomic<int> handOverState { kNotOffered };
std::atomic<void (*)()> handOverFinish { nullptr };
std::atomic<int> handOverFaultSignal { 0 };
struct sigaction previousHandOverAction;
// The thread that installed the handler, when it is the process's first.
pthread_t mainThread;
bool mainThreadKnown = false;
// How long a faulting thread waits for the main thread to take its finish.
constexpr int kHandOverWaitSteps = 500;
constexpr long kHandOverStepNanoseconds = 10 * 1000 * 1000;

bool OnFirstThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

// An access this close to the stack pointer ran into the stack's guard.
constexpr uint64_t kStackGuardReach = 64 * 1024;

void RestorePrevious()
{
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kFaultSignals[i], &previousActions[i], nullptr);
    ::sigaction(HandOverSignal(), &previousHandOverAction, nullptr);
    installed = false;
}

// Ends the process as the fault would have: with the previous handlers back, the
// fault's signal is raised again, here on the main thread.
[[noreturn]] void EndAfterFault(int signalNumber)
{
    RestorePrevious();
    ::raise(signalNumber);
    ::_exit(128 + signalNumber); // only reached when the signal was ignored
}

// The main thread's side of the hand-over: it takes the finish a faulting thread
// offered, runs it and ends the process. It never waits for the faulting thread.
void OnHandOver(int, siginfo_t*, void*)
{
    int offered = kOffered;
    if (!handOverState.compare_exchange_strong(offered, kTaken))
        return; // nothing offered, or withdrawn already
    if (void (*finish)() = handOverFinish.load())
        finish();
    EndAfterFault(handOverFaultSignal.load());
}

void ReadContext(const ucontext_t* context, FaultInfo& info)
{
#if defined(__x86_64__)
    const greg_t* r = context->uc_mcontext.gregs;
    static constexpr struct {
        const char* name;
        int index;
    } kRegisters[] = { { "RAX", REG_RAX }, { "RBX", REG_RBX }, { "RCX", REG_RCX }, { "RDX", REG_RDX },
        { "RSI", REG_RSI }, { "RDI", REG_RDI }, { "R8", REG_R8 }, { "R9", REG_R9 }, { "R10", REG_R10 },
        { "R11", REG_R11 }, { "R12", REG_R12 }, { "R13", REG_R13 }, { "R14", REG_R14 }, { "R15", REG_R15 },
        { "RIP", REG_RIP }, { "RSP", REG_RSP }, { "RBP", REG_RBP }, { "Flags", REG_EFL } };
    for (const auto& reg : kRegisters)
        info.registers[info.registerCount++] = FaultRegister { reg.name, static_cast<uint64_t>(r[reg.index]) };
    // CS, GS and FS share one word: 16 bits each from the bottom.
    const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
    info.registers[info.registerCount++] = FaultRegister { "CS", segments & 0xFFFF };
    info.registers[info.registerCount++] = FaultRegister { "GS", (segments >> 16) & 0xFFFF };
    info.registers[info.registerCount++] = FaultRegister { "FS", (segments >> 32) & 0xFFFF };
    info.instructionAddress = static_cast<uint64_t>(r[REG_RIP]);
    info.stackAddress = static_cast<uint64_t>(r[REG_RSP]);
#elif defined(__aarch64__)
    static const char* const kNames[] = { "X0", "X1", "X2", "X3", "X4", "X5", "X6", "X7", "X8", "X9", "X10", "X11",
        "X12", "X13", "X14", "X15", "X16", "X17", "X18", "X19" };
    for (int i = 0; i < 20; ++i)
        info.registers[info.registerCount++] = FaultRegister { kNames[i], context->uc_mcontext.regs[i] };
    info.registers[info.registerCount++] = FaultRegister { "FP", context->uc_mcontext.regs[29] };
    info.registers[info.registerCount++] = FaultRegister { "LR", context->uc_mcontext.regs[30] };
    info.registers[info.registerCount++] = FaultRegister { "SP", context->uc_mcontext.sp };
    info.registers[info.registerCount++] = FaultRegister { "PC", context->uc_mcontext.pc };
    info.instructionAddress = context->uc_mcontext.pc;
    info.stackAddress = context->uc_mcontext.sp;
#else
    (void)context;
#endif
}

void WalkStack(FaultInfo& info)
{
    void* raw[kMaxFaultFrames + 16];
    const int count = ::backtrace(raw, kMaxFaultFrames + 16);
    // The walk starts inside this handler: the frames up to the faulting
    // instruction are the handler's own and are left out.
    int first = -1;
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<uint64_t>(raw[i]) == info.instructionAddress) {
            first = i;
            break;
        }
    }
    info.frameCount = 0;
    if (first < 0) {
        // The faulting instruction was not found (an abort is raised from inside the
        // C library): keep the whole walk but this function's and the handler's frames.
        first = count > 2 ? 2 : 0;
    }
    for (int i = first; i < count && info.frameCount < kMaxFaultFrames; ++i)
        info.frames[info.frameCount++] = reinterpret_cast<uint64_t>(raw[i]);
}

void OnFault(int signalNumber, siginfo_t* signalInfo, void* context)
{
    if (faultInProgress.test_and_set()) {
        // A second fault while the first is reported: no second report.
        ::_exit(128 + signalNumber);
    }
    FaultCallback callback = installedCallback.exchange(nullptr);
    if (callback) {
        // Kept off the stack: the alternate stack is small for a faulting thread.
        static FaultInfo info;
        info = FaultInfo {};
        info.signalNumber = signalNumber;
        info.signalCode = signalInfo ? signalInfo->si_code : 0;
        if (signalInfo && (signalNumber == SIGSEGV || signalNumber == SIGBUS))
            info.faultAddress = reinterpret_cast<uint64_t>(signalInfo->si_addr);
        info.threadId = static_cast<uint32_t>(::syscall(SYS_gettid));
        handOverFaultSignal = signalNumber;
        if (context)
            ReadContext(static_cast<const ucontext_t*>(context), info);
        if (signalNumber == SIGSEGV && info.stackAddress != 0) {
            const uint64_t distance = info.faultAddress > info.stackAddress ? info.faultAddress - info.stackAddress
                                                                            : info.stackAddress - info.faultAddress;
            info.stackOverflow = distance < kStackGuardReach;
        }
        WalkStack(info);
        callback(info);
    }
    // Hand the fault on: with the previous handlers back, a real fault happens
    // again when the instruction is retried, and a raised one is raised again.
    RestorePrevious();
    ::raise(signalNumber);
}

} // namespace

bool InstallFaultHandler(FaultCallback callback)
{
    if (installed)
        RemoveFaultHandler();
    // Loads the unwinder now: its first use would otherwise load a library from
    // inside the fault.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    if (!alternateStack)
        alternateStack = std::malloc(kAlternateStackSize);
    if (alternateStack) {
        stack_t stack {};
        stack.ss_sp = alternateStack;
        stack.ss_size = kAlternateStackSize;
        ::sigaltstack(&stack, nullptr);
    }
    installedCallback = callback;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnFault;
    sigemptyset(&action.sa_mask);
    // Not blocked while handled: a fault inside the report reaches the handler
    // again, which ends the process at once (a blocked fault would be fatal too,
    // but without a word).
    action.sa_flags = SA_ONSTACK | SA_SIGINFO | SA_NODEFER;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kFaultSignals[i], &action, &previousActions[i]);
    mainThreadKnown = OnFirstThread();
    if (mainThreadKnown)
        mainThread = ::pthread_self();
    struct sigaction handOver;
    std::memset(&handOver, 0, sizeof handOver);
    handOver.sa_sigaction = OnHandOver;
    sigemptyset(&handOver.sa_mask);
    handOver.sa_flags = SA_ONSTACK | SA_SIGINFO;
    ::sigaction(HandOverSignal(), &handOver, &previousHandOverAction);
    installed = true;
    return true;
}

void RemoveFaultHandler()
{
    if (!installed)
        return;
    installedCallback = nullptr;
    RestorePrevious();
}

bool IsFaultHandlerInstalled()
{
    return installed;
}

void PrepareThreadForFaults()
{
    ThisThreadsFaultStack().Prepare();
}

bool ThreadHasFaultStack()
{
    return ThisThreadsFaultStack().Held();
}

void FinishFaultOnMainThread(void (*finish)())
{
    if (OnFirstThread() || !mainThreadKnown) {
        finish();
        return;
    }
    handOverFinish = finish;
    handOverState = kOffered;
    if (::pthread_kill(mainThread, HandOverSignal()) == 0) {
        for (int step = 0; step < kHandOverWaitSteps && handOverState.load() == kOffered; ++step) {
            struct timespec pause = { 0, kHandOverStepNanoseconds };
            ::nanosleep(&pause, nullptr);
        }
    }
    int offered = kOffered;
    if (!handOverState.compare_exchange_strong(offered, kWithdrawn)) {
        // The main thread took it and ends the process: this thread waits for that.
        for (;;)
            ::pause();
    }
    // Not taken: the main thread has ended or cannot be reached. Shown from here.
    finish();
}

void RaiseAccessFault()
{
    // A write into the unmapped first page, so that the report shows a real access
    // fault with the caller's frames.
    static volatile uintptr_t firstPage = 8;
    *reinterpret_cast<volatile int*>(firstPage) = 0;
    std::abort(); // only reached when the fault was ignored
}

namespace {

// Each call holds a frame of a kilobyte and uses it after its callee returns, so
// the recursion is neither folded into a loop nor its frames dropped.
[[gnu::noinline]] int RecurseWithoutEnd(volatile char* caller)
{
    volatile char frame[1024];
    frame[0] = caller[0];
    frame[sizeof frame - 1] = 1;
    if (frame[0] != 0) // never so: the first caller's byte is 0
        return 0;
    return RecurseWithoutEnd(frame) + frame[sizeof frame - 1];
}

} // namespace

void OverflowStack()
{
    volatile char start[1] = { 0 };
    RecurseWithoutEnd(start);
    std::abort(); // never reached: the recursion has no end
}

std::string DescribeSystem()
{
    struct utsname name;
    if (::uname(&name) != 0)
        return std::string();
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

} // namespace platform
