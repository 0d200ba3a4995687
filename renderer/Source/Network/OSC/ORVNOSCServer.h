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

    OrvaneAudioProcessor& processor;
    OSCLogger& logger;
    std::string host;
};
