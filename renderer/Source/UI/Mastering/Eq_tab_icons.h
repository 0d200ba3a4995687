#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// The EQ page's two button icons, white 48 x 48 drawings.
namespace Eq_tab_icons
{
std::unique_ptr<juce::Drawable> headphones();
std::unique_ptr<juce::Drawable> wasteBin();
} // namespace Eq_tab_icons
