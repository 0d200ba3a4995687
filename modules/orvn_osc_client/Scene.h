#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "orvn_osc/Vector.h"

namespace orvn
{
// The global scene transform. The wire carries it the other way round: scale,
// rotation, translation.
struct Transform
{
    Vector translation;
    Vector rotation; // Euler angles in degrees
    Vector scale{1, 1, 1};
};

// One live source of a scene reply.
struct Source
{
    Vector position; // OSC axes: z points up
    Vector colour;   // red, green, blue
    juce::String name;
    int channel = 0; // the source id, counted from 1
};

// One record per "/orvn/scene" reply.
struct Scene
{
    static constexpr int max_sources = 4096;

    Transform transform;
    int oscSourceCount = 0;
    std::vector<Source> sources;
};
} // namespace orvn
