#include "orvn_ui/Window_keys.h"

Window_keys::Window_keys (juce::KeyListener& listener_) : listener (listener_) {}

Window_keys::~Window_keys()
{
    if (auto* component = source.getComponent())
        component->removeKeyListener (&listener);
}

void Window_keys::follow (juce::Component& component)
{
    auto* top = component.getTopLevelComponent();
    if (top == source.getComponent())
        return;
    if (auto* old = source.getComponent())
        old->removeKeyListener (&listener);
    source = top;
    // A component that is its own top level hears its keys as a component.
    if (top != nullptr && top != &component)
        top->addKeyListener (&listener);
}
