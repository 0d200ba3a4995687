/*
 * Repairs a loaded state tree in place, one parameter at a time. sanitiseState looks for the
 * children carrying the parameter's id and passes each to sanitiseChild, which relies on
 * finiteNumber to decide whether the stored value can be kept. Writes go through without an undo
 * manager.
 */
#include "EqStateSanitiser.h"

#include <cmath>
#include <optional>

#include "zk_utils/Number_text.h"

namespace AnalogEQ
{
namespace
{
    const juce::Identifier parameterType{"PARAM"};
    const juce::Identifier idProperty{"id"};
    const juce::Identifier valueProperty{"value"};

    std::optional<double> finiteNumber (const juce::var& value)
    {
        // The kind is tested first because a void or object var would convert to 0 without
        // complaint; here a missing property gives no number instead.
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        {
            const double number = value;
            return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
        }
        return value.isString() ? zk::finite_number (value.toString()) : std::nullopt;
    }

    void sanitiseChild (juce::ValueTree child, const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        // getDefaultValue is normalised to 0..1, while the tree holds values in the parameter's
        // own units.
        const double fallback = parameter.convertFrom0to1 (parameter.getDefaultValue());
        const auto stored = child.getProperty (valueProperty);
        const auto number = finiteNumber (stored);
        const double safe = number ? juce::jlimit ((double)range.start, (double)range.end, *number) : fallback;
        // Text becomes the number read from it: the tree state would read the text again with
        // the framework's reader.
        if (!number || safe != *number || stored.isString())
            child.setProperty (valueProperty, safe, nullptr);
    }
} // namespace

void sanitiseState (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    if (!tree.isValid())
        return;

    for (auto* base : parameters)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        // The tree state binds a parameter to any child carrying its id, whatever the child's type.
        bool found = false;
        // A ValueTree is a handle to shared data, so changing this copy changes the tree itself.
        for (auto child : tree)
        {
            if (child.getProperty (idProperty).toString() == parameter->paramID)
            {
                sanitiseChild (child, *parameter);
                // The loop goes on after a match, so duplicates are repaired too. A match of
                // another type does not count as found, and a "PARAM" child is still added.
                found = found || child.hasType (parameterType);
            }
        }

        if (!found)
        {
            juce::ValueTree child (parameterType);
            child.setProperty (idProperty, parameter->paramID, nullptr);
            tree.appendChild (child, nullptr);
            // The new child has no value yet, so this call writes the default.
            sanitiseChild (child, *parameter);
        }
    }
}
} // namespace AnalogEQ
