// The recorder of thread starts: this program's own pthread_create, found before
// the C library's (and the sanitizers' interceptors) by the dynamic linker, notes
// the start and hands it on to the next definition.
#include "tests/support/ThreadStarts.h"

#include "framework/platform/ThreadStartMark.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The sanitizers' symbolizer, where the build has one.
extern "C" [[gnu::weak]] void __sanitizer_symbolize_pc(void* pc, const char* format, char* out, size_t outSize);

namespace {

struct Start {
    bool throughStartThread = false;
    bool byTheProgram = false;
    std::string library; // the other library that started it
    std::array<void*, 24> frames {};
    int frameCount = 0;
};

std::mutex& RecordLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Start>& Record()
{
    static std::vector<Start> record; // under RecordLock
    return record;
}

std::string ModuleOf(const void* address)
{
    Dl_info info {};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

const std::string& ProgramModule()
{
    static const std::string module = ModuleOf(reinterpret_cast<const void*>(&ModuleOf));
    return module;
}

bool InCppLibrary(const std::string& module)
{
    return module.find("libstdc++") != std::string::npos;
}

// The program's frames of the start, innermost first, as far as the build can name them.
std::string DescribeProgramFrames(const Start& start)
{
    std::string text;
    int named = 0;
    for (int i = 0; i < start.frameCount && named < 6; ++i) {
        void* pc = start.frames[static_cast<size_t>(i)];
        if (ModuleOf(pc) != ProgramModule())
            continue;
        // One line for each function inlined at that point, innermost first, then an empty one.
        char lines[2048] = "";
        if (__sanitizer_symbolize_pc)
            // The return address: one byte back lies in the calling instruction.
            __sanitizer_symbolize_pc(static_cast<char*>(pc) - 1, "%f %S", lines, sizeof lines - 1);
        else
            std::snprintf(lines, sizeof lines, "%p", pc);
        for (const char* line = lines; *line && named < 6; line += std::strlen(line) + 1) {
            if (std::strstr(line, "ThreadStarts.cpp") || std::strstr(line, "/include/c++/"))
                continue; // the recorder itself, the C++ library's thread templates
            text += named++ ? "\n    < " : "";
            text += line;
        }
    }
    return text.empty() ? "(no frame of the program's)" : text;
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    Start start;
    start.throughStartThread = platform::StartingThread();
    const std::string caller = ModuleOf(__builtin_return_address(0));
    start.byTheProgram = caller == ProgramModule() || InCppLibrary(caller);
    if (!start.byTheProgram)
        start.library = caller;
    start.frameCount = backtrace(start.frames.data(), static_cast<int>(start.frames.size()));
    {
        std::lock_guard<std::mutex> guard(RecordLock());
        Record().push_back(start);
    }
    return next(thread, attributes, body, argument);
}

namespace testsupport {

ThreadStartWatch::ThreadStartWatch()
{
    std::lock_guard<std::mutex> guard(RecordLock());
    first = Record().size();
}

size_t ThreadStartWatch::ThroughStartThread() const
{
    std::lock_guard<std::mutex> guard(RecordLock());
    size_t count = 0;
    for (size_t i = first; i < Record().size(); ++i)
        count += Record()[i].throughStartThread ? 1 : 0;
    return count;
}

std::vector<std::string> ThreadStartWatch::ElsewhereByTheProgram() const
{
    std::vector<Start> starts;
    {
        std::lock_guard<std::mutex> guard(RecordLock());
        starts.assign(Record().begin() + static_cast<std::ptrdiff_t>(first), Record().end());
    }
    std::vector<std::string> lines;
    for (const Start& start : starts)
        if (!start.throughStartThread && start.byTheProgram)
            lines.push_back("a thread started without platform::StartThread, at\n    " + DescribeProgramFrames(start));
    return lines;
}

std::vector<std::string> ThreadStartWatch::ByOtherLibraries() const
{
    std::lock_guard<std::mutex> guard(RecordLock());
    std::vector<std::string> lines;
    for (size_t i = first; i < Record().size(); ++i)
        if (!Record()[i].throughStartThread && !Record()[i].byTheProgram)
            lines.push_back(Record()[i].library);
    return lines;
}

bool ThreadStartsRecorded()
{
    ThreadStartWatch watch;
    std::thread([] {}).join();
    return watch.ElsewhereByTheProgram().size() == 1;
}

} // namespace testsupport
