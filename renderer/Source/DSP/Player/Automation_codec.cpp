/*
 * Converts automations to and from their stored form, a Thrift compact-protocol message inside a
 * zlib stream. Decoding inflates the whole stream into one buffer and then parses that buffer
 * through Automation_protocol; each stage has its own limit and polls the same cancel flag, and
 * bad data in either becomes a text reason in the result. Encoding runs the two stages in reverse,
 * without limits or cancel, and throws when the compressor fails.
 */
#include "Automation_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>
#include <zlib.h>

#include "orvn_model/Compact_wire_protocol.h"

namespace zk
{
namespace model = zk::orvane::model;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

namespace
{
    // The checked compact protocol, refusing doubles that are not finite (a NaN time breaks
    // the order of the maps, a NaN position the renderer) and counting what the containers
    // announce against a memory budget.
    class Automation_protocol : public model::Checked_compact_protocol<model::Checked_memory_transport>
    {
    public:
        Automation_protocol (std::shared_ptr<model::Checked_memory_transport> transport,
                             std::size_t budget_,
                             const std::atomic<bool>* cancel_)
            : Checked_compact_protocol (std::move (transport), max_automation_string_bytes), budget (budget_),
              initial_budget (budget_), cancel (cancel_)
        {
        }

        uint32_t readDouble_virt (double& value) override
        {
            const auto bytes = Checked_compact_protocol::readDouble_virt (value);
            if (!std::isfinite (value))
                throw TProtocolException (TProtocolException::INVALID_DATA, "a time or position is not finite");
            return bytes;
        }

        uint32_t readListBegin_virt (TType& element_type, uint32_t& size) override
        {
            // Once per time entry: often enough to stop a long file within milliseconds.
            if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
                throw Cancelled();
            // Thrift's generated code resizes its vector to this count right after the call, so
            // the source limit and the budget have to be applied here, before that memory is
            // taken.
            const auto bytes = Checked_compact_protocol::readListBegin_virt (element_type, size);
            // The only lists are the sources of one frame, each a source of the renderer.
            if (size > max_automation_sources)
                throw TProtocolException (TProtocolException::INVALID_DATA,
                                          "a frame holds " + std::to_string (size) + " " + too_many_automation_sources);
            spend (size, sizeof (model::SourceDiff));
            return bytes;
        }

        uint32_t readMapBegin_virt (TType& key_type, TType& value_type, uint32_t& size) override
        {
            // The call does not tell which map is being read, frames by time or diffs by time, so
            // each entry is charged as the costlier of the two.
            const auto bytes = Checked_compact_protocol::readMapBegin_virt (key_type, value_type, size);
            // A tree node with its key and the larger of the two value types.
            spend (size, 64 + std::max (sizeof (model::AutomationFrame), sizeof (std::vector<model::SourceDiff>)));
            return bytes;
        }

        std::size_t spent() const { return initial_budget - budget; }

        // Not derived from std::exception, so a cancel reaches its own handler in
        // decode_automation() and is not reported as a decoding error.
        struct Cancelled
        {
        };

    private:
        void spend (uint32_t count, std::size_t each)
        {
            // The count is widened before multiplying, so a huge announced count does not wrap in
            // 32 bits. Testing before subtracting keeps the unsigned budget from wrapping: with
            // 1,048,576 left, 10,000 items of 100 bytes leave 48,576, and a second such container
            // is refused.
            const auto cost = static_cast<std::size_t> (count) * each;
            if (cost > budget)
                throw TProtocolException (TProtocolException::SIZE_LIMIT, "the automation is too large");
            budget -= cost;
        }

        std::size_t budget;
        const std::size_t initial_budget;
        const std::atomic<bool>* const cancel;
    };

    // What zlib inflates per call, so that a cancel is seen between two calls.
    constexpr std::size_t inflate_step_bytes = std::size_t{1} << 20;

    // The zlib stream's content, or a reason. Inflates straight into one buffer that grows
    // geometrically up to the cap.
    std::string inflate_zlib (const uint8_t* data,
                              std::size_t size,
                              std::size_t max_bytes,
                              const std::atomic<bool>* cancel,
                              bool& cancelled,
                              std::string& failure)
    {
        // zlib reads the allocator and input fields during initialisation; zeroed, they select its
        // default allocator and no input yet.
        z_stream stream{};
        // 15 window bits: the zlib wrapper only; a gzip file or raw deflate data fails its header check.
        if (inflateInit2 (&stream, 15) != Z_OK)
        {
            failure = "the decompressor did not start";
            return {};
        }
        std::string out;
        // Starts at four times the compressed size, but at least 64 KiB and at most the cap: a
        // 10,000-byte file starts with 65,536 bytes, a 100,000-byte one with 400,000.
        out.resize (std::min (max_bytes, std::max<std::size_t> (size * 4, 65536)));
        std::size_t produced = 0;
        std::size_t offered = 0;
        int result = Z_OK;
        while (result != Z_STREAM_END)
        {
            if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
            {
                cancelled = true;
                failure = "cancelled";
                break;
            }
            if (stream.avail_in == 0 && offered < size)
            {
                // avail_in is a 32-bit count on common platforms, so larger input is handed over
                // in parts. offered counts the bytes handed over, not those consumed.
                const auto part = std::min<std::size_t> (size - offered, std::numeric_limits<uInt>::max());
                stream.next_in = const_cast<Bytef*> (data + offered);
                stream.avail_in = static_cast<uInt> (part);
                offered += part;
            }
            if (produced == out.size())
            {
                if (out.size() >= max_bytes)
                {
                    // One byte more tells a stream that ends exactly at the cap from a larger one.
                    char probe;
                    stream.next_out = reinterpret_cast<Bytef*> (&probe);
                    stream.avail_out = 1;
                    result = inflate (&stream, Z_NO_FLUSH);
                    // The buffer can be full before zlib has reached the end marker and checksum.
                    // With a cap of 100, a 100-byte content ends here with the probe unwritten,
                    // while a 101-byte one writes into it and is refused. The probe byte is not
                    // counted in produced.
                    if (result == Z_STREAM_END && stream.avail_out == 1)
                        break;
                    failure = "inflates to more than " + std::to_string (max_bytes) + " bytes";
                    break;
                }
                out.resize (std::min (max_bytes, out.size() * 2));
            }
            // The room is above zero here, because a full buffer was either grown or dealt with
            // above; the step limit brings control back to the cancel test after at most 1 MiB of
            // output.
            const auto room = std::min (out.size() - produced, inflate_step_bytes);
            stream.next_out = reinterpret_cast<Bytef*> (out.data() + produced);
            stream.avail_out = static_cast<uInt> (room);
            result = inflate (&stream, Z_NO_FLUSH);
            produced += room - stream.avail_out;
            if (result != Z_OK && result != Z_STREAM_END)
            {
                // zlib gives Z_BUF_ERROR when it can make no progress. There is output room and
                // pending input was supplied above, so the input must have run out before the end
                // of the stream.
                failure = result == Z_BUF_ERROR
                              ? "the compressed data ends early"
                              : std::string ("not zlib data (") + (stream.msg ? stream.msg : "error") + ")";
                break;
            }
        }
        // Leftovers can sit in the part zlib was given or in a later part it never received, so
        // both are tested.
        const bool trailing = result == Z_STREAM_END && (stream.avail_in > 0 || offered < size);
        // The loop leaves by break rather than return, so failures and cancels also release zlib's
        // state here.
        inflateEnd (&stream);
        if (!failure.empty())
            return {};
        if (result != Z_STREAM_END)
        {
            failure = "the compressed data ends early";
            return {};
        }
        if (trailing)
        {
            failure = "bytes follow the compressed data";
            return {};
        }
        // Cuts off the unused tail from the growth, so that size() is the exact length the parser
        // has to consume.
        out.resize (produced);
        return out;
    }
} // namespace

Automation_decode_result decode_automation (const uint8_t* data,
                                            std::size_t size,
                                            std::size_t max_inflated_bytes,
                                            const std::atomic<bool>* cancel)
{
    Automation_decode_result result;
    if (size == 0)
    {
        result.failure = "the file is empty";
        return result;
    }
    const auto content = inflate_zlib (data, size, max_inflated_bytes, cancel, result.cancelled, result.failure);
    if (!result.failure.empty())
        return result;

    try
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (content.data());
        auto transport = std::make_shared<model::Checked_memory_transport> (bytes, content.size());
        // A recorded diff takes about ten times its encoded size in memory; a file of diffs
        // made as small as the encoding allows would take fifty times.
        const auto budget = std::min (max_decoded_automation_bytes, 24 * content.size() + (std::size_t{1} << 20));
        // For 1 MiB of content the budget is 25 MiB, unless the overall maximum is lower; the
        // fixed 1 MiB leaves small files some room.
        Automation_protocol protocol (transport, budget, cancel);
        model::SceneAutomation automation;
        automation.read (&protocol);
        // The parser stops at the end of the outer struct, so a valid automation followed by stray
        // bytes would otherwise be accepted.
        if (transport->bytes_consumed() != content.size())
        {
            result.failure = "bytes follow the automation";
            return result;
        }
        result.automation = std::move (automation);
        // The budget counts only what the containers announce; a quarter of the content size is
        // added for the rest. The cache uses this estimate as the entry's weight.
        result.decoded_bytes = protocol.spent() + content.size() / 4;
    }
    catch (const Automation_protocol::Cancelled&)
    {
        result.cancelled = true;
        result.failure = "cancelled";
    }
    catch (const std::exception& error)
    {
        result.failure = std::string ("cannot decode: ") + error.what();
    }
    return result;
}

std::string encode_automation (const model::SceneAutomation& automation)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TCompactProtocolT<apache::thrift::transport::TMemoryBuffer> protocol (buffer);
    automation.write (&protocol);
    uint8_t* serialised = nullptr;
    uint32_t serialised_size = 0;
    // The pointer refers to memory owned by buffer, which therefore has to stay alive and
    // unwritten until deflate() is done.
    buffer->getBuffer (&serialised, &serialised_size);

    z_stream stream{};
    // Level 9 is the smallest, slowest setting. 15 window bits write the zlib wrapper, the only
    // one inflate_zlib() accepts.
    if (deflateInit2 (&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error ("the compressor did not start");
    // deflateBound() gives the largest possible compressed size for these settings, so a single
    // deflate() call with Z_FINISH can complete the stream.
    std::string out (deflateBound (&stream, serialised_size), '\0');
    stream.next_in = serialised;
    stream.avail_in = serialised_size;
    stream.next_out = reinterpret_cast<Bytef*> (out.data());
    stream.avail_out = static_cast<uInt> (out.size());
    const auto finished = deflate (&stream, Z_FINISH);
    out.resize (stream.total_out);
    // Released before the result is tested, so the throw below does not leak the compressor's
    // state.
    deflateEnd (&stream);
    if (finished != Z_STREAM_END)
        throw std::runtime_error ("the compressor did not finish");
    return out;
}
} // namespace zk
