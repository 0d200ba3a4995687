#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// The player pages' artwork, shared by both programs: SVG drawings of filled shapes on a
// 48 x 48 view box (the single-track icon on 34 x 18).
namespace orvn::player_icons
{
// One drawing by its file name ("play.svg"); never null (an unknown name gives an empty one).
std::unique_ptr<juce::Drawable> drawable (const char* file_name);

// Outlines of the drawings that table cells fill or stroke themselves.
const juce::Path& checkMark();
const juce::Path& warningTriangle();
const juce::Path& cross();
const juce::Path& bin();
const juce::Path& pencil();
// The play triangle of the rows' play buttons.
const juce::Path& playTriangle();
} // namespace orvn::player_icons
