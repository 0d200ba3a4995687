#include "Take_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "DSP/Exporter/Wav_take_header.h"

Take_writer::Take_writer (int channels, int channels_per_file_, int block_align_)
    : channels_per_file (channels_per_file_), buffer (channels, buffer_frames),
      ints (static_cast<std::size_t> (channels_per_file_) * chunk_frames),
      int_pointers (static_cast<std::size_t> (channels_per_file_) + 1),
      float_pointers (static_cast<std::size_t> (channels_per_file_) + 1), block_align (block_align_)
{
    // Every page is touched here, so the audio thread's first pass takes no page faults.
    buffer.clear();
}

Take_writer::~Take_writer()
{
    if (!committed)
        discard();
    for (auto& output : outputs)
        if (output.fd >= 0)
            ::close (output.fd);
}

juce::File Take_writer::temporary_for (const juce::File& target, int number)
{
    const auto name = number <= 1 ? target.getFileName()
                                  : target.getFileNameWithoutExtension() + " (" + juce::String (number) + ")" +
                                        target.getFileExtension();
    return target.getSiblingFile (name + ".recording");
}

namespace
{
// Leftovers of takes that did not end are the user's: a take is written under the first
// temporary name nobody holds, which it creates itself.
int claim_temporary (const juce::File& target, juce::File& claimed, juce::String& failure)
{
    constexpr int most_tried = 1000;
    for (int number = 1; number <= most_tried; ++number)
    {
        claimed = Take_writer::temporary_for (target, number);
        const int fd = ::open (claimed.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
        {
            failure = claimed.getFullPathName() + ": " + juce::String (std::strerror (errno));
            return -1;
        }
    }
    failure = "No free name is left beside " + target.getFullPathName() + " to record under.";
    return -1;
}
} // namespace

Take_writer::Opened Take_writer::open (juce::AudioFormat& format,
                                       const std::vector<juce::File>& targets,
                                       int channels_per_file,
                                       double sample_rate,
                                       int bits_per_sample,
                                       int quality_option)
{
    const int channels = channels_per_file * static_cast<int> (targets.size());
    std::unique_ptr<Take_writer> take (
        new Take_writer (channels, channels_per_file, channels_per_file * bits_per_sample / 8));
    for (const auto& target : targets)
    {
        if (target.isDirectory())
            return {nullptr, target.getFullPathName() + " is a folder."};
        Output output;
        output.target = target;
        juce::String failure;
        output.fd = claim_temporary (target, output.temporary, failure);
        if (output.fd < 0)
            return {nullptr, failure};
        // From here on a failure removes the file claimed.
        take->outputs.push_back (std::move (output));
        auto& added = take->outputs.back();
        auto stream = std::make_unique<juce::FileOutputStream> (added.temporary, stream_buffer_bytes);
        if (!stream->openedOk())
            return {nullptr, stream->getStatus().getErrorMessage()};
        added.writer.reset (format.createWriterFor (
            stream.get(), sample_rate, static_cast<unsigned> (channels_per_file), bits_per_sample, {}, quality_option));
        if (added.writer == nullptr)
            return {nullptr,
                    "Audio Format not suitable - is the bit depth, the sample rate and the number of channels "
                    "supported by the audio format?"};
        added.stream = stream.release();
        // A take must read up to its last seconds whenever it ends: a format that cannot
        // bring its header up to date while it is written would hold nothing after a crash.
        if (!added.writer->flush())
            return {nullptr,
                    "Takes cannot be recorded as " + format.getFormatName() +
                        ": its header cannot be kept up to date while recording."};
        // The flush has put the first header on the disk.
        if (const auto start = wav_take_header::data_start (added.fd); start && *start > 0)
        {
            added.header.setSize (static_cast<std::size_t> (*start));
            if (::pread (added.fd, added.header.getData(), added.header.getSize(), 0) != *start)
                added.header.reset();
        }
    }
    return {std::move (take), {}};
}

bool Take_writer::push (const float* const* channels, int num_samples) noexcept
{
    if (num_samples <= 0)
        return true;
    if (fifo.getFreeSpace() < num_samples)
        return false;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (num_samples, start1, size1, start2, size2);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* source = channels[ch];
        if (source == nullptr)
        {
            buffer.clear (ch, start1, size1);
            if (size2 > 0)
                buffer.clear (ch, start2, size2);
            continue;
        }
        buffer.copyFrom (ch, start1, source, size1);
        if (size2 > 0)
            buffer.copyFrom (ch, start2, source + size1, size2);
    }
    fifo.finishedWrite (size1 + size2);
    return true;
}

int Take_writer::drain (int max_frames)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (std::min (max_frames, fifo.getNumReady()), start1, size1, start2, size2);
    for (const auto& [start, size] : {std::pair{start1, size1}, std::pair{start2, size2}})
    {
        if (size <= 0 || failed())
            continue;
        for (std::size_t file = 0; file < outputs.size(); ++file)
        {
            auto& output = outputs[file];
            if (!write_frames (output, static_cast<int> (file) * channels_per_file, start, size))
            {
                fail (output.temporary.getFileName() + ": " + why_not_written (output));
                break;
            }
        }
    }
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

namespace
{
// As the framework's writers expect integer samples: full scale is the int range, clipped.
void to_ints (int* dest, const float* source, int count) noexcept
{
    constexpr double full_scale = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i)
    {
        const double sample = source[i];
        dest[i] = sample <= -1.0  ? std::numeric_limits<int>::min()
                  : sample >= 1.0 ? std::numeric_limits<int>::max()
                                  : juce::roundToInt (full_scale * sample);
    }
}
} // namespace

// The framework's float entry point converts 16 frames at a time for 256 channels and writes
// one pointer past its table there; the conversion is done here, a chunk at a time.
bool Take_writer::write_frames (Output& output, int first_channel, int start, int size)
{
    const auto channel_count = static_cast<std::size_t> (channels_per_file);
    if (output.writer->isFloatingPoint())
    {
        for (std::size_t ch = 0; ch < channel_count; ++ch)
            float_pointers[ch] = buffer.getReadPointer (first_channel + static_cast<int> (ch), start);
        float_pointers[channel_count] = nullptr;
        return output.writer->write (reinterpret_cast<const int**> (float_pointers.data()), size);
    }
    for (int done = 0; done < size; done += chunk_frames)
    {
        const int count = std::min (chunk_frames, size - done);
        for (std::size_t ch = 0; ch < channel_count; ++ch)
        {
            int* dest = ints.data() + ch * static_cast<std::size_t> (chunk_frames);
            to_ints (dest, buffer.getReadPointer (first_channel + static_cast<int> (ch), start + done), count);
            int_pointers[ch] = dest;
        }
        int_pointers[channel_count] = nullptr;
        if (!output.writer->write (int_pointers.data(), count))
            return false;
    }
    return true;
}

juce::String Take_writer::why_not_written (const Output& output)
{
    const auto status = output.stream->getStatus();
    if (status.failed())
        return status.getErrorMessage();
    // A write the disk took only in part leaves no error behind; a full disk is the usual cause.
    if (output.temporary.getBytesFreeOnVolume() < stream_buffer_bytes)
        return std::strerror (ENOSPC);
    return "the disk refused the data";
}

void Take_writer::fail (const juce::String& reason)
{
    if (failed())
        return;
    failure_text = reason;
    write_failed.store (true, std::memory_order_release);
}

// The stream's flush before a seek, as in a header refresh, reports no write the disk took
// only in part: what it dropped shows as a file shorter than the stream's end.
bool Take_writer::short_on_disk (const Output& output)
{
    struct stat facts
    {
    };
    return output.fd >= 0 && output.stream != nullptr && ::fstat (output.fd, &facts) == 0 &&
           facts.st_size < output.stream->getPosition();
}

bool Take_writer::removed (const Output& output)
{
    struct stat facts
    {
    };
    return output.fd >= 0 && ::fstat (output.fd, &facts) == 0 && facts.st_nlink == 0;
}

void Take_writer::refresh_headers()
{
    for (auto& output : outputs)
    {
        if (failed() || output.writer == nullptr)
            return;
        // Its folder (or the file) was deleted: what is written now would be lost at the end.
        if (removed (output))
        {
            fail (output.temporary.getFileName() + " was removed while recording");
            return;
        }
        // The writer seeks back over the header and returns to the end of the data.
        if (!output.writer->flush() || output.stream->getStatus().failed() || short_on_disk (output))
        {
            fail (output.temporary.getFileName() + ": " + why_not_written (output));
            return;
        }
        ::fdatasync (output.fd);
    }
}

juce::String Take_writer::finish()
{
    while (drain (buffer_frames) > 0)
    {
    }
    for (auto& output : outputs)
    {
        if (output.writer == nullptr)
            continue;
        if (!failed())
        {
            // The header first, then every byte to the disk: a full disk shows here.
            const bool header = output.writer->flush();
            output.stream->flush();
            if (output.stream->getStatus().failed() || short_on_disk (output))
                fail (output.temporary.getFileName() + ": " + why_not_written (output));
            else if (!header)
                fail (output.temporary.getFileName() + ": the header could not be written");
            else if (removed (output))
                fail (output.temporary.getFileName() + " was removed while recording");
        }
        output.writer.reset();
        output.stream = nullptr;
    }
    return failed() ? failure_text : juce::String();
}

juce::String Take_writer::commit()
{
    juce::String failure;
    for (const auto& output : outputs)
        if (std::rename (output.temporary.getFullPathName().toRawUTF8(), output.target.getFullPathName().toRawUTF8()) !=
                0 &&
            failure.isEmpty())
            failure = output.target.getFullPathName() + ": " + juce::String (std::strerror (errno)) +
                      " (the take stays as " + output.temporary.getFullPathName() + ")";
    committed = true;
    return failure;
}

juce::String Take_writer::write_again (Output& output)
{
    const auto made = output.temporary.getParentDirectory().createDirectory();
    if (made.failed())
        return made.getErrorMessage();
    const int fd =
        ::open (output.temporary.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror (errno);
    std::vector<char> chunk (1 << 20);
    juce::String problem;
    for (off_t at = 0;;)
    {
        const auto got = ::pread (output.fd, chunk.data(), chunk.size(), at);
        if (got <= 0)
            break;
        // What the disk does not take is cut at whole frames afterwards, as for any failed take.
        const auto put = ::write (fd, chunk.data(), static_cast<std::size_t> (got));
        if (put != got)
        {
            problem = put < 0 ? std::strerror (errno) : std::strerror (ENOSPC);
            break;
        }
        at += got;
    }
    ::close (output.fd);
    output.fd = fd;
    return problem;
}

void Take_writer::restore_header (const Output& output)
{
    struct stat facts
    {
    };
    const auto size = static_cast<off_t> (output.header.getSize());
    // Over bytes already on the disk only: a full disk takes that.
    if (size <= 0 || ::fstat (output.fd, &facts) != 0 || facts.st_size < size)
        return;
    // Should this fail too, the file reads as no take and nothing of it is kept.
    [[maybe_unused]] const auto written = ::pwrite (output.fd, output.header.getData(), output.header.getSize(), 0);
}

Take_writer::Kept Take_writer::keep_written()
{
    Kept kept;
    const auto add_problem = [&] (const juce::String& text)
    { kept.problem = kept.problem.isEmpty() ? text : kept.problem + "; " + text; };
    std::int64_t frames = std::numeric_limits<std::int64_t>::max();
    for (auto& output : outputs)
    {
        if (output.fd < 0)
        {
            frames = 0;
            continue;
        }
        if (removed (output))
            if (const auto problem = write_again (output); problem.isNotEmpty())
                add_problem (output.temporary.getFullPathName() + ": " + problem);
        restore_header (output);
        const auto start = wav_take_header::data_start (output.fd);
        frames = std::min (frames, start ? wav_take_header::frames_on_disk (output.fd, *start, block_align) : 0);
    }
    if (outputs.empty() || frames <= 0)
    {
        discard();
        committed = true;
        return kept;
    }
    // Mono files stay aligned: each keeps the frames that every one of them holds.
    for (auto& output : outputs)
    {
        if (const auto problem = wav_take_header::set_frames (output.fd, frames, block_align); problem.isNotEmpty())
            add_problem (output.temporary.getFileName() + ": " + problem);
        if (std::rename (output.temporary.getFullPathName().toRawUTF8(), output.target.getFullPathName().toRawUTF8()) ==
            0)
            kept.files.add (output.target.getFullPathName());
        else
        {
            add_problem (output.target.getFullPathName() + ": " + juce::String (std::strerror (errno)));
            kept.files.add (output.temporary.getFullPathName());
        }
    }
    committed = true;
    kept_frames = kept.frames = frames;
    return kept;
}

bool Take_writer::make_room (std::int64_t bytes)
{
    if (bytes <= 0)
        return true;
    if (kept_frames <= 0 || outputs.empty())
        return false;
    struct statvfs volume
    {
    };
    const std::int64_t unit =
        ::fstatvfs (outputs.front().fd, &volume) == 0 ? std::max<std::int64_t> (volume.f_frsize, 512) : 4096;
    // A file gives back whole blocks only: each may keep one partly used.
    const std::int64_t files = static_cast<std::int64_t> (outputs.size());
    const std::int64_t cut = (bytes + unit * files + block_align * files - 1) / (block_align * files);
    const auto frames = std::max<std::int64_t> (0, kept_frames - cut);
    bool all = true;
    for (auto& output : outputs)
        all = wav_take_header::set_frames (output.fd, frames, block_align).isEmpty() && all;
    kept_frames = frames;
    return all;
}

void Take_writer::discard()
{
    for (auto& output : outputs)
    {
        output.writer.reset();
        output.temporary.deleteFile();
        if (output.fd >= 0)
            ::close (output.fd);
        output.fd = -1;
    }
}
