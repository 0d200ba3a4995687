#pragma once

// Whether the texts a page shows fit: each line of a label in its text area at its font, its
// lines in its height, the label inside the component holding it; and whether controls that
// show text lie over one another where they can be seen.
#include <cmath>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvn_test
{
namespace text_fit_detail
{
    inline std::string name_of (juce::Component& component, juce::Component& root)
    {
        juce::String path;
        for (auto* c = &component; c != nullptr && c != &root; c = c->getParentComponent())
        {
            const auto type = juce::String (typeid (*c).name())
                                  .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_");
            path = (c->getName().isNotEmpty() ? c->getName() : type) + (path.isEmpty() ? "" : "/") + path;
        }
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            path << " \"" << label->getText() << "\"";
        return path.toStdString();
    }

    inline juce::String text_of (juce::Component& component)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            return label->getText();
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            return button->getButtonText();
        if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
            return box->getText();
        return {};
    }

    // A control the user reads or works: not a part of another one (a box's label, a slider's
    // text box), which its owner stands for.
    inline bool is_control (juce::Component& component)
    {
        auto* parent = component.getParentComponent();
        if (parent != nullptr &&
            (dynamic_cast<juce::ComboBox*> (parent) != nullptr || dynamic_cast<juce::Slider*> (parent) != nullptr))
            return false;
        if (dynamic_cast<juce::Label*> (&component) != nullptr)
            return text_of (component).isNotEmpty();
        return dynamic_cast<juce::Button*> (&component) != nullptr ||
               dynamic_cast<juce::ComboBox*> (&component) != nullptr ||
               dynamic_cast<juce::Slider*> (&component) != nullptr;
    }

    inline void collect (juce::Component& component, std::vector<juce::Component*>& found)
    {
        for (auto* child : component.getChildren())
            if (child->isVisible())
            {
                found.push_back (child);
                collect (*child, found);
            }
    }
} // namespace text_fit_detail

// One line per text that does not fit, and per pair of controls over one another.
inline std::vector<std::string> text_fit_problems (juce::Component& root)
{
    using namespace text_fit_detail;
    std::vector<juce::Component*> all;
    collect (root, all);
    std::vector<std::string> problems;
    for (auto* component : all)
    {
        auto* label = dynamic_cast<juce::Label*> (component);
        if (label == nullptr || label->getText().isEmpty() || label->isBeingEdited())
            continue;
        // As the theme draws a label: as many lines as its height holds (one at least), a text
        // wider than the label wrapped onto the next line where there is one, else squeezed
        // (reaching the label's edges) or cut. A box too narrow for any text shows its arrows alone.
        const auto font = label->getLookAndFeel().getLabelFont (*label);
        const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
        if (area.getWidth() <= 0.0f)
            continue;
        const int holds = std::max (1, static_cast<int> (area.getHeight() / font.getHeight()));
        int needed = 0;
        for (const auto& line : juce::StringArray::fromLines (label->getText()))
            needed +=
                std::max (1, static_cast<int> (std::ceil ((font.getStringWidthFloat (line) - 0.5f) / area.getWidth())));
        if (needed > holds)
            problems.push_back (name_of (*label, root) + ": " + std::to_string (needed) + " lines of " +
                                std::to_string (juce::roundToInt (area.getWidth())) + " needed, room for " +
                                std::to_string (holds));
        // A caption placed outside the component that holds it is cut by it.
        if (auto* parent = label->getParentComponent();
            parent != nullptr && !parent->getLocalBounds().contains (label->getBounds()))
            problems.push_back (name_of (*label, root) + " " + label->getBounds().toString().toStdString() +
                                " lies outside its parent " + parent->getLocalBounds().toString().toStdString());
    }

    // Where each control can be seen: its ancestors clip it.
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> controls;
    for (auto* component : all)
    {
        if (!is_control (*component))
            continue;
        auto seen = root.getLocalArea (component, component->getLocalBounds());
        for (auto* above = component->getParentComponent(); above != nullptr && above != &root;
             above = above->getParentComponent())
            seen = seen.getIntersection (root.getLocalArea (above, above->getLocalBounds()));
        if (seen.isEmpty())
            continue;
        // Partly seen is cut: a box or caption below or beside the area its holder gives it.
        if (seen != root.getLocalArea (component, component->getLocalBounds()))
            problems.push_back (name_of (*component, root) + " is cut to " + seen.toString().toStdString());
        controls.emplace_back (component, seen);
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
        {
            auto* a = controls[i].first;
            auto* b = controls[j].first;
            if (a->isParentOf (b) || b->isParentOf (a))
                continue;
            if (controls[i].second.intersects (controls[j].second))
                problems.push_back (name_of (*a, root) + " " + controls[i].second.toString().toStdString() +
                                    " lies over " + name_of (*b, root) + " " +
                                    controls[j].second.toString().toStdString());
        }
    return problems;
}
} // namespace orvn_test
