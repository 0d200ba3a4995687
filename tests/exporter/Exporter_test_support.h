#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "DSP/Exporter/AudioExporter.h"
#include "DSP/Exporter/Exporter_host.h"
#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/HRTF/model/HRTFDatabase.h"
#include "DSP/Renderer/Level_analyzer.h"

namespace exporter_test
{
using Source = zk::orvane::model::Source;

// The processor as the recorder sees it: meters whose labels the test sets, the real HRTF
// mixer over the embedded HRIR set, and the player's channels as the test says.
class Fake_host : public Exporter_host
{
public:
    const zk::Level_analyzer* recorded_input_levels() const override { return &inputs; }
    const zk::Level_analyzer* recorded_output_levels() const override { return &outputs; }
    zk::orvane::model::HRTFSettings recorded_hrtf_settings() const override { return {}; }
    double recorded_sample_rate() const override { return rate; }
    std::unique_ptr<zk::Binaural_renderer> make_binaural_renderer (const zk::orvane::model::HRTFSettings& settings,
                                                                   double sample_rate,
                                                                   int block_size) override
    {
        if (!binaural)
            return nullptr;
        ++binaural_made;
        return std::make_unique<zk::HRTF_mixer> (
            settings, sample_rate, block_size, input_channels, *HRTFDatabase::getInstance());
    }
    std::bitset<max_channels> player_source_channels() const noexcept override { return player; }

    // Labels input channels 0..n-1 (as live sources do) with the given names.
    void label_inputs (const std::vector<std::string>& names)
    {
        for (std::size_t ch = 0; ch < zk::Level_analyzer::max_channels; ++ch)
            inputs.clear_label (ch);
        for (std::size_t ch = 0; ch < names.size(); ++ch)
        {
            inputs.set_label (ch, names[ch]);
            inputs.colours[ch] = 0xff112233u;
        }
    }

    zk::Level_analyzer inputs;
    zk::Level_analyzer outputs;
    double rate = 48000.0;
    bool binaural = false;
    int binaural_made = 0;
    int input_channels = 8;
    std::bitset<max_channels> player;
};

// What the listeners heard, in order.
struct Heard : AudioExporter::Listener
{
    void OnRecordingStarted (bool waiting) override { events.push_back (waiting ? "started waiting" : "started"); }
    void OnSoundDetected() override { events.push_back ("sound"); }
    void OnRecordingStopped() override { events.push_back ("stopped"); }
    void OnRecordingCanceled (const juce::String& reason) override
    {
        events.push_back ("canceled");
        reasons.add (reason);
    }
    bool has (const std::string& event) const
    {
        return std::find (events.begin(), events.end(), event) != events.end();
    }
    std::vector<std::string> events;
    juce::StringArray reasons;
};

// Runs the message loop until the condition holds (or a generous bound passes).
inline bool pump_until (const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

// A folder of its own, removed with everything in it.
struct Temporary_folder
{
    Temporary_folder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile (
                          "orvn-exporter-test-" + juce::String::toHexString (juce::Random().nextInt64()), "", false))
    {
        folder.createDirectory();
    }
    ~Temporary_folder() { folder.deleteRecursively(); }
    juce::File folder;
};

// `count` live sources on channels 0.., named, at the given positions in front.
inline std::vector<Source> make_sources (int count, std::size_t total = 256)
{
    std::vector<Source> sources (total);
    for (int i = 0; i < count; ++i)
    {
        auto& s = sources[static_cast<std::size_t> (i)];
        s.channel = i;
        s.name = "Source " + std::to_string (i + 1);
        s.position.x = 0.1 * i;
        s.position.z = -0.5;
    }
    return sources;
}

// A block whose channel c carries (c + 1) * 0.01 * a slow ramp, so channels and positions
// can be told apart when read back.
inline juce::AudioBuffer<float> make_block (int channels, int samples, std::int64_t first_frame)
{
    juce::AudioBuffer<float> block (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            block.setSample (
                c, i, static_cast<float> ((c + 1) * 0.01 * std::sin (0.001 * static_cast<double> (first_frame + i))));
    return block;
}

inline std::unique_ptr<juce::AudioFormatReader> read_audio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

// A recorder over a fake processor, prepared for 512-frame blocks at 48 kHz, with a listener
// and a folder for its takes.
class Exporter_fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        exporter.addListener (&heard);
        exporter.prepareToPlay (host.rate, 512);
    }
    void TearDown() override { exporter.removeListener (&heard); }

    Temporary_folder temp;
    Fake_host host;
    AudioExporter exporter{host};
    Heard heard;
    std::int64_t fed = 0;
};

// The output of a command, and its exit code.
inline std::pair<int, std::string> run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start (command))
        return {-1, {}};
    const auto output = process.readAllProcessOutput().toStdString();
    process.waitForProcessToFinish (60000);
    return {static_cast<int> (process.getExitCode()), output};
}
} // namespace exporter_test
