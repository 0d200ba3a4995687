#include "orvn_model/Model_serialisation.h"

#include <iostream>

namespace zk::orvane::model
{
void save_bytes (const std::string& bytes, const std::string& path, const zk::File_system_calls& calls)
{
    const auto fail = [&path] { throw std::runtime_error ("filed to save to " + path); };

    if (!juce::File::isAbsolutePath (path))
        fail();

    // Every write is checked (a buffered stream reports a short write only at flush,
    // which nobody sees), so a full disk never leaves a truncated file in place.
    const auto problem = zk::write_file_atomically (juce::File (path), bytes.data(), bytes.size(), calls);
    if (!problem.empty())
    {
        std::clog << problem << std::endl;
        fail();
    }
}
} // namespace zk::orvane::model
