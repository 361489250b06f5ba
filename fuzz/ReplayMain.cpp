// The fuzz targets' corpora replayed in the test build, without libFuzzer:
//
//     fuzz_replay <target> <corpus folder> <work folder>
//
// runs the target's input function once on every file of the corpus folder, each
// on a thread started as the program starts its threads (so on a stack of the
// same size) and each held to the memory bound the fuzz runs use: an input whose
// reading holds more than 256 MB of heap at any moment beyond what was held before
// it fails the run at the allocation that crossed the bound, with its stack. A
// crash or a sanitizer's report fails the run as well; an empty or missing
// corpus fails it, so that a replay never passes without having run. The target's
// temporary files go to a folder of its own under the work folder, removed at the
// end.
//
// One more target, kHeldMegabytesTarget, is the replay's own check: each input
// names a number of megabytes, which it holds at once, 1 MB a block (the checks
// in fuzz/ReplayChecks.cmake run it past the bound and within it).
#include "framework/platform/Threads.h"

#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The sanitizer allocator's interface (not every compiler ships its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, size_t), void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}

namespace {

using InputFunction = int (*)(const uint8_t* data, size_t size);
using InitializeFunction = int (*)(int* argc, char*** argv);

struct ReplayTarget {
    const char* name;
    InputFunction input;
    InitializeFunction initialize; // null where the target has none
};

} // namespace

// The table of targets, written by the build: each target's functions renamed
// after it (ReplayInput_<name>, ReplayInitialize_<name>).
#include "ReplayTargets.inc"

namespace {

constexpr char kHeldMegabytesTarget[] = "replay-check-held-megabytes";

int HoldMegabytes(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long megabytes = std::strtol(text.c_str(), nullptr, 10);
    std::vector<std::unique_ptr<char[]>> blocks;
    for (long i = 0; i < megabytes; ++i) {
        blocks.emplace_back(new char[size_t(1) << 20]); // left unwritten but for a byte
        blocks.back()[0] = 1;
    }
    return 0;
}

constexpr ReplayTarget kHeldMegabytes { kHeldMegabytesTarget, &HoldMegabytes, nullptr };

constexpr int64_t kMemoryBound = int64_t(256) << 20;

// Heap bytes the process holds, counted by the allocator's hooks.
std::atomic<int64_t> heldBytes { 0 };
// Past this count of held bytes the input being replayed holds too much.
std::atomic<int64_t> heldBound { INT64_MAX };
std::atomic<bool> boundCrossed { false };
const char* currentInput = "";

void WriteError(const char* text)
{
    const size_t length = std::strlen(text);
    [[maybe_unused]] ssize_t written = ::write(2, text, length);
}

void OnAllocate(const volatile void*, size_t size)
{
    const int64_t held = heldBytes.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    if (held <= heldBound.load(std::memory_order_relaxed) || boundCrossed.exchange(true))
        return;
    // No allocation from here on: the report is written without the heap.
    WriteError("fuzz_replay: the input ");
    WriteError(currentInput);
    WriteError(" holds more than 256 MB of heap, at this allocation:\n");
    __sanitizer_print_stack_trace();
    std::abort();
}

void OnFree(const volatile void* pointer)
{
    heldBytes.fetch_sub(int64_t(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}

size_t ThisThreadsStackSize()
{
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <target> <corpus folder> <work folder>\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const ReplayTarget* target = name == kHeldMegabytesTarget ? &kHeldMegabytes : nullptr;
    for (const ReplayTarget& candidate : kReplayTargets)
        if (name == candidate.name)
            target = &candidate;
    if (!target) {
        std::fprintf(stderr, "fuzz_replay: no target named %s\n", name.c_str());
        return 2;
    }

    // Read whole before the first input runs: a target may change the working folder.
    std::error_code error;
    std::vector<Input> inputs;
    const std::filesystem::path corpus = std::filesystem::absolute(argv[2]);
    for (const auto& entry : std::filesystem::directory_iterator(corpus, error)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.push_back({ entry.path().filename().string(),
            std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()) });
    }
    if (error || inputs.empty()) {
        std::fprintf(stderr, "fuzz_replay: the corpus %s holds no file to replay\n", corpus.c_str());
        return 1;
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });

    const std::filesystem::path work = std::filesystem::absolute(argv[3]) / name;
    std::filesystem::remove_all(work, error);
    std::filesystem::create_directories(work);
    ::setenv("TMPDIR", work.c_str(), 1);
    const std::filesystem::path startFolder = std::filesystem::current_path();

    if (!__sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree)) {
        std::fprintf(stderr, "fuzz_replay: the allocator's hooks could not be installed\n");
        return 1;
    }
    if (target->initialize)
        target->initialize(&argc, &argv);

    size_t stackSize = 0;
    for (const Input& input : inputs) {
        currentInput = input.name.c_str();
        heldBound = heldBytes.load() + kMemoryBound;
        std::thread thread = platform::StartThread([&] {
            stackSize = ThisThreadsStackSize();
            target->input(input.bytes.data(), input.bytes.size());
        });
        thread.join();
        heldBound = INT64_MAX;
    }
    std::printf("fuzz_replay: %s: %zu inputs replayed, each on a stack of %zu KB with a bound of 256 MB\n",
        name.c_str(), inputs.size(), stackSize / 1024);
    std::filesystem::current_path(startFolder);
    std::filesystem::remove_all(work, error);
    return 0;
}
