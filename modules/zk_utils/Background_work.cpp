#include "Background_work.h"

#include <exception>
#include <iostream>

namespace zk
{
Background_work::Background_work (std::function<void()> work)
    : worker (
          [work = std::move (work)]
          {
              // Work done ahead of time only saves time: what fails here is done again when needed.
              try
              {
                  work();
              }
              catch (const std::exception& error)
              {
                  std::clog << "Background work: " << error.what() << std::endl;
              }
          })
{
}

Background_work::~Background_work()
{
    wait();
}

void Background_work::wait()
{
    if (worker.joinable())
        worker.join();
}
} // namespace zk
