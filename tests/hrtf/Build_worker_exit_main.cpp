// A processor can outlive main (held by a leaked or static owner). The shared build worker
// must then stop before static teardown: a build running during it would use destroyed
// statics such as the convolver's planning cache. Exits 3 when a service sees teardown.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <unistd.h>

#include "DSP/HRTF/Renderer_build_worker.h"
#include "qx_dsp_convolver/Partition_planer_wisdom.h"

namespace
{
std::atomic<bool> torn_down{false};

struct Teardown_sentinel
{
    ~Teardown_sentinel()
    {
        torn_down.store (true);
        // Time for a build still running to notice, before the process ends.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
};

// Works as a renderer build does: long, on the planning cache.
struct Outliving_client : zk::Renderer_build_worker::Client
{
    void service() override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
        for (std::size_t size = 1; std::chrono::steady_clock::now() < until; ++size)
        {
            if (torn_down.load())
                ::_exit (3);
            auto& wisdom = qx::dsp::Partition_planer_wisdom::instance();
            const std::lock_guard lock (wisdom.mutex);
            qx::dsp::Partition_planer_wisdom::set_cost (wisdom.fft_costs, "exit test", size % 64, 1.0);
        }
    }
};
} // namespace

// What outlives main, reachable from here so the leak checker counts it as held.
void* outliving[2] = {};

int main()
{
    // Made before the worker, so destroyed after everything the worker's statics hold.
    static Teardown_sentinel sentinel;
    auto worker = zk::Renderer_build_worker::shared();
    auto* client = new Outliving_client;
    worker->add (*client);
    outliving[0] = client;
    outliving[1] = new std::shared_ptr<zk::Renderer_build_worker> (worker);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return 0;
}
