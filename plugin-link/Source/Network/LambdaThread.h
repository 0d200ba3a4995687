#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zk::network
{
// Runs one function on a thread named "LambdaThread". Its destructor waits up to a
// bound for the function to return and otherwise lets the thread end alone: it never
// kills it. The function must therefore own (by shared pointer) all it touches.
class LambdaThread
{
public:
    explicit LambdaThread (std::function<void()> function,
                           std::chrono::milliseconds wait_at_destruction = std::chrono::milliseconds (2000));
    ~LambdaThread();

    LambdaThread (const LambdaThread&) = delete;
    LambdaThread& operator= (const LambdaThread&) = delete;

    bool is_running() const;

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };

    std::shared_ptr<State> state;
    std::chrono::milliseconds wait_at_destruction;
    std::thread thread;
};
} // namespace zk::network
