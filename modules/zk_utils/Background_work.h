#pragma once

#include <functional>
#include <thread>

namespace zk
{
// Work that needs none of what its starter does next, run on a thread of its own meanwhile:
// wait() returns once it is done, and it is waited for at the latest when this goes.
class Background_work
{
public:
    explicit Background_work (std::function<void()> work);
    ~Background_work();

    void wait();

    Background_work (const Background_work&) = delete;
    Background_work& operator= (const Background_work&) = delete;

private:
    std::thread worker;
};
} // namespace zk
