#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "DSP/Exporter/Ambisonic_encoder.h"
#include "DSP/Exporter/Exporter_host.h"
#include "DSP/Renderer/Binaural_renderer.h"
#include "DSP/Renderer/Level_analyzer.h"
#include "orvn_math/Matrix44f.h"

// Records what the renderer hears or produces into audio files: the live sources' input
// channels (object based, with their scene automation beside the take), the rendered outputs,
// a binaural rendering or first-order Ambisonics of the sources. One multichannel file or one
// mono file per channel; a writer thread moves the samples to disk.
//
// The audio thread only tries the lock around the take: it never waits for the disk, for a
// start or a stop, and never allocates. Starting, stopping and everything the listeners hear
// happen on other threads; listeners are called on the message thread only.
class AudioExporter : private juce::Timer
{
public:
    using Source = zk::orvane::model::Source;

    enum RecordFrom : unsigned
    {
        OBJECT_BASED = 0,
        CHANNEL_BASED = 1,
        BINAURAL = 2,
        AMBISONICS = 3
    };

    // Called on the message thread, the most recently added listener first.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnRecordingStarted (bool waitingForSound) = 0;
        virtual void OnSoundDetected() = 0;
        virtual void OnRecordingStopped() = 0;
        virtual void OnRecordingCanceled (const juce::String& reason) = 0;
    };

    static constexpr std::size_t max_channels = Exporter_host::max_channels;
    // The meter colour of the binaural and Ambisonics channels: lime, as ARGB.
    static constexpr std::uint32_t label_colour = 0xff00ff00u;
    // Automation is sampled at most this often, in seconds of recorded audio.
    static constexpr float automation_interval = 0.04f;
    // Steps of the automation the writer thread may be behind by before the audio thread
    // retries a step at a later block.
    static constexpr std::size_t automation_slots = 128;

    static const char* const nothing_to_export;
    static const char* const format_not_suitable;
    static const char* const processing_interrupted;
    static const char* const source_count_changed;

    // Message thread.
    explicit AudioExporter (Exporter_host& host);
    ~AudioExporter() override;

    // Message thread (or any thread but the audio thread): chooses what the next take records
    // and relabels the meter for it.
    void setRecordFrom (RecordFrom mode);
    RecordFrom getRecordFrom() const noexcept { return recordFrom.load(); }
    // What render records now: the running take's source, else the chosen one. Audio thread.
    RecordFrom record_from() const noexcept { return activeRecordFrom.load (std::memory_order_relaxed); }

    // Makes the target's channel set (labels, colours, active flags) that of the source; levels stay.
    static void copy_analyzer (zk::Level_analyzer& target, const zk::Level_analyzer& source);

    // At every device start (never on the audio thread): a running take ends as cancelled
    // ("Processing was interrupted."), the renderers are rebuilt for the rate and block size.
    void prepareToPlay (double sampleRate, int blockSize);

    // Audio thread, before render: whether this block takes an automation step, for which the
    // caller hands render its sources with their names.
    bool wants_source_names() const noexcept { return stepDue.load (std::memory_order_relaxed); }

    // Audio thread, once per block; changes neither buffer.
    void render (const juce::AudioBuffer<float>& in,
                 const juce::AudioBuffer<float>& out,
                 const std::vector<Source>& sources,
                 const Matrix44f& sourceTransform,
                 const Matrix44f& sourceToRoom,
                 float gain) noexcept;

    // Message thread. A take that cannot start tells the listeners why and leaves no file.
    void startRecording (
        const juce::File& file, bool trimStart, bool multipleMonoFiles, int bitsPerSample, int qualityOptionIndex);
    // Message thread: completes the files, stores the automation of an object-based take,
    // and tells the listeners (as cancelled, with the reason, when the disk failed).
    void stopRecording();

    bool isRecording() const noexcept { return takeRunning.load(); }

    // Message thread: the files a take started now with these arguments would write (the
    // multichannel file or the mono files, and the automation file of an object-based take),
    // so that the user can be asked before any of them is replaced.
    std::vector<juce::File> files_of_take (const juce::File& file, bool multipleMonoFiles);

    // Message thread.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The recorder's own meter of exactly what it records.
    zk::Level_analyzer recordMeter;
    // Frames the files took in the current (or last) take.
    std::atomic<std::int64_t> samplesWritten{0};
    std::atomic<double> sampleRate{0.0};
    // Blocks of the current take that did not reach the files (the buffer was full, or a
    // start or stop held the take).
    std::atomic<int> overruns{0};
    std::atomic<float> gain{1.0f};
    std::atomic<bool> meteringEnabled{true};
    // Message thread: turns the recorder's meter on (labelled at once) or off. Without a take
    // and without the meter the recorder's timer rests.
    void set_metering (bool on);

private:
    struct Take;
    enum class Cancel : int
    {
        none,
        interrupted,
        source_count
    };

    void timerCallback() override;
    void relabel();
    // Under control: the labels of the meter's channels as parts of file names, in channelMap order.
    std::vector<juce::String> file_labels() const;
    void record_automation_step (Take& take, const std::vector<Source>& sources) noexcept;
    void WriteData (Take* take, juce::AudioBuffer<float>& block) noexcept;
    // Ends the running take (if any; with `only`, if it is the take of that serial number) and
    // tells the listeners; reason empty for a plain stop.
    void stop_take (juce::String reason, std::uint64_t only = 0);

    struct Event
    {
        enum Kind
        {
            started,
            sound_detected,
            stopped,
            canceled
        } kind;
        juce::String reason;
        bool waiting_for_sound = false;
    };
    void post (Event event);
    void deliver_posted();

    Exporter_host& host;
    std::atomic<RecordFrom> recordFrom{OBJECT_BASED};
    std::atomic<RecordFrom> activeRecordFrom{OBJECT_BASED};

    // Start, stop, relabelling and the checks of the timer, one at a time.
    std::mutex control;
    // The running take and what render uses; render only tries it.
    std::mutex writersLock;
    std::unique_ptr<Take> take;
    std::uint64_t takes = 0; // under control
    std::atomic<bool> takeRunning{false};
    std::atomic<bool> stepDue{false};
    std::atomic<bool> relabelPending{false};

    // Message thread (under control): the channels of the meter in ascending order.
    std::vector<int> channelMap;

    // Sized by prepareToPlay; used by render under writersLock.
    juce::AudioBuffer<float> block;
    int blockCapacity = 0;

    // The binaural renderer costs a good part of a start (responses and plans for every
    // direction): it is made only for binaural takes, when that source is chosen or a device
    // starts with it chosen, never on the audio thread. Made once per device start, it stays
    // until the next start replaces it (under writersLock) or the exporter goes; render reads
    // it through `binauralRenderer`, null until it is made.
    std::unique_ptr<zk::Binaural_renderer> make_binaural_mixer(); // under binauralBuild
    std::mutex binauralBuild;
    std::unique_ptr<zk::Binaural_renderer> binauralMixer; // under binauralBuild
    double preparedRate = 0.0;                            // under binauralBuild
    int preparedBlockSize = -1;                           // under binauralBuild; -1 before a device start
    std::atomic<zk::Binaural_renderer*> binauralRenderer{nullptr};
    zk::Ambisonic_encoder ambisonicState;

    juce::TimeSliceThread exporterThread{"Exporter Thread"};

    std::vector<Listener*> exporterListeners;
    std::mutex eventsLock;
    std::vector<Event> events;
};
