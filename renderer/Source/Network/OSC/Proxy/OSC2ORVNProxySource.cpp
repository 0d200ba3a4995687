#include "Network/OSC/Proxy/OSC2ORVNProxySource.h"

#include "Network/OSC/Proxy/Tcp_proxy_link.h"

#include "orvn_model/Position_checks.h"
#include "orvn_model/SourceStateSynchroniser.h"

namespace model = zk::orvane::model;

OSC2ORVNProxySource::OSC2ORVNProxySource (OSCLogger& logger_,
                                          const std::string& host_,
                                          Port_provider port_,
                                          std::shared_ptr<Reconnect_log> reconnect_log_,
                                          Proxy_link_factory make_link_,
                                          Input_count inputs_)
    : logger (logger_), host (host_), port (std::move (port_)),
      reconnect_log (reconnect_log_ != nullptr ? std::move (reconnect_log_) : std::make_shared<Reconnect_log>()),
      make_link (std::move (make_link_)), inputs (std::move (inputs_))
{
}

OSC2ORVNProxySource::~OSC2ORVNProxySource()
{
    // Closes the connection; the renderer frees the channel and tells the others.
    link.reset();
}

void OSC2ORVNProxySource::update()
{
    const auto now = std::chrono::steady_clock::now();

    if (!connected)
    {
        if (now - last_update <= std::chrono::seconds (1))
            return;
        if (link != nullptr)
        {
            if (quiet_texts.first_time ("NetworkClientThread::reconnect"))
                reconnect_log->reconnecting (now);
            link->reconnect (host);
        }
        else if (make_link != nullptr)
            link = make_link (*this, host);
        else
            link = std::make_unique<Tcp_proxy_link> (*this, host, port);
        log (juce::translate ("Connecting ..."));
        last_update = now;
        link->connect_now();
        if (!connected)
            return;
    }

    if (last_update < now)
    {
        link->run_received (*this);
        last_update = now;
        if (!connected)
            return;
    }

    if (claim_waiting && claim_due (now))
    {
        // The whole state goes with the claim, as at the first.
        claim_waiting = false;
        last_sent = Source();
    }

    // While the claim is pending (channel sent, no answer yet) or refused, changes wait and go out together.
    if (channel_claimed || desired.channel != last_sent.channel)
    {
        int bytes = 0;
        const auto diff =
            model::SourceStateSynchroniser::computeDiff (last_sent, desired, desired.channel, false, bytes);
        if (bytes != 0)
        {
            // The renderer weighs the claim against its inputs as it takes it: now for a link
            // inside it, a little later over TCP, where inputs that change meanwhile cost
            // one claim more.
            if (!channel_claimed)
                inputs_at_claim = inputs != nullptr ? inputs() : -1;
            link->apply_source_diff (diff);
            last_sent = desired;
        }
    }
}

bool OSC2ORVNProxySource::claim_due (std::chrono::steady_clock::time_point now) const
{
    if (desired.channel != last_sent.channel)
        return true;
    if (inputs_at_claim >= 0 && desired.channel >= inputs_at_claim)
        return inputs() != inputs_at_claim;
    return now - refused_at >= claim_retry_interval;
}

void OSC2ORVNProxySource::on_connected()
{
    last_sent = Source();
    claim_waiting = false;
    refused = false;
    quiet_texts.forget_all();
    link->set_source_subscribe_to_scene_updates (false);
    // The claim goes out with the next update(), which runs under the collection's lock
    // that guards desired; this notice does not.
    connected = link->is_connected();
}

void OSC2ORVNProxySource::on_disconnected()
{
    if (connected)
        quiet_texts.forget_all();
    connected = false;
    channel_claimed = false;
    claim_waiting = false;
    refused = false;
    last_sent = Source();
}

void OSC2ORVNProxySource::post_error (const std::string& message)
{
    // A refused claim goes again now and then, each time with the renderer's reason: that
    // is told once, as the refusal is.
    const auto text = juce::String::fromUTF8 (message.c_str());
    if (!channel_claimed && !quiet_texts.first_time (text.toStdString()))
        return;
    logger.log ("OSCProxy: " + text);
}

void OSC2ORVNProxySource::log (const juce::String& text)
{
    if ((!connected || refused) && !quiet_texts.first_time (text.toStdString()))
        return;
    logger.log ("OSCProxy: " + text);
}

void OSC2ORVNProxySource::post_set_source_channel_result (const model::Set_source_channel_result::type result)
{
    switch (result)
    {
    case model::Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED:
        channel_claimed = true;
        refused = false;
        quiet_texts.forget_all();
        log (juce::translate ("Channel claimed"));
        break;
    case model::Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN:
        // Claimed again once the channel may have come free (claim_due): a retry at every
        // update, for hundreds of sources beyond the inputs, would keep the message thread busy.
        channel_claimed = false;
        claim_waiting = true;
        refused_at = std::chrono::steady_clock::now();
        refused = true;
        log (juce::translate ("Channel already taken"));
        break;
    default:
        log (juce::translate ("unknown result"));
        break;
    }
}

void OSC2ORVNProxySource::post_source_states (const std::vector<Source>&)
{
    // Never sent: the proxy unsubscribes from scene updates when it connects.
    jassertfalse;
}

void OSC2ORVNProxySource::apply_source_diff (const model::SourceDiff&) {}

void OSC2ORVNProxySource::drag_begin (const int32_t) {}

void OSC2ORVNProxySource::drag_end (const int32_t) {}

void OSC2ORVNProxySource::source_dragged (const int32_t channel, const model::Position& position)
{
    // A drag of this proxy's source in a scene editor: the next update echoes it back.
    // One for another channel, or to nowhere, is not ours to take.
    if (channel != desired.channel || !model::is_finite (position))
        return;
    desired.position = position;
}
