#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>

#include <juce_core/juce_core.h>

namespace zk
{
// Numbers in text from outside (files, presets, the settings file) are read here, by the C
// library, and never by the framework's reader: that one overflows an int on an exponent of
// ten digits or more.

// The number the text starts with after any spaces, as the framework would read it: 0 when it
// starts with none.
inline double number_at_start (const juce::String& text)
{
    const char* begin = text.toRawUTF8();
    char* end = nullptr;
    const double number = std::strtod (begin, &end);
    return end == begin ? 0.0 : number;
}

// The number the whole text stands for (spaces around it aside), when it is a finite one.
inline std::optional<double> finite_number (const juce::String& text)
{
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    char* end = nullptr;
    const double number = std::strtod (begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite (number))
        return std::nullopt;
    return number;
}

// A stored setting read as number_at_start reads it, looked up as the framework's getDoubleValue
// looks (the set, then its fallback set); the fallback value when neither holds it.
inline double stored_number (const juce::PropertySet& settings, juce::StringRef key, double fallback)
{
    if (settings.containsKey (key))
        return number_at_start (settings.getValue (key));
    const auto* next = settings.getFallbackPropertySet();
    return next != nullptr ? stored_number (*next, key, fallback) : fallback;
}
} // namespace zk
