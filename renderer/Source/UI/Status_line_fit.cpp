#include "Status_line_fit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const juce::String ellipsis ("...");

// The drawn width of the parts and the gaps between those that show.
float total_width (const juce::String& title, float gap, const Title_text_width& width)
{
    juce::StringArray parts;
    parts.addTokens (title, ";", "");
    float total = 0.0f;
    int shown = 0;
    for (const auto& part : parts)
        if (const auto text = part.trim(); text.isNotEmpty())
        {
            total += width (text);
            ++shown;
        }
    return total + gap * static_cast<float> (std::max (0, shown - 1));
}

// The longest start of `text`, ending in "...", with which `fits` holds; "..." when none.
template <typename Fits> juce::String shortened (const juce::String& text, Fits fits)
{
    int low = 0, high = text.length() - 1;
    while (low < high)
    {
        const int middle = (low + high + 1) / 2;
        if (fits (text.substring (0, middle).trimEnd() + ellipsis))
            low = middle;
        else
            high = middle - 1;
    }
    return text.substring (0, low).trimEnd() + ellipsis;
}
} // namespace

juce::String fit_status_line (const Status_values& values, float room, float gap, const Title_text_width& width)
{
    const auto fits = [&] (const Status_parts& parts)
    { return total_width (make_status_line (values, parts), gap, width) <= room; };
    // The longest start of `full` that fits in the text's place, or none.
    const auto fitted = [&] (Status_parts parts, juce::String Status_parts::*text, const juce::String& full)
    {
        parts.*text = full;
        if (fits (parts) || full.length() <= ellipsis.length())
            return parts;
        parts.*text = shortened (full,
                                 [&] (const juce::String& candidate)
                                 {
                                     auto trial = parts;
                                     trial.*text = candidate;
                                     return fits (trial);
                                 });
        return parts;
    };

    Status_parts parts;
    parts.addresses = values.addresses;
    parts = fitted (parts, &Status_parts::preset, values.preset);
    if (fits (parts))
        return make_status_line (values, parts);
    parts = fitted (parts, &Status_parts::addresses, values.addresses);
    if (fits (parts))
        return make_status_line (values, parts);

    // Fields go whole now; the preset name takes back what room they leave.
    for (bool Status_parts::*drop : {&Status_parts::with_addresses, &Status_parts::with_timecode})
    {
        parts.*drop = false;
        parts = fitted (parts, &Status_parts::preset, values.preset);
        if (fits (parts))
            return make_status_line (values, parts);
    }
    parts.with_preset = false;
    if (!fits (parts))
        parts.with_left = false;
    return make_status_line (values, parts);
}

float title_text_width (const juce::String& part, int height)
{
    // The font and measure of the title bar's drawing.
    const juce::Font font (static_cast<float> (height) * 0.65f, juce::Font::bold);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, part.trim(), 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
