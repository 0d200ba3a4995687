/*
 * Gives the link's own close reasons a Boost error category, so that they travel as ordinary error
 * codes beside those of the socket. An enum value becomes a code through make_error_code, and the
 * category turns the number back into text when the code is logged.
 */
#include "link_error.h"

#include <string>

namespace vintrel::networking
{
namespace
{
    class link_error_category_impl : public boost::system::error_category
    {
    public:
        const char* name() const noexcept override { return "plug-in link"; }

        std::string message (int value) const override
        {
            // Without a default label the compiler can warn when a new reason has no text here.
            switch (static_cast<link_error> (value))
            {
            case link_error::empty_frame:
                return "Empty frame";
            case link_error::frame_too_large:
                return "Frame too large";
            case link_error::undecodable_frame:
                return "Undecodable frame";
            case link_error::write_queue_full:
                return "Peer does not read its messages";
            case link_error::too_many_sessions:
                return "Too many plug-in connections";
            case link_error::link_memory_full:
                return "The link holds as much data as it may";
            case link_error::unexpected_message_type:
                return "Message is neither a call nor a oneway call";
            case link_error::frame_timeout:
                return "Frame not completed in time";
            case link_error::idle_timeout:
                return "Idle without a claim";
            case link_error::peer_not_answering:
                return "Peer stopped answering";
            }
            // Reached for a number that is no enumerator, such as 0.
            return "Unknown plug-in link error";
        }
    };
} // namespace

const boost::system::error_category& link_error_category()
{
    // Codes compare equal only within the same category object, so everyone must get this one
    // instance.
    static const link_error_category_impl category;
    return category;
}

boost::system::error_code make_error_code (link_error error)
{
    return {static_cast<int> (error), link_error_category()};
}
} // namespace vintrel::networking
