/*
 * Keeps a table of source slots in memory and answers the handler's queries from it. The base
 * class reaches a slot through get_source; apply_source_diff and on_client_disconnected hand over
 * to the base class and add bookkeeping around that call, which tests read from the public
 * members.
 */
#include "Source_table_host.h"

#include <algorithm>

namespace networking::testing
{
namespace
{
    zk::orvane::model::Source empty_slot()
    {
        zk::orvane::model::Source source;
        source.name.assign (OrvaneRendererHandler::name_capacity, '\0');
        return source;
    }
} // namespace

Source_table_host::Source_table_host (std::size_t input_channels_)
    : input_channels (input_channels_), sources (max_sources, empty_slot())
{
}

std::size_t Source_table_host::get_num_input_channels()
{
    return std::min<std::size_t> (input_channels, max_sources);
}

zk::orvane::model::Source& Source_table_host::get_source (int slot)
{
    static Source outside;
    if (slot < 0 || slot >= max_sources)
    {
        // Reset on each call, so what a caller wrote to an out-of-range slot does not show in the
        // next answer.
        outside = Source();
        return outside;
    }
    return sources[static_cast<std::size_t> (slot)];
}

void Source_table_host::apply_source_diff (const SourceDiff& diff)
{
    if (keep_diff_senders)
        diff_senders.push_back (current_session != nullptr ? current_session->peer : std::string());
    // The base call can change the session's slot, so it is read before and after. When a diff
    // with a name, channel or colour moves a session from 2 to 5, slot 2 gets channel -1 and slot
    // 5 gets channel 5.
    const int before = current_session != nullptr ? current_session->source_index : -1;

    OrvaneRendererHandler::apply_source_diff (diff);

    const int after = current_session != nullptr ? current_session->source_index : -1;
    const bool identity_change = diff.__isset.name || diff.__isset.channel || diff.__isset.colour;
    if (identity_change && before >= 0 && before != after)
        get_source (before).channel = -1;
    if (after >= 0)
        get_source (after).channel = after;
}

void Source_table_host::on_client_disconnected (const protocol_ptr& protocol, const boost::system::error_code& error)
{
    ++disconnects;
    OrvaneRendererHandler::on_client_disconnected (protocol, error);
}

std::string Source_table_host::name_of (int slot)
{
    return std::string (get_source (slot).name.c_str());
}
} // namespace networking::testing
