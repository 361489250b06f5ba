// The framework's lock: an owned, recursive critical section (a thread that holds
// it may enter it again), and the guard that holds one for a scope.
#pragma once

#include <mutex>

class LockSection {
public:
    LockSection() = default;
    LockSection(const LockSection&) = delete;
    LockSection& operator=(const LockSection&) = delete;

    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};

class ScopedSectionLock {
public:
    explicit ScopedSectionLock(LockSection& section)
        : section(&section)
    {
        section.Enter();
    }
    ~ScopedSectionLock() { section->Leave(); }
    ScopedSectionLock(const ScopedSectionLock&) = delete;
    ScopedSectionLock& operator=(const ScopedSectionLock&) = delete;

private:
    LockSection* section;
};
