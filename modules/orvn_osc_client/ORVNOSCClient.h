#pragma once

#include <functional>

#include <juce_osc/juce_osc.h>

#include "orvn_osc/OSCReceiver.h"
#include "orvn_osc_client/Host_lookup.h"
#include "orvn_osc_client/PlayerState.h"
#include "orvn_osc_client/Scene.h"
#include "zk_utils/Log_throttle.h"

namespace orvn
{
// The client side of the renderer's OSC control: sends commands and requests to one
// renderer host from one UDP socket and turns the replies that come back to that socket
// into listener calls on the message thread.
class ORVNOSCClient : public OSCReceiver::Listener<OSCReceiver::MessageLoopCallback>
{
public:
    // Every reply callback does nothing unless overridden.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void playerStateReceived (const PlayerState&) {}
        virtual void sceneReceived (const Scene&) {}
        virtual void presetListReceived (const juce::StringArray&, const juce::String&) {}
        virtual void masterGainReceived (float) {}
        virtual void masterMutedReceived (bool) {}
        virtual void pongReceived (int) {}
        // The host given to connect has no IPv4 address (yet); said after each lookup
        // that failed.
        virtual void hostUnresolved (const juce::String& /*host*/) {}
    };

    class Player
    {
    public:
        explicit Player (ORVNOSCClient& client) : client (client) {}
        void play();
        void setTrack (int index);
        void scrubStart();
        void seek (float seconds);
        void scrubEnd();
        void setLTCSyncChannel (int channel);

    private:
        ORVNOSCClient& client;
    };

    class Sources
    {
    public:
        explicit Sources (ORVNOSCClient& client) : client (client) {}
        void setCount (int count);

    private:
        ORVNOSCClient& client;
    };

    using MillisecondCounter = std::function<juce::uint32()>;

    static constexpr int default_port = 1528;

    // The renderer's port, the clock that times pings and the host lookup are seams for tests.
    explicit ORVNOSCClient (
        int target_port = default_port,
        MillisecondCounter millisecond_counter = [] { return juce::Time::getMillisecondCounter(); },
        Host_lookup::Resolver resolver = Host_lookup::resolve_ipv4);
    ~ORVNOSCClient() override;

    // Points the client at `host`. Commands always go to the renderer's port; `port` is
    // accepted for the callers' sake and not used. The first call binds the socket to a
    // free local port, which it keeps for good. A dotted IPv4 address is aimed at at once;
    // a name is looked up in the background (the caller never waits on a name server), and
    // one that does not resolve is looked up again when something is to be sent, at most
    // once a second. What is sent before the address is known is dropped. While the
    // renderer at a name's address stays silent, the name is looked up again as something
    // is sent, and a new address is followed: the renderer's host may have moved (a new
    // lease, a swapped machine). Each lookup that finds the address unchanged doubles the
    // pause before the next (a failed one too), up to longest_lookup_pause_ms; an answer or
    // a new address starts again from silence_before_new_lookup_ms.
    void connect (const juce::String& host, int port);

    // Silence from the renderer after which its name is looked up again.
    static constexpr juce::uint32 silence_before_new_lookup_ms = 2000;
    // The longest pause between lookups of a silent renderer's name that keeps its address.
    static constexpr juce::uint32 longest_lookup_pause_ms = 32000;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void setGlobalTransform (float scale_x,
                             float scale_y,
                             float scale_z,
                             float rotation_x,
                             float rotation_y,
                             float rotation_z,
                             float translation_x,
                             float translation_y,
                             float translation_z);
    void setMasterGain (float gain);
    void setMasterMuted (bool muted);
    void requestPresetList();
    void requestPlayerState();
    void requestMasterGain();
    void requestMasterMuted();

    // Only the renderer the client sends to is listened to.
    void oscMessageReceived (const juce::OSCMessage& message, const juce::String& senderIP, int senderPort) override;
    // Reads one reply and tells the listeners; a reply of the wrong shape, or one holding a
    // number that is not finite, is dropped whole.
    void oscMessageReceived (const juce::OSCMessage& message) override;

    // Whether the host's name is being looked up: its answer is still to come.
    bool isLookingUpHost() const;

    // The local port replies come to; 0 before the first successful connect.
    int getLocalPort() const;

    // Sends any message to the renderer; dropped while there is no renderer address (before
    // the first connect, or while the host's name is being looked up or does not resolve).
    void send (const juce::OSCMessage& message);

    Player player{*this};
    Sources sources{*this};

private:
    void aim_at (const juce::String& ip);
    void look_up_again();
    void host_looked_up (const juce::String& host, const juce::String& ip);
    void tell_unresolved (const juce::String& host);
    void note_refused (const juce::OSCMessage& message);

    juce::ListenerList<Listener> listeners;
    int target_port;
    MillisecondCounter millisecond_counter;
    juce::String renderer_ip; // replies are accepted from here and target_port only
    juce::String host_name;   // the name connect was given; empty for a dotted address
    // The last reply from renderer_ip, or when it was aimed at or a lookup kept it.
    juce::uint32 last_heard = 0;
    // The next lookup of a silent renderer's name waits this long after last_heard.
    juce::uint32 lookup_pause = silence_before_new_lookup_ms;
    Host_lookup lookup;
    zk::Log_throttle refused_report_limit;

public:
    juce::DatagramSocket socket;
    juce::OSCSender sender; // aimed by connect; send through send(), which knows when not to
    OSCReceiver receiver;

    JUCE_DECLARE_NON_COPYABLE (ORVNOSCClient)
};
} // namespace orvn
