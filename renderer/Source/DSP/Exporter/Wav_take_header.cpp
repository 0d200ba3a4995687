/*
 * Reads and rewrites the sizes in a RIFF or RF64 WAVE header through an open file descriptor. The
 * offset from data_start feeds frames_on_disk, which turns the file's length into whole frames;
 * set_frames then cuts the file to a frame count and makes the header agree. Reads and writes name
 * their offsets, so the descriptor's own position does not move.
 */
#include "Wav_take_header.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace wav_take_header
{
namespace
{
    // The data chunk's header must lie within these first bytes, or the file is treated as having
    // no layout.
    constexpr std::int64_t header_bytes_read = 4096;
    constexpr std::uint32_t ds64_size = 28;

    std::uint32_t read_u32 (const unsigned char* bytes)
    {
        return static_cast<std::uint32_t> (bytes[0]) | static_cast<std::uint32_t> (bytes[1]) << 8 |
               static_cast<std::uint32_t> (bytes[2]) << 16 | static_cast<std::uint32_t> (bytes[3]) << 24;
    }

    // Low byte first, as RIFF stores numbers. The caller must keep at + size within the array, and
    // size at most 8.
    template <std::size_t N>
    void put (std::array<unsigned char, N>& bytes, std::size_t at, std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes[at + static_cast<std::size_t> (i)] = static_cast<unsigned char> (value >> (8 * i));
    }

    bool is (const unsigned char* bytes, const char* id)
    {
        return std::memcmp (bytes, id, 4) == 0;
    }

    bool write_at (int fd, const void* data, std::size_t size, std::int64_t offset)
    {
        return ::pwrite (fd, data, size, static_cast<off_t> (offset)) == static_cast<ssize_t> (size);
    }

    struct Layout
    {
        std::int64_t data_start = 0;
        bool rf64 = false;
        // The chunk after "WAVE": ds64 in an RF64 file, else the padding that makes room for it.
        bool first_is_ds64 = false;
        // Payload bytes of that chunk, without its 8-byte id and size.
        std::uint32_t first_size = 0;
    };

    std::optional<Layout> read_layout (int fd)
    {
        std::array<unsigned char, header_bytes_read> header{};
        const auto got = ::pread (fd, header.data(), header.size(), 0);
        // 20 bytes cover the first chunk's id and size, read just below; a failed read (-1) is
        // refused here too.
        if (got < 20 || !(is (header.data(), "RIFF") || is (header.data(), "RF64")) || !is (header.data() + 8, "WAVE"))
            return std::nullopt;
        Layout layout;
        layout.rf64 = is (header.data(), "RF64");
        layout.first_is_ds64 = is (header.data() + 12, "ds64");
        layout.first_size = read_u32 (header.data() + 16);
        for (std::int64_t at = 12; at + 8 <= got;)
        {
            const auto* chunk = header.data() + at;
            if (is (chunk, "data"))
            {
                layout.data_start = at + 8;
                return layout;
            }
            const std::int64_t size = read_u32 (chunk + 4);
            // Chunks start at even offsets: a size of 5 moves on by 8 + 5 + 1 = 14. The 64-bit sum
            // cannot wrap for a huge size, so the walk always moves forward and ends.
            at += 8 + size + (size & 1);
        }
        return std::nullopt;
    }
} // namespace

std::optional<std::int64_t> data_start (int fd)
{
    if (const auto layout = read_layout (fd))
        return layout->data_start;
    return std::nullopt;
}

std::int64_t frames_on_disk (int fd, std::int64_t start, int block_align)
{
    struct stat facts
    {
    };
    if (::fstat (fd, &facts) != 0 || facts.st_size <= start || block_align <= 0)
        return 0;
    // Division drops a frame cut short: 1000 bytes at 6 per frame give 166 frames.
    return (facts.st_size - start) / block_align;
}

// Expects frames not below zero; a count beyond the file's end would lengthen it with zeros.
// Returns an empty string on success.
juce::String set_frames (int fd, std::int64_t frames, int block_align)
{
    const auto layout = read_layout (fd);
    if (!layout)
        return "the file's header is not a WAV header";
    const auto data_bytes = static_cast<std::uint64_t> (frames) * static_cast<std::uint64_t> (block_align);
    // An odd data size gets a pad byte that the data size field does not count: 3 frames of 3
    // bytes end 10 bytes after data_start, while the field says 9.
    const auto end = layout->data_start + static_cast<std::int64_t> (data_bytes + (data_bytes & 1));
    if (::ftruncate (fd, static_cast<off_t> (end)) != 0)
        return std::strerror (errno);
    const auto riff_size = static_cast<std::uint64_t> (end - 8);
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    // The largest 32-bit value marks a size held in ds64, so a real size equal to it needs RF64
    // too. A file already RF64 stays so, however short it becomes.
    const bool rf64 = layout->rf64 || riff_size >= most || data_bytes >= most;

    std::array<unsigned char, 8> riff{};
    std::memcpy (riff.data(), rf64 ? "RF64" : "RIFF", 4);
    put (riff, 4, rf64 ? most : riff_size, 4);
    std::array<unsigned char, 4> data_size{};
    put (data_size, 0, rf64 ? most : data_bytes, 4);
    bool written = write_at (fd, data_size.data(), data_size.size(), layout->data_start - 4);
    if (rf64)
    {
        // ds64 takes the padding's place; what the padding holds beyond it stays padding.
        if (!layout->first_is_ds64 && layout->first_size != ds64_size && layout->first_size < ds64_size + 8)
            return "the file's header has no room for its size";
        std::array<unsigned char, 8 + ds64_size + 8> ds64{};
        std::memcpy (ds64.data(), "ds64", 4);
        put (ds64, 4, ds64_size, 4);
        put (ds64, 8, riff_size, 8);
        put (ds64, 16, data_bytes, 8);
        put (ds64, 24, static_cast<std::uint64_t> (frames), 8);
        std::size_t size = 8 + ds64_size;
        if (!layout->first_is_ds64 && layout->first_size > ds64_size)
        {
            std::memcpy (ds64.data() + size, "JUNK", 4);
            // Later chunks keep their offsets: padding of 52 becomes ds64 with 28 and JUNK with
            // 16, and 8 + 28 + 8 + 16 equals the old 8 + 52.
            put (ds64, size + 4, layout->first_size - ds64_size - 8, 4);
            size += 8;
        }
        written = written && write_at (fd, ds64.data(), size, 12);
    }
    // The id goes last, and only if the earlier writes succeeded, so the file is not called RF64
    // before its ds64 chunk is written.
    written = written && write_at (fd, riff.data(), riff.size(), 0);
    if (!written)
        return std::strerror (errno);
    if (::fdatasync (fd) != 0)
        return std::strerror (errno);
    return {};
}
} // namespace wav_take_header
