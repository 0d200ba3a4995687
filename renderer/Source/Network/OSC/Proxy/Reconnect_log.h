#pragma once

#include <iostream>

#include "zk_utils/Log_throttle.h"

// The "NetworkClientThread::reconnect" lines of a collection of proxies. When the link goes
// away every proxy retries at once, a line each: the first of each second is written and
// the rest counted, the count told with the next line or by flush() once that second is over.
class Reconnect_log
{
public:
    using clock = zk::Log_throttle::clock;

    explicit Reconnect_log (std::ostream& out_ = std::clog) : out (out_) {}

    void reconnecting (clock::time_point now)
    {
        std::size_t held = 0;
        if (!throttle.allow (now, held))
            return;
        tell (held);
        out << "NetworkClientThread::reconnect" << std::endl;
    }

    // Called on each pump of the collection.
    void flush (clock::time_point now) { tell (throttle.take_held_back_due (now)); }

private:
    void tell (std::size_t held)
    {
        if (held > 0)
            out << "NetworkClientThread::reconnect: " << held << " more like it were left out" << std::endl;
    }

    std::ostream& out;
    zk::Log_throttle throttle;
};
