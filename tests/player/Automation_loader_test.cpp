#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "DSP/Player/Automation_loader.h"
#include "player/Player_fixture.h"

namespace player_test
{
namespace
{
    // A decoder that holds each decode until the test opens its gate or the loader gives the
    // decode up, and notes which files it was given.
    struct Gated_decoder
    {
        Automation_loader::Result operator() (const juce::File& file, const std::atomic<bool>& cancel)
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                started.push_back (file.getFileName());
            }
            while (!gate.wait (1) && !cancel.load())
            {
            }
            return {std::make_shared<const model::SceneAutomation>(), cancel.load() ? "cancelled" : ""};
        }

        std::vector<juce::String> files()
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return started;
        }

        juce::WaitableEvent gate{true};
        std::mutex mutex;
        std::vector<juce::String> started;
    };

    TEST (Automation_loader, a_request_returns_at_once_gives_up_the_decode_of_another_file_and_keeps_that_of_the_same)
    {
        Gated_decoder decoder;
        std::mutex mutex;
        std::vector<unsigned> done;
        Automation_loader loader ([&decoder] (const juce::File& file, const std::atomic<bool>& cancel)
                                  { return decoder (file, cancel); },
                                  [&] (unsigned job, Automation_loader::Result)
                                  {
                                      const std::lock_guard<std::mutex> guard (mutex);
                                      done.push_back (job);
                                  });
        const auto first = juce::File ("/nowhere/first.ORVNAutomation");
        const auto second = juce::File ("/nowhere/second.ORVNAutomation");

        loader.request (1, first);
        ASSERT_TRUE (within_a_while ([&] { return decoder.files().size() == 1; }));
        // The first decode is held by the gate, which stays shut: the second file is decoded
        // only because the loader gave the first one up.
        loader.request (2, second);
        ASSERT_TRUE (within_a_while ([&] { return decoder.files().size() == 2; }));
        EXPECT_EQ (decoder.files(), (std::vector<juce::String>{"first.ORVNAutomation", "second.ORVNAutomation"}));
        EXPECT_EQ (loader.given_up(), 1u);

        // The same file once more: its decode goes on and serves the new request.
        loader.request (3, second);
        decoder.gate.signal();
        ASSERT_TRUE (within_a_while (
            [&]
            {
                const std::lock_guard<std::mutex> guard (mutex);
                return !done.empty();
            }));
        EXPECT_EQ (decoder.files().size(), 2u);
        const std::lock_guard<std::mutex> guard (mutex);
        EXPECT_EQ (done, std::vector<unsigned>{3});
    }
} // namespace
} // namespace player_test
