#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvn_test
{
// Presses and releases a mouse button over the middle of `target` `clicks` times in a row,
// through the peer of the window holding it, as the mouse would. False when it is in no window.
inline bool click_through_window (juce::Component& target, int clicks = 1, bool right = false)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return false;
    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    auto time = juce::Time::currentTimeMillis();
    for (int i = 0; i < clicks; ++i)
    {
        peer->handleMouseEvent (mouse,
                                at,
                                juce::ModifierKeys (button),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                time += 20);
        peer->handleMouseEvent (mouse,
                                at,
                                {},
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                time += 20);
    }
    return true;
}

// Clicks `target` until `holder` or a component inside it has the keyboard focus: the window
// takes the focus itself first, late on a loaded display. False when it never came.
inline bool
click_into_focus (const std::function<juce::Component*()>& target, juce::Component& holder, int limit_ms = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limit_ms);
    while (!holder.hasKeyboardFocus (true))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (auto* component = target(); component != nullptr)
            click_through_window (*component);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}
} // namespace orvn_test
