/*
 * Turns model objects into serialised bytes, back again, and into printed text, so that tests can
 * compare the wire form with hand-written byte lists.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gen-cpp/hrtf_types.h>
#include <gen-cpp/orvane_types.h>
#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>

#include "orvn_model/Model_serialisation.h"

namespace orvn_test
{
using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of (const std::string& text)
{
    return Bytes (text.begin(), text.end());
}

template <typename T> Bytes encode (const T& object)
{
    return bytes_of (zk::orvane::model::to_string (object));
}

template <typename T> T decode (const Bytes& bytes)
{
    return zk::orvane::model::from_memory<T> (bytes.data(), static_cast<uint32_t> (bytes.size()));
}

template <typename T> std::string text_of (const T& object)
{
    // printTo writes to a stream and returns no string, so the text is collected here first.
    std::ostringstream stream;
    object.printTo (stream);
    return stream.str();
}
} // namespace orvn_test
