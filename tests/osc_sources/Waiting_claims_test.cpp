#include "Osc_sources_fixture.h"

namespace osc_sources_test
{
namespace
{
    // A proxy's link to the processor that counts the claims it carries.
    class Counted_link : public Proxy_link
    {
    public:
        Counted_link (std::unique_ptr<Proxy_link> inner_, std::size_t& claims_)
            : inner (std::move (inner_)), claims (claims_)
        {
        }

        void apply_source_diff (const model::SourceDiff& diff) override
        {
            if (diff.__isset.channel)
                ++claims;
            inner->apply_source_diff (diff);
        }
        void set_source_subscribe_to_scene_updates (bool subscribe) override
        {
            inner->set_source_subscribe_to_scene_updates (subscribe);
        }
        void connect_now() override { inner->connect_now(); }
        void reconnect (const std::string& host) override { inner->reconnect (host); }
        bool is_connected() const override { return inner->is_connected(); }
        void run_received (model::OrvanePluginIf& handler) override { inner->run_received (handler); }

    private:
        std::unique_ptr<Proxy_link> inner;
        std::size_t& claims;
    };

    // The processor as the proxies' host, their links counted.
    class Counted_host : public Proxy_source_host
    {
    public:
        explicit Counted_host (Proxy_source_host& inner_) : inner (inner_) {}

        int link_port() const override { return inner.link_port(); }
        int input_channel_count() const override { return inner.input_channel_count(); }
        void drag_sources_to (const std::vector<Channel_position>& positions) override
        {
            inner.drag_sources_to (positions);
        }
        Proxy_link_factory proxy_links() override
        {
            return [this, make = inner.proxy_links()] (zk::network::OrvanePluginHandlerBase& owner,
                                                       const std::string& host) -> std::unique_ptr<Proxy_link>
            { return std::make_unique<Counted_link> (make (owner, host), claims); };
        }

        std::size_t claims = 0;

    private:
        Proxy_source_host& inner;
    };

    class Waiting_claims : public Osc_sources
    {
    protected:
        void SetUp() override
        {
            Osc_sources::SetUp();
            counted = std::make_unique<Counted_host> (*processor);
            collection.reset();
            collection = std::make_unique<OSC2ORVNProxySourceCollection> (*counted, logger, "127.0.0.1", receiver);
        }

        // Pumps as the scene page does, the processor's link polled between passes.
        void pump_times (int passes)
        {
            for (int i = 0; i < passes; ++i)
            {
                collection->pump();
                processor->server->poll();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }
        }

        bool pump_until (const std::function<bool()>& done)
        {
            return run_until (
                [&]
                {
                    collection->pump();
                    return done();
                });
        }

        bool claimed (std::size_t first, std::size_t last)
        {
            const juce::ScopedLock guard (collection->lock);
            for (auto i = first; i <= last; ++i)
                if (!collection->sources[i]->channel_claimed)
                    return false;
            return true;
        }

        std::unique_ptr<Counted_host> counted;
    };
} // namespace

// A count above the device's 8 inputs, as a peer may store it: the proxies beyond them
// cost no claim at all while the inputs stay. A device with more (whose start renews every
// session of the link) gives those it reaches their channels; the rest wait on, as quietly.
TEST_F (Waiting_claims, proxies_beyond_the_inputs_wait_for_the_device_to_grow_without_claiming_meanwhile)
{
    collection->setSourceCount (16);
    ASSERT_TRUE (pump_until ([&] { return claimed (0, 7) && counted->claims >= 16; }));
    // The refusals come back with the next pass.
    pump_times (2);
    auto claims = counted->claims;
    pump_times (250);
    EXPECT_EQ (counted->claims, claims) << "no claim while the inputs stay";
    EXPECT_FALSE (claimed (8, 8));

    start_device (12, 2);
    ASSERT_TRUE (pump_until ([&] { return claimed (0, 11); }));
    for (int channel = 8; channel < 12; ++channel)
    {
        EXPECT_EQ (slot (channel).channel, channel);
        EXPECT_EQ (std::string (slot (channel).name.c_str()), "OSC " + std::to_string (channel + 1));
    }
    ASSERT_TRUE (pump_until ([&] { return counted->claims >= claims + 16; }));
    pump_times (2);
    claims = counted->claims;
    pump_times (250);
    EXPECT_EQ (counted->claims, claims);
    EXPECT_FALSE (claimed (12, 12));
}
} // namespace osc_sources_test
