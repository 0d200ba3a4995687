#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component's keys heard by its whole window: the listener is registered with the window
// the component is in (its top-level component), so keys reach it wherever the window's
// keyboard focus is, or when no component holds it, as long as no focused component takes
// them first. The owner calls `follow` from its parentHierarchyChanged. Message thread.
class Window_keys
{
public:
    explicit Window_keys (juce::KeyListener& listener);
    ~Window_keys();

    Window_keys (const Window_keys&) = delete;
    Window_keys& operator= (const Window_keys&) = delete;

    // Moves the listener to the component's top-level component, if that is another one.
    void follow (juce::Component& component);

private:
    juce::KeyListener& listener;
    juce::Component::SafePointer<juce::Component> source;
};
