#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include <juce_osc/juce_osc.h>

namespace program_bench
{
// The bench's own OSC peer of the program: commands and requests from one loopback
// socket, replies read back on it.
class Osc_control
{
public:
    explicit Osc_control (int program_port);

    void send (const juce::OSCMessage& message);
    // The first reply with `reply_address` within `limit`; none when none came.
    std::optional<juce::OSCMessage>
    request (const juce::OSCMessage& message, const juce::String& reply_address, std::chrono::milliseconds limit);

    // The program's live sources as "/orvn/scene" lists them: their 1-based ids and x.
    struct Scene_source
    {
        int id = 0;
        float x = 0.0f;
    };
    std::optional<std::vector<Scene_source>> scene();

private:
    int program_port;
    juce::DatagramSocket socket;
};
} // namespace program_bench
