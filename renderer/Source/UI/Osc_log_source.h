#pragma once

class CachingOSCLogger;

// The OSC log that the OSC log window shows.
class Osc_log_source
{
public:
    virtual ~Osc_log_source() = default;
    virtual CachingOSCLogger& osc_log() = 0;
};
