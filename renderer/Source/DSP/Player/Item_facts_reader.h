#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>

#include "DSP/Player/CachedProperties.h"

// Reads the facts of a playlist's files (each opened in turn) on a thread of its own and hands
// them to the message thread in batches as they come, so that a playlist of thousands of
// files never holds the message thread for longer than one batch takes to show.
class Item_facts_reader : private juce::Thread, private juce::AsyncUpdater
{
public:
    struct Facts
    {
        std::size_t index = 0;
        CachedProperties facts;
    };
    // Message thread: the facts of one job, by the index given with each file.
    using Delivery = std::function<void (unsigned job, std::vector<Facts> batch)>;

    explicit Item_facts_reader (Delivery delivery);
    ~Item_facts_reader() override;

    // Replaces the job in hand: reads these files, each with its index.
    void read (unsigned job, std::vector<std::pair<std::size_t, juce::File>> files);
    // True while files of the last job are still to be read or shown.
    bool busy() const { return pending.load() > 0; }

private:
    void run() override;
    void handleAsyncUpdate() override;

    const Delivery delivery;
    std::mutex mutex;
    unsigned job = 0;
    std::vector<std::pair<std::size_t, juce::File>> files; // the job's files, read from the front
    std::size_t nextFile = 0;
    std::vector<Facts> ready; // read, not yet shown
    unsigned readyJob = 0;
    std::atomic<std::size_t> pending{0};
};
