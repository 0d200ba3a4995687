/*
 * Writes a minidump of the running process with plain system calls and fixed buffers. The
 * constructor gathers system facts ahead of time, so that write has less to do after a crash.
 * write reads the memory map, groups it into modules, then puts out the parts one after another,
 * noting the file position of each, and fills in the header and directory last. The maps buffer is
 * shared: modules point into its text and the stack search parses it, so it must stay unchanged
 * until both are done. Since write reuses these members, calls on one object must not overlap.
 */
#include "Minidump_writer.h"

#include "Minidump_format.h"

#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace diagnostics
{
namespace
{
    // The store functions copy bytes because many fields sit at unaligned places. The native byte
    // order of x86-64 is the little-endian one the format asks for.
    void store16 (std::uint8_t* at, std::uint16_t value)
    {
        std::memcpy (at, &value, sizeof value);
    }
    void store32 (std::uint8_t* at, std::uint32_t value)
    {
        std::memcpy (at, &value, sizeof value);
    }
    void store64 (std::uint8_t* at, std::uint64_t value)
    {
        std::memcpy (at, &value, sizeof value);
    }

    // Stops at the first character that is not a lower-case hex digit and leaves at there. "7f10-"
    // gives 0x7f10 with at on the '-', which the caller steps over; with no digit the result is 0.
    std::uint64_t parse_hex (const char*& at, const char* end) noexcept
    {
        std::uint64_t value = 0;
        for (; at < end; ++at)
        {
            const char c = *at;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                break;
            value = (value << 4) | static_cast<std::uint64_t> (digit);
        }
        return value;
    }

    // Reads one number and the dot after it, so three calls on "1.2.3-x" give 1, 2 and 3. A
    // missing part gives 0 and does not move at.
    std::uint32_t parse_version_part (const char*& at) noexcept
    {
        std::uint32_t value = 0;
        while (*at >= '0' && *at <= '9')
            value = value * 10 + static_cast<std::uint32_t> (*at++ - '0');
        if (*at == '.')
            ++at;
        return value;
    }

    // The GNU build id of an ELF file, read from its note segments.
    std::size_t read_build_id (const char* path, std::uint8_t* id, std::size_t capacity) noexcept
    {
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        std::size_t length = 0;
        Elf64_Ehdr header;
        if (::pread (fd, &header, sizeof header, 0) == static_cast<ssize_t> (sizeof header) &&
            std::memcmp (header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
            header.e_phentsize == sizeof (Elf64_Phdr))
        {
            // Stops at the first id found. The cap of 64 bounds the work when the header claims a
            // great many segments.
            for (unsigned i = 0; i < header.e_phnum && i < 64 && length == 0; ++i)
            {
                Elf64_Phdr segment;
                if (::pread (fd, &segment, sizeof segment, static_cast<off_t> (header.e_phoff + i * sizeof segment)) !=
                    static_cast<ssize_t> (sizeof segment))
                    break;
                if (segment.p_type != PT_NOTE)
                    continue;
                // Only the first 2048 bytes of a note segment are searched, which keeps the buffer
                // small and on the stack.
                std::uint8_t notes[2048];
                const auto size =
                    static_cast<std::size_t> (segment.p_filesz < sizeof notes ? segment.p_filesz : sizeof notes);
                const auto got = ::pread (fd, notes, size, static_cast<off_t> (segment.p_offset));
                if (got <= 0)
                    continue;
                std::size_t at = 0;
                while (at + sizeof (Elf64_Nhdr) <= static_cast<std::size_t> (got))
                {
                    Elf64_Nhdr note;
                    std::memcpy (&note, notes + at, sizeof note);
                    const std::size_t name_at = at + sizeof note;
                    // Name and contents are each padded to a multiple of 4. A note with a 4-byte
                    // name and a 20-byte id takes 12 + 4 + 20 = 36 bytes; an id of 18 bytes would
                    // be padded to 20.
                    const std::size_t desc_at = name_at + ((note.n_namesz + 3u) & ~3u);
                    const std::size_t next = desc_at + ((note.n_descsz + 3u) & ~3u);
                    // A note that runs past the bytes read ends the search of this segment.
                    if (next > static_cast<std::size_t> (got))
                        break;
                    // The name length of 4 includes the terminating zero, and so does the
                    // comparison.
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                        std::memcmp (notes + name_at, "GNU", 4) == 0)
                    {
                        length = note.n_descsz < capacity ? note.n_descsz : capacity;
                        std::memcpy (id, notes + desc_at, length);
                        break;
                    }
                    at = next;
                }
            }
        }
        ::close (fd);
        return length;
    }
} // namespace

// A file being written from front to back. position is the offset of the next byte, which is what
// the format stores as the place of a part. The first failure clears ok and later calls write
// nothing, so write needs to look at ok just once, at the end.
struct Minidump_writer::Output
{
    int fd;
    std::uint32_t position = 0;
    bool ok = true;

    void put (const void* data, std::size_t size) noexcept
    {
        auto* bytes = static_cast<const std::uint8_t*> (data);
        while (size > 0 && ok)
        {
            // The kernel may take fewer bytes than offered; the loop goes on with the rest.
            const auto written = ::write (fd, bytes, size);
            if (written <= 0)
            {
                ok = false;
                return;
            }
            bytes += written;
            size -= static_cast<std::size_t> (written);
            position += static_cast<std::uint32_t> (written);
        }
    }

    void zeros (std::size_t size) noexcept
    {
        static const std::uint8_t nothing[256] = {};
        while (size > 0 && ok)
        {
            const auto chunk = size < sizeof nothing ? size : sizeof nothing;
            put (nothing, chunk);
            size -= chunk;
        }
    }

    // At position 13 this adds 8 - 5 = 3 zeros; at 16 the outer remainder turns 8 into 0.
    void align() noexcept { zeros ((8 - position % 8) % 8); }

    // Copies the process's own memory; a page that cannot be read is written as zeros, so
    // the range keeps its size. The write goes straight to the kernel: raw memory includes
    // what an address checker guards (a stack's poisoned gaps), and reading it is the point.
    void memory (std::uint64_t start, std::size_t size) noexcept
    {
        while (size > 0 && ok)
        {
            // Chunks end at page borders, so an unreadable page costs no more than itself. A start
            // 16 bytes below a border gives a first chunk of 16 bytes, then whole pages.
            const std::size_t page = 4096 - (start % 4096);
            const std::size_t chunk = size < page ? size : page;
            // For an unreadable address the kernel returns an error, where a read by this code
            // would raise a second fault.
            const auto written = static_cast<ssize_t> (::syscall (SYS_write, fd, start, chunk));
            if (written == static_cast<ssize_t> (chunk))
                position += static_cast<std::uint32_t> (chunk);
            else if (written <= 0)
                zeros (chunk);
            else
            {
                position += static_cast<std::uint32_t> (written);
                // The kernel stopped partway through the chunk; zeros fill the rest so that later
                // places still agree with the stated size.
                zeros (chunk - static_cast<std::size_t> (written));
            }
            start += chunk;
            size -= chunk;
        }
    }

    // A minidump string: its length in bytes, UTF-16 code units and a terminating zero.
    void string (const char* text, std::size_t length) noexcept
    {
        // The length leaves out the terminating zero: two characters give a length of 4, four
        // bytes of text and two zero bytes.
        std::uint8_t size[4];
        store32 (size, static_cast<std::uint32_t> (length * 2));
        put (size, 4);
        for (std::size_t i = 0; i < length; ++i)
        {
            std::uint8_t unit[2];
            // Each byte becomes one unit. The cast to unsigned keeps bytes from 0x80 up from being
            // sign-extended to 0xffxx.
            store16 (unit, static_cast<std::uint8_t> (text[i]));
            put (unit, 2);
        }
        zeros (2);
    }
};

// Finds the lowest address of the environment and argument strings, where write later cuts the
// stack, and collects the system and processor facts that write copies into the dump.
Minidump_writer::Minidump_writer (Personal_data_filter personal_) : personal (personal_)
{
    // The entries need not be in address order, so the smallest address is searched for; 0 means
    // none found yet.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const auto at = reinterpret_cast<std::uint64_t> (*entry);
        if (environment_start == 0 || at < environment_start)
            environment_start = at;
    }
    // The kernel puts the argument strings just below the environment's.
    if (const auto arguments = reinterpret_cast<std::uint64_t> (program_invocation_name);
        arguments != 0 && (environment_start == 0 || arguments < environment_start))
        environment_start = arguments;
    const auto processors = ::sysconf (_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell, which is recorded as one processor.
    processor_count = processors > 0 ? static_cast<std::uint32_t> (processors) : 1;
    utsname name;
    if (::uname (&name) == 0)
    {
        const char* at = name.release;
        os_major = parse_version_part (at);
        os_minor = parse_version_part (at);
        os_build = parse_version_part (at);
    }
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the vendor text in the register order ebx, edx, ecx, hence the crossed
    // indexes below.
    if (__get_cpuid (0, &eax, &ebx, &ecx, &edx))
    {
        cpu_vendor[0] = ebx;
        cpu_vendor[1] = edx;
        cpu_vendor[2] = ecx;
    }
    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx))
    {
        cpu_version = eax;
        cpu_features = edx;
    }
}

// Returns the number of bytes now in maps, at most its size. On failure that is 0, and the dump
// then has no modules and an empty stack.
std::size_t Minidump_writer::read_maps() noexcept
{
    const int fd = ::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t length = 0;
    while (length < sizeof maps)
    {
        // The kernel hands the map out in pieces, so one read is not enough.
        const auto got = ::read (fd, maps + length, sizeof maps - length);
        if (got <= 0)
            break;
        length += static_cast<std::size_t> (got);
    }
    ::close (fd);
    return length;
}

// Groups the consecutive mappings of one file into a module starting at its mapping of
// file offset 0.
void Minidump_writer::find_modules (std::size_t maps_length) noexcept
{
    // Starts afresh, so that a second write does not add to the modules of the first.
    module_count = 0;
    const char* line = maps;
    const char* const end = maps + maps_length;
    while (line < end)
    {
        const char* line_end = line;
        while (line_end < end && *line_end != '\n')
            ++line_end;

        // A line such as "1000-2000 r-xp 0 08:01 42 /lib/x" gives start 0x1000, stop 0x2000,
        // offset 0 and the path "/lib/x".
        const char* at = line;
        const auto start = parse_hex (at, line_end);
        ++at;
        const auto stop = parse_hex (at, line_end);
        ++at;
        while (at < line_end && *at != ' ')
            ++at; // permissions
        ++at;
        const auto offset = parse_hex (at, line_end);
        // Skips three runs of blanks, those after the offset, the device and the inode. Blanks
        // further on belong to the path and are kept.
        int fields = 0;
        while (at < line_end && fields < 3)
        {
            if (*at == ' ')
            {
                while (at < line_end && *at == ' ')
                    ++at;
                ++fields;
            }
            else
                ++at;
        }
        const char* path = at;
        const std::size_t path_length = static_cast<std::size_t> (line_end - path);

        // Leaves out anonymous memory, which has no path, and entries in brackets such as [stack].
        if (path_length > 0 && *path == '/')
        {
            Module* last = module_count > 0 ? &modules[module_count - 1] : nullptr;
            // A file mapped at offsets 0, 0x1000 and 0x2000 becomes one module from the first
            // start to the last stop. Offset 0 begins a new module even for the same path, so a
            // file loaded twice is listed twice.
            if (last != nullptr && last->path_length == path_length &&
                std::memcmp (last->path, path, path_length) == 0 && offset != 0)
                last->end = stop;
            else if (offset == 0 && module_count < module_capacity)
                modules[module_count++] = Module{start, stop, path, path_length};
        }
        line = line_end + 1;
    }
}

// Returns true if every part, the header included, was written. After a failure the unfinished
// file stays at path.
bool Minidump_writer::write (const char* path, const Crash_facts& facts) noexcept
{
    using namespace minidump;
    // An existing file is emptied first, and mode 0600 gives a new one to its owner alone.
    const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    const auto maps_length = read_maps();
    find_modules (maps_length);

    Output out{fd};
    constexpr std::uint32_t stream_count = 6;
    // Holds the place of the header and directory with 32 + 6 * 12 = 104 zero bytes. If the
    // process dies before they are filled in, the signature is missing and read_minidump turns the
    // file down.
    out.zeros (header_size + stream_count * directory_entry_size);
    out.align();

    // The thread's registers.
    std::uint8_t context[context_amd64_size] = {};
    std::uint64_t rsp = 0, rip = 0;
    // Without a context the record is still written, with its flags and registers left at zero.
    if (facts.context != nullptr)
    {
        const auto& registers = facts.context->uc_mcontext.gregs;
        store32 (context + context_flags_offset, context_amd64_flags);
        // One 64-bit word packs the selectors as cs, gs, fs from the low end, while the record
        // wants fs at 62 before gs at 64.
        const auto segments = static_cast<std::uint64_t> (registers[REG_CSGSFS]);
        store16 (context + 56, static_cast<std::uint16_t> (segments & 0xffff));         // cs
        store16 (context + 64, static_cast<std::uint16_t> ((segments >> 16) & 0xffff)); // gs
        store16 (context + 62, static_cast<std::uint16_t> ((segments >> 32) & 0xffff)); // fs
        store32 (context + 68, static_cast<std::uint32_t> (registers[REG_EFL]));
        // The sequence is that of the record, 8 bytes each from offset 120: RSP has index 4 and
        // lands at 152, RIP has index 16 and lands at 248, matching context_rsp_offset and
        // context_rip_offset.
        const int order[] = {REG_RAX,
                             REG_RCX,
                             REG_RDX,
                             REG_RBX,
                             REG_RSP,
                             REG_RBP,
                             REG_RSI,
                             REG_RDI,
                             REG_R8,
                             REG_R9,
                             REG_R10,
                             REG_R11,
                             REG_R12,
                             REG_R13,
                             REG_R14,
                             REG_R15,
                             REG_RIP};
        for (std::size_t i = 0; i < sizeof order / sizeof order[0]; ++i)
            store64 (context + 120 + 8 * i, static_cast<std::uint64_t> (registers[order[i]]));
        rsp = static_cast<std::uint64_t> (registers[REG_RSP]);
        rip = static_cast<std::uint64_t> (registers[REG_RIP]);
        if (facts.context->uc_mcontext.fpregs != nullptr)
        {
            // The 512-byte floating-point image goes in unchanged; mxcsr is wanted a second time
            // at offset 52.
            std::memcpy (context + 256, facts.context->uc_mcontext.fpregs, 512);
            store32 (context + 52, facts.context->uc_mcontext.fpregs->mxcsr);
        }
    }
    // The exception and the thread both refer to this one copy of the registers.
    const auto context_rva = out.position;
    out.put (context, sizeof context);
    out.align();

    // The stack from just below the stack pointer (the red zone) to the end of its mapping.
    std::uint64_t stack_start = rsp >= 128 ? rsp - 128 : 0;
    // Stays equal to the start, giving an empty stack, unless a mapping is found below.
    std::uint64_t stack_end = stack_start;
    // The kernel lists mappings by rising address, so the first one that ends above stack_start
    // either holds it or is the next one up. For a start of 0xf80 and a mapping 0x1000-0x3000, the
    // range becomes 0x1000-0x3000.
    for (const char* line = maps; line < maps + maps_length;)
    {
        const char* line_end = line;
        while (line_end < maps + maps_length && *line_end != '\n')
            ++line_end;
        const char* at = line;
        const auto start = parse_hex (at, line_end);
        ++at;
        const auto stop = parse_hex (at, line_end);
        // After a stack overflow the pointer lies in the guard gap below the stack mapping.
        if (stack_start < stop)
        {
            if (stack_start < start)
                stack_start = start;
            stack_end = stop;
            break;
        }
        line = line_end + 1;
    }
    // Cuts the far end, so the newest frames, next to the stack pointer, are the ones kept.
    if (stack_end - stack_start > stack_limit)
        stack_end = stack_start + stack_limit;
    // Keeps the program's arguments and environment strings out of the dump. It takes effect when
    // they lie in the saved range, as on the main thread's stack; another thread's stack is left
    // as it is.
    if (environment_start > stack_start && environment_start < stack_end)
        stack_end = environment_start;
    const auto stack_rva = out.position;
    const auto stack_size = static_cast<std::uint32_t> (stack_end - stack_start);
    out.memory (stack_start, stack_size);
    out.align();

    // System information with an empty service-pack string.
    const auto csd_rva = out.position;
    out.string ("", 0);
    out.align();
    std::uint8_t system[system_info_size] = {};
    store16 (system + 0, architecture_amd64);
    // The processor family is bits 8 to 11 of the version word: 0x806ec gives 6, and the next
    // field gets 0x06ec.
    store16 (system + 2, static_cast<std::uint16_t> ((cpu_version >> 8) & 0xf));
    store16 (system + 4, static_cast<std::uint16_t> (cpu_version & 0xffff));
    // This field is a single byte, so larger counts are held at 255.
    system[6] = static_cast<std::uint8_t> (processor_count > 255 ? 255 : processor_count);
    store32 (system + 8, os_major);
    store32 (system + 12, os_minor);
    store32 (system + 16, os_build);
    store32 (system + 20, platform_linux);
    store32 (system + 24, csd_rva);
    store32 (system + 32, cpu_vendor[0]);
    store32 (system + 36, cpu_vendor[1]);
    store32 (system + 40, cpu_vendor[2]);
    store32 (system + 44, cpu_version);
    store32 (system + 48, cpu_features);
    const auto system_rva = out.position;
    out.put (system, sizeof system);
    out.align();

    // The exception: signal number, signal code and the faulting address.
    std::uint8_t exception[exception_stream_size] = {};
    store32 (exception + 0, static_cast<std::uint32_t> (facts.thread_id));
    store32 (exception + 8, static_cast<std::uint32_t> (facts.signal));
    store32 (exception + 12, static_cast<std::uint32_t> (facts.code));
    // An address of zero, whatever its cause, is replaced by the instruction pointer.
    store64 (exception + 24, facts.address != 0 ? facts.address : rip);
    store32 (exception + 160, context_amd64_size);
    store32 (exception + 164, context_rva);
    const auto exception_rva = out.position;
    out.put (exception, sizeof exception);
    out.align();

    // A list with a count of 1 and one entry: just the crashed thread is recorded. Field offsets
    // are relative to the entry, hence the leading 4.
    std::uint8_t threads[4 + thread_size] = {};
    store32 (threads + 0, 1);
    store32 (threads + 4, static_cast<std::uint32_t> (facts.thread_id));
    store64 (threads + 4 + 24, stack_start);
    store32 (threads + 4 + 32, stack_size);
    store32 (threads + 4 + 36, stack_rva);
    store32 (threads + 4 + 40, context_amd64_size);
    store32 (threads + 4 + 44, context_rva);
    const auto threads_rva = out.position;
    out.put (threads, sizeof threads);
    out.align();

    // Describes the same stack bytes as the thread entry, by the same file position, so they are
    // stored once.
    std::uint8_t memory[4 + memory_descriptor_size] = {};
    store32 (memory + 0, 1);
    store64 (memory + 4, stack_start);
    store32 (memory + 12, stack_size);
    store32 (memory + 16, stack_rva);
    const auto memory_rva = out.position;
    out.put (memory, sizeof memory);
    out.align();

    // Names and build ids go out before the list, because its entries must follow one another
    // without gaps and need the places of both.
    for (std::size_t i = 0; i < module_count; ++i)
    {
        auto& module = modules[i];
        // The path is not zero-terminated inside the maps text.
        char file_name[4096];
        const auto length = module.path_length < sizeof file_name - 1 ? module.path_length : sizeof file_name - 1;
        std::memcpy (file_name, module.path, length);
        file_name[length] = 0;

        char shown_name[4096];
        // The filter works on a copy, since read_build_id needs the real path to open the file.
        std::memcpy (shown_name, file_name, length);
        module.name_rva = out.position;
        out.string (shown_name, personal.filter (shown_name, length));
        out.align();
        std::uint8_t record[4 + 64];
        store32 (record, cv_signature_elf);
        // The limit of 64 matches the room left in record after the signature.
        const auto id_length = read_build_id (file_name, record + 4, 64);
        // Zero for both place and size tells a reader that the module has no build id.
        module.cv_rva = id_length > 0 ? out.position : 0;
        module.cv_size = id_length > 0 ? static_cast<std::uint32_t> (4 + id_length) : 0;
        if (id_length > 0)
        {
            out.put (record, 4 + id_length);
            out.align();
        }
    }
    const auto modules_rva = out.position;
    std::uint8_t count[4];
    store32 (count, static_cast<std::uint32_t> (module_count));
    out.put (count, 4);
    for (std::size_t i = 0; i < module_count; ++i)
    {
        const auto& module = modules[i];
        std::uint8_t entry[module_size] = {};
        store64 (entry + 0, module.base);
        store32 (entry + 8, static_cast<std::uint32_t> (module.end - module.base));
        store32 (entry + 20, module.name_rva);
        // These land at offsets 76 and 80, where read_minidump looks for them; the version block
        // from 24 on stays zero.
        store32 (entry + 24 + 52, module.cv_size);
        store32 (entry + 24 + 56, module.cv_rva);
        out.put (entry, sizeof entry);
    }
    // Taken before the padding, so the size is exactly 4 + 108 for each module.
    const auto modules_size = out.position - modules_rva;
    out.align();

    // The module paths point into the maps text: it is filtered only now.
    const auto maps_rva = out.position;
    // Filtering can change the length, so the directory gets the returned one. After this the path
    // pointers in modules must not be used.
    const auto shown_maps_length = personal.filter (maps, maps_length);
    out.put (maps, shown_maps_length);

    // Header and stream directory last, now that every place is known.
    std::uint8_t head[header_size + stream_count * directory_entry_size] = {};
    store32 (head + 0, signature);
    store32 (head + 4, version);
    store32 (head + 8, stream_count);
    store32 (head + 12, header_size);
    timespec now{};
    ::clock_gettime (CLOCK_REALTIME, &now);
    store32 (head + 20, static_cast<std::uint32_t> (now.tv_sec));
    // Each row is one directory entry in file order: type, size, place.
    const std::uint32_t streams[stream_count][3] = {
        {system_info_stream, system_info_size, system_rva},
        {exception_stream, exception_stream_size, exception_rva},
        {thread_list_stream, 4 + thread_size, threads_rva},
        {memory_list_stream, 4 + memory_descriptor_size, memory_rva},
        {module_list_stream, modules_size, modules_rva},
        {linux_maps_stream, static_cast<std::uint32_t> (shown_maps_length), maps_rva},
    };
    // Field f of stream i goes to 32 + 12 * i + 4 * f, so the size of stream 2 is at 60.
    for (std::uint32_t i = 0; i < stream_count; ++i)
        for (int field = 0; field < 3; ++field)
            store32 (head + header_size + i * directory_entry_size + 4 * static_cast<std::uint32_t> (field),
                     streams[i][field]);
    const bool body_ok = out.ok;
    bool head_ok = ::lseek (fd, 0, SEEK_SET) == 0;
    if (head_ok)
    {
        // A new Output, because the first would write nothing if ok had been cleared, and its
        // position is at the end of the file.
        Output header_out{fd};
        header_out.put (head, sizeof head);
        head_ok = header_out.ok;
    }
    ::close (fd);
    return body_ok && head_ok;
}
} // namespace diagnostics
