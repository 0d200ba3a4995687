/*
 * Drives a whole processor block by block and checks what reaches its outputs and its mixers. A
 * test builds the processor, starts a device with its input and output counts, applies a speaker
 * setup and makes sources live, in that order, before it runs blocks or takes an impulse response.
 * Levels are then read in dB at single frequencies, as peaks, or from the gain and listener that
 * the fixture's mixers recorded at their last render. Direct outputs bypass the mixers'
 * recordings, so most level checks listen on output 2.
 */
#include <limits>

#include "Processor_fixture.h"
#include "orvn_math/Transform.h"

namespace processor_test
{
namespace
{
    using Render = Processor_fixture;

    // Three outputs: speakers on 0 and 1 (no subwoofer, so no crossover), a direct output on 2.
    model::Speaker_setup direct_setup (double direct_gain = 1.0)
    {
        return make_setup ({0, 1}, {}, {{2, direct_gain}});
    }
} // namespace

// The zeros are exact: before a setup is applied the block is neither metered nor handed to the
// speaker mixer, so a steady input of 0.5 leaves no trace at all, not just a quiet one.
TEST_F (Render, nothing_renders_before_a_setup_is_applied)
{
    make();
    start_device (2, 2);
    make_live (0);
    const auto out = run_block (2, 256, [] (int, int) { return 0.5f; });
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (input_meters->blocks, 0);
    EXPECT_EQ (mixers->speaker_mixer().renders, 0);
}

// The expected -6.02 dB is 20 * log10 (1 / 2): the base of 2 at distance 1, raised to an
// attenuation of 1 and inverted. Both shelves reach that same level, while the band between them
// keeps the level of a near source.
TEST_F (Render, presence_attenuation_shelves_lows_and_highs_of_a_distant_source)
{
    make();
    start_device (1, 3);
    apply (direct_setup());
    make_live (0,
               [] (model::Source& s)
               {
                   s.direct_output_channel = 2;
                   s.position = at (1.0, 0.0, 0.0); // base 2
                   s.presence_attenuation = 1.0;
               });
    // 16384 samples at 48 kHz last about 341 ms, some 34 periods of 100 Hz, which leaves the low
    // shelf room to ring out before its level is read.
    const auto h = impulse_response (3, 0, 2, 16384);
    EXPECT_NEAR (response_db (h, 100.0, 48000.0), -6.02, 0.05);
    // The high shelf is centred on 6 kHz: most of the way down at 10 kHz, all of it by 16 kHz.
    EXPECT_NEAR (response_db (h, 10000.0, 48000.0), -5.52, 0.05);
    EXPECT_NEAR (response_db (h, 16000.0, 48000.0), -6.0, 0.05);
    EXPECT_NEAR (response_db (h, 20000.0, 48000.0), -6.02, 0.05);
    // Between the shelves the level stays close to unity.
    for (const double f : {1600.0, 1900.0, 2200.0})
        EXPECT_NEAR (response_db (h, f, 48000.0), 0.0, 0.6) << f;
}

// The source's own position stays unset here, so the distance comes from the transform alone.
// Moving the scene by 1 along x must give the same -6.02 dB at 100 Hz as a source placed at x = 1.
TEST_F (Render, the_scene_transform_moves_a_source_away_from_the_origin)
{
    make();
    start_device (1, 3);
    apply (direct_setup());
    make_live (0,
               [] (model::Source& s)
               {
                   s.direct_output_channel = 2;
                   s.presence_attenuation = 1.0;
               });
    // At the origin: untouched.
    EXPECT_NEAR (response_db (impulse_response (3, 0, 2, 8192), 100.0, 48000.0), 0.0, 0.01);

    Transform moved;
    moved.tx = 1.0f;
    // Set on a running processor, with no new setup and no new source: the next blocks have to
    // pick the transform up by themselves.
    processor->set_global_transform (moved.toOpenGL());
    EXPECT_NEAR (response_db (impulse_response (3, 0, 2, 16384), 100.0, 48000.0), -6.02, 0.05);
}

TEST_F (Render, the_low_frequency_send_lifts_the_lows)
{
    // The lows are scaled by 1 + lfe: 1.0 gives 20 * log10 (2) = 6.02 dB, 0.0 leaves them alone,
    // and -0.5 gives 20 * log10 (0.5) = -6.02 dB. The level at 5 kHz must not move in any of the
    // cases.
    const struct
    {
        double lfe;
        double expected_db;
        double tolerance;
    } cases[] = {{1.0, 6.02, 0.05}, {0.0, 0.0, 0.01}, {-0.5, -6.02, 0.05}};
    for (const auto& c : cases)
    {
        // A processor for each case, so that the filter state left by one send level can't colour
        // the next measurement.
        make();
        start_device (1, 3);
        apply (direct_setup());
        make_live (0,
                   [&] (model::Source& s)
                   {
                       s.direct_output_channel = 2;
                       s.lfe = c.lfe;
                   });
        const auto h = impulse_response (3, 0, 2, 16384);
        EXPECT_NEAR (response_db (h, 50.0, 48000.0), c.expected_db, c.tolerance) << c.lfe;
        EXPECT_NEAR (response_db (h, 5000.0, 48000.0), 0.0, 0.05) << c.lfe;
        processor.reset();
    }
}

// Each side is measured on a freshly made processor with the same setup, so both impulse responses
// start from empty filters and line up sample by sample.
TEST_F (Render, speaker_and_subwoofer_crossover_sums_flat)
{
    make();
    start_device (1, 2);
    apply (make_setup ({0}, {1}, {}, 100.0));
    make_live (0);
    const auto speaker_out = impulse_response (2, 0, 0, 32768);
    make();
    start_device (1, 2);
    apply (make_setup ({0}, {1}, {}, 100.0));
    make_live (0);
    const auto sub_out = impulse_response (2, 0, 1, 32768);

    // The samples are added, not the levels, so phase counts. At 100 Hz each side has half the
    // amplitude, and 0.5 + 0.5 gives 1 only when the two are in phase; opposite phases would
    // cancel there instead.
    std::vector<float> sum (speaker_out.size());
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] = speaker_out[i] + sub_out[i];
    for (const double f : {20.0, 50.0, 80.0, 100.0, 125.0, 200.0, 1000.0, 10000.0})
        EXPECT_NEAR (response_db (sum, f, 48000.0), 0.0, 0.05) << f;
    // Each side alone is -6 dB at the crossover frequency.
    EXPECT_NEAR (response_db (speaker_out, 100.0, 48000.0), -6.02, 0.05);
    EXPECT_NEAR (response_db (sub_out, 100.0, 48000.0), -6.02, 0.05);
}

// The gains multiply: input 1.0 * source 0.5 * master 0.5 * speaker 0.25 = 0.0625 on output 2.
TEST_F (Render, direct_outputs_carry_source_master_and_speaker_gain)
{
    make();
    start_device (2, 3);
    apply (direct_setup (0.25));
    processor->setMasterGain (0.5f);
    make_live (0,
               [] (model::Source& s)
               {
                   s.direct_output_channel = 2;
                   s.gain = 0.5;
               });
    // A source routed to a channel without a DIRECT speaker is not routed.
    make_live (1, [] (model::Source& s) { s.direct_output_channel = 3; });
    // The second source plays 0.25, so if it leaked into output 2 it would add 0.25 * 0.5 * 0.25 =
    // 0.03125 and the exact comparison below would fail.
    const auto out = run_block (3, 256, [] (int c, int) { return c == 0 ? 1.0f : 0.25f; });
    EXPECT_FLOAT_EQ (out.getSample (2, 100), 0.5f * 0.5f * 0.25f);

    // Muting leaves the master gain at 0.5 but has to win over it, on the direct output and in the
    // gain handed to the speaker mixer alike.
    processor->setMasterMute (true);
    const auto muted = run_block (3, 256, [] (int, int) { return 1.0f; });
    // Only the tails of the last block's filters remain.
    EXPECT_LT (muted.getMagnitude (0, 256), 1e-5f);
    EXPECT_EQ (mixers->speaker_mixer().last_gain, 0.0f);
}

// A recursive filter that takes in one NaN keeps it for good, so a bad value has to be stopped
// before it reaches the filters. The poisoned block itself isn't judged; the test looks at the
// next block with good values, where any damage to the filters' state would still show.
TEST_F (Render, non_finite_source_values_skip_the_source_and_leave_no_trace)
{
    make();
    start_device (2, 3);
    apply (direct_setup());
    make_live (0,
               [] (model::Source& s)
               {
                   s.direct_output_channel = 2;
                   s.position = at (1.0, 0.0, 0.0);
                   s.presence_attenuation = 1.0;
               });
    // A sine of 0.1 radians per sample, about 764 Hz at 48 kHz. It completes four periods in a
    // block of 256, so each block carries a clear signal.
    const auto noise = [] (int, int i) { return std::sin (0.1f * static_cast<float> (i)); };
    run_block (3, 256, noise);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& poison :
         std::vector<std::function<void (model::Source&)>>{
             [&] (model::Source& s) { s.position = at (nan, 0, 0); },
             [&] (model::Source& s) { s.position = at (0, inf, 0); },
             [&] (model::Source& s) { s.presence_attenuation = nan; },
             [&] (model::Source& s) { s.volume_attenuation = inf; },
         })
    {
        // This edits the live source and doesn't replace it: the direct output channel is set once
        // at the top, and output 2 must still carry the source at the end of each round.
        make_live (0, poison);
        run_block (3, 256, noise);
        make_live (0,
                   [] (model::Source& s)
                   {
                       s.position = at (1.0, 0.0, 0.0);
                       s.presence_attenuation = 1.0;
                       s.volume_attenuation = 0.0;
                   });
        const auto out = run_block (3, 256, noise);
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        // Silence is finite too. This shows that the source is heard again as soon as its values
        // are good.
        EXPECT_GT (out.getMagnitude (2, 0, 256), 0.1f);
    }
}

// The listener is chosen anew for each block: the reference point and the binaural renderer both
// change between blocks below, without a new setup, and the next render already uses the new
// choice.
TEST_F (Render, each_mixer_gets_its_listener)
{
    make();
    start_device (1, 10);
    // Eight speakers: the reference point when set, else the centre.
    apply (make_setup ({0, 1, 2, 3, 4, 5, 6, 7}, {8}));
    make_live (0);
    processor->set_reference_point (Vec3f (0.0f, 0.0f, 0.0f));
    run_block (10, 256);
    EXPECT_EQ (mixers->speaker_mixer().last_listener, Vec3f (0.0f));
    // A single subwoofer listens from its centre.
    EXPECT_EQ (mixers->sub_mixer().last_listener, mixers->sub_mixer().center_point);
    // A reference point 300 away is not used, and the speaker group falls back to its centre.
    processor->set_reference_point (Vec3f (300.0f, 0.0f, 0.0f));
    run_block (10, 256);
    EXPECT_EQ (mixers->speaker_mixer().last_listener, mixers->speaker_mixer().center_point);
    EXPECT_FALSE (mixers->speaker_mixer().last_binaural);

    // Headphones: binaural for both mixers, the renderer's listener once it exists.
    make();
    start_device (1, 2);
    auto headphones = make_setup ({0, 1});
    headphones.render_method = model::Render_method::HRTF;
    apply (headphones);
    make_live (0);
    run_block (2, 256);
    EXPECT_TRUE (mixers->speaker_mixer().last_binaural);
    EXPECT_TRUE (mixers->sub_mixer().last_binaural);
    EXPECT_EQ (mixers->speaker_mixer().last_listener, Vec3f (0.0f));
    mixers->speaker_mixer().has_binaural_renderer = true;
    run_block (2, 256);
    EXPECT_EQ (mixers->speaker_mixer().last_listener, Vec3f (0.0f, 1.0f, 0.0f));
}
} // namespace processor_test

namespace processor_test
{
// The listener that is reported must equal, exactly, the one the mixer was given, whichever rule
// picked it. The setups are changed on one running processor, so a value left over from the case
// before would show up as a mismatch.
TEST_F (Render, the_speaker_listener_shown_is_the_one_the_speaker_group_renders_with)
{
    make();
    EXPECT_EQ (processor->get_speaker_listener(), Vec3f (0.0f)) << "nothing renders yet";
    start_device (1, 10);
    struct Case
    {
        const char* name;
        std::vector<int> speakers;
        Vec3f reference;
    };
    const Case cases[] = {
        {"eight speakers, reference set", {0, 1, 2, 3, 4, 5, 6, 7}, Vec3f (0.25f, 0.0f, -0.5f)},
        {"eight speakers, reference far away", {0, 1, 2, 3, 4, 5, 6, 7}, Vec3f (300.0f, 0.0f, 0.0f)},
        {"one speaker", {0}, Vec3f (0.25f, 0.0f, -0.5f)},
        {"two speakers", {0, 1}, Vec3f (0.25f, 0.0f, -0.5f)},
    };
    for (const auto& c : cases)
    {
        apply (make_setup (c.speakers, {8}));
        make_live (0);
        processor->set_reference_point (c.reference);
        run_block (10, 256);
        EXPECT_EQ (processor->get_speaker_listener(), mixers->speaker_mixer().last_listener) << c.name;
    }
    // This relies on the two-speaker case being the last in the table, since its setup is the one
    // still applied here.
    EXPECT_EQ (processor->get_speaker_listener(), Vec3f (0.0f)) << "two loudspeakers listen from the origin";
}
} // namespace processor_test
