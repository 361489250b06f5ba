// The most the heap held above what it held when a body began, while the body ran:
// counted through the sanitizers' allocation hooks, so it is measured in the
// sanitized builds only, AddressSanitizer's and ThreadSanitizer's (elsewhere
// PeakHeapMeasured() is false and the result 0; a test that needs the measure
// says it cannot run there with REEFCAST_CANNOT_RUN_HERE).
#pragma once

#include <functional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <atomic>
#include <cstddef>
#include <cstdint>
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*allocated)(const volatile void*, size_t), void (*freed)(const volatile void*));
#endif

namespace testsupport {

inline bool PeakHeapMeasured()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// Not for bodies that run other threads: their allocations would count too.
// With `bytesPerBlock`, each block held counts that much more: what the C
// library's allocator keeps besides a block's bytes, so that the peak is what
// the body holds resident, not what it asked for.
inline size_t PeakHeapBytesOf(const std::function<void()>& body, [[maybe_unused]] size_t bytesPerBlock = 0)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static std::atomic<int64_t> held { 0 }, peak { 0 }, perBlock { 0 };
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, size_t size) {
            const int64_t now = held += int64_t(size) + perBlock.load();
            for (int64_t was = peak.load(); now > was && !peak.compare_exchange_weak(was, now);) { }
        },
        [](const volatile void* block) { held -= int64_t(__sanitizer_get_allocated_size(block)) + perBlock.load(); });
    if (!installed)
        return size_t(-1);
    perBlock = 0;
    held = 0;
    peak = 0;
    perBlock = int64_t(bytesPerBlock);
    body();
    perBlock = 0;
    return size_t(peak.load() > 0 ? peak.load() : 0);
#else
    body();
    return 0;
#endif
}

} // namespace testsupport
