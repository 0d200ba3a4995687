#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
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

    // A read that cannot be cancelled, as of a large file on a slow disk: each decode waits for
    // the gate alone, so the loader's cancel is seen only once the gate opens. The result names
    // its file in `failure`, so a delivery shows which file it came from.
    struct Uncancellable_decoder
    {
        Automation_loader::Result operator() (const juce::File& file, const std::atomic<bool>&)
        {
            ++started;
            gate.wait();
            return {std::make_shared<const model::SceneAutomation>(), file.getFileName().toStdString()};
        }

        juce::WaitableEvent gate{true};
        std::atomic<int> started{0};
    };

    TEST (Automation_loader, any_order_of_quick_requests_ends_with_the_last_one_decoded_and_delivered_once)
    {
        // Each step requests a file, or "-" drops the wish for any; all come while the first
        // decode is held.
        const std::vector<std::vector<std::string>> orders{
            {"A", "B", "A"},
            {"A", "B", "C", "A"},
            {"A", "A"},
            {"A", "B", "A", "B"},
            {"A", "B", "B"},
            {"A", "-", "A"},
            {"A", "B", "-", "A"},
            {"A", "A", "B", "A"},
        };
        for (const auto& order : orders)
        {
            std::string name;
            for (const auto& step : order)
                name += step;
            SCOPED_TRACE (name);

            Uncancellable_decoder decoder;
            std::mutex mutex;
            std::vector<std::pair<unsigned, std::string>> delivered;
            Automation_loader loader ([&decoder] (const juce::File& file, const std::atomic<bool>& cancel)
                                      { return decoder (file, cancel); },
                                      [&] (unsigned job, Automation_loader::Result result)
                                      {
                                          const std::lock_guard<std::mutex> guard (mutex);
                                          delivered.emplace_back (job, result.failure);
                                      });
            const auto deliveredSoFar = [&]
            {
                const std::lock_guard<std::mutex> guard (mutex);
                return delivered;
            };
            const auto fileOf = [] (const std::string& step)
            { return juce::File ("/nowhere/" + step + ".ORVNAutomation"); };

            unsigned job = 0;
            for (const auto& step : order)
            {
                ++job;
                if (step == "-")
                    loader.drop();
                else
                    loader.request (job, fileOf (step));
                if (job == 1)
                {
                    ASSERT_TRUE (within_a_while ([&] { return decoder.started.load() == 1; }));
                }
            }
            decoder.gate.signal();
            const std::pair<unsigned, std::string> last{job, order.back() + ".ORVNAutomation"};
            within_a_while (
                [&]
                {
                    const auto so_far = deliveredSoFar();
                    return std::find (so_far.begin(), so_far.end(), last) != so_far.end();
                });

            // A later request is delivered only after all that came before it.
            const std::pair<unsigned, std::string> sentinel{100, "Z.ORVNAutomation"};
            loader.request (sentinel.first, fileOf ("Z"));
            ASSERT_TRUE (
                within_a_while ([&] { return !deliveredSoFar().empty() && deliveredSoFar().back() == sentinel; }));
            EXPECT_EQ (deliveredSoFar(), (std::vector<std::pair<unsigned, std::string>>{last, sentinel}));
        }
    }
} // namespace
} // namespace player_test
