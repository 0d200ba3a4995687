// First-order Ambisonics and binaural takes: the encoder's gains, its ramps, and takes decoded
// again (numpy projects the four channels onto horizontal directions).
#include <cmath>

#include <gtest/gtest.h>

#include "DSP/Exporter/Ambisonic_encoder.h"
#include "exporter/Exporter_test_support.h"

namespace
{
using namespace exporter_test;
using Gains = zk::Ambisonic_encoder::Gains;

TEST (Ambisonic_encoder, gains_follow_the_direction_and_distance_of_the_source)
{
    const float r = 1.0f / std::sqrt (2.0f);
    const float c30 = std::cos (juce::MathConstants<float>::pi / 6.0f);
    const float s30 = 0.5f;
    struct Case
    {
        const char* name;
        // The rows fix the axes: x points right, y up, and -z ahead, so a source at the left has a
        // negative x but a positive Y gain.
        Vec3f p;
        double volume_attenuation;
        Gains expected; // W, Y, Z, X
    };
    const std::vector<Case> cases{
        {"front", {0.0f, 0.0f, -1.0f}, 0.0, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"left", {-1.0f, 0.0f, 0.0f}, 0.0, {1.0f, 1.0f, 0.0f, 0.0f}},
        {"right", {1.0f, 0.0f, 0.0f}, 0.0, {1.0f, -1.0f, 0.0f, 0.0f}},
        {"back", {0.0f, 0.0f, 1.0f}, 0.0, {1.0f, 0.0f, 0.0f, -1.0f}},
        {"up", {0.0f, 1.0f, 0.0f}, 0.0, {1.0f, 0.0f, 1.0f, 0.0f}},
        {"azimuth 45 to the left", {-r, 0.0f, -r}, 0.0, {1.0f, r, 0.0f, r}},
        {"azimuth 30 elevation 30", {-s30 * c30, s30, -c30 * c30}, 0.0, {1.0f, s30 * c30, s30, c30 * c30}},
        // No direction: atan2 (0, -0) puts it behind, with the full gain.
        {"origin", {0.0f, 0.0f, 0.0f}, 1.0, {1.0f, 0.0f, 0.0f, -1.0f}},
        {"attenuation 1 at distance 1 halves", {0.0f, 0.0f, -1.0f}, 1.0, {0.5f, 0.0f, 0.0f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        // The last argument is the overall gain, kept at 1 so that the distance alone scales the
        // result. At the origin the distance is 0, so attenuation 1 takes nothing away.
        const auto g = zk::Ambisonic_encoder::gains_for (c.p, 1.0, c.volume_attenuation, 1.0f);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (g[k], c.expected[k], 1e-5f) << c.name << " channel " << k;
        // The three directional gains together carry as much as W, whatever the direction or
        // distance. For azimuth 30 and elevation 30 that is 0.1875 + 0.25 + 0.5625 = 1.
        EXPECT_NEAR (g[1] * g[1] + g[2] * g[2] + g[3] * g[3], g[0] * g[0], 1e-5f) << c.name;
    }
    EXPECT_EQ (zk::Ambisonic_encoder::gains_for ({std::nanf (""), 0.0f, 0.0f}, 1.0, 0.0, 1.0f), Gains{})
        << "a non-finite position is silent";
}

TEST (Ambisonic_encoder, a_gain_change_is_ramped_over_one_block_without_a_larger_step)
{
    zk::Ambisonic_encoder encoder;
    juce::AudioBuffer<float> in (1, 256), out (4, 256);
    in.clear();
    for (int i = 0; i < 256; ++i)
        in.setSample (0, i, 1.0f); // DC shows the gain itself
    auto sources = make_sources (1, 1);
    // Straight ahead, so that the W channel shows the bare gain.
    sources[0].position.x = 0.0;
    sources[0].position.z = -1.0;

    std::vector<float> w;
    // The blocks ramp from 0 to 1, hold, ramp down to 0.25, hold, and ramp up to 1 again. A ramp
    // starts at the old gain and reaches the new one at the first sample of the next block, which
    // is why the held blocks are checked at their first sample.
    for (const float gain : {1.0f, 1.0f, 0.25f, 0.25f, 1.0f})
    {
        out.clear();
        encoder.render (in, out, sources, Matrix44f(), gain);
        for (int i = 0; i < 256; ++i)
            w.push_back (out.getSample (0, i));
    }
    EXPECT_FLOAT_EQ (w[0], 0.0f) << "a new source fades in from silence";
    EXPECT_FLOAT_EQ (w[256], 1.0f);
    EXPECT_FLOAT_EQ (w[3 * 256], 0.25f);
    // The last sample is one step short of the target: 1 - 0.75 / 256 = 0.997.
    EXPECT_NEAR (w.back(), 1.0f, 1.0f / 256.0f);
    // The steepest ramp goes from 0 to 1 in 256 samples, so no step may be larger than 1 / 256,
    // block borders included.
    for (std::size_t i = 1; i < w.size(); ++i)
        EXPECT_LE (std::abs (w[i] - w[i - 1]), 1.0f / 256.0f + 1e-6f) << "sample " << i;
}

TEST (Ambisonic_encoder, sources_off_the_block_are_skipped_and_direct_outputs_are_encoded)
{
    zk::Ambisonic_encoder encoder;
    juce::AudioBuffer<float> in (2, 64), out (4, 64);
    for (int i = 0; i < 64; ++i)
        in.setSample (0, i, 1.0f), in.setSample (1, i, 1.0f);
    auto sources = make_sources (3, 3);
    // A source that also has a direct output must still be encoded. Were it left out, the sum
    // checked below would be 1 instead of 2.
    sources[1].direct_output_channel = 4;
    sources[2].channel = 7; // beyond the block
    for (auto& s : sources)
        s.position = {}, s.position.z = -1.0;
    encoder.render (in, out, sources, Matrix44f(), 1.0f);
    // The first render holds the fade-in of the new sources. Clearing it away leaves the second
    // render, where the gains are steady.
    out.clear();
    encoder.render (in, out, sources, Matrix44f(), 1.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 2.0f);
}

// Records a short take of noise on the first input channel through a whole exporter, for tests
// that read the file back. The host is declared before the exporter, which is built on it, and so
// outlives it; the folder outlives both.
class Spatial_take : public ::testing::Test
{
protected:
    void take (AudioExporter::RecordFrom mode, const std::vector<Source>& sources, const juce::File& file)
    {
        // The device is prepared and the record source chosen before the take starts, because both
        // decide what the file will hold.
        exporter.prepareToPlay (host.rate, 512);
        exporter.setRecordFrom (mode);
        exporter.startRecording (file, false, false, 24, 0);
        // A failed assertion here leaves only this helper, not the test that called it, so the
        // callers check the file themselves.
        ASSERT_TRUE (exporter.isRecording());
        juce::Random random (7);
        for (int b = 0; b < 100; ++b)
        {
            juce::AudioBuffer<float> in (host.input_channels, 512), out (2, 512);
            out.clear();
            in.clear();
            for (int i = 0; i < 512; ++i)
                in.setSample (0, i, random.nextFloat() * 0.5f - 0.25f);
            exporter.render (in, out, sources, Matrix44f(), Matrix44f(), 1.0f);
        }
        exporter.stopRecording();
    }

    Temporary_folder temp;
    Fake_host host;
    AudioExporter exporter{host};
};

TEST_F (Spatial_take, a_first_order_take_decodes_loudest_in_the_direction_of_its_source)
{
    const float pi = juce::MathConstants<float>::pi;
    // Front, left, and between back and right: both signs of x and of z are covered.
    for (const int direction : {0, 2, 5})
    {
        SCOPED_TRACE (direction);
        // Direction d of eight lies at azimuth d * 45 degrees, counter-clockwise from the front.
        const float azimuth = static_cast<float> (direction) * pi / 4.0f;
        auto sources = make_sources (1);
        sources[0].position.x = -std::sin (azimuth) * 0.8;
        sources[0].position.y = 0.0;
        sources[0].position.z = -std::cos (azimuth) * 0.8;
        const auto file = temp.folder.getChildFile ("Ambi" + juce::String (direction) + ".wav");
        take (AudioExporter::AMBISONICS, sources, file);
        auto reader = read_audio (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 4u);

        // Walks the chunks to the data, turns the 24-bit samples into signed numbers and points a
        // cardioid beam in eight directions. Its gain is 1 towards the source, 0.85 at 45 degrees
        // beside it and 0 behind, so the loudest beam names the direction.
        const auto script = juce::String (R"(
import sys, struct, numpy as np
data = open(sys.argv[1], 'rb').read()
offset = 12
while data[offset:offset + 4] != b'data':
    offset += 8 + struct.unpack('<I', data[offset + 4:offset + 8])[0]
size = struct.unpack('<I', data[offset + 4:offset + 8])[0]
raw = np.frombuffer(data[offset + 8:offset + 8 + size], dtype=np.uint8).reshape(-1, 3)
samples = (raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16))
samples = np.where(samples >= 1 << 23, samples - (1 << 24), samples).reshape(-1, 4) / float(1 << 23)
W, Y, Z, X = samples.T
energies = []
for d in range(8):
    a = d * np.pi / 4
    beam = 0.5 * W + 0.5 * (np.cos(a) * X + np.sin(a) * Y)
    energies.append(float(np.sum(beam * beam)))
print(int(np.argmax(energies)))
)");
        const auto script_file = temp.folder.getChildFile ("decode.py");
        script_file.replaceWithText (script);
        const auto result = run ({"/usr/bin/python3", script_file.getFullPathName(), file.getFullPathName()});
        EXPECT_EQ (result.second, std::to_string (direction) + "\n");
    }
}

TEST_F (Spatial_take, a_binaural_take_has_two_channels_and_a_source_at_the_left_is_louder_on_the_first)
{
    host.binaural = true;
    auto sources = make_sources (1);
    sources[0].position.x = -1.0;
    sources[0].position.z = 0.0;
    const auto file = temp.folder.getChildFile ("Binaural.wav");
    take (AudioExporter::BINAURAL, sources, file);
    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    juce::AudioBuffer<float> read (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&read, 0, read.getNumSamples(), 0, true, true);
    const float left = read.getRMSLevel (0, 0, read.getNumSamples());
    const float right = read.getRMSLevel (1, 0, read.getNumSamples());
    EXPECT_GT (left, 0.0f);
    // A factor of 1.5 is about 3.5 dB, enough to tell a swapped or centred image from a source at
    // the left.
    EXPECT_GT (left, 1.5f * right);
}
// Making the binaural renderer is a good part of a start: a device starts without one unless
// binaural is chosen, and choosing it makes it before the choice takes effect, once.
TEST_F (Spatial_take, the_binaural_renderer_is_made_only_when_binaural_is_chosen)
{
    host.binaural = true;
    exporter.prepareToPlay (host.rate, 512);
    exporter.setRecordFrom (AudioExporter::CHANNEL_BASED);
    exporter.setRecordFrom (AudioExporter::AMBISONICS);
    EXPECT_EQ (host.binaural_made, 0);

    exporter.setRecordFrom (AudioExporter::BINAURAL);
    EXPECT_EQ (host.binaural_made, 1);
    exporter.setRecordFrom (AudioExporter::OBJECT_BASED);
    // Leaving binaural and coming back must find the renderer made before.
    exporter.setRecordFrom (AudioExporter::BINAURAL);
    EXPECT_EQ (host.binaural_made, 1) << "kept while the device runs";

    // Binaural is still the choice at this restart, so the renderer is made here, without another
    // call to setRecordFrom.
    exporter.prepareToPlay (host.rate, 256);
    EXPECT_EQ (host.binaural_made, 2) << "a device starting with binaural chosen makes its own";
}
} // namespace
