// Code addresses on Linux: the loader's list of modules and their loaded segments
// (dl_iterate_phdr), symbols and source lines through elfutils' libdw, and
// mprotect for the short writes into the program's image.
#include "framework/platform/CodeAddresses.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Carries the question into the dl_iterate_phdr callback and the answer back out. The caller sets
// the address; the fields after found mean something only once found is true.
struct SegmentSearch {
    uint64_t address = 0;
    bool found = false;
    std::string modulePath;
    int segment = 0;
    uint64_t offset = 0;
};

// Called by dl_iterate_phdr once per loaded module. Returning 1 ends the iteration at the match,
// returning 0 moves on to the next module.
int FindSegment(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<SegmentSearch*>(data);
    int loadIndex = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        // Segments are numbered from 1 and count loadable headers only: with headers PHDR, LOAD,
        // NOTE, LOAD, an address in the last one gives segment 2.
        ++loadIndex;
        const uint64_t start = info->dlpi_addr + header.p_vaddr;
        // The first comparison keeps the subtraction from wrapping below zero, and comparing the
        // difference avoids computing an end address. With start 0x1000 and size 0x200, 0x11FF
        // matches at offset 0x1FF and 0x1200 does not.
        if (search->address >= start && search->address - start < header.p_memsz) {
            search->found = true;
            search->modulePath = info->dlpi_name ? info->dlpi_name : "";
            // The loader gives the main program an empty name, so its path is fetched separately.
            if (search->modulePath.empty())
                search->modulePath = ProgramFilePath();
            search->segment = loadIndex;
            search->offset = search->address - start;
            return 1;
        }
    }
    return 0;
}

// The symbol library's view of this process, made on first use and kept: the
// modules are those loaded at that moment.
class SymbolSession {
public:
    // A failure here leaves session null. Describe then adds nothing, and callers still get the
    // module and segment.
    SymbolSession()
    {
        callbacks.find_elf = dwfl_linux_proc_find_elf;
        callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        callbacks.debuginfo_path = nullptr;
        session = dwfl_begin(&callbacks);
        if (!session)
            return;
        dwfl_report_begin(session);
        // The modules have to be reported between dwfl_report_begin and dwfl_report_end; lookups
        // are possible only after the latter has succeeded.
        if (dwfl_linux_proc_report(session, ::getpid()) != 0 || dwfl_report_end(session, nullptr, nullptr) != 0) {
            dwfl_end(session);
            session = nullptr;
        }
    }
    ~SymbolSession()
    {
        if (session)
            dwfl_end(session);
    }

    // Fills in whatever is found and leaves the other fields as they were, so a stripped module
    // may yield no function and no line. The caller holds symbolLock.
    void Describe(uint64_t address, CodeLocation& location)
    {
        if (!session)
            return;
        Dwfl_Module* module = dwfl_addrmodule(session, address);
        if (!module)
            return;
        // Receives the distance from the start of the symbol to the address, so an address 0x12
        // bytes into a function gives 0x12.
        GElf_Off offset = 0;
        GElf_Sym symbol;
        const char* name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
        if (name) {
            location.function = Demangle(name);
            location.functionOffset = offset;
        }
        if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
            int lineNumber = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
                location.sourceFile = file;
                location.line = lineNumber;
            }
        }
    }

private:
    // The session keeps a pointer to this table, so it must live as long as the session does; that
    // is why it is a member and not a local of the constructor.
    Dwfl_Callbacks callbacks {};
    Dwfl* session = nullptr;
};

// Serialises use of the one shared SymbolSession, whose lookups load and cache debug data inside
// the library.
std::mutex symbolLock;

int CollectProgramSegments(dl_phdr_info* info, size_t, void* data)
{
    // The first entry the loader lists is the program itself.
    auto* segments = static_cast<std::vector<ImageSegment>*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        // Segments without the read flag are left out, since the list hands out pointers to their
        // bytes.
        if (header.p_type == PT_LOAD && (header.p_flags & PF_R))
            segments->push_back(ImageSegment {
                // The header holds an address relative to the load base, so the base is added to
                // get the live one. The size is that in memory, which includes zero-filled data
                // that has no bytes in the file.
                reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr), header.p_memsz });
    }
    return 1;
}

// The protection of the mapping that holds the address, from the kernel's list.
bool PageProtection(uintptr_t address, int& protection)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char flags[5] = {};
        // The width of 4 leaves room for the terminator in flags. A line beginning "1000-3000
        // r-xp" gives start 0x1000, end 0x3000 and read plus execute; a line that does not parse
        // is passed over.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, flags) != 3)
            continue;
        if (address >= start && address < end) {
            protection = (flags[0] == 'r' ? PROT_READ : 0) | (flags[1] == 'w' ? PROT_WRITE : 0)
                | (flags[2] == 'x' ? PROT_EXEC : 0);
            return true;
        }
    }
    return false;
}

} // namespace

// Returns false only when no loaded segment holds the address. True promises the module, segment
// and offset, while function and source line may still be empty. The location is reset in both
// cases.
bool DescribeCodeAddress(uint64_t address, CodeLocation& location)
{
    location = CodeLocation {};
    SegmentSearch search;
    search.address = address;
    dl_iterate_phdr(FindSegment, &search);
    if (!search.found)
        return false;
    location.modulePath = search.modulePath;
    location.segment = search.segment;
    location.segmentOffset = search.offset;
    std::lock_guard<std::mutex> guard(symbolLock);
    // Built on the first call that gets this far. A module loaded later is still found by
    // FindSegment, but the session does not know it and adds no symbols.
    static SymbolSession session;
    session.Describe(address, location);
    return true;
}

std::vector<ImageSegment> ProgramImageSegments()
{
    std::vector<ImageSegment> segments;
    dl_iterate_phdr(CollectProgramSegments, &segments);
    return segments;
}

std::string ProgramFilePath()
{
    char path[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // An empty string means the link could not be read.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    return std::string(path, static_cast<size_t>(length));
}

// Calls write once, synchronously, while the pages are writable, or not at all when false is
// returned. The length must be at least 1 and the range must lie within two neighbouring pages,
// because protections are looked up and put back for the first and last page only.
bool WriteIntoImage(const void* address, size_t length, void (*write)(void* context), void* context)
{
    const uintptr_t pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounds down to a page start, which mprotect requires. With 4096-byte pages, 4 bytes at
    // 0x1FFE give first 0x1000, last 0x2000 and a span of 0x2000.
    const uintptr_t first = reinterpret_cast<uintptr_t>(address) & ~(pageSize - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(address) + length - 1) & ~(pageSize - 1);
    int firstProtection = 0, lastProtection = 0;
    if (!PageProtection(first, firstProtection) || !PageProtection(last, lastProtection))
        return false;
    void* start = reinterpret_cast<void*>(first);
    const size_t span = last - first + pageSize;
    // The first page's execute right is kept while writing, since code running now may lie on that
    // same page.
    if (::mprotect(start, span, firstProtection | PROT_READ | PROT_WRITE) != 0)
        return false;
    write(context);
    ::mprotect(start, pageSize, firstProtection);
    // The last page can belong to a mapping with other rights than the first, so it gets its own
    // protection back.
    if (last != first)
        ::mprotect(reinterpret_cast<void*>(last), pageSize, lastProtection);
    return true;
}

// Turns "_Z3foov" into "foo()". A name that is not a mangled C++ one, such as that of a C
// function, comes back unchanged. The name must not be null.
std::string Demangle(const char* name)
{
    int status = 0;
    // With no buffer given, the result is allocated with malloc and has to be released with free.
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !plain)
        return name;
    std::string result(plain);
    std::free(plain);
    return result;
}

} // namespace platform
