/*
 * Captures each call from the link in a lambda and pushes it onto a queue shared with the owner,
 * which later runs it against a handler of its own. Nothing is executed or answered here, so a
 * call returns before it has had any effect.
 */
#include "EnqueingPluginHandler.h"

#include <new>

namespace zk::network
{
namespace model = zk::orvane::model;

EnqueingPluginHandler::EnqueingPluginHandler (std::shared_ptr<Plugin_callback_queue> callbacks_)
    : callbacks (std::move (callbacks_))
{
}

void EnqueingPluginHandler::enqueue (Plugin_callback callback)
{
    // A call that cannot be queued for lack of memory is dropped: the renderer repeats
    // its state often enough that the next one makes up for it.
    try
    {
        // Moved, so that a captured list of sources is not copied again on its way into the queue.
        // The queue keeps the order of calls made by one thread, so a drag's begin, moves and end
        // stay in sequence when a single thread delivers them.
        callbacks->enqueue (std::move (callback));
    }
    catch (const std::bad_alloc&)
    {
    }
}

void EnqueingPluginHandler::drag_begin (const int32_t channel)
{
    enqueue ([channel] (model::OrvanePluginIf* handler) { handler->drag_begin (channel); });
}

void EnqueingPluginHandler::source_dragged (const int32_t channel, const model::Position& new_position)
{
    // Captured by value, as the reference may be dead by the time the owner runs the callback.
    enqueue ([channel, new_position] (model::OrvanePluginIf* handler)
             { handler->source_dragged (channel, new_position); });
}

void EnqueingPluginHandler::drag_end (const int32_t channel)
{
    enqueue ([channel] (model::OrvanePluginIf* handler) { handler->drag_end (channel); });
}

void EnqueingPluginHandler::post_error (const std::string& message)
{
    enqueue ([message] (model::OrvanePluginIf* handler) { handler->post_error (message); });
}

void EnqueingPluginHandler::post_set_source_channel_result (const model::Set_source_channel_result::type result)
{
    enqueue ([result] (model::OrvanePluginIf* handler) { handler->post_set_source_channel_result (result); });
}

void EnqueingPluginHandler::post_source_states (const std::vector<model::Source>& sources)
{
    // Copies the whole list, so the queued call holds the sources as they were when it arrived.
    enqueue ([sources] (model::OrvanePluginIf* handler) { handler->post_source_states (sources); });
}

void EnqueingPluginHandler::apply_source_diff (const model::SourceDiff& diff)
{
    enqueue ([diff] (model::OrvanePluginIf* handler) { handler->apply_source_diff (diff); });
}
} // namespace zk::network
