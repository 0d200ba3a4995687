/*
 * Renders noise, impulses and constants through HRTF_mixer and measures what arrives at the two
 * ears. A mixer picks directions of an HRIR set according to its settings, turns them into virtual
 * speakers around the listener, and renders source blocks to two outputs. The first tests check
 * that layout without a mixer; the later ones compare energy, band energy and the lag between
 * outputs with the stored set or with a second render. Sets built in memory cover other levels,
 * bad sample ranges and missing samples. A new mixer starts with a glide and delayed sound, so
 * most measurements skip the first few thousand samples.
 */
#include <gmock/gmock.h>

#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/HRTF/Virtual_speakers.h"
#include "DSP/HRTF/model/Dataset_check.h"
#include "hrtf/Binaural_test_support.h"
#include "hrtf/Hrtf_test_support.h"

namespace
{
using namespace orvn::test;
using zk::HRTF_mixer;
using zk::orvane::model::HRTFSettings;

// Differs from the 44100 of the default set, so these tests also cover a set stored at another
// rate than the one rendered.
constexpr double rate = 48000.0;

HRTFSettings make_settings (int azimuths, int elevations, bool negative, std::string dataset = "MIT-KEMAR-NRM")
{
    HRTFSettings settings;
    settings.dataset = dataset;
    settings.num_azimuths = azimuths;
    settings.num_elevations = elevations;
    settings.use_negative_elevations = negative;
    return settings;
}

const HRTFDatabase& database()
{
    return *HRTFDatabase::getInstance();
}

// The layouts below hold indices into this set's HRIR list, so layout_for and names_at must both
// work on this one copy.
const HRTFDatabase::LoadedDataset& shared_default_set()
{
    static const HRTFDatabase::LoadedDataset loaded = database().loadDataset ("MIT-KEMAR-NRM");
    return loaded;
}

// Takes the steps from set to speakers without building a mixer. The log of skipped HRIRs is
// dropped.
zk::Virtual_speakers layout_for (const HRTFSettings& settings)
{
    std::ostringstream log;
    return zk::make_virtual_speakers (shared_default_set().dataset, usable_hrirs (shared_default_set(), log), settings);
}

// Speaker k belongs to the HRIR at hrir_index[k], which is where its elevation is looked up. The
// names go into a set, so the order of the speakers does not matter but equal names would count
// once.
std::set<std::string> names_at (const zk::Virtual_speakers& layout, double elevation)
{
    std::set<std::string> names;
    for (size_t k = 0; k < layout.speakers.size(); ++k)
        if (shared_default_set().dataset.data[static_cast<size_t> (layout.hrir_index[k])].position.elevation ==
            elevation)
            names.insert (layout.speakers[k].name);
    return names;
}

// Renders `seconds` of noise from one source at a model position and returns both outputs.
juce::AudioBuffer<float> render_source (HRTF_mixer& mixer, double x, double y, double z, int samples, int block_size)
{
    // The position stays the same for the whole render. The mixer still glides to it at the start,
    // which is why callers skip the first samples when they measure.
    const auto sources = make_sources (1, x, y, z);
    const auto input = make_noise (1, samples);
    return render_in_blocks (input,
                             block_size,
                             [&] (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
                             { mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f()); });
}

TEST (HRTF_mixer, virtual_speaker_counts_follow_the_settings)
{
    struct Case
    {
        int azimuths, elevations;
        bool negative;
        size_t count;
    };
    // With 24 by 10 and negative elevations, the whole set of 187 directions is used; without the
    // three rings below 0, of 24 each, 115 are left. The 21 of the first case include 8 at
    // elevation 0, 4 at 60 and 1 at 90, as the next test checks.
    const std::vector<Case> cases{
        {8, 3, false, 21},
        {8, 3, true, 34},
        {24, 10, true, 187},
        {24, 10, false, 115},
        {12, 4, false, 67},
        {4, 2, false, 9},
        {1, 1, false, 2},
        // Counts below 1 divide by nothing: they count as 1.
        {0, 0, false, 2},
        {-3, -7, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ (layout_for (make_settings (c.azimuths, c.elevations, c.negative)).speakers.size(), c.count)
            << c.azimuths << " x " << c.elevations << (c.negative ? " with" : " without") << " negative elevations";
}

TEST (HRTF_mixer, default_virtual_speakers_are_named_and_placed_on_a_sphere_of_five)
{
    const auto layout = layout_for (make_settings (8, 3, false));
    // The degree sign in UTF-8. Names read azimuth, then a bar, then elevation.
    const std::string deg = "\xc2\xb0";
    EXPECT_EQ (names_at (layout, 0.0),
               (std::set<std::string>{"0" + deg + "|0" + deg,
                                      "45" + deg + "|0" + deg,
                                      "90" + deg + "|0" + deg,
                                      "135" + deg + "|0" + deg,
                                      "-180" + deg + "|0" + deg,
                                      "-135" + deg + "|0" + deg,
                                      "-90" + deg + "|0" + deg,
                                      "-45" + deg + "|0" + deg}));
    // The set stores this ring in steps of 30 degrees, so of the eight azimuths 45 degrees apart
    // it has just 0, 90, -90 and -180.
    EXPECT_EQ (names_at (layout, 60.0).size(), 4u);
    EXPECT_EQ (names_at (layout, 90.0), (std::set<std::string>{"0" + deg + "|90" + deg}));
    EXPECT_EQ (layout.listener_position, Vec3f (0.0f));
    for (size_t k = 0; k < layout.speakers.size(); ++k)
    {
        const auto& speaker = layout.speakers[k];
        EXPECT_EQ (speaker.output_channel, static_cast<int> (k));
        // This gain is -6 dB: 10 to the power of -6/20 is 0.5011872.
        EXPECT_FLOAT_EQ (static_cast<float> (speaker.gain), 0.5011872f);
        // The centre of the sphere lies 0.1 above the listener position, here at height 0.1 and in
        // the layout with negative elevations at 2.6.
        EXPECT_NEAR (std::hypot (speaker.position.x, speaker.position.y - 0.1, speaker.position.z), 5.0, 1.0e-9);
    }
    // Azimuth 90 lies on the right (+x), azimuth 0 straight ahead (-z).
    for (size_t k = 0; k < layout.speakers.size(); ++k)
    {
        const auto& position = shared_default_set().dataset.data[static_cast<size_t> (layout.hrir_index[k])].position;
        if (position.elevation != 0.0)
            continue;
        if (position.azimuth == 90.0)
        {
            EXPECT_NEAR (layout.speakers[k].position.x, 5.0, 1.0e-9);
        }
        if (position.azimuth == 0.0)
        {
            EXPECT_NEAR (layout.speakers[k].position.z, -5.0, 1.0e-9);
        }
    }
}

TEST (HRTF_mixer, negative_elevations_use_a_smaller_sphere_around_a_raised_listener)
{
    const auto layout = layout_for (make_settings (8, 3, true));
    EXPECT_EQ (layout.listener_position, Vec3f (0.0f, 2.5f, 0.0f));
    // With these settings the rings chosen from -45 upwards pass over both the horizon and the
    // top.
    EXPECT_TRUE (names_at (layout, 0.0).empty());
    EXPECT_TRUE (names_at (layout, 90.0).empty());
    EXPECT_EQ (names_at (layout, -45.0).size(), 8u);
    // Half the radius of the other layout, around a centre 0.1 above the listener at 2.5.
    for (const auto& speaker : layout.speakers)
        EXPECT_NEAR (std::hypot (speaker.position.x, speaker.position.y - 2.6, speaker.position.z), 2.5, 1.0e-9);

    const std::string deg = "\xc2\xb0";
    EXPECT_EQ (layout_for (make_settings (1, 1, false)).speakers.front().name, "0" + deg + "|0" + deg);
}

TEST (HRTF_mixer, a_source_on_the_left_reaches_output_0_first_and_louder)
{
    HRTF_mixer mixer (make_settings (8, 3, false), rate, 256, 1, database());
    // Long enough for the skipped 4096 samples, the 16384 measured ones and the 64 of lag on top.
    const int samples = 1 << 15;
    const auto out = render_source (mixer, -1.0, 0.0, 0.0, samples, 256);
    ASSERT_TRUE (all_finite (out));
    const int skip = 4096; // past the glide from the origin
    const float* left = out.getReadPointer (0, skip);
    const float* right = out.getReadPointer (1, skip);
    const int count = 1 << 14;
    // Twice the energy is about 3 dB.
    EXPECT_GT (energy (left, count), 2.0 * energy (right, count));
    // The right output trails the left one by the interaural delay.
    EXPECT_GT (lag_of (left, right, count, 64), 10);

    // Mirrored, the outputs swap.
    HRTF_mixer mirrored (make_settings (8, 3, false), rate, 256, 1, database());
    const auto other = render_source (mirrored, 1.0, 0.0, 0.0, samples, 256);
    EXPECT_GT (energy (other.getReadPointer (1, skip), count), 2.0 * energy (other.getReadPointer (0, skip), count));
    // The outputs are passed in the same order as before, so a right ear that leads now gives a
    // negative lag.
    EXPECT_LT (lag_of (other.getReadPointer (0, skip), other.getReadPointer (1, skip), count, 64), -10);
}

TEST (HRTF_mixer, the_interaural_time_difference_matches_the_stored_delays)
{
    // Stays 0 if the set has no such direction, which the ASSERT below catches.
    double stored = 0.0;
    for (const auto& hrir : shared_default_set().dataset.data)
        if (hrir.position.azimuth == -90.0 && hrir.position.elevation == 0.0)
            stored = hrir.delay_right - hrir.delay_left;
    ASSERT_GT (stored, 0.0);

    for (const double side : {-1.0, 1.0})
    {
        HRTF_mixer mixer (make_settings (8, 3, false), rate, 256, 1, database());
        // Far enough from the listener for the direction to be exactly the side's.
        const auto out = render_source (mixer, side * 1.0, 0.1, 0.0, 1 << 15, 256);
        const int skip = 8192;
        const int count = 1 << 14;
        const int lag = lag_of (out.getReadPointer (0, skip), out.getReadPointer (1, skip), count, 80);
        // The stored delay of about 0.65 ms is some 31 samples at 48000, well inside the search
        // range of 80. The two samples of tolerance leave room for rounding.
        EXPECT_NEAR (std::abs (lag), stored * rate, 2.0) << "side " << side;
        ::testing::Test::RecordProperty (side < 0.0 ? "lag_left_source" : "lag_right_source", lag);
        // The sign must follow the side as well, since the check above looks at the size alone.
        EXPECT_EQ (lag > 0, side < 0.0) << "the far ear trails";
    }
}

TEST (HRTF_mixer, the_interaural_level_difference_survives_above_2_kHz)
{
    for (const double side : {-1.0, 1.0})
    {
        HRTF_mixer mixer (make_settings (8, 3, false), rate, 256, 1, database());
        const auto out = render_source (mixer, side, 0.1, 0.0, 1 << 15, 256);
        const int count = 1 << 14;
        // Measured over the upper band alone, so that the low band cannot hide a lost level
        // difference.
        const double left = band_energy (out.getReadPointer (0, 8192), count, rate, 2000.0, 16000.0);
        const double right = band_energy (out.getReadPointer (1, 8192), count, rate, 2000.0, 16000.0);
        // The ear near the source goes on top of the fraction, so the result is positive on both
        // sides.
        const double near_db = 10.0 * std::log10 (side < 0.0 ? left / right : right / left);
        EXPECT_GT (near_db, 6.0) << "side " << side;
        ::testing::Test::RecordProperty (side < 0.0 ? "ild_db_left_source" : "ild_db_right_source",
                                         static_cast<int> (near_db));
    }
}

TEST (HRTF_mixer, a_source_ahead_reaches_both_outputs_alike)
{
    HRTF_mixer mixer (make_settings (8, 3, false), rate, 256, 1, database());
    const auto out = render_source (mixer, 0.0, 0.1, -1.0, 1 << 15, 256);
    const int count = 1 << 14;
    // Ahead, the ears should match, but the measured responses are not quite symmetric, hence 2 dB
    // and 2 samples of tolerance.
    const double ratio = energy (out.getReadPointer (0, 8192), count) / energy (out.getReadPointer (1, 8192), count);
    EXPECT_NEAR (10.0 * std::log10 (ratio), 0.0, 2.0);
    EXPECT_NEAR (lag_of (out.getReadPointer (0, 8192), out.getReadPointer (1, 8192), count, 64), 0, 2);
}

TEST (HRTF_mixer, blocks_of_any_length_render_the_full_band)
{
    const int samples = 1 << 15;
    // Renders with one block length and gives the energy of the left output from 1 to 20 kHz,
    // where samples lost or repeated at block edges would show.
    auto high_band = [&] (int block_size)
    {
        HRTF_mixer mixer (make_settings (8, 3, false), rate, block_size, 1, database());
        const auto out = render_source (mixer, -1.0, 0.1, -1.0, samples, block_size);
        EXPECT_TRUE (all_finite (out));
        return band_energy (out.getReadPointer (0, 8192), 1 << 14, rate, 1000.0, 20000.0);
    };
    const double reference = high_band (512);
    ASSERT_GT (reference, 0.0);
    // The bounds of 0.7 and 1.4 are about 1.5 dB either way. A block length of 1 is the extreme
    // case, with one render call for each sample.
    for (const int block_size : {480, 500, 100, 1})
    {
        const double ratio = high_band (block_size) / reference;
        EXPECT_GT (ratio, 0.7) << block_size;
        EXPECT_LT (ratio, 1.4) << block_size;
    }
}

TEST (HRTF_mixer, a_framed_block_size_adds_one_convolution_block_of_latency)
{
    HRTF_mixer direct (make_settings (8, 3, false), rate, 512, 1, database());
    HRTF_mixer framed (make_settings (8, 3, false), rate, 480, 1, database());
    // A block of 480 is carried by convolution blocks of 512, so the output has to wait until one
    // of those is full.
    EXPECT_EQ (framed.convolution_block_size(), 512);
    // 480 * 64 is 30720 samples, which is also 60 blocks of 512, so both renders consist of whole
    // blocks.
    const auto a = render_source (direct, -1.0, 0.1, -1.0, 480 * 64, 512);
    const auto b = render_source (framed, -1.0, 0.1, -1.0, 480 * 64, 480);
    // The search range of 600 must be larger than the 512 expected, or the peak could not be
    // found.
    EXPECT_EQ (lag_of (a.getReadPointer (0, 8192), b.getReadPointer (0, 8192), 8192, 600), 512);
}

TEST (HRTF_mixer, unusable_positions_give_finite_output_and_bounded_delays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and infinity give no usable distance. The value 1e30 is finite, but its square is beyond
    // the range of a float.
    const std::vector<std::array<double, 3>> positions{
        {nan, 0.0, 0.0},
        {0.0, nan, nan},
        {1.0e6, 0.0, 0.0},
        {-1.0e6, 1.0e6, 1.0e6},
        {inf, 0.0, 0.0},
        {1.0e30, 0.0, 0.0},
    };
    for (const auto& p : positions)
    {
        // A new mixer for each position, so that a NaN kept in the state of one case could not
        // reach the next.
        HRTF_mixer mixer (make_settings (8, 3, false), rate, 256, 1, database());
        // 1 s of propagation plus the largest interaural delay, and no more.
        EXPECT_LT (mixer.max_delay_samples(), (1.0 + shared_default_set().dataset.specs.max_delay) * rate + 1.0);
        const auto out = render_source (mixer, p[0], p[1], p[2], 1 << 13, 256);
        EXPECT_TRUE (all_finite (out)) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST (HRTF_mixer, a_source_that_moves_far_away_is_heard_one_second_later_at_most)
{
    HRTF_mixer mixer (make_settings (8, 3, false), rate, 256, 1, database());
    // At this distance an unlimited propagation delay would be far longer than a second; the limit
    // is what makes the sound arrive at all.
    auto sources = make_sources (1, 0.0, 0.1, -1.0e6);
    juce::AudioBuffer<float> in (1, 256), out (2, 256);
    int first_sound = -1;
    // 250 blocks of 256 are 64000 samples, about 1.33 s, which is enough for a second of
    // propagation and the interaural delay. The loops end at the first sound.
    for (int block = 0; block < 250 && first_sound < 0; ++block)
    {
        in.clear();
        // One impulse in the first block and silence after it, so the first output above the
        // threshold marks the delay.
        if (block == 0)
            in.setSample (0, 0, 1.0f);
        out.clear();
        mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f());
        for (int i = 0; i < 256 && first_sound < 0; ++i)
            if (std::abs (out.getSample (0, i)) > 1.0e-6f || std::abs (out.getSample (1, i)) > 1.0e-6f)
                first_sound = block * 256 + i;
    }
    ASSERT_GE (first_sound, 0);
    EXPECT_LE (first_sound, mixer.max_delay_samples() + 1);
}

TEST (HRTF_mixer, an_unknown_set_renders_the_default_one_after_a_log_line)
{
    // The fallback line is written while the mixer is being built, so the capture has to exist
    // before it.
    Stream_capture log;
    HRTF_mixer mixer (make_settings (8, 3, false, "no such set"), rate, 256, 1, database());
    EXPECT_THAT (log.text(), testing::HasSubstr ("NO SUCH DATASET 'no such set', falling back to default"));
    // The same count as for the default set with these settings.
    EXPECT_EQ (mixer.virtual_speakers().size(), 21u);
    const auto out = render_source (mixer, -1.0, 0.1, 0.0, 1 << 13, 256);
    EXPECT_GT (energy (out.getReadPointer (0), 1 << 13), 0.0);
}

// A set stored at another level than the default one (here: the default set itself, scaled)
// plays at the default set's level, in the convolved band and in the low band alike.
TEST (HRTF_mixer, a_set_plays_at_one_level_whatever_level_it_was_stored_at)
{
    const auto& stored = shared_default_set();
    const int samples = 1 << 15;
    // On the left, ahead and up: the ears differ, and several responses take part.
    const double x = -3.0, y = 1.5, z = -2.0;
    // Plays the default set at its own level; the renders below are measured against this one.
    HRTF_mixer reference (make_settings (8, 3, false), rate, 256, 1, database());
    const auto expected = render_source (reference, x, y, z, samples, 256);

    struct Band
    {
        const char* name;
        double low_hz, high_hz;
    };
    // The low band and the convolved responses are tested apart, so a level matched in just one of
    // them cannot pass. The range between 200 and 400 Hz is left out.
    const Band bands[] = {{"low band", 20.0, 200.0}, {"responses", 400.0, 16000.0}};
    // One set quieter than the default, at about a quarter of its amplitude, and one louder, at
    // about twice.
    for (const double decibels : {-12.0, 6.0})
    {
        SCOPED_TRACE ("stored " + std::to_string (decibels) + " dB from the default");
        juce::AudioBuffer<float> scaled (stored.samples);
        scaled.applyGain (juce::Decibels::decibelsToGain (static_cast<float> (decibels)));
        // FLAC cannot hold values beyond full scale. Clipping them would change the level and the
        // shape of the responses, and the comparison would mean nothing.
        ASSERT_LT (scaled.getMagnitude (0, scaled.getNumSamples()), 1.0f) << "the scaled set must fit its samples";
        const auto archive = make_archive ({{"scaled.flac", make_flac (scaled, stored.sample_rate)},
                                            {"scaled.hrir", make_description (stored.dataset)}});
        const HRTFDatabase scaled_sets (archive.getData(), archive.getSize());
        HRTF_mixer mixer (make_settings (8, 3, false, "scaled"), rate, 256, 1, scaled_sets);
        const auto out = render_source (mixer, x, y, z, samples, 256);
        for (int ear = 0; ear < 2; ++ear)
            for (const auto& band : bands)
            {
                // Covers the whole render, glide included, because both mixers start in the same
                // way.
                const double heard = band_energy (out.getReadPointer (ear), samples, rate, band.low_hz, band.high_hz);
                const double wanted =
                    band_energy (expected.getReadPointer (ear), samples, rate, band.low_hz, band.high_hz);
                ASSERT_GT (wanted, 0.0);
                EXPECT_NEAR (10.0 * std::log10 (heard / wanted), 0.0, 0.1) << "ear " << ear << ", " << band.name;
            }
    }
}

TEST (HRTF_mixer, hrirs_outside_the_sample_data_are_skipped_with_a_log_line)
{
    zk::orvane::model::hrtf::Dataset dataset;
    dataset.specs.sampleRate = 48000.0;
    // A ring of four on the horizon and one above; the last one points past the samples.
    int start = 0;
    for (const double azimuth : {0.0, 90.0, 180.0, -90.0})
    {
        // Each response takes the 16 frames after the one before it. The source at -90 has no
        // delay; the others delay the left ear by 0.1 ms.
        dataset.data.push_back (make_hrir (azimuth, 0.0, start, 16, azimuth < 0 ? 0.0 : 0.0001, 0.0));
        start += 16;
    }
    dataset.data.push_back (make_hrir (0.0, 90.0, start, 16));
    // Index 5 in the list, starting at frame 1000 of a buffer that has 80: four ring responses and
    // the one above, 16 frames each.
    dataset.data.push_back (make_hrir (45.0, 0.0, 1000, 16));
    juce::AudioBuffer<float> samples (2, start + 16);
    samples.clear();
    // Puts a single impulse at the first frame of each response, twice as high on the left as on
    // the right.
    for (int i = 0; i < samples.getNumSamples(); i += 16)
    {
        samples.setSample (0, i, 0.5f);
        samples.setSample (1, i, 0.25f);
    }
    const auto archive =
        make_archive ({{"small.flac", make_flac (samples, 48000.0)}, {"small.hrir", make_description (dataset)}});
    const HRTFDatabase small (archive.getData(), archive.getSize());

    Stream_capture log;
    // Asks for far more directions than the set holds, so all five usable ones become speakers.
    HRTF_mixer mixer (make_settings (24, 10, false, "small"), rate, 256, 1, small);
    EXPECT_THAT (log.text(), testing::HasSubstr ("HRIR 5 skipped: samples outside the sample data"));
    EXPECT_EQ (mixer.virtual_speakers().size(), 5u);
    const auto out = render_source (mixer, 0.0, 0.1, -1.0, 1 << 13, 256);
    EXPECT_TRUE (all_finite (out));
    EXPECT_GT (energy (out.getReadPointer (0), 1 << 13), 0.0);
}

TEST (HRTF_mixer, without_sample_data_only_the_low_band_is_heard)
{
    zk::orvane::model::hrtf::Dataset dataset;
    dataset.data = {make_hrir (0.0, 0.0, 0, 16),
                    make_hrir (90.0, 0.0, 16, 16),
                    make_hrir (180.0, 0.0, 32, 16),
                    make_hrir (-90.0, 0.0, 48, 16),
                    make_hrir (0.0, 90.0, 64, 16)};
    // There is no bare.flac, so the directions load but the sample buffer stays empty and no HRIR
    // has usable samples.
    const auto archive = make_archive ({{"bare.hrir", make_description (dataset)}});
    const HRTFDatabase bare (archive.getData(), archive.getSize());
    Stream_capture log;
    HRTF_mixer mixer (make_settings (8, 3, false, "bare"), rate, 256, 1, bare);
    const auto out = render_source (mixer, 0.0, 0.1, -1.0, 1 << 14, 256);
    EXPECT_TRUE (all_finite (out));
    // The first 4096 samples are skipped to leave out the glide at the start.
    const double low = band_energy (out.getReadPointer (0, 4096), 1 << 13, rate, 0.0, 200.0);
    const double high = band_energy (out.getReadPointer (0, 4096), 1 << 13, rate, 2000.0, 20000.0);
    // A factor of 100 is 20 dB.
    EXPECT_GT (low, 100.0 * high);
}

// A set without sample data leaves only the low band, and with no interaural delays both
// ears hear the same: a gain change must ramp both of them alike.
TEST (HRTF_mixer, both_ears_ramp_the_low_band_alike_when_the_gain_changes)
{
    zk::orvane::model::hrtf::Dataset dataset;
    dataset.data = {make_hrir (0.0, 0.0, 0, 16),
                    make_hrir (90.0, 0.0, 16, 16),
                    make_hrir (180.0, 0.0, 32, 16),
                    make_hrir (-90.0, 0.0, 48, 16),
                    make_hrir (0.0, 90.0, 64, 16)};
    const auto archive = make_archive ({{"bare.hrir", make_description (dataset)}});
    const HRTFDatabase bare (archive.getData(), archive.getSize());
    Stream_capture log;
    HRTF_mixer mixer (make_settings (8, 3, false, "bare"), rate, 256, 1, bare);
    const auto sources = make_sources (1, 0.0, 0.0, -1.0);
    juce::AudioBuffer<float> in (1, 256);
    // A constant input lies wholly in the low band and settles to a constant output, so later
    // changes come from the gain.
    for (int i = 0; i < 256; ++i)
        in.setSample (0, i, 1.0f);
    juce::AudioBuffer<float> out (2, 256);
    // Renders one more block of the same input on the same mixer, so a gain that differs from the
    // last call's makes the output ramp.
    auto render = [&] (float gain)
    {
        out.clear();
        mixer.render (in, out, sources, Matrix44f(), gain, Matrix44f());
    };
    // 25600 samples, about half a second, for the glide and the filters to settle.
    for (int block = 0; block < 100; ++block)
        render (1.0f);
    const float settled = out.getSample (0, 255);
    // Guards the comparison below: two silent ears would also be alike.
    ASSERT_GT (std::abs (settled), 0.1f);
    // The first block holds the start of the ramp. The ones after it show that the ears also stay
    // together later on.
    for (int block = 0; block < 3; ++block)
    {
        render (0.5f);
        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ (out.getSample (0, i), out.getSample (1, i)) << "block " << block << " sample " << i;
    }
    // The ramp went from the old level towards half of it.
    EXPECT_LT (std::abs (out.getSample (0, 255)), 0.75f * std::abs (settled));
}

TEST (HRTF_mixer, sample_rates_below_500_Hz_are_refused)
{
    EXPECT_THROW (HRTF_mixer (make_settings (8, 3, false), 400.0, 256, 1, database()), std::invalid_argument);
    // NaN compares false with any limit, so a plain test for a rate below 500 would let it
    // through.
    EXPECT_THROW (
        HRTF_mixer (make_settings (8, 3, false), std::numeric_limits<double>::quiet_NaN(), 256, 1, database()),
        std::invalid_argument);
}

TEST (HRTF_mixer, more_input_channels_than_built_for_render_nothing)
{
    // Built for two channels but given three, for which the mixer has no state to render with. It
    // must leave out the whole block, not just the third channel.
    HRTF_mixer mixer (make_settings (8, 3, false), rate, 256, 2, database());
    const auto sources = make_sources (3, -1.0, 0.1, 0.0);
    const auto in = make_noise (3, 256);
    juce::AudioBuffer<float> out (2, 256);
    // Cleared first, so that a magnitude of exactly 0 shows that the call put no sound into the
    // output.
    out.clear();
    mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f());
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
}
} // namespace
