#pragma once

// What the scene page's timer drives: the pass over the OSC proxy sources.
class Osc_proxy_pump
{
public:
    virtual ~Osc_proxy_pump() = default;
    virtual void pump_osc_proxies() = 0;
};
