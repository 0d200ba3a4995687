#pragma once

#include <functional>
#include <memory>

#include <concurrentqueue/concurrentqueue.h>
#include <gen-cpp/OrvanePlugin.h>

namespace zk::network
{
// Calls received from the renderer, waiting for the owner to run them on its own handler.
using Plugin_callback = std::function<void (zk::orvane::model::OrvanePluginIf*)>;
using Plugin_callback_queue = moodycamel::ConcurrentQueue<Plugin_callback>;

// Turns every call decoded from the link into a queued callback with copies of its
// arguments, so that the owner runs it later at a time of its choosing.
class EnqueingPluginHandler : public zk::orvane::model::OrvanePluginIf
{
public:
    explicit EnqueingPluginHandler (std::shared_ptr<Plugin_callback_queue> callbacks);

    void drag_begin (const int32_t channel) override;
    void source_dragged (const int32_t channel, const zk::orvane::model::Position& new_position) override;
    void drag_end (const int32_t channel) override;
    void post_error (const std::string& message) override;
    void post_set_source_channel_result (const zk::orvane::model::Set_source_channel_result::type result) override;
    void post_source_states (const std::vector<zk::orvane::model::Source>& sources) override;
    void apply_source_diff (const zk::orvane::model::SourceDiff& diff) override;

private:
    void enqueue (Plugin_callback callback);

    std::shared_ptr<Plugin_callback_queue> callbacks;
};
} // namespace zk::network
