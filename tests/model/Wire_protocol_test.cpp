/*
 * Feeds hand-built Thrift binary messages to the generated readers and checks that impossible
 * sizes, negative counts and deep nesting end in an exception. Most cases go through decode; the
 * last reads through make_binary_protocol, so the factory used for links is checked as well. Where
 * allocation matters, a helper compares counter readings around the failing decode.
 */
#include "model/Model_test_support.h"

#include <gmock/gmock.h>
#include <thrift/transport/TTransportException.h>

#include "common/Allocation_counter.h"

using namespace zk::orvane::model;
using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;
using orvn_test::Bytes;
using orvn_test::decode;

namespace
{
// Encodes the start of field 1 as a list: type 0x0F, two id bytes, the element type, then the
// count in big-endian order. No elements follow unless the caller appends them.
Bytes list_header (uint8_t element_type, uint32_t count)
{
    return {0x0F,
            0x00,
            0x01,
            element_type,
            uint8_t (count >> 24),
            uint8_t (count >> 16),
            uint8_t (count >> 8),
            uint8_t (count)};
}

template <typename T> std::size_t bytes_allocated_while_failing (const Bytes& bytes)
{
    // Hostile sizes must be refused before anything is reserved for them.
    const auto before = orvn_test::total_bytes_allocated();
    EXPECT_THROW (decode<T> (bytes), TException);
    // The difference also includes what throwing the exception allocates, so callers compare it
    // with 64 KiB instead of zero.
    return orvn_test::total_bytes_allocated() - before;
}
} // namespace

TEST (WireProtocol, list_counts_beyond_the_remaining_bytes_allocate_nothing)
{
    struct Case
    {
        const char* what;
        uint32_t count;
    };
    for (const auto& c : {Case{"slightly more", 40}, Case{"a million", 1'000'000}, Case{"max int", 0x7FFFFFFF}})
    {
        auto bytes = list_header (0x0C, c.count);
        bytes.resize (bytes.size() + 30, 0x00); // 30 empty sources at most
        EXPECT_LT (bytes_allocated_while_failing<ScenePreset> (bytes), 64u * 1024) << c.what;
    }
}

TEST (Checked_binary_protocol, list_counts_of_element_types_without_bytes_allocate_nothing)
{
    // Element types 0 (stop) and 1 (void) weigh nothing to the stock size check; counts up
    // to the container limit (2^20) then reach the reader's resize.
    for (const uint8_t element_type : {uint8_t (0x00), uint8_t (0x01), uint8_t (0x0C)})
        for (const uint32_t count : {1000u, 1'000'000u, 1u << 20})
        {
            // Nothing follows the header, so even a count of 1000 structs cannot be met.
            const auto bytes = list_header (element_type, count);
            EXPECT_LT (bytes_allocated_while_failing<ScenePreset> (bytes), 64u * 1024)
                << "element type " << int (element_type) << ", count " << count;
        }
}

TEST (WireProtocol, negative_and_oversized_lengths_are_protocol_errors)
{
    // The count is read as a signed 32-bit value, so 0xFFFFFFFF becomes -1.
    auto negative = list_header (0x0C, 0xFFFFFFFF);
    negative.push_back (0x00);
    try
    {
        decode<ScenePreset> (negative);
        FAIL();
    }
    catch (const TProtocolException& e)
    {
        EXPECT_EQ (e.getType(), TProtocolException::NEGATIVE_SIZE);
    }

    // A source name claiming 16 MiB.
    const Bytes long_name = {0x0B, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 'x', 0x00};
    EXPECT_LT (bytes_allocated_while_failing<Source> (long_name), 64u * 1024);
}

TEST (WireProtocol, nesting_beyond_the_recursion_limit_fails)
{
    // Unknown struct fields nested 100 deep inside a Position.
    Bytes bytes;
    for (int i = 0; i < 100; ++i)
        bytes.insert (bytes.end(), {0x0C, 0x00, 0x63});
    // One stop byte for each of the 100 nested structs and one for the Position itself: the
    // message is complete, so only its depth can make it fail.
    bytes.insert (bytes.end(), 101, 0x00);
    try
    {
        decode<Position> (bytes);
        FAIL();
    }
    catch (const TProtocolException& e)
    {
        EXPECT_EQ (e.getType(), TProtocolException::DEPTH_LIMIT);
    }
}

TEST (WireProtocol, binary_protocol_for_links_carries_the_limits)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    // The length 0x7FFFFFFF is the largest positive 32-bit value, so it passes a sign check and
    // must be stopped by the size limit.
    const Bytes long_name = {0x0B, 0x00, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 'x', 0x00};
    buffer->write (long_name.data(), static_cast<uint32_t> (long_name.size()));
    auto protocol = make_binary_protocol (buffer);
    Source source;
    try
    {
        source.read (protocol.get());
        FAIL();
    }
    catch (const TProtocolException& e)
    {
        EXPECT_EQ (e.getType(), TProtocolException::SIZE_LIMIT);
    }
}
