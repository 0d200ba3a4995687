#pragma once

#include <string>
#include <vector>

#include <juce_osc/juce_osc.h>

#include "orvn_osc_client/Scene.h"

namespace remote_test
{
// One OSC source of a crafted scene.
inline orvn::Source
osc_source (int channel, orvn::Vector position, juce::String name = {}, orvn::Vector colour = {1, 0, 0})
{
    orvn::Source source;
    source.channel = channel;
    source.position = position;
    source.name = name.isEmpty() ? "src " + juce::String (channel) : name;
    source.colour = colour;
    return source;
}

inline orvn::Scene scene_of (std::vector<orvn::Source> sources, orvn::Transform transform = {}, int osc_count = 0)
{
    orvn::Scene scene;
    scene.sources = std::move (sources);
    scene.transform = transform;
    scene.oscSourceCount = osc_count;
    return scene;
}

// `count` named sources on a circle, turned by `phase`, OSC channels from 1.
inline orvn::Scene circle_scene (int count, float phase = 0.0f)
{
    std::vector<orvn::Source> sources;
    for (int k = 0; k < count; ++k)
    {
        const float angle =
            phase + juce::MathConstants<float>::twoPi * static_cast<float> (k) / static_cast<float> (count);
        const float radius = 0.3f + 0.6f * static_cast<float> (k % 4) / 3.0f;
        sources.push_back (osc_source (
            k + 1,
            {radius * std::cos (angle), radius * std::sin (angle), 0.1f * static_cast<float> (k % 5)},
            "voice " + juce::String (k + 1),
            {0.2f + 0.8f * static_cast<float> (k % 3) / 2.0f, 0.5f, 1.0f - 0.3f * static_cast<float> (k % 2)}));
    }
    return scene_of (std::move (sources));
}

// The renderer's "/orvn/scene" reply for a scene: transform as scale, rotation,
// translation, the OSC source count, the source count, then each source.
inline juce::OSCMessage scene_message (const orvn::Scene& scene)
{
    juce::OSCMessage message ("/orvn/scene");
    const auto& t = scene.transform;
    for (const auto* v : {&t.scale, &t.rotation, &t.translation})
        v->toOSC (message);
    message.addInt32 (scene.oscSourceCount);
    message.addInt32 (static_cast<juce::int32> (scene.sources.size()));
    for (const auto& s : scene.sources)
    {
        s.position.toOSC (message);
        s.colour.toOSC (message);
        message.addString (s.name);
        message.addInt32 (s.channel);
    }
    return message;
}
} // namespace remote_test
