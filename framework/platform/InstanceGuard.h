// The instance guard: the single-instance lock of a program, a named lock that
// the first running instance holds. It is an advisory lock on a file
// "$XDG_CONFIG_HOME/<name>.lock"; the system drops it when the process ends, so a
// crashed instance never leaves a stale lock behind. The holder also listens on a
// local socket beside the lock, so that a second instance can tell it that it
// was started (the holder then brings its window to the front).
#pragma once

#include <string>

namespace platform {

class InstanceGuard {
public:
    InstanceGuard() = default;
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Takes the lock of the name. False when it could not be taken; then
    // AlreadyExisted tells whether another instance holds it.
    bool Acquire(const std::string& name);
    bool AlreadyExisted() const { return alreadyExisted; }
    bool IsHeld() const { return descriptor >= 0 && !alreadyExisted; }
    void Release();

    // Second instance: tells the holder of the lock that another start was tried.
    // False when no holder listens.
    bool SignalHolder();
    // Holder: whether a second instance signalled since the last call. Never waits.
    bool TakeSignal();

    static std::string LockPath(const std::string& name);
    static std::string SignalPath(const std::string& name);

private:
    int descriptor = -1;
    int listener = -1;
    bool alreadyExisted = false;
    std::string signalPath;
};

} // namespace platform
