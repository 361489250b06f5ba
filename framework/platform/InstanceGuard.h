// The instance guard: the single-instance lock of a program, a named lock that
// the first running instance holds. It is an advisory lock on a file
// "$XDG_CONFIG_HOME/<name>.lock"; the system drops it when the process ends, so a
// crashed instance never leaves a stale lock behind.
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

    static std::string LockPath(const std::string& name);

private:
    int descriptor = -1;
    bool alreadyExisted = false;
};

}  // namespace platform
