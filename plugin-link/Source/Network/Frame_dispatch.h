#pragma once

#include <cstddef>
#include <cstdint>

#include <gen-cpp/OrvanePlugin.h>

namespace zk::network
{
// Decodes one frame body from the renderer with the bounded reading protocol and calls
// the processor's handler. Throws std::runtime_error "thrift protocol error: ..." with
// the readable text of the reply when the processor answers (an unknown method), and
// lets Thrift's own exceptions for malformed bytes through.
void dispatch_frame (zk::orvane::model::OrvanePluginProcessor& processor, const uint8_t* body, std::size_t size);
} // namespace zk::network
