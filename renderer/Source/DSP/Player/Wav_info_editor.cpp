/*
 * Reads and rewrites the INFO text entries of RIFF WAVE files through POSIX calls, and checks that
 * chunks fit their file. An edit walks the chunks, prepares new bytes for the INFO lists, works
 * out the new length, writes a complete copy beside the file and renames it into place. Reading
 * uses the same chunk walk and entry parser but is more lenient: where an edit refuses a cut-off
 * file or damaged list, reading returns what comes before the damage. The functions share no
 * state, and each opens its own descriptor.
 */
#include "Wav_info_editor.h"

#include "zk_utils/Temporary_names.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk
{
namespace
{
    // Applies to reading for display; an edit loads larger lists too, since it has to carry over
    // their other entries.
    constexpr uint32_t max_shown_info_list_bytes = 16u << 20;

    // `size` is the stored one, without the 8 header bytes and without the pad byte that follows
    // odd sizes.
    struct Chunk
    {
        // Four bytes with no terminator, so it is compared with memcmp and copied with an explicit
        // length.
        char id[4];
        uint32_t size = 0;
        // Where its data starts in the file.
        uint64_t offset = 0;
    };

    uint32_t little_endian (const uint8_t* bytes)
    {
        // Each byte is widened before the shift; as an int, a top byte of 0x80 or more would be
        // shifted into the sign bit.
        return static_cast<uint32_t> (bytes[0]) | static_cast<uint32_t> (bytes[1]) << 8 |
               static_cast<uint32_t> (bytes[2]) << 16 | static_cast<uint32_t> (bytes[3]) << 24;
    }

    void append_little_endian (std::string& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
    }

    // Fills the whole buffer or returns false, also when the file ends first. pread leaves the
    // descriptor's position alone, so reads at different places do not disturb each other.
    bool read_at (int fd, void* buffer, std::size_t size, uint64_t offset)
    {
        auto* bytes = static_cast<char*> (buffer);
        std::size_t done = 0;
        while (done < size)
        {
            const auto n = ::pread (fd, bytes + done, size - done, static_cast<off_t> (offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t> (n);
        }
        return true;
    }

    // Owns a descriptor for one scope. A negative one, from a failed open, is held but not closed,
    // so the result of ::open can go straight in and be tested afterwards.
    class Closing_fd
    {
    public:
        explicit Closing_fd (int fd_) : fd (fd_) {}
        ~Closing_fd()
        {
            if (fd >= 0)
                ::close (fd);
        }
        // A copy would close the same number twice, and the second close could hit a descriptor
        // opened in between.
        Closing_fd (const Closing_fd&) = delete;
        Closing_fd& operator= (const Closing_fd&) = delete;
        int fd;
    };

    // LIST chunks of other forms, such as "adtl", do not match and are copied as they are. The
    // size test also keeps `chunk.size - 4` in info_list_bytes from wrapping.
    bool is_info_list (int fd, const Chunk& chunk)
    {
        char form[4];
        return std::memcmp (chunk.id, "LIST", 4) == 0 && chunk.size >= 4 && read_at (fd, form, 4, chunk.offset) &&
               (std::memcmp (form, "INFO", 4) == 0 || std::memcmp (form, "info", 4) == 0);
    }

    void append_entry (std::string& out, const juce::String& id, const juce::String& value)
    {
        // Padded into the entry's own size, as the framework's reader skips no pad byte.
        const auto length = static_cast<uint32_t> (value.getNumBytesAsUTF8() + 1);
        // "abc" with its terminator is 4 bytes and stays 4; "abcd" is 5 and becomes 6, so two
        // zeros follow the text.
        const auto padded = length + (length & 1);
        // Takes four bytes whatever the id holds, so ids have to be four ASCII characters.
        out.append (id.toRawUTF8(), 4);
        append_little_endian (out, padded);
        out.append (value.toRawUTF8(), length - 1);
        out.append (padded - length + 1, '\0');
    }

    struct Info_entry
    {
        // Index of the entry's id within the list's bytes; the stored size is 4 further on, the
        // text 8.
        std::size_t at = 0;
        uint32_t size = 0;
        // With its pad byte, where the list holds it.
        std::size_t whole = 0;
    };

    // `damaged` means bytes were left that could not be read as entries; the entries found before
    // them are still listed.
    struct Info_entries
    {
        std::vector<Info_entry> entries;
        bool damaged = false;
    };

    // The entries of an INFO list (the bytes after its form type), each with its pad byte, up
    // to the first one that runs off the list.
    Info_entries info_entries_of (const std::string& list)
    {
        Info_entries out;
        for (std::size_t at = 0; at < list.size();)
        {
            if (list.size() - at < 8)
            {
                // A trailing pad byte of the list is harmless; anything else is not a layout we know.
                out.damaged = !(list.size() - at == 1 && list[at] == '\0');
                break;
            }
            const auto size = little_endian (reinterpret_cast<const uint8_t*> (list.data() + at) + 4);
            if (8 + static_cast<std::size_t> (size) > list.size() - at)
            {
                out.damaged = true;
                break;
            }
            // The last entry may lack its pad byte: size 5 with 13 bytes left gives 13, not 14.
            // Each step is at least 8 bytes, so the loop ends even for entries of size 0.
            const auto whole = std::min (8 + static_cast<std::size_t> (size) + (size & 1), list.size() - at);
            out.entries.push_back ({at, size, whole});
            at += whole;
        }
        return out;
    }

    // Upper case, so that "inam" and "INAM" count as the same id when read_wav_info looks for
    // repeats.
    juce::String entry_id (const std::string& list, const Info_entry& entry)
    {
        return juce::String (list.data() + entry.at, 4).toUpperCase();
    }

    juce::String entry_value (const std::string& list, const Info_entry& entry)
    {
        const auto* data = list.data() + entry.at + 8;
        auto size = static_cast<std::size_t> (entry.size);
        // A byte order mark announces UTF-16, where plain Latin letters contain zero bytes:
        // cutting at the first zero would leave just one byte of the first letter. Other text ends
        // at its first zero, which drops terminator and padding.
        const bool utf16 =
            size >= 2 && ((data[0] == '\xff' && data[1] == '\xfe') || (data[0] == '\xfe' && data[1] == '\xff'));
        if (!utf16)
            if (const auto* end = static_cast<const char*> (std::memchr (data, 0, size)))
                size = static_cast<std::size_t> (end - data);
        return juce::String::createStringFromData (data, static_cast<int> (size));
    }

    // The new INFO entries (without the "LIST" header), or nothing when the old ones are
    // damaged. Entries of `ids` take their values (an empty one removes the entry); the
    // others are copied as they stand.
    std::optional<std::string>
    new_info_entries (const std::string& old_entries, const juce::StringPairArray& values, const juce::StringArray& ids)
    {
        const auto old = info_entries_of (old_entries);
        if (old.damaged)
            return std::nullopt;
        std::string out;
        juce::StringArray written;
        for (const auto& entry : old.entries)
        {
            const auto index = ids.indexOf (entry_id (old_entries, entry), true);
            // The first entry of an id takes the new value in its old place; a repeat matches
            // neither branch and disappears. With INAM "A", INAM "B" and the new value "C", one
            // INAM "C" remains.
            if (index >= 0 && !written.contains (ids[index]))
            {
                // A key missing from `values` reads as an empty string, so an empty array removes
                // all entries of `ids`.
                if (values[ids[index]].isNotEmpty())
                    append_entry (out, ids[index], values[ids[index]]);
                written.add (ids[index]);
            }
            else if (index < 0)
            {
                out.append (old_entries, entry.at, entry.whole);
                // Supplies the pad byte the old list lacked at its end, since more entries may now
                // follow.
                if (entry.whole < 8 + static_cast<std::size_t> (entry.size) + (entry.size & 1))
                    out.push_back ('\0');
            }
        }
        // Ids the old list did not have go at the end, in the order of `ids`.
        for (const auto& id : ids)
            if (!written.contains (id) && values[id].isNotEmpty())
                append_entry (out, id, values[id]);
        return out;
    }

    // Does not look at `damaged`: a later list with none of the ids among its readable entries is
    // copied untouched rather than stopping the edit.
    bool holds_any_of (const std::string& list, const juce::StringArray& ids)
    {
        for (const auto& entry : info_entries_of (list).entries)
            if (ids.contains (entry_id (list, entry), true))
                return true;
        return false;
    }

    // A whole "LIST" chunk of INFO entries; none for no entries.
    std::string info_chunk_of (const std::string& entries)
    {
        // The caller takes an empty string as "leave this chunk out".
        if (entries.empty())
            return {};
        std::string chunk = "LIST";
        // Counts the form type and the entries but not the 8 header bytes: 14 bytes of entries
        // give 18, in a chunk of 26. Entries are padded to even lengths, so the chunk needs no pad
        // byte.
        append_little_endian (chunk, static_cast<uint32_t> (entries.size() + 4));
        chunk += "INFO";
        chunk += entries;
        return chunk;
    }

    // Chunks found before a failure stay in the list; read_wav_info uses them, replace_wav_info
    // refuses the file.
    struct Chunk_walk
    {
        std::vector<Chunk> chunks;
        // Why the walk stopped early; empty when it reached the end.
        juce::String failure;
    };

    // The chunks after the RIFF header, each with its pad byte, up to the first that is cut off.
    Chunk_walk walk_chunks (int fd, uint64_t length)
    {
        Chunk_walk walk;
        // The first 12 bytes are "RIFF", the size and "WAVE".
        for (uint64_t at = 12; at < length;)
        {
            uint8_t chunk_header[8];
            if (length - at == 1)
                break; // the pad byte of the last chunk
            if (length - at < 8 || !read_at (fd, chunk_header, 8, at))
            {
                walk.failure = "a chunk header is cut off";
                break;
            }
            Chunk chunk;
            std::memcpy (chunk.id, chunk_header, 4);
            chunk.size = little_endian (chunk_header + 4);
            chunk.offset = at + 8;
            // The last chunk may lack its pad byte; it must not lack data.
            if (chunk.offset + chunk.size > length)
            {
                walk.failure = "a chunk runs past the end of the file";
                break;
            }
            walk.chunks.push_back (chunk);
            // Data at 44 with size 5 puts the next header at 50. If the file ends at 49, without
            // the pad byte, the loop ends as well.
            at = chunk.offset + chunk.size + (chunk.size & 1);
        }
        return walk;
    }

    // The bytes of an INFO list after its form type.
    std::optional<std::string> info_list_bytes (int fd, const Chunk& chunk)
    {
        // Call this after is_info_list has accepted the chunk, which guarantees a size of at least
        // 4.
        std::string bytes (chunk.size - 4, '\0');
        if (!read_at (fd, bytes.data(), bytes.size(), chunk.offset + 4))
            return std::nullopt;
        return bytes;
    }
} // namespace

// Returns an empty string on success. All checks and the whole plan come before the temporary file
// is created, so a refusal up to there leaves nothing on disk to clean up; after that, failures go
// through give_up.
juce::String replace_wav_info (const juce::File& file,
                               const juce::StringPairArray& values,
                               const juce::StringArray& ids,
                               const File_system_calls& calls)
{
    const auto fail = [&file] (const juce::String& why)
    { return "cannot write metadata into " + file.getFullPathName() + " (" + why + ")"; };
    // Through a symbolic link to the file it names: replacing the link would leave that file as it was.
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return fail (std::strerror (errno));
    const std::string path (resolved);
    std::free (resolved);
    const juce::File target (juce::String::fromUTF8 (path.c_str()));

    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer. The type is then
    // checked on the descriptor, so it is that of the file actually opened.
    const Closing_fd source (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source.fd < 0)
        return fail (std::strerror (errno));
    struct stat status
    {
    };
    if (::fstat (source.fd, &status) != 0 || !S_ISREG (status.st_mode))
        return fail ("not a regular file");
    // A rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
    if ((status.st_mode & S_IWUSR) == 0 || ::access (path.c_str(), W_OK) != 0)
        return fail ("the file is read-only");
    // A new file in its place would leave its other names with the old contents.
    if (status.st_nlink > 1)
        return fail ("it has " + juce::String (static_cast<juce::int64> (status.st_nlink)) +
                     " names (hard links), which must keep the same contents");

    const auto length = static_cast<uint64_t> (status.st_size);
    uint8_t header[12];
    if (length < 12 || !read_at (source.fd, header, 12, 0))
        return fail ("not a WAV file");
    // These keep their real sizes in a "ds64" chunk, and the 32-bit fields may not hold them.
    if (std::memcmp (header, "RF64", 4) == 0 || std::memcmp (header, "BW64", 4) == 0)
        return fail ("RF64 files are not edited");
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return fail ("not a RIFF WAVE file");
    const uint64_t riff_end = 8 + static_cast<uint64_t> (little_endian (header + 4));
    // One byte of difference either way is accepted, as a last pad byte may be missing or left
    // uncounted: for a length of 1000, sizes 991, 992 and 993 pass.
    if (riff_end != length && riff_end + 1 != length && riff_end != length + 1)
        return fail ("its RIFF size does not match its length");

    const auto walk = walk_chunks (source.fd, length);
    if (walk.failure.isNotEmpty())
        return fail (walk.failure);
    const auto& chunks = walk.chunks;

    // The first INFO list is rewritten where it stands (without one, a new list goes last);
    // later lists lose the entries of `ids`, so that no reader finds an old value there.
    std::vector<std::optional<std::string>> replacements (chunks.size() + 1);
    // chunks.size() means no INFO list found yet, and is also the slot for a new list at the end.
    // In `replacements`, no value means copy the chunk, an empty string means drop it, other text
    // takes its place.
    std::size_t info_index = chunks.size();
    for (std::size_t i = 0; i < chunks.size(); ++i)
    {
        if (!is_info_list (source.fd, chunks[i]))
            continue;
        const auto old_entries = info_list_bytes (source.fd, chunks[i]);
        if (!old_entries)
            return fail (std::strerror (errno));
        const bool first = info_index == chunks.size();
        if (!first && !holds_any_of (*old_entries, ids))
            continue;
        // For later lists the empty array turns the same call into a removal of `ids`, leaving
        // their other entries.
        const auto entries = new_info_entries (*old_entries, first ? values : juce::StringPairArray(), ids);
        if (!entries)
            return fail ("its INFO list is damaged");
        if (first)
            info_index = i;
        replacements[i] = info_chunk_of (*entries);
    }
    if (info_index == chunks.size())
    {
        // No old entries cannot be damaged, so there is a result; when every value is empty it is
        // an empty string and no list is added.
        const auto entries = new_info_entries ({}, values, ids);
        replacements[chunks.size()] = info_chunk_of (*entries);
    }

    // Has to count exactly what the write loop below puts out, because the length goes into the
    // header first and is compared with the finished file. A 16-byte chunk adds 24, a 5-byte one
    // 14 with its pad byte.
    uint64_t new_length = 12;
    for (std::size_t i = 0; i <= chunks.size(); ++i)
        if (replacements[i])
            new_length += replacements[i]->size();
        else if (i < chunks.size())
            new_length += 8 + chunks[i].size + (chunks[i].size & 1);
    // The RIFF header stores this number in 32 bits.
    if (new_length - 8 > 0xffffffffu)
        return fail ("it would need RF64");

    // Written beside the file, so that the rename replaces it in one step.
    const auto temporary = zk::temporary_beside (target);
    const auto temporary_path = temporary.getFullPathName().toStdString();
    // O_EXCL fails rather than reuse an existing file of that name. Mode 0600 keeps others out
    // until the original's mode is set at the end.
    const int out = calls.open (temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return fail ("create: " + juce::String (std::strerror (errno)));
    // Callers build `why` from errno before the call, as close and unlink may change it.
    // `still_open` is false once close has been tried: closing again could hit a descriptor that
    // has since been reused.
    const auto give_up = [&] (const juce::String& why, bool still_open)
    {
        if (still_open)
            calls.close (out);
        ::unlink (temporary_path.c_str());
        return fail (why);
    };
    const auto write_all = [&] (const char* data, std::size_t size)
    {
        for (std::size_t done = 0; done < size;)
        {
            const auto n = calls.write (out, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // A write that returns 0 sets no errno, so one is given for the message.
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            done += static_cast<std::size_t> (n);
        }
        return true;
    };

    std::string start ("RIFF");
    append_little_endian (start, static_cast<uint32_t> (new_length - 8));
    start += "WAVE";
    bool ok = write_all (start.data(), start.size());
    // Chunks are copied in pieces of 1 MiB, so memory use does not grow with the length of the
    // audio.
    std::vector<char> block (std::size_t{1} << 20);
    for (std::size_t i = 0; ok && i <= chunks.size(); ++i)
    {
        if (replacements[i])
        {
            ok = write_all (replacements[i]->data(), replacements[i]->size());
            continue;
        }
        // The extra slot has no chunk behind it to copy.
        if (i == chunks.size())
            continue;
        const auto& chunk = chunks[i];
        std::string chunk_header (chunk.id, 4);
        append_little_endian (chunk_header, chunk.size);
        ok = write_all (chunk_header.data(), chunk_header.size());
        for (uint64_t done = 0; ok && done < chunk.size;)
        {
            const auto part = static_cast<std::size_t> (std::min<uint64_t> (block.size(), chunk.size - done));
            ok = read_at (source.fd, block.data(), part, chunk.offset + done) && write_all (block.data(), part);
            done += part;
        }
        // Writes the literal's terminating zero. This also adds a pad byte the source lacked after
        // its last chunk, as new_length assumes.
        if (ok && (chunk.size & 1) != 0)
            ok = write_all ("", 1);
    }
    if (!ok)
        return give_up ("write: " + juce::String (std::strerror (errno)), true);
    if (::fchmod (out, status.st_mode & 07777) != 0)
        return give_up ("mode: " + juce::String (std::strerror (errno)), true);
    // Before the rename, or a crash could leave the file's name on contents that did not reach the
    // disk.
    if (calls.fsync (out) != 0)
        return give_up ("fsync: " + juce::String (std::strerror (errno)), true);
    struct stat written
    {
    };
    if (::fstat (out, &written) != 0 || static_cast<uint64_t> (written.st_size) != new_length)
        return give_up ("size check", true);
    // Some file systems report a failed write as late as here, so the original is not replaced
    // until close has succeeded.
    if (calls.close (out) != 0)
        return give_up ("close: " + juce::String (std::strerror (errno)), false);
    // `path` is the resolved one, so a symbolic link stays and the file it names is replaced.
    if (calls.rename (temporary_path.c_str(), path.c_str()) != 0)
        return give_up ("rename: " + juce::String (std::strerror (errno)), false);
    return {};
}
} // namespace zk

namespace zk
{
// No value means the file could not be read as RIFF WAVE or has no INFO list; an empty vector
// means there is a list but no entry was taken from it. Of entries with the same id, the first in
// file order counts, across all lists.
std::optional<std::vector<std::pair<juce::String, juce::String>>> read_wav_info (const juce::File& file)
{
    const Closing_fd source (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status
    {
    };
    if (source.fd < 0 || ::fstat (source.fd, &status) != 0 || !S_ISREG (status.st_mode))
        return std::nullopt;
    const auto length = static_cast<uint64_t> (status.st_size);
    uint8_t header[12];
    if (length < 12 || !read_at (source.fd, header, 12, 0) || std::memcmp (header, "RIFF", 4) != 0 ||
        std::memcmp (header + 8, "WAVE", 4) != 0)
        return std::nullopt;

    // A file cut short still shows the lists before the cut.
    std::optional<std::vector<std::pair<juce::String, juce::String>>> info;
    juce::StringArray seen;
    for (const auto& chunk : walk_chunks (source.fd, length).chunks)
    {
        if (!is_info_list (source.fd, chunk))
            continue;
        // Set before the size test, so that a list too large to show still counts as present.
        if (!info)
            info.emplace();
        // Text entries: a list of many megabytes is no list of titles, and is not read whole here.
        if (chunk.size > max_shown_info_list_bytes)
            continue;
        const auto list = info_list_bytes (source.fd, chunk);
        if (!list)
            continue;
        for (const auto& entry : info_entries_of (*list).entries)
        {
            const auto id = entry_id (*list, entry);
            if (seen.contains (id))
                continue;
            seen.add (id);
            info->emplace_back (id, entry_value (*list, entry));
        }
    }
    return info;
}

// False means a RIFF WAVE file with a chunk that overruns it or a header that could not be read.
// Files that cannot be opened or are of another kind give true, leaving the verdict to the
// caller's next step.
bool wav_chunks_fit (const juce::File& file)
{
    const Closing_fd source (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status
    {
    };
    if (source.fd < 0 || ::fstat (source.fd, &status) != 0 || !S_ISREG (status.st_mode))
        return true;
    const auto length = static_cast<uint64_t> (status.st_size);
    uint8_t header[12];
    if (length < 12 || !read_at (source.fd, header, 12, 0) || std::memcmp (header, "RIFF", 4) != 0 ||
        std::memcmp (header + 8, "WAVE", 4) != 0)
        return true;
    for (uint64_t at = 12; at + 8 <= length;)
    {
        uint8_t chunk_header[8];
        if (!read_at (source.fd, chunk_header, 8, at))
            return false;
        const auto size = little_endian (chunk_header + 4);
        // The "data" chunk may overrun, so a recording cut short still opens: in a file of 500
        // bytes, a header at 36 with size 1000 passes for "data" and ends the loop, but fails for
        // any other id.
        if (std::memcmp (chunk_header, "data", 4) != 0 && at + 8 + size > length)
            return false;
        at += 8 + static_cast<uint64_t> (size) + (size & 1);
    }
    return true;
}
} // namespace zk
