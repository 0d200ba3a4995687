#include "Frame_dispatch.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <thrift/protocol/TDebugProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "orvn_model/Wire_protocol.h"

namespace zk::network
{
void dispatch_frame (zk::orvane::model::OrvanePluginProcessor& processor, const uint8_t* body, std::size_t size)
{
    auto input = zk::orvane::model::make_reading_protocol (body, size);
    // Every call to a plug-in is oneway, so anything written here is an exception reply.
    auto written = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    auto output = std::make_shared<apache::thrift::protocol::TDebugProtocol> (written);
    processor.process (input, output, nullptr);
    if (written->available_read() > 0)
        throw std::runtime_error ("thrift protocol error: " + written->getBufferAsString());
}
} // namespace zk::network
