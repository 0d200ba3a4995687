/*
 * The new thread and the object share one State, through which the thread reports its end and
 * which outlives the object if the destructor detaches.
 */
#include "LambdaThread.h"

#include <pthread.h>

namespace zk::network
{
LambdaThread::LambdaThread (std::function<void()> function, std::chrono::milliseconds wait)
    : state (std::make_shared<State>()), wait_at_destruction (wait)
{
    thread = std::thread (
        [state = state, function = std::move (function)]() mutable
        {
            ::pthread_setname_np (::pthread_self(), "LambdaThread");
            function();
            // Frees the captures before finished is set, so they are gone once is_running()
            // returns false.
            function = nullptr;
            const std::lock_guard hold (state->lock);
            state->finished = true;
            state->done.notify_all();
        });
}

LambdaThread::~LambdaThread()
{
    bool finished = false;
    {
        std::unique_lock hold (state->lock);
        // The predicate is tested first: an already finished function costs no wait.
        finished = state->done.wait_for (hold, wait_at_destruction, [this] { return state->finished; });
    }
    if (finished)
        thread.join();
    else
        thread.detach();
}

bool LambdaThread::is_running() const
{
    const std::lock_guard hold (state->lock);
    return !state->finished;
}
} // namespace zk::network
