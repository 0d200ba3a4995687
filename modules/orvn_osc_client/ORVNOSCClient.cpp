#include "orvn_osc_client/ORVNOSCClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "orvn_osc/Osc_address_table.h"
#include "orvn_osc/checkOSCType.h"
#include "orvn_osc_client/OSCReplyParser.h"

namespace orvn
{

void ORVNOSCClient::Player::play()
{
    client.send (juce::OSCMessage (address_of (Osc_handler::player_play)));
}

void ORVNOSCClient::Player::setTrack (int index)
{
    client.send (juce::OSCMessage (address_of (Osc_handler::player_track), (juce::int32)index));
}

void ORVNOSCClient::Player::scrubStart()
{
    client.send (juce::OSCMessage (address_of (Osc_handler::player_scrub_start)));
}

void ORVNOSCClient::Player::seek (float seconds)
{
    client.send (juce::OSCMessage (address_of (Osc_handler::player_seek), seconds));
}

void ORVNOSCClient::Player::scrubEnd()
{
    client.send (juce::OSCMessage (address_of (Osc_handler::player_scrub_end)));
}

void ORVNOSCClient::Player::setLTCSyncChannel (int channel)
{
    client.send (juce::OSCMessage (address_of (Osc_handler::player_ltc_sync_channel), (juce::int32)channel));
}

void ORVNOSCClient::Sources::setCount (int count)
{
    client.send (juce::OSCMessage (address_of (Osc_handler::source_count), (juce::int32)count));
}

ORVNOSCClient::ORVNOSCClient (int target_port_to_use, MillisecondCounter counter, Host_lookup::Resolver resolver)
    : target_port (target_port_to_use), millisecond_counter (counter), lookup (std::move (resolver), counter)
{
    // JUCE makes every socket reusable, and Linux then lets another reusable socket share the
    // port and take the renderer's replies.
    socket.setEnablePortReuse (false);
    receiver.addListener (this);
}

ORVNOSCClient::~ORVNOSCClient()
{
    receiver.removeListener (this);
}

void ORVNOSCClient::connect (const juce::String& host, int port)
{
    juce::ignoreUnused (port);
    if (socket.getBoundPort() <= 0)
    {
        if (socket.getRawSocketHandle() < 0 || !socket.bindToPort (0))
            return;
    }
    // A dotted address is used at once; a name is looked up in the background, and
    // nothing is sent until its address is known.
    renderer_ip = {};
    if (const auto ip = Host_lookup::literal_ipv4 (host); ip.isNotEmpty())
    {
        host_name = {};
        aim_at (ip);
        return;
    }
    host_name = host;
    lookup.start (host, [this] (const juce::String& name, const juce::String& ip) { host_looked_up (name, ip); });
}

void ORVNOSCClient::aim_at (const juce::String& ip)
{
    if (!sender.connectToSocket (socket, ip, target_port))
        return;
    renderer_ip = ip;
    // A new address gets its time to answer before the name is looked up again.
    last_heard = millisecond_counter();
    lookup_pause = silence_before_new_lookup_ms;
    receiver.connectToSocket (socket);
}

void ORVNOSCClient::look_up_again()
{
    lookup.retry (host_name, [this] (const juce::String& host, const juce::String& ip) { host_looked_up (host, ip); });
}

void ORVNOSCClient::host_looked_up (const juce::String& host, const juce::String& ip)
{
    // A connect to another host meanwhile has the last word.
    if (host != host_name)
        return;
    // A failed lookup leaves a known address in place: the name server may be what is away.
    if (ip.isEmpty())
        tell_unresolved (host);
    if (ip.isNotEmpty() && ip != renderer_ip)
        aim_at (ip);
    else if (renderer_ip.isNotEmpty())
    {
        // The renderer is silent where it was: it is away rather than moved, and asking
        // every second for good would only load the name server.
        last_heard = millisecond_counter();
        lookup_pause = juce::jmin (lookup_pause * 2, longest_lookup_pause_ms);
    }
}

// g++ 12 takes the listener list's iterator, which unlinks itself on leaving, for a
// dangling pointer once this small function is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void ORVNOSCClient::tell_unresolved (const juce::String& host)
{
    listeners.call ([&host] (Listener& l) { l.hostUnresolved (host); });
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool ORVNOSCClient::isLookingUpHost() const
{
    return lookup.is_running();
}

int ORVNOSCClient::getLocalPort() const
{
    return juce::jmax (0, socket.getBoundPort());
}

void ORVNOSCClient::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void ORVNOSCClient::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ORVNOSCClient::setGlobalTransform (float scale_x,
                                        float scale_y,
                                        float scale_z,
                                        float rotation_x,
                                        float rotation_y,
                                        float rotation_z,
                                        float translation_x,
                                        float translation_y,
                                        float translation_z)
{
    send (juce::OSCMessage (address_of (Osc_handler::global_transform),
                            scale_x,
                            scale_y,
                            scale_z,
                            rotation_x,
                            rotation_y,
                            rotation_z,
                            translation_x,
                            translation_y,
                            translation_z));
}

void ORVNOSCClient::setMasterGain (float gain)
{
    send (juce::OSCMessage (address_of (Osc_handler::master_gain), gain));
}

void ORVNOSCClient::setMasterMuted (bool muted)
{
    send (juce::OSCMessage (address_of (Osc_handler::master_mute), (juce::int32) (muted ? 1 : 0)));
}

void ORVNOSCClient::requestPresetList()
{
    send (juce::OSCMessage (address_of (Osc_handler::get_preset_list)));
}
void ORVNOSCClient::requestPlayerState()
{
    send (juce::OSCMessage (address_of (Osc_handler::get_player_state)));
}
void ORVNOSCClient::requestMasterGain()
{
    send (juce::OSCMessage (address_of (Osc_handler::get_master_gain)));
}
void ORVNOSCClient::requestMasterMuted()
{
    send (juce::OSCMessage (address_of (Osc_handler::get_master_mute)));
}

void ORVNOSCClient::send (const juce::OSCMessage& message)
{
    // Before the first connect, or while the host does not resolve, there is nowhere to
    // send to; the command is dropped.
    if (renderer_ip.isNotEmpty())
    {
        sender.send (message);
        if (host_name.isNotEmpty() && millisecond_counter() - last_heard >= lookup_pause)
            look_up_again();
        return;
    }
    if (host_name.isNotEmpty())
        look_up_again();
}

void ORVNOSCClient::oscMessageReceived (const juce::OSCMessage& message, const juce::String& senderIP, int senderPort)
{
    // Anyone can reach the local port; only the renderer's answers are believed.
    if (renderer_ip.isEmpty() || senderIP != renderer_ip || senderPort != target_port)
        return;
    last_heard = millisecond_counter();
    lookup_pause = silence_before_new_lookup_ms;
    oscMessageReceived (message);
}

void ORVNOSCClient::note_refused (const juce::OSCMessage& message)
{
    // A renderer that keeps sending them would otherwise write a line at every poll.
    std::size_t held_back = 0;
    if (!refused_report_limit.allow (zk::Log_throttle::clock::now(), held_back))
        return;
    auto line = "invalid osc reply @ " + message.getAddressPattern().toString() + " : non-finite value, refused";
    if (held_back > 0)
        line << " (and " << juce::String (held_back) << " more since the last such line)";
    juce::Logger::writeToLog (line);
}

void ORVNOSCClient::oscMessageReceived (const juce::OSCMessage& message)
{
    // Every number the pages take from the renderer (gain, positions, colours, times) passes
    // here: a NaN or an infinity would reach their arithmetic and their drawing.
    if (!hasOnlyFiniteFloats (message))
    {
        note_refused (message);
        return;
    }
    const auto address = message.getAddressPattern().toString();
    if (address == reply_of (Osc_handler::get_player_state))
    {
        if (const auto state = OSCReplyParser::parsePlayerState (message))
            listeners.call ([&] (Listener& l) { l.playerStateReceived (*state); });
    }
    else if (address == reply_of (Osc_handler::get_scene))
    {
        if (const auto scene = OSCReplyParser::parseScene (message))
            listeners.call ([&] (Listener& l) { l.sceneReceived (*scene); });
    }
    else if (address == reply_of (Osc_handler::get_preset_list))
    {
        if (const auto list = OSCReplyParser::parsePresetList (message))
            listeners.call ([&] (Listener& l) { l.presetListReceived (list->names, list->current); });
    }
    else if (address == reply_of (Osc_handler::get_master_gain))
    {
        if (const auto gain = OSCReplyParser::parseMasterGain (message))
            listeners.call ([&] (Listener& l) { l.masterGainReceived (*gain); });
    }
    else if (address == reply_of (Osc_handler::get_master_mute))
    {
        if (const auto muted = OSCReplyParser::parseMasterMuted (message))
            listeners.call ([&] (Listener& l) { l.masterMutedReceived (*muted); });
    }
    else if (address == reply_of (Osc_handler::ping))
    {
        if (const auto round_trip = OSCReplyParser::parsePong (message, millisecond_counter()))
            listeners.call ([&] (Listener& l) { l.pongReceived (*round_trip); });
    }
}
} // namespace orvn
