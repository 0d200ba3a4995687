// libFuzzer target for what the renderer can send to a loop-back plug-in client: the
// client's frame reader fed in pieces of fuzzer-chosen sizes, each whole frame decoded
// and dispatched into the callback queue, and the queued calls run on a handler. The
// first byte of the input picks the piece size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "Network/EnqueingPluginHandler.h"
#include "Network/Frame_dispatch.h"
#include "Network/Frame_reader.h"

namespace
{
namespace model = zk::orvane::model;

// Runs the queued calls the way an owner does, touching every argument.
class Sink : public model::OrvanePluginIf
{
public:
    void post_error (const std::string& message) override { total += message.size(); }
    void post_set_source_channel_result (const model::Set_source_channel_result::type result) override
    {
        total += std::size_t (result);
    }
    void post_source_states (const std::vector<model::Source>& sources) override
    {
        for (const auto& source : sources)
            total += source.name.size() + std::size_t (source.channel);
    }
    void apply_source_diff (const model::SourceDiff& diff) override { total += std::size_t (diff.source_index); }
    void drag_begin (const int32_t channel) override { total += std::size_t (channel); }
    void source_dragged (const int32_t channel, const model::Position& position) override
    {
        total += std::size_t (channel) + (position.x > 0 ? 1 : 0);
    }
    void drag_end (const int32_t channel) override { total += std::size_t (channel); }

    std::size_t total = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t (data[0] % 64) + 1;
    ++data;
    --size;

    auto queue = std::make_shared<zk::network::Plugin_callback_queue>();
    model::OrvanePluginProcessor processor (std::make_shared<zk::network::EnqueingPluginHandler> (queue));
    zk::network::Frame_reader frames;
    Sink sink;
    try
    {
        for (std::size_t offset = 0; offset < size; offset += piece)
        {
            const std::size_t count = std::min (piece, size - offset);
            auto space = frames.space (count);
            std::memcpy (space.data(), data + offset, count);
            frames.received (count);
            while (auto body = frames.next_frame())
                zk::network::dispatch_frame (processor, body->data(), body->size());
        }
    }
    catch (const std::exception&)
    {
        // The client drops the connection; what was queued before still runs.
    }
    zk::network::Plugin_callback callback;
    while (queue->try_dequeue (callback))
        callback (&sink);
    return 0;
}
