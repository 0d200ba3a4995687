#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "orvn_model/Wire_protocol.h"
#include "zk_utils/Atomic_file.h"

// Byte strings and files made of one model struct in the binary protocol: no
// message envelope, no length, no trailer. Speaker setups (the processor state,
// "processor_state" and ".speaker_setup" files) and scene presets use this form.
namespace zk::orvane::model
{
template <typename T> std::string to_string (const T& object)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TMemoryBuffer> protocol (buffer);
    object.write (&protocol);
    return buffer->getBufferAsString();
}

// Decodes one struct from bytes that stay the caller's. Bytes after the struct's
// field stop are ignored; decoding errors reach the caller as Thrift exceptions.
template <typename T> T from_memory (const uint8_t* data, uint32_t size)
{
    auto protocol = make_reading_protocol (data, size);
    T object;
    object.read (protocol.get());
    return object;
}

// Writes bytes to a hidden temporary file beside the target and moves it over the
// target only once every byte is on disk, so a failed save leaves the old content.
// Throws std::runtime_error("filed to save to " + path) on any failure.
void save_bytes (const std::string& bytes,
                 const std::string& path,
                 const zk::File_system_calls& calls = zk::posix_file_system());

template <typename T> void save (const T& object, const std::string& path)
{
    save_bytes (to_string (object), path);
}
} // namespace zk::orvane::model
