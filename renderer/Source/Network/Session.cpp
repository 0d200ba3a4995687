#include "Session.h"

#include <exception>

namespace networking
{
namespace
{
    std::string origin_of (const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol)
    {
        try
        {
            return protocol->getTransport()->getOrigin();
        }
        catch (const std::exception&)
        {
            return "unknown peer";
        }
    }
} // namespace

Session::Session (std::shared_ptr<apache::thrift::protocol::TProtocol> protocol)
    : client (protocol), peer (origin_of (protocol))
{
}
} // namespace networking
