#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "DSP/Processor/Output_channel_map.h"
#include "common/Recorded_alerts.h"
#include "common/Temporary_settings.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"

namespace processor_test
{
namespace model = zk::orvane::model;

// Lets a test see what would be launched, and act out a failed launch by clearing succeed, without
// a process being started or ended.
struct Recorded_relaunches : Relauncher
{
    std::vector<std::vector<std::string>> launches;
    bool succeed = true;
    int quits = 0;
    bool relaunch (const std::vector<std::string>& arguments) override
    {
        launches.push_back (arguments);
        return succeed;
    }
    void quit() override { ++quits; }
};

// Meters that remember their labels and colours.
struct Recorded_meters : Meter_bank
{
    std::array<std::string, 256> labels{};
    std::array<bool, 256> active{};
    std::array<juce::uint32, 256> colours{};
    float sample_rate = 0.0f;
    int blocks = 0;

    void set_sample_rate (float rate) override { sample_rate = rate; }
    void process (const juce::AudioBuffer<float>&, int) noexcept override { ++blocks; }
    void set_label (std::size_t channel, const std::string& label) override
    {
        if (channel > 255)
            return;
        // Going through c_str ends the label at its first zero byte, so a name "ab" followed by a
        // zero and "cd" is kept as "ab".
        labels[channel] = std::string (label.c_str());
        // Kept apart from the text: a channel given an empty label still counts as active.
        active[channel] = true;
    }
    void clear_label (std::size_t channel) override
    {
        labels[channel].clear();
        active[channel] = false;
    }
    void set_colour (std::size_t channel, juce::uint32 argb) override { colours[channel] = argb; }
};

// A stand-in panner: every live source goes, with the block gain, onto the device output
// of the group's first speaker. Records what the processor handed it.
struct Test_mixer : Group_mixer
{
    std::vector<Speaker> speakers;
    std::vector<unsigned> map;
    double attenuation_factor = 0.0;
    float sample_rate = 0.0f;
    Vec3f center_point{0.5f, 0.25f, -0.5f};
    bool has_binaural_renderer = false;
    Vec3f last_listener{};
    // Negative until the first render, so a test can tell that no gain has been handed over yet.
    float last_gain = -1.0f;
    bool last_binaural = false;
    int renders = 0;

    void configure (const std::vector<Speaker>& s,
                    const std::vector<unsigned>& m,
                    double attenuation,
                    float rate,
                    const model::HRTFSettings&) override
    {
        speakers = s;
        map = m;
        attenuation_factor = attenuation;
        sample_rate = rate;
    }
    std::size_t given_speaker_count() const override { return speakers.size(); }
    Vec3f center() const override { return center_point; }
    // Writes the listener only when it returns true; otherwise the caller's value stays as it was.
    bool binaural_listener (Vec3f& listener) const override
    {
        if (has_binaural_renderer)
            listener = Vec3f (0.0f, 1.0f, 0.0f);
        return has_binaural_renderer;
    }
    void render (const juce::AudioBuffer<float>& in,
                 juce::AudioBuffer<float>& out,
                 const Group_block& block) noexcept override
    {
        // Recorded ahead of the early returns, so a render without speakers or without a usable
        // output is still counted.
        ++renders;
        last_listener = block.listener;
        last_gain = block.gain;
        last_binaural = block.binaural;
        const auto& sources = block.sources;
        const float gain = block.gain;
        // front() below needs at least one speaker.
        if (speakers.empty())
            return;
        // The speaker's channel is a number in the setup; the map turns it into an output of the
        // device, which may have fewer outputs than the map names.
        const auto output = map_output_channel (map, speakers.front().output_channel);
        if (output >= static_cast<unsigned> (out.getNumChannels()))
            return;
        // Skips slots nobody holds, whose channel is -1, and channels beyond the input buffer. The
        // samples are added to what the output already has: two sources at 0.5 with a gain of 0.5
        // add 0.25 each, 0.5 in all.
        for (const auto& source : sources)
            if (source.channel >= 0 && source.channel < in.getNumChannels())
                out.addFrom (static_cast<int> (output), 0, in, source.channel, 0, in.getNumSamples(), gain);
    }
    // With the binaural renderer on, four identical virtual speakers stand in for the given ones,
    // however many those are, so the two cases can be told apart.
    std::vector<Speaker> displayed_speakers() const override
    {
        if (!has_binaural_renderer)
            return speakers;
        model::Speaker virtual_speaker;
        virtual_speaker.name = "virtual";
        return {virtual_speaker, virtual_speaker, virtual_speaker, virtual_speaker};
    }
};

struct Test_mixers : Group_mixer_factory
{
    // In order of creation and not owned: the caller of make_mixer owns each mixer, so a pointer
    // here is good only while that owner keeps it.
    std::vector<Test_mixer*> made;
    std::unique_ptr<Group_mixer> make_mixer() override
    {
        auto mixer = std::make_unique<Test_mixer>();
        made.push_back (mixer.get());
        return mixer;
    }
    // The SPEAKER and SUB mixers of the configuration built last.
    Test_mixer& speaker_mixer() const { return *made.at (made.size() - 2); }
    // Both accessors count on the speaker mixer being made just before the sub mixer. With fewer
    // than two made, the index of the first wraps round and at() throws; back() here needs at
    // least one.
    Test_mixer& sub_mixer() const { return *made.back(); }
};

inline model::Speaker speaker (const std::string& name, int channel, double x = 0.0, double gain = 1.0)
{
    model::Speaker s;
    s.__set_name (name);
    model::Position p;
    p.__set_x (x);
    p.__set_y (0.0);
    p.__set_z (1.0);
    s.__set_position (p);
    s.__set_gain (gain);
    s.__set_output_channel (channel);
    return s;
}

// Speakers on the given channels, subwoofers and direct outputs on theirs; crossover at 80 Hz.
inline model::Speaker_setup make_setup (const std::vector<int>& speaker_channels,
                                        const std::vector<int>& sub_channels = {},
                                        const std::vector<std::pair<int, double>>& direct = {},
                                        double crossover = 80.0)
{
    // Group 0 holds the speakers, group 1 the subwoofers and group 2 the direct outputs; only the
    // direct ones take a gain from the caller, the rest get 1.
    model::Speaker_setup setup;
    setup.render_method = model::Render_method::BCAP;
    setup.groups.resize (3);
    int n = 0;
    for (int ch : speaker_channels)
    {
        // Speakers alternate between left and right in the order given: channels {4, 7, 9} give
        // "Speaker 0" at x = -1, "Speaker 1" at x = 1 and "Speaker 2" at x = -1.
        const double x = n % 2 == 0 ? -1.0 : 1.0;
        setup.groups[0].speakers.push_back (speaker ("Speaker " + std::to_string (n), ch, x));
        ++n;
    }
    for (int ch : sub_channels)
        setup.groups[1].speakers.push_back (speaker ("Sub", ch));
    for (const auto& [ch, gain] : direct)
        setup.groups[2].speakers.push_back (speaker ("Direct", ch, 0.0, gain));
    setup.groups[0].highcut_frequency = crossover;
    setup.groups[1].lowcut_frequency = crossover;
    return setup;
}

inline model::Position at (double x, double y, double z)
{
    model::Position p;
    p.__set_x (x);
    p.__set_y (y);
    p.__set_z (z);
    return p;
}

inline std::string bytes_of (const model::Speaker_setup& setup)
{
    return model::to_string (setup);
}

// Gain in dB of an impulse response at one frequency.
inline double response_db (const std::vector<float>& h, double frequency, double sample_rate)
{
    // Evaluates the Fourier sum at just this frequency, which need not fall on a bin of a
    // transform. A response of {1} gives 0 dB at any frequency and {0.5} about -6 dB; an empty or
    // silent one gives minus infinity.
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double> (h[n]) *
               std::polar (1.0,
                           -2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double> (n) / sample_rate);
    return 20.0 * std::log10 (std::abs (sum));
}

// A processor over temporary settings folders, with recording collaborators and a link on
// an ephemeral loopback port that announces to a loopback socket.
class Processor_fixture : public ::testing::Test
{
protected:
    // The server goes first, while the processor is still whole, so the link is down before the
    // processor is destroyed. The null check covers tests that never called make.
    void TearDown() override
    {
        if (processor != nullptr)
            processor->server.reset();
        processor.reset();
    }

    // With recording mixers and meters, or (real) with the program's own.
    OrvaneAudioProcessor& make (unsigned short port = 0, bool real = false)
    {
        Processor_environment environment;
        if (!real)
        {
            environment.mixers = mixers;
            auto in = std::make_unique<Recorded_meters>();
            auto out = std::make_unique<Recorded_meters>();
            // Taken before ownership moves into the environment; the pointers are valid only as
            // long as the processor keeps the meters. With real set they are not updated.
            input_meters = in.get();
            output_meters = out.get();
            environment.input_meters = std::move (in);
            environment.output_meters = std::move (out);
        }
        environment.alerts = alerts;
        environment.relauncher = relaunches;
        environment.link.bind_address = "127.0.0.1";
        environment.link.port = port;
        environment.link.announce_group = "127.0.0.1";
        // The socket was bound to port 0, so the system chose the port and it has to be asked for
        // here.
        environment.link.announce_port = announcements.local_endpoint().port();
        environment.osc = {"127.0.0.1", 0};
        // On a second call the new processor is built in full before the assignment lets go of the
        // old one.
        processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
        return *processor;
    }

    void start_device (int inputs, int outputs, double rate = 48000.0, int block = 256)
    {
        // Channel counts and rate are set first, so that they are in place when prepareToPlay
        // runs, as with a host.
        processor->setPlayConfigDetails (inputs, outputs, rate, block);
        processor->prepareToPlay (rate, block);
    }

    void apply (const model::Speaker_setup& setup)
    {
        // A setup goes in as serialised state, the way a host restores a session; the local string
        // keeps the bytes alive during the call.
        const auto bytes = bytes_of (setup);
        processor->setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }

    std::string state()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        // Built with an explicit size, because the state may contain zero bytes.
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Sets slot fields directly, as a plug-in's claim would.
    void make_live (int channel, const std::function<void (model::Source&)>& edit = {})
    {
        processor->with_sources (
            [&] (std::vector<model::Source>& sources)
            {
                // The channel doubles as the slot index and is not checked, so it must lie within
                // the table. The edit runs last and can override the channel.
                auto& s = sources[static_cast<std::size_t> (channel)];
                s.channel = channel;
                if (edit)
                    edit (s);
                return 0;
            });
    }

    // One block with the given input channels filled by fill(channel, sample).
    juce::AudioBuffer<float> run_block (int channels, int samples, const std::function<float (int, int)>& fill = {})
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        // A new AudioBuffer has undefined contents, so without a fill the input would not be
        // silence.
        buffer.clear();
        if (fill)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (c, i, fill (c, i));
        juce::MidiBuffer midi;
        // Works in place: the returned buffer holds the outputs, so channels has to cover the
        // larger of the input and output counts.
        processor->processBlock (buffer, midi);
        return buffer;
    }

    // The impulse response on output `output` of an impulse on input `input`.
    std::vector<float> impulse_response (int channels, int input, int output, int length, int block = 256)
    {
        std::vector<float> h;
        // Runs whole blocks only, so the result is rounded up: a length of 600 with blocks of 256
        // gives 768 samples.
        for (int start = 0; start < length; start += block)
        {
            // The sum start + i is 0 only for the first sample of the first block. The later
            // blocks are silent and bring out the tail, which depends on the processor keeping its
            // state between blocks; sound left from earlier blocks would be in the result too.
            auto out =
                run_block (channels, block, [&] (int c, int i) { return c == input && start + i == 0 ? 1.0f : 0.0f; });
            for (int i = 0; i < block; ++i)
                h.push_back (out.getSample (output, i));
        }
        return h;
    }

    // Members are destroyed in reverse order, so the folders, declared first, outlast the
    // fixture's processor, declared last.
    orvn_test::Temporary_settings settings_folders;
    boost::asio::io_context io;
    // Needs io for its whole life, so it must stay declared after it.
    boost::asio::ip::udp::socket announcements{io, {boost::asio::ip::make_address_v4 ("127.0.0.1"), 0}};
    std::shared_ptr<Test_mixers> mixers = std::make_shared<Test_mixers>();
    std::shared_ptr<Recorded_alerts> alerts = std::make_shared<Recorded_alerts>();
    std::shared_ptr<Recorded_relaunches> relaunches = std::make_shared<Recorded_relaunches>();
    Recorded_meters* input_meters = nullptr;
    Recorded_meters* output_meters = nullptr;
    std::shared_ptr<OrvaneAudioProcessor> processor;
};
} // namespace processor_test
