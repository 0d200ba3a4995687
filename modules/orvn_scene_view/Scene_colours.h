#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of what the scene view marks, shared by its markers, hulls and legend.
namespace zk::scene_view
{
inline const juce::Colour speaker_colour{0xffffffff};
inline const juce::Colour woofer_colour{0xff4e7ba6};
inline const juce::Colour extruded_speaker_colour{0xff6b7b80};
inline const juce::Colour border_speaker_colour{0xffb2c02f};
inline const juce::Colour origin_colour{0xff1cb2af};
inline const juce::Colour reference_point_colour{0xffe63659};
// Every source of a disabled view, its name too.
inline const juce::Colour silent_source_colour{0xbf707070};
} // namespace zk::scene_view
