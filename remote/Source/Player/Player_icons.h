#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvn::remote::player_icons
{
// One of the player page's drawings, by its file name ("play.svg"); never null.
std::unique_ptr<juce::Drawable> drawable (const char* file_name);

// The drawing's outline, for icons that are filled rather than shown as buttons.
const juce::Path& checkMark();
const juce::Path& warningTriangle();
// The play triangle of the rows' play buttons.
const juce::Path& playTriangle();
} // namespace orvn::remote::player_icons
