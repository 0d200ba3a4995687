#include "Item_facts_reader.h"

#include "DSP/Player/PlaylistItem.h"

Item_facts_reader::Item_facts_reader (Delivery delivery_)
    : juce::Thread ("Item facts"), delivery (std::move (delivery_))
{
    startThread (juce::Thread::Priority::low);
}

Item_facts_reader::~Item_facts_reader()
{
    signalThreadShouldExit();
    notify();
    // A file is read between two checks; never killed, as it may hold a reader.
    stopThread (-1);
    cancelPendingUpdate();
}

void Item_facts_reader::read (unsigned new_job, std::vector<std::pair<std::size_t, juce::File>> new_files)
{
    {
        const std::lock_guard lock (mutex);
        job = new_job;
        // Swapped, not copied: a long playlist's list changes hands at once. The old list
        // goes after the lock.
        std::swap (files, new_files);
        nextFile = 0;
        ready.clear();
        pending = files.size();
    }
    notify();
}

void Item_facts_reader::run()
{
    while (!threadShouldExit())
    {
        unsigned this_job = 0;
        std::pair<std::size_t, juce::File> next;
        bool found = false;
        {
            const std::lock_guard lock (mutex);
            if (nextFile < files.size())
            {
                // The first items first.
                next = files[nextFile++];
                this_job = job;
                found = true;
            }
        }
        if (!found)
        {
            wait (-1);
            continue;
        }
        const auto facts = read_item_facts (next.second);
        {
            const std::lock_guard lock (mutex);
            if (this_job != job)
                continue;
            readyJob = job;
            ready.push_back ({next.first, facts});
        }
        triggerAsyncUpdate();
    }
}

void Item_facts_reader::handleAsyncUpdate()
{
    std::vector<Facts> batch;
    unsigned batch_job = 0;
    {
        const std::lock_guard lock (mutex);
        std::swap (batch, ready);
        batch_job = readyJob;
        if (batch_job != job)
            return;
    }
    if (batch.empty())
        return;
    delivery (batch_job, batch);
    const auto shown = batch.size();
    // Only what this job read: a newer job set its own count.
    const std::lock_guard lock (mutex);
    if (batch_job == job)
        pending -= std::min (shown, pending.load());
}
