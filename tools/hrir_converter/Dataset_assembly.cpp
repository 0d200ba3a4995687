/*
 * Turns a measured set into the final dataset and its two sample arrays. Each grid direction is
 * interpolated, rebuilt as a minimum-phase pair, shortened and faded, while its onset delays are
 * kept apart. Only when all directions are done is one common scale known, so the responses wait
 * unscaled until then. The last loop writes them out in sample order while the descriptions stay
 * in list order.
 */
#include "Dataset_assembly.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Grid_interpolator.h"
#include "Minimum_phase.h"
#include "Target_grid.h"

namespace orvn::hrir
{
namespace
{
    constexpr std::size_t transform_size = 4096;
    constexpr std::size_t shortest_response = 64;
    constexpr std::size_t longest_response = 128;
    constexpr std::size_t fade_length = 16;
    constexpr double kept_energy = 0.9999;
    // The set's loudest gain, at any frequency, direction and ear: +4 dB, so that a sine at -6 dBFS
    // reaches the ears at -2 dBFS at most. The measurements keep the ear canal's resonance (near
    // 3 kHz), which is where that peak lies.
    constexpr double loudest_gain = 1.5848931924611136;
    constexpr double peak_level = 0.95; // headroom below full scale for the 16-bit samples

    const char* const citation =
        "Measurements of the KEMAR dummy head (normal pinna) by Bill Gardner and Keith Martin, MIT Media Lab, 1994: "
        "W. G. Gardner and K. D. Martin, HRTF Measurements of a KEMAR Dummy-Head Microphone, "
        "MIT Media Lab Perceptual Computing Technical Report #280, 1994. "
        "Interpolated onto a 15-degree grid as minimum-phase filters; the interaural time difference is "
        "carried by the per-ear delays.";

    // Taps holding kept_energy of the energy of the longer ear, within the allowed range.
    std::size_t response_length (const std::array<std::vector<double>, 2>& ears)
    {
        std::size_t length = shortest_response;
        for (const auto& ear : ears)
        {
            double total = 0.0;
            for (std::size_t n = 0; n < longest_response; ++n)
                total += ear[n] * ear[n];
            double sum = 0.0;
            std::size_t n = 0;
            while (n < longest_response && sum < kept_energy * total)
            {
                sum += ear[n] * ear[n];
                ++n;
            }
            length = std::max (length, n + fade_length / 2);
        }
        return std::min (length, longest_response);
    }

    // Scales the last 16 taps by a falling half cosine; the response must have at least that many.
    // The divisor is 17, so the factors run from about 0.99 to about 0.01 and no tap is wasted on
    // exactly 1 or 0.
    void fade_out (std::vector<double>& response)
    {
        const std::size_t length = response.size();
        for (std::size_t i = 0; i < fade_length; ++i)
        {
            const double phase = (static_cast<double> (i) + 1.0) / (static_cast<double> (fade_length) + 1.0);
            response[length - fade_length + i] *= 0.5 * (1.0 + std::cos (M_PI * phase));
        }
    }
} // namespace

Converted_set assemble_dataset (const Measured_set& measured)
{
    // Written as a negation so that a NaN rate is refused as well as zero or a negative one.
    if (measured.measurements.empty() || !(measured.sample_rate > 0.0))
        throw std::runtime_error ("the measured set is empty");

    Minimum_phase transform (transform_size);
    const Grid_interpolator interpolator (measured, transform);
    const auto grid = grid_in_list_order();

    std::vector<std::array<std::vector<double>, 2>> responses (grid.size());
    std::vector<std::array<double, 2>> delays (grid.size());
    double largest_delay = 0.0;
    for (std::size_t i = 0; i < grid.size(); ++i)
    {
        const Split_response split = interpolator.at (grid[i].azimuth, grid[i].elevation);
        std::array<std::vector<double>, 2> ears;
        for (std::size_t ear = 0; ear < 2; ++ear)
            ears[ear] = transform.response (split.magnitude[ear]);
        // Both ears share one length because a direction has a single sample_start and
        // sample_count for the two arrays.
        const std::size_t length = response_length (ears);
        for (auto& ear : ears)
        {
            ear.resize (length);
            // The fade works on the tail, so it has to follow the resize; the other way round the
            // cut would remove it.
            fade_out (ear);
        }
        responses[i] = std::move (ears);
        // Only the difference between the ears is kept: onsets of 30.0 and 42.5 samples become
        // delays of 0 and 12.5.
        const double earlier = std::min (split.onset[0], split.onset[1]);
        delays[i] = {split.onset[0] - earlier, split.onset[1] - earlier};
        largest_delay = std::max ({largest_delay, delays[i][0], delays[i][1]});
    }

    double peak = 0.0, loudest = 0.0;
    for (const auto& ears : responses)
        for (const auto& ear : ears)
        {
            for (double sample : ear)
                peak = std::max (peak, std::abs (sample));
            // Measured on the shortened and faded response, so the gain limit holds for the taps
            // that are stored.
            const auto gains = transform.magnitude (ear);
            loudest = std::max (loudest, *std::max_element (gains.begin(), gains.end()));
        }
    if (!(peak > 0.0) || !(loudest > 0.0))
        throw std::runtime_error ("the measured set is silent");
    // The gain decides; the samples' own peak only when it would overflow them.
    const double scale = std::min (loudest_gain / loudest, peak_level / peak);

    Converted_set result;
    auto& specs = result.dataset.specs;
    specs.sampleRate = measured.sample_rate;
    specs.filterType = "minimum phase";
    specs.subjectName = "KEMAR normal pinna";
    specs.database = "MIT KEMAR";
    specs.signalType = "maximum length sequence";
    specs.comments = citation;
    // One whole sample above the largest delay, as a bound for readers.
    specs.max_delay = (std::ceil (largest_delay) + 1.0) / measured.sample_rate;

    result.dataset.data.resize (grid.size());
    int position = 0;
    // The index addresses the description in list order, while position follows the order in which
    // samples are appended, so sample_start does not rise with the index.
    for (std::size_t index : grid_sample_order (grid))
    {
        auto& hrir = result.dataset.data[index];
        hrir.position.azimuth = grid[index].azimuth;
        hrir.position.elevation = grid[index].elevation;
        hrir.position.radius = 1.0;
        hrir.sample_start = position;
        // The cast cannot overflow, as response_length returns at most 128.
        hrir.sample_count = static_cast<int16_t> (responses[index][0].size());
        hrir.delay_left = delays[index][0] / measured.sample_rate;
        hrir.delay_right = delays[index][1] / measured.sample_rate;
        for (std::size_t ear = 0; ear < 2; ++ear)
            for (double sample : responses[index][ear])
                result.samples[ear].push_back (static_cast<float> (sample * scale));
        // Advances by one ear's count, since each ear has its own array and both grow in step.
        position += hrir.sample_count;
    }
    return result;
}
} // namespace orvn::hrir
