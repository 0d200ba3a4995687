#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <juce_core/juce_core.h>

#include "DSP/Player/Automation_cache.h"

// Decodes the automation of the file a player opens on a thread of its own; the opener never
// waits for it, and the result goes to `done` on this thread. Only the last request counts:
// one not started yet is never started, and a decode in hand of another file is given up.
class Automation_loader : private juce::Thread
{
public:
    struct Result
    {
        zk::Automation_cache::Shared automation;
        // Why there is no automation; empty when the file was read.
        std::string failure;
    };
    // Gives up soon after `cancel` is set; what it then returns is dropped.
    using Decode = std::function<Result (const juce::File& file, const std::atomic<bool>& cancel)>;
    using Done = std::function<void (unsigned job, Result result)>;

    // Through the program's automation cache.
    static Result decode_cached (const juce::File& file, const std::atomic<bool>& cancel);

    Automation_loader (Decode decode, Done done);
    // Gives up a decode in hand and waits for it to end.
    ~Automation_loader() override;

    // Decodes the file as `job`, in place of any earlier request; returns at once. A decode
    // of the same file already in hand goes on for this job, if nothing has given it up.
    void request (unsigned job, const juce::File& file);
    // No decode is wanted any more (the opened item has no automation to read).
    void drop();

    // How many decodes were given up, for tests.
    unsigned given_up() const { return givenUp.load(); }

private:
    void run() override;

    const Decode decode;
    const Done done;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<unsigned, juce::File>> requested;
    // The decode in hand: its file and the job it serves; 0 for none.
    juce::File inHandFile;
    unsigned inHandJob = 0;
    std::atomic<bool> cancel{false};
    std::atomic<unsigned> givenUp{0};
};
