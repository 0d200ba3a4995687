#pragma once

// Where the program's own OSC server listens, for the preset bar's client.
class Osc_server_port
{
public:
    virtual ~Osc_server_port() = default;
    // 0 while the server holds no port.
    virtual int osc_listening_port() const = 0;
};
