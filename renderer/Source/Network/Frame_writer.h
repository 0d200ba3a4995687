#pragma once

#include <memory>
#include <string>

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TBufferTransports.h>

namespace networking
{
// Encodes oneway calls to plug-ins as whole frames (length prefix included), exactly as
// their client would send them, with one buffer and protocol kept from call to call:
// forwards are encoded thousands of times a second. Only the frame itself is allocated.
class Frame_writer
{
public:
    Frame_writer();

    // The method's name is kept by the caller: a name made for each frame would be allocated
    // for each frame.
    template <typename Arguments>
    std::shared_ptr<const std::string> oneway (const std::string& method, const Arguments& arguments)
    {
        begin (method);
        arguments.write (protocol.get());
        return finish();
    }

private:
    void begin (const std::string& method);
    std::shared_ptr<const std::string> finish();

    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> sink;
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
};
} // namespace networking
