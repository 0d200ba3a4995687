/*
 * The measured directions are thinned to a grid in two passes. The first collects the distinct
 * whole-degree elevations and azimuths of the candidates and picks evenly stepped values from
 * each; the second turns every candidate whose two angles were both picked into a speaker. Both
 * passes use the same candidate test, so a rejected measurement neither shapes the grid nor gets a
 * speaker.
 */
#include "Virtual_speakers.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <juce_core/juce_core.h>

namespace zk
{
namespace
{
    // The gain of every virtual speaker: -6 dB, computed in single precision.
    constexpr float virtual_speaker_gain = 0.5011872f;

    // Drops the fraction and wraps, so -30 becomes 330 and 360 becomes 0. Input below -360 would
    // stay negative.
    int normalised_azimuth (double azimuth)
    {
        return (static_cast<int> (azimuth) + 360) % 360;
    }

    // Every step-th element of the sorted values, from the first.
    std::set<int> every_step (const std::set<int>& values, std::size_t count, int wanted)
    {
        // The step must divide count evenly, so the divisor climbs from the wanted number to the
        // next one that does: 24 values with 7 wanted give divisor 8 and step 3. It stops at count
        // at the latest, which keeps everything, as with 13 values and 4 wanted.
        std::size_t step = 1;
        const auto target = static_cast<std::size_t> (std::max (wanted, 1));
        if (count > target)
        {
            std::size_t divisor = target;
            while (count % divisor != 0)
                ++divisor;
            step = count / divisor;
        }
        // The walk covers all values, even when count was rounded down: 13 elevations counted as
        // 12 with 6 wanted give step 2 and keep 7, the last one included.
        std::set<int> chosen;
        std::size_t position = 0;
        for (int value : values)
        {
            if (position % step == 0)
                chosen.insert (value);
            ++position;
        }
        return chosen;
    }

    std::string speaker_name (double azimuth, double elevation)
    {
        // The pattern is translated with its placeholders still in it, so one translation entry
        // serves every direction.
        const juce::String degree (juce::CharPointer_UTF8 ("\xc2\xb0"));
        return juce::translate ("{azimuth}" + degree + "|{elevation}" + degree)
            .replace ("{azimuth}", juce::String (static_cast<int> (azimuth)))
            .replace ("{elevation}", juce::String (static_cast<int> (elevation)))
            .toStdString();
    }
} // namespace

Virtual_speakers make_virtual_speakers (const orvane::model::hrtf::Dataset& dataset,
                                        const std::vector<bool>& usable,
                                        const orvane::model::HRTFSettings& settings)
{
    const bool negative = settings.use_negative_elevations;
    const auto& data = dataset.data;
    auto is_candidate = [&] (std::size_t i)
    { return i < usable.size() && usable[i] && (negative || data[i].position.elevation >= 0.0); };

    std::set<int> elevations, azimuths;
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        if (!is_candidate (i))
            continue;
        // Angles are compared as whole degrees: elevations 10.2 and 10.7 share one ring, and both
        // measurements can become speakers.
        elevations.insert (static_cast<int> (data[i].position.elevation));
        azimuths.insert (normalised_azimuth (data[i].position.azimuth));
    }
    // The elevation count is taken even, so that an odd ring (the pole) never decides the step.
    const auto grid_elevations = every_step (elevations, elevations.size() & ~std::size_t{1}, settings.num_elevations);
    const auto grid_azimuths = every_step (azimuths, azimuths.size(), settings.num_azimuths);

    Virtual_speakers result;
    result.listener_position = negative ? Vec3f (0.0f, 2.5f, 0.0f) : Vec3f (0.0f);
    // For a measured radius of 1, the smaller sphere around the raised listener puts a speaker
    // straight below at height 0.1 rather than below the floor.
    const double scale = negative ? 2.5 : 5.0;
    const auto& listener = result.listener_position;
    // The two angle sets are independent, so a grid point without a measurement simply gets no
    // speaker.
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        const auto& position = data[i].position;
        if (!is_candidate (i) || grid_elevations.count (static_cast<int> (position.elevation)) == 0 ||
            grid_azimuths.count (normalised_azimuth (position.azimuth)) == 0)
            continue;
        const double radius = position.radius * scale;
        const double azimuth = juce::degreesToRadians (position.azimuth);
        const double elevation = juce::degreesToRadians (position.elevation);

        // At radius 1 around the origin, azimuth 90 and elevation 0 land at (5, 0.1, 0), and
        // elevation 90 at (0, 5.1, 0).
        orvane::model::Speaker speaker;
        speaker.name = speaker_name (position.azimuth, position.elevation);
        // Azimuth 0 is straight ahead (-z), positive azimuths turn to the right (+x); the sphere sits 0.1 up.
        speaker.position.x = listener.x + radius * std::cos (elevation) * std::sin (azimuth);
        speaker.position.y = listener.y + radius * std::sin (elevation) + 0.1;
        speaker.position.z = listener.z - radius * std::cos (elevation) * std::cos (azimuth);
        speaker.gain = virtual_speaker_gain;
        speaker.output_channel = static_cast<int32_t> (result.speakers.size());
        speaker.extrude_to_bottom = false;
        result.speakers.push_back (speaker);
        // This is the index into the full dataset, skipped entries counted, and must be pushed
        // together with its speaker.
        result.hrir_index.push_back (static_cast<int> (i));
    }
    return result;
}
} // namespace zk
