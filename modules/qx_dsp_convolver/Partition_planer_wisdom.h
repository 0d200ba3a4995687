#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qx::dsp
{
// Costs measured by the micro-benchmarks, kept for the life of the process so that each
// (processor kind, size) is measured once. Planning may run on several threads at once
// (binaural renderers are built on the audio thread and by the recorder), so the maps
// are only touched while holding mutex.
class Partition_planer_wisdom
{
public:
    using Cost_map = std::map<std::pair<std::string, size_t>, double>;

    static Partition_planer_wisdom& instance();

    // Stores cost under (name, size), replacing an existing value. The caller holds mutex.
    static void set_cost (Cost_map& map, const std::string& name, size_t size, double cost);

    std::mutex mutex;
    Cost_map fft_costs;
    Cost_map complex_multiply_add_costs;
    Cost_map multiply_add_costs;

private:
    Partition_planer_wisdom() = default;
};
} // namespace qx::dsp
