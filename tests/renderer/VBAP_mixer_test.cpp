/*
 * Checks the gains a speaker-panning mixer puts on its outputs, for two speakers, one speaker and
 * triangles of three. The fixture holds a mixer and the scene for the next block. A test sets up
 * speakers first, then sources, and renders blocks of constant ones, so that an output sample
 * reads directly as a gain. The mixer keeps a state per source channel between blocks and ramps to
 * new gains over one block, so steady values are read from the second block on. The later tests
 * feed broken values and maps, and replace the binaural renderer with a counting fake.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "DSP/Renderer/Panning_law.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "Mixer_test_support.h"
#include "geometry/Standard_layouts.h"

namespace
{
using namespace mixer_test;
using zk::VBAP_mixer;

// The square root of 1/2, the gain of a speaker that has half the weight. Two such speakers keep
// the total energy at 0.5 + 0.5 = 1.
constexpr float front_gain = 0.70710677f;
// 80 Hz and 16-sample blocks: 5 blocks per second, so positions follow at once.
constexpr float instant_rate = 80.0f;
constexpr int block = 16;

// The members below the mixer are handed to processBlock anew by each render call, so a test
// changes the scene simply by writing to them between two blocks. What survives from block to
// block lives in the mixer.
struct Mixer_fixture : ::testing::Test
{
    VBAP_mixer mixer;
    std::vector<Source> sources;
    // The origin suits the hand-made groups and the pair. Tests that hand other layouts to
    // set_speakers copy processed_speakers.center here before they place sources.
    Vec3f listener{};
    float master_gain = 1.0f;
    // The setup helpers build the channel map from this count and render sizes its buffer with it,
    // so change it before setting up speakers. Four leaves at least one output without a speaker
    // in the pair and the front triangle, where stray sound would show.
    int outputs = 4;

    // Renders one block of `in`, returns what the mixer added to a cleared output.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& in, bool binaural = false)
    {
        // A new AudioBuffer has undefined contents and the mixer adds to what it finds, so the
        // result means something only because the buffer is cleared first.
        juce::AudioBuffer<float> out (outputs, in.getNumSamples());
        out.clear();
        mixer.processBlock (in, out, sources, Matrix44f{}, Matrix44f{}, listener, master_gain, binaural);
        return out;
    }

    // Two input channels carry the constant 1, so sources on channels 0 and 1 have a signal and an
    // output sample equals the sum of the gains sent there at that moment.
    juce::AudioBuffer<float> render_dc (int samples = block) { return render (filled (2, samples, 1.0f)); }

    // A pair of given speakers, right one first: the mixer sorts them left first.
    void use_pair()
    {
        mixer.sample_rate = instant_rate;
        mixer.set_speakers (
            {speaker ("Right", {1, 0, 0}, 1), speaker ("Left", {-1, 0, 0}, 0)}, straight_map (outputs), true);
    }

    // A hand-made group: the speakers as given and processed, and these triangles.
    void use_group (const std::vector<Speaker>& speakers, const std::vector<std::array<std::size_t, 3>>& corners)
    {
        // Bypasses set_speakers, so the rate and the channel map, which that call would otherwise
        // receive, are set by hand here.
        mixer.sample_rate = instant_rate;
        mixer.output_channel_map = straight_map (outputs);
        zk::orvane::model::Processed_speakers group;
        group.input_speakers = speakers;
        group.speakers = speakers;
        // The corner triples index this list, so it has to keep the order of the speakers: corner
        // 2 is both speakers[2] and points[2].
        std::vector<Vec3f> points;
        for (const auto& s : speakers)
            points.emplace_back (s.position.x, s.position.y, s.position.z);
        for (const auto& c : corners)
            group.triangles.emplace_back (c[0], c[1], c[2], points);
        mixer.set_processed_speakers (std::move (group));
    }

    // One triangle in the plane z = -1 facing the front, corners on outputs 0, 1, 2.
    void use_front_triangle()
    {
        // The corner order matters, because a triangle is hit from one side only. In this order a
        // ray from far in front that runs back towards the listener, in the direction +z, is a
        // hit.
        use_group ({speaker ("A", {-1, -1, -1}, 0), speaker ("B", {0, 1, -1}, 1), speaker ("C", {1, -1, -1}, 2)},
                   {{0, 1, 2}});
    }

    // Uses EXPECT_TRUE because googletest's fatal assertions work only in functions returning
    // void; after a failure the state is still asked for. The result is a reference, so a test can
    // also write into the mixer's state through it.
    VBAP_mixer::Source_runtime_state& state_of (int channel)
    {
        EXPECT_TRUE (mixer.has_state (channel)) << "channel " << channel;
        return mixer.state (channel);
    }
};

// --- two given speakers ---------------------------------------------------------

struct Pair_case
{
    // The source position, at distance 1 from the listener. The two gains below are the expected
    // ones before the source gain and master gain are applied.
    Vec3f position;
    float left;
    float right;
};

// googletest finds this by argument-dependent lookup and uses it in failure messages, so it has to
// stay in the namespace of the type it prints. The other PrintTo functions here work the same way.
void PrintTo (const Pair_case& c, std::ostream* os)
{
    *os << "source at " << c.position.x << " " << c.position.y << " " << c.position.z;
}

// Mixer_fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
struct Pair_panning : Mixer_fixture, ::testing::WithParamInterface<Pair_case>
{
};

TEST_P (Pair_panning, Pans_by_the_horizontal_angle)
{
    use_pair();
    master_gain = 0.8f;
    sources = {source_on (0, GetParam().position, 0.5)};
    // The first block ramps up from silence and is thrown away. The second starts at the gains
    // already reached, so all of its samples can be compared with one constant.
    render_dc();
    const auto out = render_dc();
    // Master gain 0.8 times source gain 0.5. A source straight ahead thus gives 0.7071 * 0.4,
    // about 0.283, on both outputs.
    const float g = 0.4f;
    for (int i = 0; i < block; ++i)
    {
        EXPECT_NEAR (out.getSample (0, i), GetParam().left * g, 1e-6f) << i;
        EXPECT_NEAR (out.getSample (1, i), GetParam().right * g, 1e-6f) << i;
    }
    // Compared exactly, because an output without a speaker should have nothing added to it, not
    // even rounding noise.
    EXPECT_EQ (out.getMagnitude (2, 0, block), 0.0f);
}

// A source behind the listener pans like one in front, and one straight overhead, which has no
// horizontal direction at all, falls in the middle. The two sides put all of the sound on one
// speaker.
INSTANTIATE_TEST_SUITE_P (Directions,
                          Pair_panning,
                          ::testing::Values (Pair_case{{0, 0, -1}, front_gain, front_gain},
                                             Pair_case{{-1, 0, 0}, 1.0f, 0.0f},
                                             Pair_case{{1, 0, 0}, 0.0f, 1.0f},
                                             Pair_case{{0, 0, 1}, front_gain, front_gain},
                                             Pair_case{{0, 1, 0}, front_gain, front_gain}));

TEST_F (Mixer_fixture, Pair_attenuates_by_distance_from_the_origin)
{
    use_pair();
    // On the left speaker itself, so panning contributes a gain of 1 and distance alone decides
    // the result. At r = 1 and attenuation 1 that is 1 / (1 + 1) = 0.5.
    sources = {source_on (0, {-1, 0, 0})};
    sources[0].__set_volume_attenuation (1.0);
    render_dc();
    const auto out = render_dc();
    EXPECT_NEAR (out.getSample (0, block - 1), 0.5f, 1e-6f);
}

// --- gain ramps -----------------------------------------------------------------

TEST_F (Mixer_fixture, A_new_source_fades_in_over_the_block)
{
    use_pair();
    // The target gain of the left output is 1, so sample i should read i / 16: exactly 0 at the
    // start and 15/16 at the end. The full gain is first reached at the start of the next block.
    sources = {source_on (0, {-1, 0, 0})};
    const auto out = render_dc();
    for (int i = 0; i < block; ++i)
        EXPECT_NEAR (out.getSample (0, i), static_cast<float> (i) / block, 1e-6f) << i;
}

class Ramp_samples : public Mixer_fixture, public ::testing::WithParamInterface<int>
{
};

// An impulse at sample k lets through the gain of that one moment, so each parameter reads one
// point of the ramp while the source jumps from the front to the left speaker.
TEST_P (Ramp_samples, Move_each_channel_linearly_from_its_old_to_its_new_gain)
{
    use_pair();
    sources = {source_on (0, {0, 0, -1})};
    render_dc();
    // At the fixture's low rate the smoothed position reaches the new place within one block, so
    // the next block ramps straight to the final gains.
    sources[0].__set_position (position_of ({-1, 0, 0}));

    const int k = GetParam();
    const auto out = render (impulse (1, block, k));
    // The position on the ramp, from 0 to 15/16. For k = 8 it is 0.5, which gives 0.7071 + 0.2929
    // * 0.5 = 0.854 on the left and 0.354 on the right.
    const float t = static_cast<float> (k) / block;
    EXPECT_NEAR (out.getSample (0, k), front_gain + (1.0f - front_gain) * t, 1e-6f);
    EXPECT_NEAR (out.getSample (1, k), front_gain * (1.0f - t), 1e-6f);
    for (int i = 0; i < block; ++i)
    {
        // Gains only scale the input, so samples where the input is zero must stay exactly zero:
        // nothing is delayed or smeared.
        if (i != k)
        {
            EXPECT_EQ (out.getSample (0, i), 0.0f) << i;
        }
    }
}

// The first and last samples catch a ramp that is off by one at either end; the others lie next to
// the start and around the middle.
INSTANTIATE_TEST_SUITE_P (Impulses, Ramp_samples, ::testing::Values (0, 1, 7, 8, 15));

// --- triangles ------------------------------------------------------------------

TEST_F (Mixer_fixture, Triangle_gains_follow_the_barycentric_weights)
{
    use_front_triangle();
    sources = {source_on (0, {0, 0, -1})};
    render_dc();
    const auto out = render_dc();
    // The hit point (0, 0, -1) has weights 1/4, 1/2, 1/4; the 1 mm enlargement
    // moves them by less than 0.002.
    EXPECT_NEAR (out.getSample (0, block - 1), zk::panning_law (0.25f), 2e-3f);
    // Corner B has weight 1/2, for which the panning law gives front_gain. The tolerance covers
    // the shift caused by the enlarged triangle.
    EXPECT_NEAR (out.getSample (1, block - 1), front_gain, 2e-3f);
    EXPECT_NEAR (out.getSample (2, block - 1), zk::panning_law (0.25f), 2e-3f);
    // An index into processed_speakers.triangles, which holds a single triangle here.
    EXPECT_EQ (state_of (0).triangle_index, 0);
}

TEST_F (Mixer_fixture, A_source_towards_a_corner_drives_that_speaker_alone)
{
    use_front_triangle();
    // Just below the corner, so that the ray still passes inside the triangle. Height 0.99 between
    // -1 and 1 gives B the weight (0.99 + 1) / 2 = 0.995 and leaves 0.005 for the other two to
    // share.
    sources = {source_on (0, {0, 0.99f, -1}, 0.5)};
    render_dc();
    const auto out = render_dc();
    // Weights 0.0025, 0.995, 0.0025.
    EXPECT_NEAR (out.getSample (1, block - 1), 0.5f * zk::panning_law (0.995f), 1e-3f);
    // The neighbours are not cut off to zero near a corner. They keep the panning law's gain for
    // their small weight, here scaled by the source gain.
    EXPECT_NEAR (out.getSample (0, block - 1), 0.5f * zk::panning_law (0.0025f), 1e-3f);
}

TEST_F (Mixer_fixture, Triangle_seen_from_behind_is_never_hit)
{
    use_front_triangle();
    Vec3f weights{};
    // Search rays start far outside the shell and run inwards. This one starts at the same point
    // as the next but runs away from the triangle, so the triangle lies on its line and must still
    // be refused.
    const Rayf from_behind{{0, 0, -1024}, {0, 0, -1}};
    EXPECT_FALSE (mixer.does_intersect (mixer.processed_speakers.triangles[0], from_behind, weights));
    const Rayf from_front{{0, 0, -1024}, {0, 0, 1}};
    EXPECT_TRUE (mixer.does_intersect (mixer.processed_speakers.triangles[0], from_front, weights));
    // Comparisons with NaN are false, so an intersection test written only as rejections would let
    // this ray through. It has to come out as a miss.
    const Rayf not_a_number{{std::nanf (""), 0, -1024}, {0, 0, 1}};
    EXPECT_FALSE (mixer.does_intersect (mixer.processed_speakers.triangles[0], not_a_number, weights));
}

TEST_F (Mixer_fixture, The_previous_triangle_is_tried_first)
{
    // Two triangles over the same speakers: a scan would take the first.
    use_group ({speaker ("A", {-1, -1, -1}, 0), speaker ("B", {0, 1, -1}, 1), speaker ("C", {1, -1, -1}, 2)},
               {{0, 1, 2}, {1, 2, 0}});
    // Both triangles contain the hit point with the same weights, so only the starting point of
    // the search decides which one is reported.
    sources = {source_on (0, {0, 0, -1})};
    render_dc();
    EXPECT_EQ (state_of (0).triangle_index, 0);
    // Plants the second triangle as the last one found. If the scan began at the start of the
    // list, the next block would put 0 back.
    state_of (0).triangle_index = 1;
    render_dc();
    EXPECT_EQ (state_of (0).triangle_index, 1);
}

// A source that stays put keeps its gains from block to block without the panning being
// worked out again; a change of anything those gains depend on must still reach the output,
// exactly as a mixer that sees the changed scene from the start renders it.
TEST (VBAP_mixer_gains, A_steady_source_follows_a_change_of_anything_its_gains_depend_on)
{
    // The inputs that may move the gains while the source position stays fixed. The defaults
    // describe the plain scene from which each case starts.
    struct Scene
    {
        double source_gain = 1.0;
        double volume_attenuation = 1.0;
        float master_gain = 1.0f;
        double attenuation_factor = 0.0;
        Matrix44f global{};
        Matrix44f room{};
    };
    struct Change
    {
        const char* what;
        std::function<void (Scene&)> apply;
    };
    // A turn of 0.3 radians, about 17 degrees, around the vertical axis. It is enough to shift the
    // weights visibly; the last two changes use it in different places.
    Matrix44f turned{};
    turned.columns = glm::rotate (glm::mat4 (1.0f), 0.3f, glm::vec3 (0.0f, 1.0f, 0.0f));
    const std::vector<Change> changes{
        {"source gain", [] (Scene& s) { s.source_gain = 0.5; }},
        {"volume attenuation", [] (Scene& s) { s.volume_attenuation = 2.0; }},
        {"master gain", [] (Scene& s) { s.master_gain = 0.25f; }},
        {"speaker distance compensation", [] (Scene& s) { s.attenuation_factor = 1.0; }},
        {"global transform", [turned] (Scene& s) { s.global = turned; }},
        {"source to room transform", [turned] (Scene& s) { s.room = turned; }},
    };
    // Speakers at several distances, so that their distance compensation matters.
    auto speakers = standard_layouts::dome_64();
    for (std::size_t i = 0; i < speakers.size(); ++i)
    {
        // Cycles through 1.00, 1.05, 1.10, 1.15 and 1.20, so neighbouring speakers differ in
        // distance. Speaker 7, for example, gets 1 + 0.05 * 2 = 1.10.
        const double scale = 1.0 + 0.05 * static_cast<double> (i % 5);
        // A reference into the speaker that is being moved. All three scaled coordinates are
        // computed before the setter runs, so none is scaled from a value already changed.
        auto& p = speakers[i].position;
        speakers[i].__set_position (position_of (
            {static_cast<float> (p.x * scale), static_cast<float> (p.y * scale), static_cast<float> (p.z * scale)}));
    }
    const int outputs = static_cast<int> (speakers.size());
    const auto in = filled (1, block, 1.0f);
    // Builds the source anew on each call, so a mixer can recognise a steady source only by its
    // channel and values, not by the identity of the object.
    auto render = [&] (VBAP_mixer& mixer, const Scene& scene)
    {
        // This factor is a member of the mixer and not an argument of processBlock, so a change
        // arrives between blocks without any call that announces it.
        mixer.attenuation_factor = scene.attenuation_factor;
        std::vector<Source> sources{source_on (0, {0.3f, 0.2f, -2.0f}, scene.source_gain)};
        sources[0].__set_volume_attenuation (scene.volume_attenuation);
        juce::AudioBuffer<float> out (outputs, block);
        out.clear();
        mixer.processBlock (
            in, out, sources, scene.global, scene.room, mixer.processed_speakers.center, scene.master_gain, false);
        return out;
    };
    // Both mixers of a case get the same speakers and rate, so they differ only in what they have
    // rendered before.
    auto make_mixer = [&]
    {
        auto mixer = std::make_unique<VBAP_mixer>();
        mixer->sample_rate = instant_rate;
        mixer->set_speakers (speakers, straight_map (outputs), true);
        return mixer;
    };
    for (const auto& change : changes)
    {
        // Declared inside the loop so that changes do not pile up: each case differs from the
        // plain scene in one thing.
        Scene scene;
        auto steady = make_mixer();
        juce::AudioBuffer<float> before;
        // The first block fades in and the following ones repeat the same scene, which brings the
        // mixer to the state where it may keep its gains. The last block is what the change is
        // measured against.
        for (int b = 0; b < 10; ++b)
            before = render (*steady, scene);
        change.apply (scene);
        auto fresh = make_mixer();
        // This mixer has only ever seen the changed scene, so it has no older gains to hold on to
        // and serves as the reference.
        for (int b = 0; b < 10; ++b)
            render (*fresh, scene);
        juce::AudioBuffer<float> changed, expected;
        // A ramp lasts one block, so after ten blocks both mixers have settled and their last
        // samples can be compared directly.
        for (int b = 0; b < 10; ++b)
        {
            changed = render (*steady, scene);
            expected = render (*fresh, scene);
        }
        // Guards the comparison below: if the change moved no output by more than 0.001, a mixer
        // that ignored it would pass as well.
        bool changed_anything = false;
        for (int ch = 0; ch < outputs; ++ch)
        {
            changed_anything = changed_anything ||
                               std::abs (changed.getSample (ch, block - 1) - before.getSample (ch, block - 1)) > 1e-3f;
            ASSERT_NEAR (changed.getSample (ch, block - 1), expected.getSample (ch, block - 1), 1e-6f)
                << change.what << ", output " << ch;
        }
        EXPECT_TRUE (changed_anything) << change.what << " made no difference: the case tests nothing";
    }
}

// The next triangle of a moving source is looked for among the neighbours of the last one
// first: it must be a triangle a full search would accept, with the same weights.
TEST (VBAP_mixer_gains, A_moving_source_finds_the_triangle_a_fresh_search_finds)
{
    VBAP_mixer mixer;
    mixer.set_speakers (standard_layouts::dome_64(), straight_map (64), true);
    const Vec3f listener = mixer.processed_speakers.center;
    // Carried from step to step, so each search can begin at the triangle of the step before. The
    // state called fresh is made anew in the loop and has no such hint.
    VBAP_mixer::Source_runtime_state moving;
    int changes = 0;
    // Matches no triangle index, so the first triangle found counts as one change.
    std::int64_t last = -1;
    for (int step = 0; step < 720; ++step)
    {
        // Half a degree per step, so 720 steps go once around the listener. The elevation
        // meanwhile swings between -0.6 and 0.6 radians almost six times, which takes the path
        // across many edges in different directions.
        const float azimuth = 0.0087266f * static_cast<float> (step);
        const float elevation = 0.6f * std::sin (0.05f * static_cast<float> (step));
        // Azimuth 0 looks along -z and grows towards +x. The vector has length 1.
        const Vec3f position{std::sin (azimuth) * std::cos (elevation),
                             std::sin (elevation),
                             -std::cos (azimuth) * std::cos (elevation)};
        zk::triangulation::Triangle found, reference;
        Vec3f weights{}, reference_weights{};
        VBAP_mixer::Source_runtime_state fresh;
        ASSERT_TRUE (mixer.find_tri_for_source (position, moving, Matrix44f{}, found, weights, listener)) << step;
        ASSERT_TRUE (mixer.find_tri_for_source (position, fresh, Matrix44f{}, reference, reference_weights, listener));
        // The same point on the shell: equal weight on every speaker (a corner of one triangle
        // and not of the other can only have a weight near 0, on a shared edge).
        std::map<std::size_t, float> by_speaker;
        for (int j = 0; j < 3; ++j)
        {
            // Adds the weights of one answer and subtracts those of the other, speaker by speaker;
            // a new map entry starts at 0. If one answer is 0.6, 0.4, 0 on speakers 1, 2, 3 and
            // the other 0.6, 0.4, 0 on 1, 2, 4, all four differences are 0 although the triangles
            // differ.
            by_speaker[found.indices[static_cast<std::size_t> (j)]] += weights[j];
            by_speaker[reference.indices[static_cast<std::size_t> (j)]] -= reference_weights[j];
        }
        for (const auto& [speaker, difference] : by_speaker)
            ASSERT_NEAR (difference, 0.0f, 2e-3f) << "step " << step << " speaker " << speaker;
        changes += moving.triangle_index != last ? 1 : 0;
        last = moving.triangle_index;
    }
    EXPECT_GT (changes, 20); // the path crosses many triangles
}

// A second search with the same question on the same state returns the first answer
// without searching; a change of any part of the question must search again and agree
// with a search on a fresh state.
TEST (VBAP_mixer_gains, A_repeated_search_answers_as_a_fresh_search_whatever_changed)
{
    VBAP_mixer mixer;
    mixer.set_speakers (standard_layouts::dome_64(), straight_map (64), true);
    const Vec3f centre = mixer.processed_speakers.center;
    const Vec3f front{0.2f, 0.3f, -1.0f};
    Matrix44f turned; // a quarter turn about the vertical axis
    // Only the four entries that mix x and z are written; the rest have to come from the default
    // matrix, which serves as the identity throughout these tests.
    turned (0, 0) = 0.0f;
    turned (0, 2) = 1.0f;
    turned (2, 0) = -1.0f;
    turned (2, 2) = 0.0f;
    turned.state = Matrix44f::orthogonal;
    struct Question
    {
        const char* name;
        Vec3f position;
        Matrix44f matrix;
        Vec3f listener;
    };
    // The order matters, since the kept state is asked these one after another. The second repeats
    // the first, the next three each change one part of the question before them, and the last
    // changes all parts back, so an answer remembered under the wrong key would show.
    const std::vector<Question> questions{
        {"the first question", front, Matrix44f{}, centre},
        {"the same question again", front, Matrix44f{}, centre},
        {"another position", Vec3f{-0.9f, 0.1f, 0.2f}, Matrix44f{}, centre},
        {"another matrix", Vec3f{-0.9f, 0.1f, 0.2f}, turned, centre},
        {"another listener", Vec3f{-0.9f, 0.1f, 0.2f}, turned, centre + Vec3f{-1.5f, 0.0f, 0.0f}},
        {"back to the first", front, Matrix44f{}, centre},
    };
    // One state for all questions, in contrast to the fresh one made for each question in the
    // loop.
    VBAP_mixer::Source_runtime_state kept;
    for (const auto& q : questions)
    {
        VBAP_mixer::Source_runtime_state fresh;
        zk::triangulation::Triangle found, reference;
        Vec3f weights{}, reference_weights{};
        ASSERT_TRUE (mixer.find_tri_for_source (q.position, kept, q.matrix, found, weights, q.listener)) << q.name;
        ASSERT_TRUE (mixer.find_tri_for_source (q.position, fresh, q.matrix, reference, reference_weights, q.listener));
        std::map<std::size_t, float> by_speaker;
        for (int j = 0; j < 3; ++j)
        {
            by_speaker[found.indices[static_cast<std::size_t> (j)]] += weights[j];
            by_speaker[reference.indices[static_cast<std::size_t> (j)]] -= reference_weights[j];
        }
        for (const auto& [speaker, difference] : by_speaker)
            EXPECT_NEAR (difference, 0.0f, 2e-3f) << q.name << ", speaker " << speaker;
    }
}

struct Merge_case
{
    const char* name;
    // Output channels of the triangle's three corners, in corner order. Equal numbers mean that
    // the corners share one output.
    std::vector<int> channels;
    // Expected final gain per output 0..2.
    std::function<std::array<float, 3> (const Vec3f& weights)> expected;
};

void PrintTo (const Merge_case& c, std::ostream* os)
{
    *os << c.name;
}

class Channel_merge : public Mixer_fixture, public ::testing::WithParamInterface<Merge_case>
{
};

// Weights of corners on one channel have to be added before the panning law is applied. The law is
// not linear, so adding the finished gains instead would give another level.
TEST_P (Channel_merge, Drives_a_shared_channel_once_with_the_summed_weight)
{
    const auto& c = GetParam();
    use_group ({speaker ("A", {-1, 0, -1}, c.channels[0]),
                speaker ("A copy", {0, 0.5, -1}, c.channels[1]),
                speaker ("A extruded", {1, -1, -1}, c.channels[2])},
               {{0, 1, 2}});
    // Chosen off centre so that the weights differ: about 0.275, 0.55 and 0.175. Swapping two
    // corners would therefore change the expected values. With A and the extruded corner on one
    // output, that output gets the law of 0.45.
    sources = {source_on (0, {-0.1f, 0.1f, -1})};
    render_dc();
    const auto out = render_dc();

    Vec3f weights{};
    // A copy, so the search below leaves the mixer's own state alone. Taking the weights from the
    // same search also includes the small shift from the enlarged triangle, which allows the tight
    // tolerance.
    auto state = state_of (0);
    zk::triangulation::Triangle hit;
    ASSERT_TRUE (mixer.find_tri_for_source ({-0.1f, 0.1f, -1}, state, Matrix44f{}, hit, weights, listener));
    // Weights in the triangle's corner order: A, A copy, A extruded.
    const auto expected = c.expected (weights);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR (out.getSample (channel, block - 1), expected[static_cast<std::size_t> (channel)], 1e-5f)
            << c.name << " output " << channel;
}

INSTANTIATE_TEST_SUITE_P (
    Speakers,
    Channel_merge,
    ::testing::Values (
        Merge_case{"speaker, copy and twin",
                   {0, 0, 0},
                   [] (const Vec3f&) {
                       // The three weights add up to 1, so the shared output plays at full gain
                       // wherever in the triangle the source is.
                       return std::array<float, 3>{1.0f, 0.0f, 0.0f};
                   }},
        Merge_case{"speaker and twin",
                   {0, 1, 0},
                   [] (const Vec3f& w) {
                       return std::array<float, 3>{zk::panning_law (w[0] + w[2]), zk::panning_law (w[1]), 0.0f};
                   }},
        Merge_case{"copy and twin",
                   {2, 1, 1},
                   [] (const Vec3f& w) {
                       // The first corner plays on output 2 here, so gains that followed corner
                       // order instead of the channel numbers would land on the wrong outputs.
                       return std::array<float, 3>{0.0f, zk::panning_law (w[1] + w[2]), zk::panning_law (w[0])};
                   }},
        Merge_case{
            "three channels",
            {0, 1, 2},
            [] (const Vec3f& w) {
                return std::array<float, 3>{zk::panning_law (w[0]), zk::panning_law (w[1]), zk::panning_law (w[2])};
            }}),
    [] (const auto& info) { return std::string ("case_") + std::to_string (info.index); });

TEST_F (Mixer_fixture, A_single_speaker_takes_every_direction_at_full_gain)
{
    mixer.sample_rate = instant_rate;
    const std::vector<Speaker> one{speaker ("Solo", {0, 0, 2}, 0)};
    mixer.set_speakers (one, straight_map (outputs), true);
    listener = mixer.processed_speakers.center;
    // The source stays on channel 0 throughout, so its state carries over from one direction to
    // the next and the gain must hold at 1 whichever way the source jumps.
    for (const Vec3f& direction : {Vec3f (0, 0, 1), Vec3f (1, 0, 0), Vec3f (0, 1, 0), Vec3f (-1, -0.5f, -1)})
    {
        sources = {source_on (0, listener + direction)};
        render_dc();
        const auto out = render_dc();
        EXPECT_NEAR (out.getSample (0, block - 1), 1.0f, 1e-5f);
        EXPECT_EQ (out.getMagnitude (1, 0, block), 0.0f);
    }
}

// --- speaker distance compensation -------------------------------------------

struct Compensation_case
{
    double factor;
    // Distance of the farthest speaker, to which the others are compared. Zero stands for no known
    // distance, and compensation is then left out.
    float max_distance;
    float near_gain;
    float far_gain;
};

void PrintTo (const Compensation_case& c, std::ostream* os)
{
    *os << "factor " << c.factor << " max " << c.max_distance;
}

class Speaker_compensation : public Mixer_fixture, public ::testing::WithParamInterface<Compensation_case>
{
};

TEST_P (Speaker_compensation, Turns_down_speakers_nearer_than_the_farthest)
{
    const auto& c = GetParam();
    // No triangles are needed, because speaker_gain is called directly. The speakers stand at
    // distances 1 and 2, and the far one has a gain of its own, 0.5.
    use_group ({speaker ("Near", {0, 0, -1}, 0), speaker ("Far", {0, 0, -2}, 1, 0.5)}, {});
    mixer.attenuation_factor = c.factor;
    // Written after the group is set up, so that the case's value is the one in force.
    mixer.max_speaker_distance = c.max_distance;
    // The near speaker is scaled by its distance over the largest one, raised to the factor: (1/2)
    // to the power 2 gives 0.25. For the far one the ratio is 1, so only its own gain of 0.5
    // remains.
    EXPECT_NEAR (mixer.speaker_gain (0, 1.0f), c.near_gain, 1e-6f);
    EXPECT_NEAR (mixer.speaker_gain (1, 1.0f), c.far_gain, 1e-6f);
    // The second argument is the weight. One half brings in the panning law, which multiplies the
    // compensated gain by front_gain.
    EXPECT_NEAR (mixer.speaker_gain (0, 0.5f), c.near_gain * front_gain, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Factors,
                          Speaker_compensation,
                          ::testing::Values (Compensation_case{0.0, 2.0f, 1.0f, 0.5f},
                                             Compensation_case{1.0, 2.0f, 0.5f, 0.5f},
                                             Compensation_case{2.0, 2.0f, 0.25f, 0.5f},
                                             Compensation_case{1.0, 0.0f, 1.0f, 0.5f}));

TEST_F (Mixer_fixture, Speaker_gain_of_an_unknown_speaker_is_zero)
{
    use_front_triangle();
    // The group has speakers 0 to 2, so these are the nearest invalid indices on both sides. A
    // corner without a speaker is stored as -1.
    EXPECT_EQ (mixer.speaker_gain (-1, 1.0f), 0.0f);
    EXPECT_EQ (mixer.speaker_gain (3, 1.0f), 0.0f);
}

TEST_F (Mixer_fixture, Triangle_path_attenuates_by_distance)
{
    use_front_triangle();
    sources = {source_on (0, {0, 0.99f, -1})};
    sources[0].__set_volume_attenuation (1.0);
    render_dc();
    const auto out = render_dc();
    // Distance of the source from the listener, about 1.407. The gain is divided by r + 1, about
    // 2.407, the same rule that halves the pair's gain at distance 1.
    const float r = std::sqrt (0.99f * 0.99f + 1.0f);
    EXPECT_NEAR (out.getSample (1, block - 1), zk::panning_law (0.995f) / (r + 1.0f), 1e-3f);
}

// --- idle counts ----------------------------------------------------------------

TEST_F (Mixer_fixture, Idle_counts_restart_when_addressed_and_saturate)
{
    use_pair();
    sources = {source_on (0, {0, 0, -1})};
    render_dc();
    // The pair drives outputs 0 and 1, whose counts are 0 in a block that writes to them. The
    // other two outputs have never had a speaker and start at the saturated value.
    EXPECT_EQ (mixer.channel_idle_blocks,
               (std::vector<int>{0, 0, VBAP_mixer::never_addressed, VBAP_mixer::never_addressed}));

    sources[0].__set_gain (0.0);
    render_dc(); // fades out: still addressed
    EXPECT_EQ (mixer.channel_idle_blocks[0], 0);
    // From here on the ramp to zero is over and nothing is written, so each block adds one to the
    // count of outputs 0 and 1.
    for (int k = 1; k <= 3; ++k)
    {
        render_dc();
        EXPECT_EQ (mixer.channel_idle_blocks[0], k);
        EXPECT_EQ (mixer.channel_idle_blocks[1], k);
        EXPECT_EQ (mixer.channel_idle_blocks[2], VBAP_mixer::never_addressed);
    }

    // One below the limit: the first block reaches it and the second must leave it there instead
    // of counting past it.
    mixer.channel_idle_blocks[1] = VBAP_mixer::never_addressed - 1;
    render_dc();
    render_dc();
    EXPECT_EQ (mixer.channel_idle_blocks[1], VBAP_mixer::never_addressed);
}

// --- sources the mixer leaves alone ------------------------------------------

struct Skipped_case
{
    // Input channel of the source. Negative means none, and 2 lies beyond the two channels that
    // render_dc supplies.
    int channel;
    // A value of 0 or more sends the source straight to an output, so the panner must leave it
    // alone; -1 means that it is panned.
    int direct_output;
};

void PrintTo (const Skipped_case& c, std::ostream* os)
{
    *os << "channel " << c.channel << " direct output " << c.direct_output;
}

class Skipped_sources : public Mixer_fixture, public ::testing::WithParamInterface<Skipped_case>
{
};

TEST_P (Skipped_sources, Add_nothing_and_get_no_state)
{
    use_pair();
    sources = {source_on (GetParam().channel, {0, 0, -1})};
    sources[0].__set_direct_output_channel (GetParam().direct_output);
    const auto out = render_dc();
    for (int c = 0; c < outputs; ++c)
        EXPECT_EQ (out.getMagnitude (c, 0, block), 0.0f);
    // Skipping has to happen before a state is made; a silent source that still took up a state
    // would fail here.
    EXPECT_EQ (mixer.live_state_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Sources,
                          Skipped_sources,
                          ::testing::Values (Skipped_case{-1, -1}, Skipped_case{0, 3}, Skipped_case{2, -1}));

// --- broken channel tables -----------------------------------------------------

struct Map_case
{
    int speaker_channel;
    std::vector<unsigned> map;
};

void PrintTo (const Map_case& c, std::ostream* os)
{
    *os << "speaker channel " << c.speaker_channel << ", map of " << c.map.size();
}

class Broken_maps : public Mixer_fixture, public ::testing::WithParamInterface<Map_case>
{
};

TEST_P (Broken_maps, Never_write_outside_the_buffers)
{
    use_front_triangle();
    // Damages the table after the triangle is built, so the hit itself still works and only the
    // way from corner B to an output is broken.
    mixer.processed_speakers.speakers[1].__set_output_channel (GetParam().speaker_channel);
    mixer.output_channel_map = GetParam().map;
    sources = {source_on (0, {0, 0, -1})};
    render_dc();
    const auto out = render_dc();
    // The other corners have to go on playing: a broken entry costs one speaker, not the whole
    // source.
    EXPECT_GT (out.getSample (0, block - 1), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, block), 0.0f);
    EXPECT_EQ (out.getMagnitude (3, 0, block), 0.0f);
}

// A speaker channel past the end of the map, a negative one, an entry marked as having no device
// output, and an entry pointing at output 17 when there are four.
INSTANTIATE_TEST_SUITE_P (Maps,
                          Broken_maps,
                          ::testing::Values (Map_case{9, {0, 1, 2}},
                                             Map_case{-2, {0, 1, 2}},
                                             Map_case{1, {0, VBAP_mixer::no_device_output, 2}},
                                             Map_case{1, {0, 17, 2}}));

// --- faults ---------------------------------------------------------------------

TEST_F (Mixer_fixture, A_source_that_leaves_every_triangle_fades_out_in_that_block)
{
    use_front_triangle();
    sources = {source_on (0, {0, 0.99f, -1})};
    render_dc();
    render_dc();
    const float gain = state_of (0).gains[1];
    ASSERT_GT (gain, 0.9f);

    // Behind the listener, where this group has no triangle, so the search fails and the gains
    // must go to zero.
    sources[0].__set_position (position_of ({0, 0, 1}));
    const auto out = render_dc();
    for (int i = 0; i < block; ++i)
        EXPECT_NEAR (out.getSample (1, i), gain * (1.0f - static_cast<float> (i) / block), 1e-6f) << i;
    // No corner and no gain is left over, so the next block has nothing to ramp from and starts
    // silent.
    EXPECT_EQ (state_of (0).vertex_indices, (std::array<int, 3>{-1, -1, -1}));
    EXPECT_EQ (state_of (0).gains, (std::array<float, 3>{}));

    const auto after = render_dc();
    for (int c = 0; c < outputs; ++c)
        EXPECT_EQ (after.getMagnitude (c, 0, block), 0.0f);

    // Back inside: fades in from silence.
    sources[0].__set_position (position_of ({0, 0.99f, -1}));
    const auto back = render_dc();
    EXPECT_EQ (back.getSample (1, 0), 0.0f);
    EXPECT_NEAR (back.getSample (1, block - 1), gain * (block - 1) / block, 1e-5f);
}

TEST_F (Mixer_fixture, An_empty_group_renders_nothing)
{
    // With no speakers there is neither a pair nor a triangle to pan between; the source has to
    // pass through without output.
    mixer.set_speakers ({}, straight_map (outputs), true);
    sources = {source_on (0, {0, 0, -1})};
    const auto out = render_dc();
    for (int c = 0; c < outputs; ++c)
        EXPECT_EQ (out.getMagnitude (c, 0, block), 0.0f);
}

TEST_F (Mixer_fixture, An_empty_block_returns_at_once)
{
    use_pair();
    sources = {source_on (0, {0, 0, -1})};
    render (juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (mixer.live_state_count(), 0u);
    // The counts are still unsized, so the return comes before any bookkeeping and a zero-length
    // block does not age the outputs.
    EXPECT_TRUE (mixer.channel_idle_blocks.empty());
}

TEST_F (Mixer_fixture, Sources_glide_in_from_the_origin_after_set_speakers)
{
    use_pair();
    // Has to follow use_pair, which sets the low rate at which positions jump. At this rate the
    // position approaches its target over many blocks.
    mixer.sample_rate = 48000.0f;
    sources = {source_on (0, {0, 0, -0.9f})};
    // 100 blocks of 512 samples are a little over one second, enough to arrive within 0.0001.
    for (int i = 0; i < 100; ++i)
        render_dc (512);
    EXPECT_NEAR (state_of (0).smoothed_position.current().z, -0.9f, 1e-4f);

    use_pair();
    mixer.sample_rate = 48000.0f;
    render_dc (512);
    // The first block of a new state still stands at the origin. The second has covered a ninth of
    // the way, 0.9 / 9 = 0.1, so the old position was really dropped.
    EXPECT_EQ (state_of (0).smoothed_position.current(), Vec3f (0.0f));
    render_dc (512);
    EXPECT_NEAR (state_of (0).smoothed_position.current().z, -0.1f, 1e-6f);
}

TEST_F (Mixer_fixture, A_state_is_created_on_the_first_live_block_and_kept_until_set_speakers)
{
    use_pair();
    // Only the source with a valid channel may create a state. States are found by input channel,
    // so it appears under 1 and not under the source's place in the list.
    sources = {source_on (1, {0, 0, -1}), source_on (-1, {0, 0, -1})};
    EXPECT_EQ (mixer.live_state_count(), 0u);
    render_dc();
    EXPECT_TRUE (mixer.has_state (1));
    EXPECT_FALSE (mixer.has_state (0));
    EXPECT_FALSE (mixer.has_state (-1));
    EXPECT_EQ (mixer.live_state_count(), 1u);
    const auto gains = state_of (1).gains;
    // Makes sure that the gains are not zero already, since the comparisons further down would
    // otherwise prove little.
    ASSERT_GT (gains[0] + gains[1], 0.0f);

    // Silent for a while: the state stays as it was.
    sources[0].__set_direct_output_channel (3);
    render_dc();
    EXPECT_TRUE (mixer.has_state (1));
    EXPECT_EQ (state_of (1).gains, gains);

    use_pair();
    EXPECT_EQ (mixer.live_state_count(), 0u);
    EXPECT_FALSE (mixer.has_state (1));

    // Created afresh, not carried over from before set_speakers.
    sources[0].__set_direct_output_channel (-1);
    // With a NaN position the block has nothing usable to store, so the zeros checked below are
    // those of a newly made state.
    sources[0].__set_position (position_of ({std::nanf (""), 0, -1}));
    render_dc();
    EXPECT_EQ (state_of (1).gains, (std::array<float, 3>{}));
    EXPECT_EQ (state_of (1).smoothed_position.current(), Vec3f (0.0f));
}

TEST_F (Mixer_fixture, A_source_beyond_the_state_table_is_skipped)
{
    use_pair();
    const int channel = VBAP_mixer::channel_capacity;
    sources = {source_on (channel, {0, 0, -1})};
    // The input has one channel more than the table, so the source does have a signal and it is
    // the table's limit that turns it away.
    const auto out = render (filled (channel + 1, block, 1.0f));
    for (int c = 0; c < outputs; ++c)
        EXPECT_EQ (out.getMagnitude (c, 0, block), 0.0f);
    EXPECT_FALSE (mixer.has_state (channel));
    EXPECT_EQ (mixer.live_state_count(), 0u);
}

struct Bad_value_case
{
    const char* name;
    // Damages either the source or the master gain; both are passed by reference so that one
    // signature serves all cases.
    std::function<void (Source&, float&)> spoil;
};

void PrintTo (const Bad_value_case& c, std::ostream* os)
{
    *os << c.name;
}

struct Bad_values : Mixer_fixture, ::testing::WithParamInterface<std::tuple<Bad_value_case, bool>>
{
    // Covers both panning paths: two speakers by angle, or a full layout through triangles.
    void use_layout (bool pair)
    {
        if (pair)
        {
            use_pair();
            return;
        }
        mixer.sample_rate = instant_rate;
        // Comes before set_speakers because the channel map is built from it, and render later
        // makes a buffer of this width.
        outputs = 12;
        mixer.set_speakers (standard_layouts::layout_7_1_4(), straight_map (outputs), true);
        listener = mixer.processed_speakers.center;
    }
};

bool all_finite (const juce::AudioBuffer<float>& out)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (!std::isfinite (out.getSample (c, i)))
                return false;
    return true;
}

TEST_P (Bad_values, Never_reach_an_output_and_leave_the_state_finite)
{
    const auto& [bad, pair] = GetParam();
    use_layout (pair);
    sources = {source_on (0, {0.3f, 0.1f, -1})};
    render_dc();
    const auto loudest_of = [this] (const juce::AudioBuffer<float>& out)
    {
        float loudest = 0.0f;
        for (int c = 0; c < outputs; ++c)
            loudest = std::max (loudest, out.getMagnitude (c, 0, block));
        return loudest;
    };
    // Level of a settled good block. It bounds the fade-out below and is what the source has to
    // return to at the end.
    const float loudest = loudest_of (render_dc());
    ASSERT_GT (loudest, 0.1f);

    bad.spoil (sources[0], master_gain);
    const auto out = render_dc();
    EXPECT_TRUE (all_finite (out)) << bad.name;
    // In the block with the bad value the old gains ramp to zero, and at the last sample 1/16 of
    // them is left. A loudest output of 0.8 may therefore still read 0.05 there.
    for (int c = 0; c < outputs; ++c)
        EXPECT_LE (std::abs (out.getSample (c, block - 1)), loudest / block + 1e-6f) << bad.name << " output " << c;
    const auto& state = state_of (0);
    for (const float g : state.gains)
        EXPECT_EQ (g, 0.0f) << bad.name;
    // A bad position must not enter the smoothing, since a NaN stored there would spoil each later
    // position computed from it.
    const auto p = state.smoothed_position.current();
    EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.z)) << bad.name;

    const auto silent = render_dc();
    EXPECT_TRUE (all_finite (silent)) << bad.name;

    // A good source on the same channel meets the state that went through the bad value. Full
    // level after two blocks shows that nothing bad stayed behind.
    sources = {source_on (0, {0.3f, 0.1f, -1})};
    master_gain = 1.0f;
    render_dc();
    const auto again = render_dc();
    EXPECT_NEAR (loudest_of (again), loudest, 1e-5f) << bad.name;
}

// At namespace scope, so the lambdas below can use both constants without capturing them.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Runs each bad value on both panning paths. The position 1e300 is finite as a double and exceeds
// the range of float, so a check made before the conversion would miss it.
INSTANTIATE_TEST_SUITE_P (
    Values,
    Bad_values,
    ::testing::Combine (
        ::testing::Values (
            Bad_value_case{"position NaN",
                           [] (Source& s, float&) {
                               s.__set_position (position_of ({nan, 0, -1}));
                           }},
            Bad_value_case{"position infinite",
                           [] (Source& s, float&) {
                               s.__set_position (position_of ({0, 0, -inf}));
                           }},
            Bad_value_case{"position beyond float", [] (Source& s, float&) { s.position.__set_x (1e300); }},
            Bad_value_case{"gain NaN", [] (Source& s, float&) { s.__set_gain (nan); }},
            Bad_value_case{"gain infinite", [] (Source& s, float&) { s.__set_gain (inf); }},
            Bad_value_case{"master gain NaN", [] (Source&, float& g) { g = nan; }},
            Bad_value_case{"master gain infinite", [] (Source&, float& g) { g = inf; }},
            Bad_value_case{"volume attenuation NaN", [] (Source& s, float&) { s.__set_volume_attenuation (nan); }}),
        ::testing::Bool()),
    [] (const auto& info)
    { return std::string (std::get<1> (info.param) ? "pair_" : "triangles_") + std::to_string (info.index); });

// --- binaural seam --------------------------------------------------------------

struct Fake_binaural : zk::Binaural_renderer
{
    zk::orvane::model::HRTFSettings settings;
    double rate;
    int block_size;
    // Points to a counter owned by the test, which has to outlive the mixer. Since it lies outside
    // the object, the count goes on when a rebuild replaces the renderer.
    int* renders;

    Fake_binaural (const zk::orvane::model::HRTFSettings& s, double r, int b, int* counter)
        : settings (s), rate (r), block_size (b), renders (counter)
    {
    }

    // The mixer's question whether this renderer can be kept. A difference in any of the three
    // values makes it ask the factory for a new one.
    bool is_built_for (const zk::orvane::model::HRTFSettings& s, double r, int b) const override
    {
        return s == settings && r == rate && b == block_size;
    }

    void render (const juce::AudioBuffer<float>&,
                 juce::AudioBuffer<float>& out,
                 const std::vector<Source>&,
                 const Matrix44f&,
                 float,
                 const Matrix44f&) override
    {
        ++*renders;
        // A mark the test can recognise in the output: it shows that the block came from the
        // renderer and not from speaker panning.
        out.setSample (0, 0, 1.0f);
    }
};

TEST (VBAP_mixer_binaural, Without_a_renderer_a_binaural_block_is_silent)
{
    VBAP_mixer mixer;
    EXPECT_EQ (mixer.hrtf_settings.dataset, "MIT-KEMAR-NRM") << "the model's default dataset";
    mixer.set_speakers ({speaker ("L", {-1, 0, 0}, 0), speaker ("R", {1, 0, 0}, 1)}, straight_map (2), true);
    const std::vector<Source> sources{source_on (0, {-1, 0, 0})};
    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    // The last argument asks for binaural output. With no factory given, the block stays silent
    // and does not fall back to panning, which would put this source on the left output.
    mixer.processBlock (filled (1, 64, 1.0f), out, sources, Matrix44f{}, Matrix44f{}, {}, 1.0f, true);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (mixer.hrtf_mixer, nullptr);
}

TEST (VBAP_mixer_binaural, The_renderer_is_rebuilt_when_its_settings_rate_or_block_change)
{
    // Both counters are declared before the mixer, which refers to them through the factory and
    // the renderers, so they are destroyed after it.
    int builds = 0;
    int renders = 0;
    VBAP_mixer mixer (
        [&] (const zk::orvane::model::HRTFSettings& s, double rate, int block_size)
        {
            ++builds;
            return std::make_unique<Fake_binaural> (s, rate, block_size, &renders);
        });
    mixer.set_speakers ({speaker ("L", {-1, 0, 0}, 0), speaker ("R", {1, 0, 0}, 1)}, straight_map (2), true);
    const std::vector<Source> sources{source_on (0, {-1, 0, 0})};
    const auto run = [&] (int samples)
    {
        juce::AudioBuffer<float> out (2, samples);
        out.clear();
        mixer.processBlock (filled (1, samples, 1.0f), out, sources, Matrix44f{}, Matrix44f{}, {}, 1.0f, true);
        return out;
    };

    EXPECT_EQ (run (64).getSample (0, 0), 1.0f);
    // Same settings, rate and block size, so the first renderer is used again and the build count
    // stays at 1.
    run (64);
    EXPECT_EQ (builds, 1);
    run (128);
    EXPECT_EQ (builds, 2);
    mixer.sample_rate = 48000.0f;
    run (128);
    EXPECT_EQ (builds, 3);
    mixer.hrtf_settings.__set_num_azimuths (16);
    run (128);
    EXPECT_EQ (builds, 4);
    // Two blocks of 64 samples and three of 128 were rendered, five in all, by four renderers in
    // turn.
    EXPECT_EQ (renders, 5);

    // A group of another size ignores the binaural request.
    mixer.set_speakers (standard_layouts::ring_5_0(), straight_map (5), true);
    // Still asks for binaural output, but the group now has five speakers instead of two, so the
    // mixer pans and the render count stays where it was.
    run (128);
    EXPECT_EQ (renders, 5);
}
} // namespace
