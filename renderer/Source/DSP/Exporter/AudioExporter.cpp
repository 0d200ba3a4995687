/*
 * Records the renderer's input, output, binaural or Ambisonic signal to files and meters it.
 * startRecording builds a Take and publishes it under writersLock; render, on the audio thread,
 * picks the signal and pushes it into the take's writer; exporterThread drains that to disk. The
 * audio thread only raises flags: the timer reads them and calls stop_take, which completes the
 * files. Listeners hear of it through a queue of events delivered on the message thread. Where
 * both locks are needed, control is taken before writersLock.
 */
#include "AudioExporter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>

#include "DSP/Exporter/Automation_step_queue.h"
#include "DSP/Exporter/Scene_automation_recorder.h"
#include "DSP/Exporter/Take_file_names.h"
#include "DSP/Exporter/Take_writer.h"
#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Automation_codec.h"
#include "zk_utils/AudioFormatManager.h"

const char* const AudioExporter::nothing_to_export =
    "There is nothing to export. please make sure, that at least one source is connected, that you have a valid "
    "speaker setup and that you've selected the correct export source.";
const char* const AudioExporter::format_not_suitable =
    "Audio Format not suitable - is the bit depth, the sample rate and the number of channels supported by the "
    "audio format?";
const char* const AudioExporter::processing_interrupted = "Processing was interrupted.";
const char* const AudioExporter::source_count_changed =
    "Source count changed. Make sure to don't add or remove sources while recording!";

namespace
{
// A running take's cancellations, sound and disk failures are looked at this often.
constexpr int take_interval_ms = 20;
// Without a take only the idle meter follows the processor's channels, this often.
constexpr int idle_interval_ms = 100;
// Without a take and without the meter: only a late relabelling is left to do.
constexpr int resting_interval_ms = 1000;
// Frames the writer thread moves per turn, so that one turn never holds it for long.
constexpr int drain_frames_per_turn = 16384;
// About -180 dB relative to full scale, so practically anything but digital silence starts a
// trimmed take.
constexpr float sound_threshold = 1e-9f;

// Bytes to free on the disk of a failed take before its automation fits there.
std::int64_t automation_room (const juce::File& path, const zk::orvane::model::SceneAutomation& automation)
{
    std::int64_t size = 0;
    try
    {
        size = static_cast<std::int64_t> (zk::encode_automation (automation).size());
    }
    catch (const std::exception&)
    {
        // Automation that cannot be encoded asks for no room.
        return 0;
    }
    // The new file's last block, and the folder's own growth.
    constexpr std::int64_t slack = 16384;
    // Negative when the volume already has space to spare. Example: 50000 encoded bytes with 40000
    // free give 50000 + 16384 - 40000 = 26384 bytes to free.
    return size + slack - path.getParentDirectory().getBytesFreeOnVolume();
}

// What the message of a failed take says was kept, and where.
juce::String kept_text (const Take_writer::Kept& kept, std::int64_t frames, double rate, const juce::File& take)
{
    // This comes first because the text below reads files[0], which needs at least one kept file.
    if (kept.frames <= 0)
        return "Nothing of the take reached the disk in " + take.getParentDirectory().getFullPathName() +
               "; nothing is kept.";
    juce::StringArray names;
    for (const auto& path : kept.files)
        names.add (juce::File (path).getFileName());
    // Frames become seconds at the take's own rate: 72000 frames at 48000 Hz read as 1.50 seconds.
    auto text = "What reached the disk is kept: " + juce::String (static_cast<double> (frames) / rate, 2) +
                " seconds, in " + juce::File (kept.files[0]).getParentDirectory().getFullPathName() + ": " +
                names.joinIntoString (", ") + ".";
    if (kept.problem.isNotEmpty())
        text << " (" << kept.problem << ")";
    return text;
}

// What the message of a take that could not start says when its folder has gone since it was
// chosen: the system's word alone ("No such file or directory") names neither.
juce::String not_started_text (const juce::File& take, const juce::String& failure)
{
    const auto folder = take.getParentDirectory();
    if (folder.isDirectory())
        return failure;
    return "The folder " + folder.getFullPathName() + " is not there (removed or renamed?): " + failure +
           ". Nothing of the take was recorded; nothing is kept.";
}

bool on_message_thread()
{
    // Asking must not create a message manager. Without one the answer is no, and a posted event
    // stays queued.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

// One running take: its files and, for an object-based take, its automation. The audio thread
// feeds it under writersLock; the writer thread drains it.
struct AudioExporter::Take : public juce::TimeSliceClient
{
    std::uint64_t serial = 0; // the number of the take since the recorder was made, from 1
    RecordFrom mode = OBJECT_BASED;
    bool trimStart = false;
    juce::File file;
    double sampleRate = 0.0;
    std::vector<int> channels; // analyser channel of each file channel
    std::unique_ptr<Take_writer> writer;
    std::unique_ptr<Automation_step_queue> steps;
    Scene_automation_recorder automation; // writer thread, then the thread that stops

    // Audio thread.
    bool soundDetected = false;
    // Starts at one second before the take, so that the first block, at time 0, already counts as
    // a full second since the last step.
    double lastAutomationTime = -1.0;
    // Negative until the first automation step fixes the count that later steps must match.
    int sourceCount = -1;

    // Set by the audio thread or a device start, read by the timer.
    std::atomic<Cancel> cancel{Cancel::none};
    std::atomic<bool> soundPending{false};

    // Writer thread.
    juce::uint32 lastHeaderRefresh = juce::Time::getMillisecondCounter();

    int useTimeSlice() override
    {
        const int moved = writer->drain (drain_frames_per_turn);
        drain_steps();
        // The unsigned difference stays right when the millisecond counter wraps around.
        if (const auto now = juce::Time::getMillisecondCounter();
            now - lastHeaderRefresh >= static_cast<juce::uint32> (Take_writer::header_refresh_ms))
        {
            writer->refresh_headers();
            lastHeaderRefresh = now;
        }
        // 0 asks the thread for another turn at once while there is data; otherwise the take rests
        // for 5 ms.
        return moved > 0 ? 0 : 5;
    }

    void drain_steps()
    {
        // Only an object-based take has a queue of steps.
        if (steps == nullptr)
            return;
        // The slot is released after add_step has read it, since the audio thread may refill it as
        // soon as it is popped.
        while (const auto* step = steps->front())
        {
            automation.add_step (step->time, step->sources.data(), step->count);
            steps->pop();
        }
    }
};

AudioExporter::AudioExporter (Exporter_host& host_) : host (host_)
{
    // The thread runs for the recorder's whole life; takes join it as clients and leave it again.
    exporterThread.startThread();
    startTimer (idle_interval_ms);
}

AudioExporter::~AudioExporter()
{
    stopTimer();
    // A take still running at exit is completed like a stopped one; nobody listens any more.
    exporterListeners.clear();
    stop_take ({});
    // Last, because stop_take has by now withdrawn its take from the thread.
    exporterThread.stopThread (10000);
}

void AudioExporter::addListener (Listener* listener)
{
    // Adding a listener twice has no effect, so it hears each event once.
    if (std::find (exporterListeners.begin(), exporterListeners.end(), listener) == exporterListeners.end())
        exporterListeners.push_back (listener);
}

void AudioExporter::removeListener (Listener* listener)
{
    exporterListeners.erase (std::remove (exporterListeners.begin(), exporterListeners.end(), listener),
                             exporterListeners.end());
}

// Brings the target's labels, colours and active channels in line with the source. It runs at
// every idle tick of the meter, so channels that already agree are left untouched while the audio
// thread may be metering them.
void AudioExporter::copy_analyzer (zk::Level_analyzer& target, const zk::Level_analyzer& source)
{
    for (std::size_t ch = 0; ch < zk::Level_analyzer::max_channels; ++ch)
    {
        const bool active = source.is_active (ch);
        if (target.labels[ch] == source.labels[ch] && target.colours[ch] == source.colours[ch] &&
            target.is_active (ch) == active)
            continue;
        if (!active)
        {
            target.clear_label (ch);
            // The colour is copied for an inactive channel too; otherwise the comparison above
            // would find a difference on every pass.
            target.colours[ch] = source.colours[ch];
            continue;
        }
        const auto& label = source.labels[ch];
        // A label may fill its array without a terminating zero, so its length is bounded by the
        // array.
        target.set_label (ch, std::string (label.data(), strnlen (label.data(), label.size())));
        target.colours[ch] = source.colours[ch];
    }
}

void AudioExporter::setRecordFrom (RecordFrom mode)
{
    {
        // Ready before the mode is: the first binaural block already has its renderer. Under the
        // lock, so that a device starting meanwhile makes one for the mode it sees.
        const std::lock_guard build (binauralBuild);
        if (mode == BINAURAL && binauralMixer == nullptr)
        {
            // Set only where there was none: nothing that render may be using goes away.
            binauralMixer = make_binaural_mixer();
            binauralRenderer.store (binauralMixer.get(), std::memory_order_release);
        }
        recordFrom.store (mode);
    }
    const std::lock_guard guard (control);
    // During a take the active mode stays that of the take; stop_take brings it up to the chosen
    // one.
    if (!takeRunning.load())
        activeRecordFrom.store (mode);
    // This may run during a take: the take has its own copy of the channel map and its own mode,
    // so its files are not affected.
    relabel();
}

// Labels the meter for the chosen mode and rebuilds channelMap from the channels left active. The
// caller holds control, which guards channelMap. Device starts only set relabelPending and leave
// the work to the timer.
void AudioExporter::relabel()
{
    const auto label_fixed = [&] (const std::vector<const char*>& labels)
    {
        // Channels left over from a wider mode are cleared, or they would enter the channel map
        // and become file channels.
        for (std::size_t ch = labels.size(); ch < max_channels; ++ch)
            if (recordMeter.is_active (ch))
                recordMeter.clear_label (ch);
        for (std::size_t ch = 0; ch < labels.size(); ++ch)
        {
            recordMeter.set_label (ch, labels[ch]);
            recordMeter.colours[ch] = label_colour;
        }
    };
    // Without a source of levels every channel is cleared, the map ends up empty and
    // startRecording refuses with nothing_to_export.
    const auto copy_or_clear = [&] (const zk::Level_analyzer* source)
    {
        if (source != nullptr)
            copy_analyzer (recordMeter, *source);
        else
            for (std::size_t ch = 0; ch < max_channels; ++ch)
                recordMeter.clear_label (ch);
    };

    switch (recordFrom.load())
    {
    case OBJECT_BASED:
    {
        copy_or_clear (host.recorded_input_levels());
        // The player's sources carry nothing yet when the recorder is fed.
        const auto player = host.player_source_channels();
        for (std::size_t ch = 0; ch < max_channels; ++ch)
            if (player.test (ch) && recordMeter.is_active (ch))
                recordMeter.clear_label (ch);
        break;
    }
    case CHANNEL_BASED:
        copy_or_clear (host.recorded_output_levels());
        break;
    case BINAURAL:
        label_fixed ({"Left", "Right"});
        break;
    case AMBISONICS:
        label_fixed ({"W", "Y", "Z", "X"});
        break;
    }

    // File channels are packed in rising order. With analyser channels 0, 2 and 5 active the map
    // is {0, 2, 5}, so the second file channel carries analyser channel 2.
    channelMap.clear();
    for (std::size_t ch = 0; ch < max_channels; ++ch)
        if (recordMeter.is_active (ch))
            channelMap.push_back (static_cast<int> (ch));
}

// One label per entry of channelMap and in its order, so that the n-th mono file gets the name of
// the n-th recorded channel. Needs a relabel first, under the same hold of control.
std::vector<juce::String> AudioExporter::file_labels() const
{
    std::vector<juce::String> labels;
    for (const int ch : channelMap)
        labels.push_back (take_file_names::legal_label (recordMeter.labels[static_cast<std::size_t> (ch)].data(),
                                                        zk::Level_analyzer::label_size));
    return labels;
}

// The caller holds binauralBuild, which guards the prepared rate and block size. The result may be
// null, before a device has started or when building fails; render then leaves the binaural block
// silent.
std::unique_ptr<zk::Binaural_renderer> AudioExporter::make_binaural_mixer()
{
    if (preparedBlockSize < 0)
        return {}; // made at the device's start
    try
    {
        return host.make_binaural_renderer (host.recorded_hrtf_settings(), preparedRate, preparedBlockSize);
    }
    catch (const std::exception& e)
    {
        std::clog << "Recorder: no binaural rendering at " << preparedRate << " Hz: " << e.what() << std::endl;
    }
    return {};
}

void AudioExporter::prepareToPlay (double newSampleRate, int blockSize)
{
    const std::lock_guard build (binauralBuild);
    preparedRate = newSampleRate;
    preparedBlockSize = blockSize;
    // The renderer and the scratch buffer are built before writersLock is taken, so that render is
    // shut out only for the swaps. The old ones end up in these locals and are freed after the
    // lock is released.
    auto mixer = recordFrom.load() == BINAURAL ? make_binaural_mixer() : nullptr;
    juce::AudioBuffer<float> scratch (static_cast<int> (max_channels), std::max (blockSize, 0));
    scratch.clear();
    {
        const std::lock_guard lock (writersLock);
        if (take != nullptr)
        {
            // Only a take without a reason to stop gets this one; a source-count cancellation
            // already set is kept.
            auto none = Cancel::none;
            take->cancel.compare_exchange_strong (none, Cancel::interrupted);
        }
        // render reads the renderer under this lock: once it is let go, the previous one is unused.
        std::swap (binauralMixer, mixer);
        binauralRenderer.store (binauralMixer.get(), std::memory_order_release);
        std::swap (block, scratch);
        // render turns away longer blocks, so its setSize calls stay within the memory allocated
        // here.
        blockCapacity = std::max (blockSize, 0);
        // The ramps of the new device start from silence, not from gains left by the old one.
        ambisonicState.reset();
        sampleRate.store (newSampleRate);
        recordMeter.sample_rate = static_cast<float> (newSampleRate);
    }
    // The meter follows the new device's channels; relabelling belongs to the message thread.
    relabelPending.store (true);
}

void AudioExporter::render (const juce::AudioBuffer<float>& in,
                            const juce::AudioBuffer<float>& out,
                            const std::vector<Source>& sources,
                            const Matrix44f& sourceTransform,
                            const Matrix44f& sourceToRoom,
                            float masterGain) noexcept
{
    // The audio thread must not wait for a start, a stop or a device change. It gives up the block
    // instead, and during a take that block counts as lost.
    std::unique_lock lock (writersLock, std::try_to_lock);
    if (!lock.owns_lock())
    {
        if (takeRunning.load (std::memory_order_relaxed))
            overruns.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    // A cancelled take is fed no more, though it exists until the timer stops it. The meter can
    // still run meanwhile.
    Take* running =
        take != nullptr && take->cancel.load (std::memory_order_relaxed) == Cancel::none ? take.get() : nullptr;
    if (running == nullptr && !meteringEnabled.load (std::memory_order_relaxed))
        return;

    const int num_samples = in.getNumSamples();
    // A block longer than prepared would need an allocation on the audio thread, so it is dropped
    // and counted.
    if (num_samples > blockCapacity)
    {
        if (running != nullptr)
            overruns.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // A running take keeps the mode it was started with, even if another one has been chosen
    // since.
    const auto mode = running != nullptr ? running->mode : recordFrom.load (std::memory_order_relaxed);
    // The signal is copied because WriteData applies the gain in place, and the caller's buffers
    // must stay as they are.
    const auto copy_of = [&] (const juce::AudioBuffer<float>& source)
    {
        const int channels = std::min (source.getNumChannels(), static_cast<int> (max_channels));
        const int samples = std::min (source.getNumSamples(), num_samples);
        // The last argument keeps the memory already held; prepareToPlay sized it for the largest
        // channel count and block.
        block.setSize (channels, samples, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, source, ch, 0, samples);
    };

    switch (mode)
    {
    case OBJECT_BASED:
        if (running != nullptr)
        {
            // The take's clock counts the samples its writer accepted, not time passed: 24000
            // samples at 48000 Hz are 0.5 s. Silence trimmed from the start and lost blocks do not
            // move it, which keeps the automation in line with the sound.
            const double t = static_cast<double> (samplesWritten.load (std::memory_order_relaxed)) /
                             sampleRate.load (std::memory_order_relaxed);
            if (t - running->lastAutomationTime >= static_cast<double> (automation_interval))
                record_automation_step (*running, sources);
            // The step may just have cancelled the take over its source count; this block is then
            // metered but not recorded.
            if (running->cancel.load (std::memory_order_relaxed) != Cancel::none)
                running = nullptr;
        }
        copy_of (in);
        break;
    case CHANNEL_BASED:
        copy_of (out);
        break;
    case BINAURAL:
        block.setSize (2, num_samples, false, false, true);
        block.clear();
        // With no renderer the cleared block goes on as silence, so the take keeps its length.
        if (auto* mixer = binauralRenderer.load (std::memory_order_acquire))
            mixer->render (in, block, sources, sourceTransform, masterGain, sourceToRoom);
        break;
    case AMBISONICS:
        block.setSize (zk::Ambisonic_encoder::num_channels, num_samples, false, false, true);
        // The encoder adds to its output, so what the last block left must go first.
        block.clear();
        ambisonicState.render (in, block, sources, sourceTransform, masterGain);
        break;
    default:
        return;
    }

    WriteData (running, block);

    if (running != nullptr && running->steps != nullptr)
    {
        // Read again after WriteData, which has moved the clock: the flag says whether the next
        // block owes a step.
        const double next = static_cast<double> (samplesWritten.load (std::memory_order_relaxed)) /
                            sampleRate.load (std::memory_order_relaxed);
        stepDue.store (next - running->lastAutomationTime >= static_cast<double> (automation_interval),
                       std::memory_order_relaxed);
    }
}

// Stores the sources that are on a channel and not fed by the player as one step of the take's
// automation. A step that finds no room leaves lastAutomationTime alone, so the next block tries
// again. Works in fixed arrays and queue slots made beforehand, as it runs on the audio thread.
void AudioExporter::record_automation_step (Take& running, const std::vector<Source>& sources) noexcept
{
    const auto player = host.player_source_channels();
    std::array<int, max_channels> live{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        const int channel = sources[i].channel;
        if (channel < 0 ||
            (channel < static_cast<int> (max_channels) && player.test (static_cast<std::size_t> (channel))))
            continue;
        if (count == live.size())
            break;
        live[count++] = static_cast<int> (i);
    }
    // Ordered by channel, then by index, so that a source keeps its place from step to step even
    // if the list is reordered. Sources on channels 3, 1, 1 give the indices 1, 2, 0. The index
    // settles ties because std::sort does not keep equal elements in order.
    std::sort (live.begin(),
               live.begin() + static_cast<std::ptrdiff_t> (count),
               [&] (int a, int b)
               {
                   const auto& sa = sources[static_cast<std::size_t> (a)];
                   const auto& sb = sources[static_cast<std::size_t> (b)];
                   return sa.channel != sb.channel ? sa.channel < sb.channel : a < b;
               });

    if (running.sourceCount < 0)
        running.sourceCount = static_cast<int> (count);
    else if (running.sourceCount != static_cast<int> (count))
    {
        // Only marks the take: the timer finds the mark and stops it with the matching message.
        running.cancel.store (Cancel::source_count);
        return;
    }

    // The writer thread is behind by every slot: the step is taken at a later block.
    auto* step = running.steps->begin_push();
    if (step == nullptr || count > step->sources.size())
        return;
    const double t = static_cast<double> (samplesWritten.load (std::memory_order_relaxed)) /
                     sampleRate.load (std::memory_order_relaxed);
    step->time = t;
    step->count = count;
    for (std::size_t i = 0; i < count; ++i)
        step->sources[i] = sources[static_cast<std::size_t> (live[i])];
    running.steps->end_push();
    running.lastAutomationTime = t;
}

// Applies the gain, meters the result and, with a take, pushes it to the writer. The meter, the
// search for the first sound and the file thus see the same level. running is null when the block
// is only metered.
void AudioExporter::WriteData (Take* running, juce::AudioBuffer<float>& data) noexcept
{
    const float level = gain.load (std::memory_order_relaxed);
    if (level != 1.0f)
        data.applyGain (level);
    if (meteringEnabled.load (std::memory_order_relaxed))
        recordMeter.process (data, data.getNumChannels());
    if (running == nullptr)
        return;

    const int num_channels = data.getNumChannels();
    const int num_samples = data.getNumSamples();
    int start = 0;
    if (running->trimStart && !running->soundDetected)
    {
        start = -1;
        // Searches frame by frame across the recorded channels, so the earliest sound on any of
        // them starts the files. If it is at frame 100 of a 512-frame block, 412 frames are
        // pushed; a block without sound is skipped whole.
        for (int s = 0; s < num_samples && start < 0; ++s)
            for (const int ch : running->channels)
                if (ch < num_channels && std::abs (data.getSample (ch, s)) > sound_threshold)
                {
                    start = s;
                    break;
                }
        if (start < 0)
            return;
        running->soundDetected = true;
        running->soundPending.store (true, std::memory_order_release);
    }

    std::array<const float*, max_channels> pointers{};
    for (std::size_t k = 0; k < running->channels.size(); ++k)
    {
        const int ch = running->channels[k];
        // A recorded channel that this block lacks is passed as a null pointer, so the others keep
        // their places in the file.
        pointers[k] = ch < num_channels ? data.getReadPointer (ch, start) : nullptr;
    }
    if (!running->writer->push (pointers.data(), num_samples - start))
    {
        // A refused block is lost whole and samplesWritten stays put, because it must count only
        // what the files will hold.
        overruns.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    samplesWritten.fetch_add (num_samples - start, std::memory_order_relaxed);
}

void AudioExporter::startRecording (
    const juce::File& file, bool trimStart, bool multipleMonoFiles, int bitsPerSample, int qualityOptionIndex)
{
    // A running take is completed first. This comes before control is taken below, since stop_take
    // takes it too.
    if (takeRunning.load())
        stop_take ({});

    juce::String failure;
    {
        const std::lock_guard guard (control);
        samplesWritten.store (0);
        overruns.store (0);
        relabel();
        const auto mode = recordFrom.load();
        const double rate = host.recorded_sample_rate();
        auto* format = qx::dsp::AudioFormatManager::getInstance()->findFormatForFileExtension (file.getFileExtension());

        std::vector<juce::File> targets;
        // The first check that fails gives the message. The negated comparison of the rate also
        // refuses a rate that is not a number.
        if (channelMap.empty())
            failure = nothing_to_export;
        else if (format == nullptr)
            failure = "No audio format writes files ending in " + file.getFileExtension().quoted() + ".";
        else if (!(rate > 0.0))
            failure = format_not_suitable;
        else if (multipleMonoFiles)
            targets = take_file_names::mono_files (file, file_labels(), failure);
        else
            targets.push_back (file);

        std::unique_ptr<Take> next;
        if (failure.isEmpty())
        {
            // Either one file per recorded channel with a single channel each, or one file holding
            // them all.
            auto opened = Take_writer::open (*format,
                                             targets,
                                             multipleMonoFiles ? 1 : static_cast<int> (channelMap.size()),
                                             rate,
                                             bitsPerSample,
                                             qualityOptionIndex);
            failure = opened.writer == nullptr ? not_started_text (file, opened.failure) : opened.failure;
            if (opened.writer != nullptr)
            {
                next = std::make_unique<Take>();
                next->serial = ++takes;
                next->mode = mode;
                next->trimStart = trimStart;
                next->file = file;
                next->sampleRate = rate;
                // A copy, since relabelling during the take may change channelMap while the file
                // channels must stay fixed.
                next->channels = channelMap;
                next->writer = std::move (opened.writer);
                if (mode == OBJECT_BASED)
                    next->steps = std::make_unique<Automation_step_queue> (
                        automation_slots, max_channels, zk::Level_analyzer::label_size);
            }
        }

        if (next != nullptr)
        {
            // The raw pointer stays valid after the move: control is held until the client is
            // registered, so no stop can destroy the take in between.
            auto* client = next.get();
            {
                // Files and queues exist by now, so render is held off only for a few assignments.
                // It may push before the thread knows the client; the blocks wait in the writer.
                const std::lock_guard lock (writersLock);
                take = std::move (next);
                sampleRate.store (rate);
                activeRecordFrom.store (mode);
                // An object-based take owes its first step at once.
                stepDue.store (mode == OBJECT_BASED);
                takeRunning.store (true);
            }
            exporterThread.addTimeSliceClient (client);
            startTimer (take_interval_ms);
        }
    }

    // Posted after control is released: a listener called from here may start or stop a take,
    // which needs that lock.
    if (failure.isNotEmpty())
        post ({Event::canceled, failure});
    else
        post ({Event::started, {}, trimStart});
}

// Names the files a take started now with these arguments would write, including the automation
// file of an object-based one. It relabels first because mono file names come from the current
// channel labels.
std::vector<juce::File> AudioExporter::files_of_take (const juce::File& file, bool multipleMonoFiles)
{
    const std::lock_guard guard (control);
    relabel();
    std::vector<juce::File> files;
    if (multipleMonoFiles)
    {
        juce::String failure;
        files = take_file_names::mono_files (file, file_labels(), failure);
    }
    else
        files.push_back (file);
    if (recordFrom.load() == OBJECT_BASED)
        files.push_back (take_file_names::automation_file (file));
    return files;
}

void AudioExporter::stopRecording()
{
    stop_take ({});
}

// Ends the running take, completes or salvages its files and tells the listeners. With only at 0
// it stops whichever take runs; otherwise just the take with that serial. If the timer saw take 3
// cancelled but take 4 has started since, 3 does not match, take 4 goes on and no event is posted.
void AudioExporter::stop_take (juce::String reason, std::uint64_t only)
{
    bool stopped = false;
    {
        const std::lock_guard guard (control);
        std::unique_ptr<Take> ending;
        {
            const std::lock_guard lock (writersLock);
            // The take a cancellation was meant for has already ended.
            if (only != 0 && (take == nullptr || take->serial != only))
                return;
            // Once moved out under writersLock the take is out of render's reach, so the slow file
            // work below can run without holding up the audio thread.
            ending = std::move (take);
            takeRunning.store (false);
            stepDue.store (false);
            activeRecordFrom.store (recordFrom.load());
        }
        if (ending != nullptr)
        {
            stopped = true;
            // Not once the destructor has stopped the timer.
            if (isTimerRunning())
                startTimer (idle_interval_ms);
            // Returns only when a turn in progress has ended. From here on this thread alone
            // touches the writer and the automation, so the remaining steps can be drained.
            exporterThread.removeTimeSliceClient (ending.get());
            ending->drain_steps();
            const auto add = [&reason] (const juce::String& why)
            { reason = reason.isEmpty() ? why : reason + "\n" + why; };
            auto& writer = *ending->writer;
            auto failure = writer.finish();
            // Holds a value only if finish failed, and so marks a partial take for the steps
            // below.
            std::optional<Take_writer::Kept> kept;
            // commit follows a finish without failure; after a failed one, what was written is
            // kept instead.
            if (failure.isEmpty())
                failure = writer.commit();
            else
                kept = writer.keep_written();
            if (failure.isNotEmpty())
                add ("The recording could not be written: " + failure);
            // The automation is stored beside a finished take or a partial one with sound, but not
            // when nothing of the sound was kept.
            if ((!kept || kept->frames > 0) && ending->automation.has_frames())
            {
                const auto path = take_file_names::automation_file (ending->file);
                // A full disk gives the automation the room of the take's last moments.
                if (kept)
                    writer.make_room (automation_room (path, ending->automation.automation()));
                const auto stored = zk::Automation_cache::process_wide().store (path, ending->automation.automation());
                if (!stored.empty())
                    add ("The automation could not be written: " + juce::String (stored));
                else if (kept)
                    kept->files.add (path.getFullPathName());
            }
            // Comes after the automation, which may have added a file to the list and had the
            // writer give up frames for room; the text must report what is left.
            if (kept)
                add (kept_text (*kept, writer.frames_kept(), ending->sampleRate, ending->file));
            // Lost blocks do not fail the take; they are only logged.
            if (const int lost = overruns.load(); lost > 0)
                juce::Logger::writeToLog ("Recorder: " + juce::String (lost) + " blocks did not reach " +
                                          ending->file.getFullPathName() + " in time and are missing from it.");
        }
    }
    // Posted even if no take was running. A reason follows as a second event, so listeners hear of
    // the stop before its cause.
    post ({Event::stopped, {}});
    if (stopped && reason.isNotEmpty())
        post ({Event::canceled, reason});
}

void AudioExporter::timerCallback()
{
    Cancel cancel = Cancel::none;
    bool sound = false;
    bool disk_failed = false;
    std::uint64_t checked = 0;
    {
        // The flags are gathered under the locks and acted on after their release, because
        // stop_take and the listeners may take the locks again.
        const std::lock_guard guard (control);
        {
            const std::lock_guard lock (writersLock);
            if (take != nullptr)
            {
                checked = take->serial;
                cancel = take->cancel.load();
                // Taken and cleared in one step, so the first sound is reported once.
                sound = take->soundPending.exchange (false);
                disk_failed = take->writer->failed();
            }
        }
        const bool idle = !takeRunning.load();
        // The pending flag is tested first so that it is cleared whether or not the meter is idle;
        // a device start relabels even during a take.
        if (relabelPending.exchange (false) || (idle && meteringEnabled.load()))
            relabel();
    }
    if (!takeRunning.load())
    {
        const int interval = meteringEnabled.load() ? idle_interval_ms : resting_interval_ms;
        if (getTimerInterval() != interval)
            startTimer (interval);
    }
    if (sound)
        post ({Event::sound_detected, {}});
    // The serial read above goes along, so only the take that raised the flag is stopped. A disk
    // failure brings no reason of its own: stop_take gets it from the writer.
    if (cancel == Cancel::interrupted)
        stop_take (processing_interrupted, checked);
    else if (cancel == Cancel::source_count)
        stop_take (source_count_changed, checked);
    else if (disk_failed)
        stop_take ({}, checked);
    // Events posted from other threads wait in the queue for this call.
    deliver_posted();
}

void AudioExporter::set_metering (bool on)
{
    // Only a change from off to on has work to do; after switching off, the timer slows down by
    // itself at its next tick.
    if (meteringEnabled.exchange (on) || !on)
        return;
    {
        const std::lock_guard guard (control);
        relabel();
    }
    // Without this the meter could wait out the rest of a one-second resting interval.
    if (!takeRunning.load() && isTimerRunning())
        startTimer (idle_interval_ms);
}

// Can be called from any thread. On the message thread the event is delivered before this returns;
// elsewhere it waits for the timer.
void AudioExporter::post (Event event)
{
    {
        const std::lock_guard lock (eventsLock);
        events.push_back (std::move (event));
    }
    if (on_message_thread())
        deliver_posted();
}

void AudioExporter::deliver_posted()
{
    std::vector<Event> due;
    {
        const std::lock_guard lock (eventsLock);
        // The queue is emptied before anyone is called, so eventsLock is free when a listener
        // causes another event.
        due.swap (events);
    }
    for (const auto& event : due)
    {
        // A listener may remove itself (or others) while it is called.
        const auto listeners = exporterListeners;
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        {
            // The loop walks a copy, so the live list is asked before each call: a listener
            // removed by an earlier one is not called any more.
            if (std::find (exporterListeners.begin(), exporterListeners.end(), *it) == exporterListeners.end())
                continue;
            switch (event.kind)
            {
            case Event::started:
                (*it)->OnRecordingStarted (event.waiting_for_sound);
                break;
            case Event::sound_detected:
                (*it)->OnSoundDetected();
                break;
            case Event::stopped:
                (*it)->OnRecordingStopped();
                break;
            case Event::canceled:
                (*it)->OnRecordingCanceled (event.reason);
                break;
            }
        }
    }
}
