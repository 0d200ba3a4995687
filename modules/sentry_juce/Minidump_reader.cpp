/*
 * Parses a minidump held in memory into a Minidump, or gives nothing if a part it needs is missing
 * or broken. Reads go through Bytes, which checks an offset and length against the data before
 * touching it. read_minidump checks the header, then walks the stream directory and handles each
 * stream by its type, with read_list running the counted lists and a lambda reading one entry.
 * Streams may come in any order; whether the four required ones were there is decided at the end.
 */
#include "Minidump_reader.h"

#include "Minidump_format.h"

#include <cstdint>
#include <cstring>

namespace diagnostics
{
namespace
{
    // A view of the caller's data, which must outlive it; nothing is copied.
    class Bytes
    {
    public:
        Bytes (const std::uint8_t* data, std::size_t size) : data (data), size (size) {}

        // Written without at + length, which could wrap around. With size 100, at 96 and length 8,
        // the test is 8 <= 4 and fails.
        bool has (std::uint64_t at, std::uint64_t length) const { return at <= size && length <= size - at; }

        template <typename T> bool read (std::uint64_t at, T& value) const
        {
            if (!has (at, sizeof value))
                return false;
            // Offsets in the file need not be aligned for T, so the value is copied out instead of
            // read through a cast pointer.
            std::memcpy (&value, data + at, sizeof value);
            return true;
        }

        // Does no check of its own: the caller must have asked has about the range.
        const std::uint8_t* at (std::uint64_t offset) const { return data + offset; }

    private:
        const std::uint8_t* data;
        std::size_t size;
    };

    // The stored length counts bytes, not units, and leaves out the terminating zero, so an odd
    // one is refused. Units beyond ASCII become '?'.
    bool read_string (const Bytes& bytes, std::uint32_t rva, std::string& text)
    {
        std::uint32_t length = 0;
        if (!bytes.read (rva, length) || length % 2 != 0 || !bytes.has (rva + 4ull, length))
            return false;
        text.clear();
        for (std::uint32_t i = 0; i < length; i += 2)
        {
            std::uint16_t unit = 0;
            bytes.read (rva + 4ull + i, unit);
            text.push_back (unit < 0x80 ? static_cast<char> (unit) : '?');
        }
        return true;
    }

    // A list stream: a 32-bit count, then that many entries of one size, each read from its
    // offset. False for a count over the limit, a stream too short for its count, or an
    // entry that does not read.
    template <typename Read_entry>
    bool read_list (const Bytes& bytes,
                    std::uint32_t rva,
                    std::uint32_t length,
                    std::uint32_t limit,
                    std::uint64_t entry_size,
                    Read_entry read_entry)
    {
        std::uint32_t count = 0;
        // The product is taken in 64 bits, so a huge count cannot wrap to a small size. Three
        // threads need 4 + 3 * 48 = 148 bytes. Once this holds, and the stream lies inside the
        // data, fixed fields of an entry can be read without looking at the result.
        if (!bytes.read (rva, count) || count > limit || length < 4 + static_cast<std::uint64_t> (count) * entry_size)
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!read_entry (rva + 4ull + static_cast<std::uint64_t> (i) * entry_size))
                return false;
        return true;
    }

    bool read_context (const Bytes& bytes, std::uint32_t size, std::uint32_t rva, Minidump::Thread& thread)
    {
        using namespace minidump;
        std::uint32_t flags = 0;
        // The size must match exactly, and flag bit 0x00100000 marks the record as an x86-64 one;
        // writer contexts carry it in context_amd64_flags.
        return size == context_amd64_size && bytes.has (rva, size) && bytes.read (rva + context_flags_offset, flags) &&
               (flags & 0x00100000) != 0 && bytes.read (rva + context_rip_offset, thread.instruction_pointer) &&
               bytes.read (rva + context_rsp_offset, thread.stack_pointer);
    }
} // namespace

std::optional<Minidump> read_minidump (const std::uint8_t* data, std::size_t size)
{
    using namespace minidump;
    const Bytes bytes (data, size);
    std::uint32_t magic = 0, version_word = 0, stream_count = 0, directory = 0;
    // Just the low 16 bits of the version word are compared, as the high half is free for the
    // writing program. The last test covers the whole directory, so the entry reads in the loop
    // below cannot fail.
    if (!bytes.read (0, magic) || magic != signature || !bytes.read (4, version_word) ||
        (version_word & 0xffff) != version || !bytes.read (8, stream_count) || !bytes.read (12, directory) ||
        stream_count > 64 || !bytes.has (directory, static_cast<std::uint64_t> (stream_count) * directory_entry_size))
        return std::nullopt;

    Minidump dump;
    bool have_system = false, have_exception = false, have_threads = false, have_modules = false;
    for (std::uint32_t i = 0; i < stream_count; ++i)
    {
        const std::uint64_t entry = directory + static_cast<std::uint64_t> (i) * directory_entry_size;
        std::uint32_t type = 0, length = 0, rva = 0;
        bytes.read (entry, type);
        bytes.read (entry + 4, length);
        bytes.read (entry + 8, rva);
        // From this point the stream's own bytes are known to be present; offsets stored inside it
        // still need checks of their own.
        if (!bytes.has (rva, length))
            return std::nullopt;
        dump.stream_types.push_back (type);

        switch (type)
        {
        case system_info_stream:
            if (length < system_info_size || !bytes.read (rva, dump.architecture) ||
                !bytes.read (rva + 20, dump.platform))
                return std::nullopt;
            have_system = true;
            break;
        case exception_stream:
        {
            std::uint32_t context_size = 0, context_rva = 0;
            // The exception's context must be readable for the dump to count, but its registers
            // are not kept; those in the result come from the thread list.
            Minidump::Thread ignored;
            if (length < exception_stream_size || !bytes.read (rva, dump.exception_thread) ||
                !bytes.read (rva + 8, dump.exception_code) || !bytes.read (rva + 24, dump.exception_address) ||
                !bytes.read (rva + 160, context_size) || !bytes.read (rva + 164, context_rva) ||
                !read_context (bytes, context_size, context_rva, ignored))
                return std::nullopt;
            have_exception = true;
            break;
        }
        case thread_list_stream:
        {
            const auto read_thread = [&] (std::uint64_t at)
            {
                Minidump::Thread thread;
                std::uint32_t stack_rva = 0, context_size = 0, context_rva = 0;
                bytes.read (at, thread.id);
                bytes.read (at + 24, thread.stack_start);
                bytes.read (at + 32, thread.stack_size);
                bytes.read (at + 36, stack_rva);
                bytes.read (at + 40, context_size);
                bytes.read (at + 44, context_rva);
                // A thread whose stack bytes or registers lie outside the data makes the whole
                // dump invalid, not just that thread.
                if (!bytes.has (stack_rva, thread.stack_size) ||
                    !read_context (bytes, context_size, context_rva, thread))
                    return false;
                dump.threads.push_back (thread);
                return true;
            };
            if (!read_list (bytes, rva, length, 4096, thread_size, read_thread))
                return std::nullopt;
            have_threads = true;
            break;
        }
        case module_list_stream:
        {
            const auto read_module = [&] (std::uint64_t at)
            {
                Minidump::Module module;
                std::uint32_t name_rva = 0, cv_size = 0, cv_rva = 0;
                bytes.read (at, module.base);
                bytes.read (at + 8, module.size);
                bytes.read (at + 20, name_rva);
                bytes.read (at + 76, cv_size);
                bytes.read (at + 80, cv_rva);
                if (!read_string (bytes, name_rva, module.name))
                    return false;
                std::uint32_t cv_signature = 0;
                // A missing, foreign or out-of-range record leaves build_id empty and keeps the
                // module. The id is what follows the 4-byte signature, so a cv_size of 24 gives 20
                // bytes.
                if (cv_size >= 4 && bytes.has (cv_rva, cv_size) && bytes.read (cv_rva, cv_signature) &&
                    cv_signature == cv_signature_elf)
                    module.build_id.assign (bytes.at (cv_rva + 4ull), bytes.at (cv_rva + 4ull) + (cv_size - 4));
                dump.modules.push_back (std::move (module));
                return true;
            };
            if (!read_list (bytes, rva, length, 65536, module_size, read_module))
                return std::nullopt;
            have_modules = true;
            break;
        }
        case memory_list_stream:
        {
            std::uint32_t ranges = 0;
            const auto read_range = [&] (std::uint64_t at)
            {
                std::uint32_t range_size = 0, range_rva = 0;
                bytes.read (at + 8, range_size);
                bytes.read (at + 12, range_rva);
                ++ranges;
                return bytes.has (range_rva, range_size);
            };
            // No limit on the count is needed, because nothing is stored per range and the stream
            // length still bounds it.
            if (!read_list (bytes, rva, length, UINT32_MAX, memory_descriptor_size, read_range))
                return std::nullopt;
            dump.memory_ranges = ranges;
            break;
        }
        case linux_maps_stream:
            dump.linux_maps.assign (reinterpret_cast<const char*> (bytes.at (rva)), length);
            break;
        // Other stream types are no error; they show up in stream_types alone.
        default:
            break;
        }
    }
    // The memory list and the maps text may be absent: memory_ranges is then 0 and linux_maps
    // empty.
    if (!(have_system && have_exception && have_threads && have_modules))
        return std::nullopt;
    return dump;
}
} // namespace diagnostics
