#pragma once

#include <system_error>

#include <boost/system/error_code.hpp>

namespace vintrel::networking
{
// Why the link ended a connection on its own account (peer errors come from the socket).
enum class link_error
{
    empty_frame = 1,
    frame_too_large,
    undecodable_frame,
    write_queue_full,
    too_many_sessions,
    link_memory_full,
    unexpected_message_type,
    frame_timeout,
    idle_timeout,
    peer_not_answering
};
// How many there are: keep it the value of the last.
constexpr int link_error_count = static_cast<int> (link_error::peer_not_answering);

const boost::system::error_category& link_error_category();

boost::system::error_code make_error_code (link_error error);
} // namespace vintrel::networking

namespace boost::system
{
template <> struct is_error_code_enum<vintrel::networking::link_error> : std::true_type
{
};
} // namespace boost::system
