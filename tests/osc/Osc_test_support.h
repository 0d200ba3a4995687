#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>

namespace orvn::testing
{
// Runs the message loop until `done` holds or `timeout_ms` passes; true when done. The limit
// is generous: a loaded machine may hold the loop for seconds.
inline bool pump_until (const std::function<bool()>& done, int timeout_ms = 30000)
{
    auto* messages = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeout_ms);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        messages->runDispatchLoopUntil (5);
    }
    return true;
}

// Runs the message loop for a while, for checks that nothing (more) arrives.
inline void pump_for (int milliseconds)
{
    pump_until ([] { return false; }, milliseconds);
}

// OSC bytes written by hand, for packets no well-behaved sender makes.
struct Packet
{
    std::string bytes;

    Packet& text (const std::string& value)
    {
        bytes += value;
        bytes.push_back ('\0');
        return pad();
    }

    Packet& pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back ('\0');
        return *this;
    }

    Packet& int32 (int32_t value)
    {
        const auto bits = static_cast<uint32_t> (value);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back (static_cast<char> ((bits >> shift) & 0xff));
        return *this;
    }

    Packet& float32 (float value)
    {
        int32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return int32 (bits);
    }

    Packet& raw (const std::string& value)
    {
        bytes += value;
        return *this;
    }

    Packet& element (const Packet& inner)
    {
        int32 (static_cast<int32_t> (inner.bytes.size()));
        return raw (inner.bytes);
    }
};

inline Packet message_packet (const std::string& address, const std::string& tags)
{
    return Packet{}.text (address).text ("," + tags);
}

inline Packet bundle_packet (const std::vector<Packet>& elements)
{
    Packet bundle;
    bundle.text ("#bundle").int32 (0).int32 (1);
    for (const auto& inner : elements)
        bundle.element (inner);
    return bundle;
}

// A bundle `depth` levels deep with one message at its core.
inline Packet nested_bundles (int depth)
{
    auto packet = message_packet ("/core", "i").int32 (1);
    for (int level = 0; level < depth; ++level)
        packet = bundle_packet ({packet});
    return packet;
}
} // namespace orvn::testing
