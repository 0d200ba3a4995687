#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <juce_core/juce_core.h>

#include "DSP/Player/Automation_cache.h"

// Decodes the automation of the file a player opens on a thread of its own. The opener waits a
// while for it: a usual file is decoded by then and opens as before; one that takes longer (a
// very long take, a crafted file) no longer holds the opener, and its automation comes later
// through `late`, on this thread.
class Automation_loader : private juce::Thread
{
public:
    struct Result
    {
        zk::Automation_cache::Shared automation;
        // Why there is no automation; empty when the file was read.
        std::string failure;
    };
    using Decode = std::function<Result (const juce::File& file)>;
    using Late = std::function<void (unsigned job, Result result)>;

    // Through the program's automation cache.
    static Result decode_cached (const juce::File& file);

    Automation_loader (Decode decode, Late late);
    // Waits for a decode in hand to end.
    ~Automation_loader() override;

    // Decodes the file as `job` (which replaces one not started yet). The result when it is
    // ready within wait_ms, else none: it then goes to `late`.
    std::optional<Result> load (unsigned job, const juce::File& file, int wait_ms);

private:
    void run() override;

    const Decode decode;
    const Late late;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<unsigned, juce::File>> requested;
    unsigned waitingFor = 0; // the job whose opener still waits; 0 for none
    std::optional<std::pair<unsigned, Result>> ready;
};
