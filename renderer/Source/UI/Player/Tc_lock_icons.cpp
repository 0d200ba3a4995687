/*
 * Builds the two padlock drawings from SVG text embedded in the code, parsing it afresh on each
 * call, so every caller owns a separate drawing.
 */
#include "Tc_lock_icons.h"

namespace
{
// The shackle rises out of the body on the right when open.
const char* const openSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48" width="48" height="48">
<path fill="#ffffff" d="M27 22 V13 A8 8 0 0 1 43 13 V18 H39 V13 A4 4 0 0 0 31 13 V22 Z"/>
<path fill="#ffffff" fill-rule="evenodd" d="M6 22 H34 V44 H6 Z M18 30 V37 H22 V30 Z"/>
</svg>)";

// Both shackle legs end at y 22, the top edge of the body. The even-odd rule leaves the inner
// keyhole path unfilled.
const char* const closedSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48" width="48" height="48">
<path fill="#ffffff" d="M14 22 V15 A10 10 0 0 1 34 15 V22 H30 V15 A6 6 0 0 0 18 15 V22 Z"/>
<path fill="#ffffff" fill-rule="evenodd" d="M10 22 H38 V44 H10 Z M22 30 V37 H26 V30 Z"/>
</svg>)";

// Text that does not parse asserts in a debug build and gives nullptr in a release build.
std::unique_ptr<juce::Drawable> fromSvg (const char* text)
{
    const auto xml = juce::XmlDocument::parse (text);
    jassert (xml != nullptr);
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}
} // namespace

namespace Tc_lock_icons
{
std::unique_ptr<juce::Drawable> open()
{
    return fromSvg (openSvg);
}

std::unique_ptr<juce::Drawable> closed()
{
    return fromSvg (closedSvg);
}
} // namespace Tc_lock_icons
