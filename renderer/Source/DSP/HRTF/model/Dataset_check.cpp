/*
 * Every measurement of a loaded set is tested on its own and gets one flag, in dataset order; a
 * failure is logged with its first problem and does not stop the rest.
 */
#include "Dataset_check.h"

#include <cmath>

namespace
{
constexpr double largest_delay = 1.0; // seconds

const char* problem_of (const zk::orvane::model::hrtf::HRIR& hrir, int frames)
{
    const auto& position = hrir.position;
    if (!std::isfinite (position.azimuth) || !std::isfinite (position.elevation) || !std::isfinite (position.radius))
        return "non-finite position";
    // Written as negated range tests so that NaN, which fails every comparison, is rejected too.
    if (!(hrir.delay_left >= 0.0 && hrir.delay_left <= largest_delay) ||
        !(hrir.delay_right >= 0.0 && hrir.delay_right <= largest_delay))
        return "delay outside 0 .. 1 s";
    // The sum is widened so that a large start and count cannot overflow. With 1000 frames, start
    // 900 and count 100 just fit.
    if (hrir.sample_count <= 0 || hrir.sample_start < 0 ||
        static_cast<long long> (hrir.sample_start) + hrir.sample_count > frames)
        return "samples outside the sample data";
    return nullptr;
}
} // namespace

std::vector<bool> usable_hrirs (const HRTFDatabase::LoadedDataset& loaded, std::ostream& log)
{
    const auto& data = loaded.dataset.data;
    // Both ears need a channel; with fewer than two, zero frames makes every entry fail.
    const int frames = loaded.samples.getNumChannels() >= 2 ? loaded.samples.getNumSamples() : 0;
    std::vector<bool> usable (data.size(), false);
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        if (const char* problem = problem_of (data[i], frames))
            log << "HRIR " << i << " skipped: " << problem << " (start " << data[i].sample_start << ", count "
                << data[i].sample_count << ", " << frames << " frames)" << std::endl;
        else
            usable[i] = true;
    }
    return usable;
}
