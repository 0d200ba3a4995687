/*
 * Collects readable error lines for setup values that are not finite or out of range.
 * find_invalid_setup_values walks the groups in order, checks each speaker and then the group's
 * own values, and uses the two label functions for the wording. It does not stop at the first
 * problem, so the user sees all of them at once.
 */
#include "Speaker_setup_validation.h"

#include <cmath>

namespace zk::orvane::model
{
namespace
{
    // How the setup panel names a speaker of each group.
    std::string speaker_label (std::size_t group, const std::string& name)
    {
        // The group index doubles as the Speaker_type value; any index other than SPEAKER and SUB
        // is worded as a direct output.
        switch (group)
        {
        case Speaker_type::SPEAKER:
            return "speaker named '" + name + "'";
        case Speaker_type::SUB:
            return "woofer named '" + name + "'";
        default:
            return "direct output named '" + name + "'";
        }
    }

    std::string group_label (std::size_t group)
    {
        switch (group)
        {
        case Speaker_type::SPEAKER:
            return "the speakers";
        case Speaker_type::SUB:
            return "the woofers";
        default:
            return "the direct outputs";
        }
    }
} // namespace

std::vector<std::string> find_invalid_setup_values (const Speaker_setup& setup)
{
    std::vector<std::string> errors;
    for (std::size_t index = 0; index < setup.groups.size(); ++index)
    {
        const auto& group = setup.groups[index];
        for (const auto& speaker : group.speakers)
        {
            const auto& p = speaker.position;
            // The checks are independent, so one speaker can add up to three lines.
            if (!std::isfinite (p.x) || !std::isfinite (p.y) || !std::isfinite (p.z))
                errors.push_back ("ERROR: " + speaker_label (index, speaker.name) + " has no valid position.\n");
            if (!std::isfinite (speaker.gain))
                errors.push_back ("ERROR: " + speaker_label (index, speaker.name) + " has no valid gain.\n");
            // -1 and 1023 pass, -2 and 1024 are reported.
            if (speaker.output_channel < -1 || speaker.output_channel > max_output_channel)
                errors.push_back ("ERROR: " + speaker_label (index, speaker.name) + " has no valid output channel (" +
                                  std::to_string (speaker.output_channel) + ").\n");
        }
        // Both frequencies share one line, even when both are invalid.
        if (!std::isfinite (group.lowcut_frequency) || !std::isfinite (group.highcut_frequency))
            errors.push_back ("ERROR: the crossover frequency of " + group_label (index) + " is not a valid number.\n");
        if (!std::isfinite (group.attenuation_factor))
            errors.push_back ("ERROR: the distance compensation of " + group_label (index) +
                              " is not a valid number.\n");
    }
    return errors;
}
} // namespace zk::orvane::model
