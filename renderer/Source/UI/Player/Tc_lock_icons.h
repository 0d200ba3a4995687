#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// The TC button's padlock, open (chase off) and closed (chase on): white 48 x 48 drawings.
namespace Tc_lock_icons
{
std::unique_ptr<juce::Drawable> open();
std::unique_ptr<juce::Drawable> closed();
} // namespace Tc_lock_icons
