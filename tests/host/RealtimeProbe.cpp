/*
 * Watches one test thread for interposed calls and for CPU time spent in chosen code, judging both
 * by stacks unwound on that thread. Code ranges are registered with addRange, often from
 * LoadedModule::functionRanges, which reads a module's ELF symbol table and finds its load bias in
 * this process. Between start and stop, onRealtimeCall counts each call by kind when any frame
 * lies in a range, and keeps the first such stack per kind for firstStack. StackSampler separately
 * interrupts the thread every millisecond of its CPU time and counts samples landing in the
 * ranges; describeStack renders kept frames as text.
 */
#include "RealtimeProbe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

namespace
{
using tindrel::host::CodeRange;
using tindrel::host::probe::maxFrames;
using tindrel::host::probe::maxRanges;
using tindrel::test::RealtimeCall;

constexpr int numKinds = (int) RealtimeCall::numKinds;

// Read with acquire on every interposed call, so its release store in start publishes the reset
// counts and watched thread first.
std::atomic<bool> running { false };
std::atomic<pthread_t> watchedThread {};
// Set while this thread walks its stack: the unwinder takes locks of its own.
thread_local bool walking = false;

// Readers look only at the first numRanges entries, which addRange fills before raising the count.
std::array<CodeRange, maxRanges> ranges {};
std::atomic<int> numRanges { 0 };

std::array<std::atomic<std::int64_t>, numKinds> counts {};

struct KeptStack
{
    std::atomic<int> state { 0 };   // 0 empty, 1 being written, 2 written
    int depth = 0;
    std::array<std::uintptr_t, maxFrames> frames {};
};
std::array<KeptStack, numKinds> kept;

struct Walk
{
    std::uintptr_t* frames;
    int depth;
};

_Unwind_Reason_Code collectFrame (_Unwind_Context* context, void* arg)
{
    // Stops the walk once maxFrames addresses are stored; deeper frames are dropped.
    auto& walk = *static_cast<Walk*> (arg);
    if (walk.depth >= maxFrames)
        return _URC_END_OF_STACK;
    walk.frames[walk.depth++] = (std::uintptr_t) _Unwind_GetIP (context);
    return _URC_NO_REASON;
}

// Frames above the innermost hold return addresses, which may lie just past a function that
// ends in a call; the byte before is inside the calling instruction.
bool inRanges (std::uintptr_t returnAddress) noexcept
{
    // Example: a call at the very end of a function in [0x0f00, 0x1000) returns to 0x1000, outside
    // the range, while 0x0fff is inside it.
    const auto a = returnAddress - 1;
    // Acquire pairs with addRange's release store, so every entry below n is fully written.
    const int n = numRanges.load (std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (a >= ranges[(size_t) i].begin && a < ranges[(size_t) i].end)
            return true;
    return false;
}

using Frames = std::array<std::uintptr_t, maxFrames>;

// The return addresses of the calling thread's stack, innermost first; returns how many.
int walkStack (Frames& frames) noexcept
{
    Walk walk { frames.data(), 0 };
    _Unwind_Backtrace (collectFrame, &walk);
    return walk.depth;
}

bool anyInRanges (const Frames& frames, int depth) noexcept
{
    return std::any_of (frames.begin(), frames.begin() + depth, inRanges);
}

std::atomic<std::int64_t> sampleCount { 0 }, sampleHits { 0 };

// SIGPROF handler, run on the thread the timer targets and able to interrupt it at any point.
void takeSample (int)
{
    // A thread interrupted inside the probe's own walk holds the unwinder's locks.
    if (walking)
        return;
    // The walk can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    walking = true;
    // Each sample past the guard counts toward samples, and those touching a range also count
    // toward hits, so hits over samples estimates the share of the thread's CPU time spent in the
    // ranges.
    sampleCount.fetch_add (1, std::memory_order_relaxed);
    Frames frames;
    if (anyInRanges (frames, walkStack (frames)))
        sampleHits.fetch_add (1, std::memory_order_relaxed);
    walking = false;
    errno = savedErrno;
}

std::string demangle (const char* name)
{
    int status = 0;
    // On failure the raw name is used; free accepts the null that a failed demangle may return.
    char* text = abi::__cxa_demangle (name, nullptr, nullptr, &status);
    std::string result = status == 0 && text != nullptr ? text : name;
    std::free (text);
    return result;
}

std::string hex (std::uintptr_t v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "0x%lx", (unsigned long) v);
    return text;
}

// A read-only mapping of a whole file, opened once and checked on its descriptor.
struct MappedFile
{
    explicit MappedFile (const char* path)
    {
        // The descriptor is closed right after mapping, which the mapping outlives. Device and
        // inode come from that same descriptor, so they name exactly the file that was mapped.
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        // Only non-empty regular files are mapped; otherwise data stays null and every at()
        // returns null.
        if (::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && st.st_size > 0)
        {
            void* p = ::mmap (nullptr, (size_t) st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED)
            {
                data = static_cast<const unsigned char*> (p);
                size = (size_t) st.st_size;
                device = st.st_dev;
                inode = st.st_ino;
            }
        }
        ::close (fd);
    }

    ~MappedFile()
    {
        if (data != nullptr)
            ::munmap (const_cast<unsigned char*> (data), size);
    }

    MappedFile (const MappedFile&) = delete;
    MappedFile& operator= (const MappedFile&) = delete;

    // A pointer to count objects of T at offset, or null when they do not fit.
    template <typename T>
    const T* at (std::uint64_t offset, std::uint64_t count = 1) const noexcept
    {
        // Divides the bytes left by sizeof(T) instead of multiplying count, so nothing can
        // overflow. With size 100 and offset 90, one 8-byte object fits and two do not.
        if (data == nullptr || offset > size || count > (size - offset) / sizeof (T))
            return nullptr;
        return reinterpret_cast<const T*> (data + offset);
    }

    const unsigned char* data = nullptr;
    size_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

struct Placement
{
    dev_t device;
    ino_t inode;
    // bias, lowest and highest mean something only when found is set; lowest starts at the largest
    // address so the first segment replaces it.
    bool found = false;
    std::uintptr_t bias = 0, lowest = ~(std::uintptr_t) 0, highest = 0;
};

int findPlacement (dl_phdr_info* info, size_t, void* arg)
{
    auto& p = *static_cast<Placement*> (arg);
    // The program itself comes first, without a name.
    const bool program = info->dlpi_name == nullptr || info->dlpi_name[0] == 0;
    struct stat st {};
    // Matches by device and inode rather than by path, so a module reached through a symlink or
    // another path still matches.
    if (::stat (program ? "/proc/self/exe" : info->dlpi_name, &st) != 0 || st.st_dev != p.device || st.st_ino != p.inode)
        return 0;
    p.found = true;
    // dlpi_addr added to a symbol value or a segment's p_vaddr gives its address in memory.
    p.bias = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& h = info->dlpi_phdr[i];
        if (h.p_type != PT_LOAD)
            continue;
        // lowest and highest span every PT_LOAD segment, which lets describe reject addresses
        // outside the module.
        p.lowest = std::min (p.lowest, (std::uintptr_t) (info->dlpi_addr + h.p_vaddr));
        p.highest = std::max (p.highest, (std::uintptr_t) (info->dlpi_addr + h.p_vaddr + h.p_memsz));
    }
    // Returning 1 stops dl_iterate_phdr at the first match.
    return 1;
}
}

namespace tindrel::test
{
// Every interposed call comes here; outside a run it costs one atomic load.
void onRealtimeCall (RealtimeCall kind) noexcept
{
    // Returns before any unwinding outside a run, during a walk already under way on this thread,
    // on any other thread, or once this kind reaches countLimit, which bounds the cost of a busy
    // call.
    if (! running.load (std::memory_order_acquire) || walking
        || ! pthread_equal (::pthread_self(), watchedThread.load (std::memory_order_relaxed))
        || counts[(size_t) kind].load (std::memory_order_relaxed) >= tindrel::host::probe::countLimit)
        return;
    // Calls the unwinder makes on this thread now return at the walking check.
    walking = true;

    Frames frames;
    const int depth = walkStack (frames);
    if (anyInRanges (frames, depth))
    {
        const auto k = (size_t) kind;
        counts[k].fetch_add (1, std::memory_order_relaxed);
        int expected = 0;
        // Only the first hit per kind moves the slot from 0 to 1; later hits fail the exchange and
        // only add to the count. The store of 2 publishes frames and depth to firstStack.
        if (kept[k].state.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
        {
            kept[k].frames = frames;
            kept[k].depth = depth;
            kept[k].state.store (2, std::memory_order_release);
        }
    }
    walking = false;
}
}

namespace tindrel::host
{
namespace probe
{
bool addRange (CodeRange range) noexcept
{
    const int n = numRanges.load();
    // Once maxRanges are held, false is returned and the range is not watched.
    if (n >= maxRanges)
        return false;
    ranges[(size_t) n] = range;
    numRanges.store (n + 1, std::memory_order_release);
    return true;
}

// Only the count is reset; later addRange calls overwrite the old entries.
void clearRanges() noexcept { numRanges.store (0); }

// Must be called on the thread to be watched. Counts and kept stacks are reset before running is
// set, so a run never reports the previous run's results.
void start() noexcept
{
    for (auto& c : counts)
        c.store (0);
    for (auto& k : kept)
        k.state.store (0);
    watchedThread.store (::pthread_self());
    running.store (true, std::memory_order_release);
}

// A call already past the running check may still finish its walk and be counted.
void stop() noexcept { running.store (false, std::memory_order_release); }

std::int64_t count (test::RealtimeCall kind) noexcept { return counts[(size_t) kind].load(); }

StackSampler::StackSampler()
{
    sampleCount.store (0);
    sampleHits.store (0);
    // The handler is installed before the timer exists, so the first signal finds it; SA_RESTART
    // resumes system calls the signal interrupts.
    struct sigaction action {};
    action.sa_handler = takeSample;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    if (::sigaction (SIGPROF, &action, nullptr) != 0)
        return;

    sigevent event {};
    // SIGEV_THREAD_ID sends SIGPROF to the constructing thread, and CLOCK_THREAD_CPUTIME_ID counts
    // only that thread's CPU time, so sleeping is never sampled.
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event._sigev_un._tid = (pid_t) ::gettid();
    timer_t id {};
    // If either setup call fails the constructor returns early and samples stays 0.
    if (::timer_create (CLOCK_THREAD_CPUTIME_ID, &event, &id) != 0)
        return;
    timer = id;
    // First expiry after 1 ms, then every 1 ms (1,000,000 ns).
    const itimerspec everyMillisecond { { 0, 1000000 }, { 0, 1000000 } };
    ::timer_settime (id, 0, &everyMillisecond, nullptr);
}

StackSampler::~StackSampler()
{
    if (timer != nullptr)
        ::timer_delete ((timer_t) timer);
    // A signal already on its way still finds the handler; then it falls back to being ignored.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction (SIGPROF, &ignore, nullptr);
}

std::int64_t StackSampler::samples() const noexcept { return sampleCount.load(); }
std::int64_t StackSampler::hits() const noexcept { return sampleHits.load(); }

std::vector<std::uintptr_t> firstStack (test::RealtimeCall kind)
{
    const auto& k = kept[(size_t) kind];
    if (k.state.load (std::memory_order_acquire) != 2)
        return {};
    // Copies only the depth frames recorded, innermost first.
    return { k.frames.begin(), k.frames.begin() + k.depth };
}
}

LoadedModule::LoadedModule (const juce::File& file)
{
    // Uses the name of the file a symlink points to, so output shows the real library name.
    fileName = file.getLinkedTarget().getFileName().toStdString();
    const MappedFile elf (file.getFullPathName().toRawUTF8());
    const auto* header = elf.at<Elf64_Ehdr>(0);
    // Only 64-bit ELF files are read; each failure below sets error and returns, leaving no
    // symbols.
    if (header == nullptr || std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
    {
        error = "not a 64-bit ELF file: " + file.getFullPathName();
        return;
    }

    Placement placement { elf.device, elf.inode };
    ::dl_iterate_phdr (findPlacement, &placement);
    if (! placement.found)
    {
        error = "not loaded in this process: " + file.getFullPathName();
        return;
    }
    bias = placement.bias;
    lowest = placement.lowest;
    highest = placement.highest;

    // All e_shnum headers at e_shoff must fit in the mapping, and their entry size must match
    // Elf64_Shdr, or the array can't be indexed.
    const auto* sections = elf.at<Elf64_Shdr> (header->e_shoff, header->e_shnum);
    if (sections == nullptr || header->e_shentsize != sizeof (Elf64_Shdr))
    {
        error = "no section table in " + file.getFullPathName();
        return;
    }
    for (int s = 0; s < header->e_shnum; ++s)
    {
        const auto& table = sections[s];
        // Only SHT_SYMTAB tables are read, and only with a valid link to their string table and
        // the expected entry size.
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum || table.sh_entsize != sizeof (Elf64_Sym))
            continue;
        const auto& strings = sections[table.sh_link];
        const auto numSymbols = table.sh_size / sizeof (Elf64_Sym);
        const auto* syms = elf.at<Elf64_Sym> (table.sh_offset, numSymbols);
        const auto* names = elf.at<char> (strings.sh_offset, strings.sh_size);
        if (syms == nullptr || names == nullptr)
            continue;
        for (std::uint64_t i = 0; i < numSymbols; ++i)
        {
            const auto& sym = syms[i];
            // Keeps defined functions with a non-zero size and a name offset inside the string
            // table.
            if (ELF64_ST_TYPE (sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_size == 0
                || sym.st_name >= strings.sh_size)
                continue;
            const char* name = names + sym.st_name;
            // strnlen stops at the end of the string table if a name lacks its terminator.
            const auto length = ::strnlen (name, strings.sh_size - sym.st_name);
            // Adding the bias makes symbol values absolute, comparable with addresses from the
            // unwinder.
            symbols.push_back ({ bias + sym.st_value, bias + sym.st_value + sym.st_size, std::string (name, length) });
        }
    }
    if (symbols.empty())
    {
        error = "no symbol table (stripped?) in " + file.getFullPathName();
        return;
    }
    // Sorted by start address for the binary search in describe.
    std::sort (symbols.begin(), symbols.end(), [] (const Symbol& a, const Symbol& b) { return a.begin < b.begin; });
}

std::vector<CodeRange> LoadedModule::functionRanges (const std::string& mangled) const
{
    std::vector<CodeRange> result;
    for (const auto& s : symbols)
        if (s.name.compare (0, mangled.size(), mangled) == 0
            && (s.name.size() == mangled.size() || s.name[mangled.size()] == '.'))
            result.push_back ({ s.begin, s.end });
    return result;
}

std::string LoadedModule::describe (std::uintptr_t address) const
{
    // An address outside the module's loaded span yields an empty string, which describeStack
    // takes to mean another module.
    if (address < lowest || address >= highest)
        return {};
    std::string text = fileName + "+" + hex (address - bias);
    // Example: with symbols at 0x100–0x180 and 0x200–0x240, address 0x190 finds the 0x100 symbol
    // as the last start at or before it, but 0x190 is past its end, so only the file offset is
    // shown.
    auto it = std::upper_bound (symbols.begin(), symbols.end(), address,
                                [] (std::uintptr_t a, const Symbol& s) { return a < s.begin; });
    if (it != symbols.begin() && address < std::prev (it)->end)
        text += " " + demangle (std::prev (it)->name.c_str()) + "+" + hex (address - std::prev (it)->begin);
    return text;
}

std::string describeStack (const std::vector<std::uintptr_t>& frames, const std::vector<const LoadedModule*>& modules)
{
    std::string text;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        std::string line;
        // The first module that recognises the address wins.
        for (const auto* m : modules)
            if (line.empty())
                line = m->describe (frames[i]);
        if (line.empty())
        {
            Dl_info info {};
            // Falls back to the dynamic loader for addresses in other modules; when no symbol name
            // is found only the file offset is shown, and when dladdr fails, the bare address.
            if (::dladdr ((void*) frames[i], &info) != 0)
            {
                line = juce::File (info.dli_fname).getFileName().toStdString() + "+" + hex (frames[i] - (std::uintptr_t) info.dli_fbase);
                if (info.dli_sname != nullptr)
                    line += " " + demangle (info.dli_sname) + "+" + hex (frames[i] - (std::uintptr_t) info.dli_saddr);
            }
            else
                line = hex (frames[i]);
        }
        // Frames are numbered from 0, innermost first, one per line.
        text += "  #" + std::to_string (i) + " " + line + "\n";
    }
    return text;
}
}
