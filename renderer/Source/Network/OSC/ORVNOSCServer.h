#pragma once

#include <string>

class OrvaneAudioProcessor;
class OSCLogger;

// OSC control of the renderer. Inert in this build: it opens no socket, so there is
// nothing to shut down yet.
class ORVNOSCServer
{
public:
    ORVNOSCServer (OrvaneAudioProcessor& processor, OSCLogger& logger, const std::string& host)
        : processor (processor), logger (logger), host (host)
    {
    }

    // Releases the UDP port for another process.
    void shutdown_socket() {}

    // The UDP port the server is bound to; 0 while it is not.
    int listening_port() const { return 0; }

    // The 20 ms pass over the OSC proxy sources (the scene page's timer runs it).
    void pump_proxies() {}

    OrvaneAudioProcessor& processor;
    OSCLogger& logger;
    std::string host;
};
