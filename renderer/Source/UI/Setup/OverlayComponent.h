#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A transparent layer over the SPEAKERS page that marks, in the preview, the speaker of the
// table row under the mouse pointer. Clicks pass through it.
class OverlayComponent : public juce::Component
{
public:
    OverlayComponent();
    void paint (juce::Graphics& g) override;

    // Depth first in child order: c itself when it is a T, else the first T among its children.
    template <typename T> static T* findChildComponent (juce::Component* c)
    {
        if (c == nullptr)
            return nullptr;
        if (auto* found = dynamic_cast<T*> (c))
            return found;
        for (auto* child : c->getChildren())
            if (auto* found = findChildComponent<T> (child))
                return found;
        return nullptr;
    }

    // Depth first in child order: the first T whose parent (its table row) holds the mouse
    // pointer, wherever on that row the pointer is.
    template <typename T> static T* findChildComponentUnderMouse (juce::Component* c)
    {
        if (c == nullptr)
            return nullptr;
        if (auto* found = dynamic_cast<T*> (c))
            if (auto* parent = c->getParentComponent())
            {
                const auto mouse = parent->getLocalPoint (nullptr, juce::Desktop::getMousePosition());
                if (mouse.x >= 0 && mouse.x < parent->getWidth() && mouse.y >= 0 && mouse.y < parent->getHeight())
                    return found;
            }
        for (auto* child : c->getChildren())
            if (auto* found = findChildComponentUnderMouse<T> (child))
                return found;
        return nullptr;
    }
};
