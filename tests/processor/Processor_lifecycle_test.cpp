/*
 * Drives a processor through device starts, applied setups and blocks of audio, then checks what
 * it renders, logs, alerts and stores. Most cases build the processor, start a device with given
 * input and output counts, apply a speaker setup, make a source live and run blocks; the order
 * matters, because the setup is matched against the outputs of the running device. Warnings land
 * in the fixture's alerts and log text in a capture opened just before the step under test. The
 * crossover filters are also tested on their own, by rebuilding them straight from a setup and its
 * channel map.
 */
#include <algorithm>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>

#include "Link_fixture.h"
#include "Processor_fixture.h"

namespace processor_test
{
namespace
{
    using Lifecycle = Processor_fixture;

    bool has (const Stream_capture& log, const std::string& part)
    {
        return log.text().find (part) != std::string::npos;
    }

    // An inactive filter passes an impulse unchanged.
    bool passes_unchanged (juce::IIRFilter filter)
    {
        // Only the first element is given, so the rest are zero and the array is a unit impulse.
        // The filter came in by value, so the caller's copy keeps its state.
        std::array<float, 8> samples{1.0f};
        filter.processSamples (samples.data(), static_cast<int> (samples.size()));
        return samples == std::array<float, 8>{1.0f};
    }
    // Marks a speaker channel that has no device output in a channel map.
    constexpr unsigned none = 0xFFFFFFFFu;
} // namespace

TEST_F (Lifecycle, answers_as_a_processor_without_editor_or_programs)
{
    auto& p = make();
    EXPECT_EQ (p.getName(), "Orvane");
    EXPECT_EQ (p.getNumPrograms(), 0);
    EXPECT_EQ (p.createEditor(), nullptr);
    EXPECT_FALSE (p.hasEditor());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.is_state_loaded());
}

TEST_F (Lifecycle, speaker_channels_map_onto_consecutive_device_outputs)
{
    // The map is indexed by speaker channel and reaches to the highest one used. Used channels
    // take outputs 0, 1, 2 and so on in rising channel order, not in the order listed. With {0, 1,
    // 4, 5}, channels 2 and 3 stay none and channel 4 gets output 2. A channel listed twice takes
    // one output, subs count like speakers, and -1 is left out.
    const struct
    {
        std::vector<int> speakers, subs;
        std::vector<unsigned> map;
    } cases[] = {
        {{0, 1, 4, 5}, {}, {0, 1, none, none, 2, 3}},
        {{1, 0}, {}, {0, 1}},
        {{2, 2}, {7}, {none, none, 0, none, none, none, none, 1}},
        {{-1, 3}, {}, {none, none, none, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (make_output_channel_map (make_setup (c.speakers, c.subs)), c.map);

    // Four outputs are enough for channels 0, 1, 4 and 5.
    make();
    start_device (2, 4);
    apply (make_setup ({0, 1, 4, 5}));
    EXPECT_TRUE (processor->is_state_loaded());
    EXPECT_EQ (processor->get_output_channel_map(), (std::vector<unsigned>{0, 1, none, none, 2, 3}));
    EXPECT_TRUE (alerts->warnings.empty());
}

// Two setups exist side by side here: the user's, which is what gets stored, and the rendered one,
// which falls back to the default while the device is too small.
TEST_F (Lifecycle, too_few_outputs_render_the_default_but_keep_the_users_setup)
{
    make();
    start_device (2, 6);
    const auto six = make_setup ({0, 1, 2, 3, 4, 5});
    apply (six);
    ASSERT_TRUE (processor->is_state_loaded());

    Stream_capture log;
    start_device (2, 2);
    EXPECT_TRUE (has (log, "Num output channels: 2, required=6\n  => using default speaker setup.\n")) << log.text();
    EXPECT_TRUE (alerts->warnings.empty());
    // The stored state must still be the six-speaker setup, or saving during the fallback would
    // lose the user's work.
    EXPECT_EQ (state(), bytes_of (six));
    EXPECT_EQ (processor->get_rendered_setup(), model::get_default_speaker_setup());

    // The default renders now; when a device fits again the user's setup is back.
    make_live (0);
    const auto out = run_block (2, 256, [] (int c, int) { return c == 0 ? 0.5f : 0.0f; });
    EXPECT_NE (out.getMagnitude (0, 0, 256), 0.0f);
    start_device (2, 6);
    EXPECT_EQ (processor->get_rendered_setup(), six);
}

// Here even the fallback fails: the default setup needs two outputs and the device has one, so
// nothing can be rendered and the user is told.
TEST_F (Lifecycle, a_device_that_fits_nothing_alerts_and_stays_silent)
{
    make();
    start_device (2, 2);
    apply (make_setup ({0, 1}));
    make_live (0);

    Stream_capture log;
    EXPECT_NO_THROW (start_device (1, 1));
    EXPECT_TRUE (has (log, "Num output channels: 1, required=2")) << log.text();
    ASSERT_EQ (alerts->warnings.size(), 1u);
    EXPECT_EQ (alerts->warnings[0].first, "Error");
    EXPECT_EQ (alerts->warnings[0].second, "Not enough output channels");
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1})));

    // Blocks of the new device shape do not match the old configuration: silence, no throw.
    const auto out = run_block (1, 256, [] (int, int) { return 1.0f; });
    // The last working configuration was made for two outputs and the buffer has one channel. A
    // full-scale input must still come out as zeros.
    EXPECT_EQ (out.getMagnitude (0, 0, 256), 0.0f);
}

TEST_F (Lifecycle, a_stale_configuration_renders_silence_without_throwing)
{
    make();
    start_device (2, 4, 48000.0, 128);
    apply (make_setup ({0, 1}, {2}));
    make_live (0);
    const auto fill = [] (int c, int) { return c == 0 ? 0.25f : 0.0f; };
    // Proves that this input is audible with the matching shape, so the silence checked below
    // comes from the mismatch and not from a silent source. Without a channel argument the
    // magnitude covers all four channels.
    EXPECT_NE (run_block (4, 128, fill).getMagnitude (0, 128), 0.0f);

    // The host changed the channel counts but has not started the device again.
    processor->setPlayConfigDetails (2, 8, 48000.0, 128);
    // Declared outside the macro because the assignment runs inside the macro's own block and the
    // result is needed afterwards.
    juce::AudioBuffer<float> buffer;
    EXPECT_NO_THROW (buffer = run_block (8, 128, fill));
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    // A block longer than the device start announced is silent too.
    processor->setPlayConfigDetails (2, 4, 48000.0, 128);
    // The device start announced 128 samples. A block of 512 is beyond that and comes out silent,
    // while the 64 samples on the next line are within it and render, so the limit is an upper
    // bound and not an exact size.
    EXPECT_EQ (run_block (4, 512, fill).getMagnitude (0, 512), 0.0f);
    EXPECT_NE (run_block (4, 64, fill).getMagnitude (0, 64), 0.0f);
}

TEST_F (Lifecycle, a_port_in_use_is_reported_and_rendering_goes_on)
{
    boost::asio::io_context other;
    // Port 0 lets the system pick a free port. The acceptor then holds it, so the processor's own
    // bind to that number has to fail.
    boost::asio::ip::tcp::acceptor taken (other, {boost::asio::ip::make_address_v4 ("127.0.0.1"), 0});
    const auto port = taken.local_endpoint().port();

    make (port);
    processor->start_networking();
    Stream_capture log;
    EXPECT_NO_THROW (start_device (2, 2));
    EXPECT_TRUE (has (log, "bind")) << log.text();
    // Both the networking start and the device start ran with the port taken, yet exactly one
    // warning may result, and its text must contain the port number.
    ASSERT_EQ (alerts->warnings.size(), 1u);
    EXPECT_NE (alerts->warnings[0].second.indexOf (juce::String (port)), -1);
    // The server object exists but is not listening, unlike in the next case, where it cannot even
    // be created.
    EXPECT_FALSE (processor->server->is_listening());

    apply (make_setup ({0, 1}));
    make_live (0);
    EXPECT_NE (run_block (2, 256, [] (int, int) { return 0.5f; }).getMagnitude (0, 256), 0.0f);

    // Freed, the next device start listens.
    taken.close();
    start_device (2, 2);
    EXPECT_TRUE (processor->server->is_listening());
}

TEST_F (Lifecycle, a_link_that_cannot_start_is_reported_once_and_the_next_device_start_retries)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's runtime needs a free descriptor of its own, and this takes every one";
#endif
    make();
    // Every descriptor taken: the link's event descriptor and sockets cannot be made.
    std::vector<int> taken;
    // Duplicates standard input until the call returns -1, which happens once the process has no
    // descriptor left.
    for (int fd = ::dup (0); fd >= 0; fd = ::dup (0))
        taken.push_back (fd);
    Stream_capture log;
    EXPECT_NO_THROW (processor->start_networking());
    EXPECT_NO_THROW (start_device (2, 2));
    // The descriptors go back before the checks and before the later device start, which needs
    // some for its sockets. Only EXPECT checks stand between taking and closing them, so no early
    // return can leave the process without descriptors.
    for (int fd : taken)
        ::close (fd);
    EXPECT_EQ (processor->server, nullptr);
    EXPECT_TRUE (has (log, "Too many open files")) << log.text();
    // Two tries failed above, the networking start and the device start, and they share one
    // warning.
    EXPECT_EQ (alerts->warnings.size(), 1u) << "told once, not at every try";

    apply (make_setup ({0, 1}));
    make_live (0);
    EXPECT_NE (run_block (2, 256, [] (int, int) { return 0.5f; }).getMagnitude (0, 256), 0.0f);

    start_device (2, 2);
    ASSERT_NE (processor->server, nullptr);
    EXPECT_TRUE (processor->server->is_listening());
}

TEST_F (Lifecycle, crossovers_follow_the_groups_and_switch_off_outside_the_band)
{
    make();
    start_device (2, 4);
    // Channel 1 is in both the speaker group and the sub group, which makes it the shared channel
    // whose final filter is checked below.
    auto setup = make_setup ({0, 1}, {2, 1});
    // The value on the speaker group becomes the corner of its high-pass and the one on the sub
    // group the corner of its low-pass. They differ, 100 and 80 Hz, so that a mix-up of the two
    // sides shows in the coefficients.
    setup.groups[0].highcut_frequency = 100.0;
    setup.groups[1].lowcut_frequency = 80.0;
    apply (setup);
    ASSERT_TRUE (processor->is_state_loaded());

    // Unequal frequencies are kept per side; a shared channel ends with the low-pass.
    Crossover_filters filters;
    filters.rebuild (setup, make_output_channel_map (setup), 48000.0, 4);
    ASSERT_EQ (filters.size(), 4u);
    const auto& lp = juce::IIRCoefficients::makeLowPass (48000.0, 80.0);
    const auto& hp = juce::IIRCoefficients::makeHighPass (48000.0, 100.0);
    const auto coefficients = [&] (std::size_t i) { return filters.first[i].getCoefficients(); };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_FLOAT_EQ (coefficients (0).coefficients[k], hp.coefficients[k]);
        EXPECT_FLOAT_EQ (coefficients (1).coefficients[k], lp.coefficients[k]);
        EXPECT_FLOAT_EQ (coefficients (2).coefficients[k], lp.coefficients[k]);
    }
    // Output 3 has no speaker channel, so its filter stays inactive. Output 0 is filtered by its
    // second section as well as its first.
    EXPECT_TRUE (passes_unchanged (filters.first[3]));
    EXPECT_FALSE (passes_unchanged (filters.second[0]));

    // The usable band lies strictly between 0 and half the sample rate. At 48000 Hz that makes
    // 24000 itself already too high, and a frequency that is not a number counts as outside too.
    for (const double bad : {0.0, 24000.0, 30000.0, std::nan ("")})
    {
        auto off = make_setup ({0, 1}, {2}, {}, bad);
        Stream_capture log;
        Crossover_filters rebuilt;
        rebuilt.rebuild (off, make_output_channel_map (off), 48000.0, 3);
        EXPECT_TRUE (passes_unchanged (rebuilt.first[0])) << bad;
        EXPECT_TRUE (passes_unchanged (rebuilt.second[2])) << bad;
        EXPECT_TRUE (has (log, "is off")) << log.text();

        // Rendered, the outputs stay finite.
        apply (off);
        make_live (0);
        const auto out = run_block (3, 256, [] (int c, int i) { return c == 0 && i == 0 ? 1.0f : 0.0f; });
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << bad;
    }
}

TEST_F (Lifecycle, before_the_first_device_start_the_filters_are_left_alone)
{
    Crossover_filters filters;
    // A sample rate of 0 stands for a device that has not started. No coefficients can be computed
    // from it, so rebuild returns without making filters and without throwing.
    filters.rebuild (make_setup ({0, 1}, {2}), {0, 1, 2}, 0.0, 3);
    EXPECT_EQ (filters.size(), 0u);
    auto missing_sub = make_setup ({0, 1});
    // Rebuild needs the sub group as well as the speaker group, even when there are no subs. With
    // one group left it throws.
    missing_sub.groups.resize (1);
    EXPECT_THROW (filters.rebuild (missing_sub, {0, 1}, 48000.0, 2), std::out_of_range);
    // The map sends channel 5 to output 5, but with two outputs only 0 and 1 exist, so the map is
    // refused.
    EXPECT_THROW (filters.rebuild (make_setup ({0, 5}, {}), {0, 1, none, none, none, 5}, 48000.0, 2),
                  std::invalid_argument);
}

TEST_F (Lifecycle, every_output_eq_follows_the_eq_tab_and_its_reset)
{
    make();
    start_device (3, 3);
    apply (make_setup ({}, {}, {{0, 1.0}, {1, 1.0}, {2, 1.0}}));
    // Each source is sent straight to the output of its own number, so every output's EQ can be
    // measured apart from the others.
    for (int ch = 0; ch < 3; ++ch)
        make_live (ch, [ch] (model::Source& s) { s.direct_output_channel = ch; });

    const auto gains_at_1k = [&]
    {
        std::vector<double> gains;
        for (int ch = 0; ch < 3; ++ch)
            gains.push_back (response_db (impulse_response (3, ch, ch, 4096), 1000.0, 48000.0));
        return gains;
    };
    for (const double g : gains_at_1k())
        EXPECT_NEAR (g, 0.0, 0.05);

    auto* band = processor->mastering_eq.parameters->getParameter ("EQ Gain Band 30");
    ASSERT_NE (band, nullptr);
    // The parameter takes a value from 0 to 1, so the 6 dB are converted through its own range
    // first.
    band->setValueNotifyingHost (band->convertTo0to1 (6.0f));
    // The change reaches the output EQs through the message loop; a loaded machine takes longer.
    for (int tries = 0; tries < 50; ++tries)
    {
        // Each try gives the loop 100 ms, so 50 tries wait about five seconds plus the measuring.
        // Running out of tries is not a failure here; the check after the loop decides.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        const auto gains = gains_at_1k();
        if (std::all_of (gains.begin(), gains.end(), [] (double g) { return std::abs (g - 6.0) < 0.1; }))
            break;
    }
    for (const double g : gains_at_1k())
        EXPECT_NEAR (g, 6.0, 0.1);

    // No message loop runs between the reset and the measurement, so the reset has to reach every
    // output before it returns.
    processor->resetMasteringEQ();
    for (const double g : gains_at_1k())
        EXPECT_NEAR (g, 0.0, 0.05);
}

TEST_F (
    Lifecycle,
    an_eq_state_given_to_the_processor_reaches_the_tabs_eq_and_every_output_at_once_and_reset_returns_all_to_defaults)
{
    make();
    start_device (3, 3);
    apply (make_setup ({}, {}, {{0, 1.0}, {1, 1.0}, {2, 1.0}}));
    for (int ch = 0; ch < 3; ++ch)
        make_live (ch, [ch] (model::Source& s) { s.direct_output_channel = ch; });
    const auto gain_at_1k = [&] (int ch) { return response_db (impulse_response (3, ch, ch, 4096), 1000.0, 48000.0); };
    auto* main_gain = processor->mastering_eq.parameters->getParameter ("EQ Gain Band 30");
    ASSERT_NE (main_gain, nullptr);

    // A state that names only one parameter: every other one takes its default, not its last value.
    main_gain->setValueNotifyingHost (main_gain->convertTo0to1 (-9.0f));
    auto* main_q = processor->mastering_eq.parameters->getParameter ("EQ Q Band 30");
    // Moves the Q away from its default of 0.5, so that the check below can tell a return to the
    // default from a value left alone.
    main_q->setValueNotifyingHost (0.9f);
    // The state holds the gain in dB, not as a value from 0 to 1: 6.0 here is read back as 6.0
    // after conversion.
    juce::ValueTree state ("STATE");
    state.appendChild (juce::ValueTree ("PARAM", {{"id", "EQ Gain Band 30"}, {"value", 6.0}}), nullptr);
    processor->setMasteringState (state);
    EXPECT_NEAR (main_gain->convertFrom0to1 (main_gain->getValue()), 6.0f, 1e-4);
    EXPECT_NEAR (main_q->getValue(), 0.5f, 1e-6);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR (gain_at_1k (ch), 6.0, 0.1) << ch;

    processor->resetMasteringEQ();
    EXPECT_NEAR (main_gain->convertFrom0to1 (main_gain->getValue()), 0.0f, 1e-4);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR (gain_at_1k (ch), 0.0, 0.05) << ch;
    // Addresses are compared because the mastering tab must work on this very EQ, not on an equal
    // copy.
    EXPECT_EQ (&processor->mastering_main_eq(), &processor->mastering_eq);
    processor->mastering_alerts().show_warning ("EQ", "told");
    ASSERT_FALSE (alerts->warnings.empty());
    EXPECT_EQ (alerts->warnings.back().second, "told");
}

// Asking with true gives the setup to show, asking with false the user's own. They differ only for
// headphones.
TEST_F (Lifecycle, headphones_are_shown_with_the_virtual_speakers_once_built)
{
    make();
    start_device (2, 2);
    auto headphones = make_setup ({0, 1});
    headphones.render_method = model::Render_method::HRTF;
    apply (headphones);
    ASSERT_TRUE (processor->is_state_loaded());

    auto shown = processor->get_speaker_setup (true);
    // Until a binaural renderer exists, the user's own two speakers are shown, with the internal
    // render method in place of HRTF.
    EXPECT_EQ (shown.render_method, model::Render_method::HRTF_INTERNAL_BCAP);
    EXPECT_EQ (shown.groups.at (0).speakers, headphones.groups[0].speakers);

    // Set by hand to stand for a finished renderer. From here the four virtual speakers are shown,
    // while the user's setup remains as applied.
    mixers->speaker_mixer().has_binaural_renderer = true;
    shown = processor->get_speaker_setup (true);
    ASSERT_EQ (shown.groups.at (0).speakers.size(), 4u);
    EXPECT_EQ (shown.groups.at (0).speakers[0].name, "virtual");
    EXPECT_EQ (processor->get_speaker_setup (false), headphones);

    auto loudspeakers = make_setup ({0, 1});
    apply (loudspeakers);
    EXPECT_EQ (processor->get_speaker_setup (true), loudspeakers);
}

// The crossover runs both sections of every output in one lock-free pass; it must give what
// the two filters it was set up with give, sample for sample, block after block.
TEST (Crossover_filters, one_pass_gives_what_both_sections_give_one_after_the_other)
{
    const auto setup = make_setup ({0, 1}, {2}, {}, 120.0);
    Crossover_filters filters;
    filters.rebuild (setup, make_output_channel_map (setup), 48000.0, 4);
    ASSERT_EQ (filters.size(), 4u);
    // Copies taken before the first block, so both ways start from the same coefficients and
    // cleared states.
    auto first = filters.first;
    auto second = filters.second;
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (4, 256);
    juce::AudioBuffer<float> expected (4, 256);
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                // Silence in the later blocks lets the states decay towards denormals.
                const float sample = block < 10 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                buffer.setSample (ch, i, sample);
                expected.setSample (ch, i, sample);
            }
        // The filters are not rebuilt between blocks, so their states carry over, and an error in
        // saving them would show from the second block on.
        filters.process (buffer);
        for (size_t ch = 0; ch < 4; ++ch)
        {
            first[ch].processSamples (expected.getWritePointer (static_cast<int> (ch)), 256);
            second[ch].processSamples (expected.getWritePointer (static_cast<int> (ch)), 256);
        }
        // Compared exactly, without a tolerance. Output 3 has no speaker, so the pass-through of
        // inactive filters is covered as well.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i))
                    << "block " << block << " output " << ch << " sample " << i;
    }
}
} // namespace processor_test
