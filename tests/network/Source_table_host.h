#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Network/OrvaneRendererHandler.h"

namespace networking::testing
{
// Stands in for the audio processor: owns 256 source slots with fixed 128-byte names,
// answers the handler's queries and frees a session's previous slot as the processor does.
class Source_table_host : public OrvaneRendererHandler
{
public:
    explicit Source_table_host (std::size_t input_channels = 256);

    std::size_t get_num_input_channels() override;
    Source& get_source (int slot) override;

    void apply_source_diff (const SourceDiff& diff) override;
    void on_client_disconnected (const protocol_ptr& protocol, const boost::system::error_code& error) override;

    // The visible name of a slot (the text before the NUL fill).
    std::string name_of (int slot);

    std::size_t input_channels;
    std::vector<Source> sources;

    // The peer of the session that was current for each diff, in order of arrival; a long
    // run turns this off, or the list would outgrow everything the link holds.
    std::vector<std::string> diff_senders;
    bool keep_diff_senders = true;
    std::size_t disconnects = 0;
};
} // namespace networking::testing
