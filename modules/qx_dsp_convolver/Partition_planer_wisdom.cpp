/*
 * Creates the process-wide store on first use, which C++ makes thread-safe, and writes costs into
 * its maps.
 */
#include "Partition_planer_wisdom.h"

namespace qx::dsp
{
Partition_planer_wisdom& Partition_planer_wisdom::instance()
{
    static Partition_planer_wisdom wisdom;
    return wisdom;
}

void Partition_planer_wisdom::set_cost (Cost_map& map, const std::string& name, size_t size, double cost)
{
    map[{name, size}] = cost;
}
} // namespace qx::dsp
