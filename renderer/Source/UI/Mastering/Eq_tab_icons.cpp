/*
 * Turns SVG text embedded in the program into drawables, so the icons need no image files at run
 * time. Each call parses its text anew and hands the caller a drawable of its own, with nothing
 * cached or shared.
 */
#include "Eq_tab_icons.h"

namespace
{
const char* const headphonesSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48" width="48" height="48">
<path fill="#ffffff" d="M7 30 V24 A17 17 0 0 1 41 24 V30 H37 V24 A13 13 0 0 0 11 24 V30 Z"/>
<rect fill="#ffffff" x="5" y="28" width="11" height="15" rx="3"/>
<rect fill="#ffffff" x="32" y="28" width="11" height="15" rx="3"/>
</svg>)";

const char* const wasteBinSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48" width="48" height="48">
<path fill="#ffffff" d="M19 5 H29 V9 H40 V14 H8 V9 H19 Z"/>
<path fill="#ffffff" fill-rule="evenodd" d="M11 16 H37 L34.5 44 H13.5 Z M17 20 L18.2 40 H20.6 L19.6 20 Z M22.8 20 V40 H25.2 V20 Z M28.4 20 L27.4 40 H29.8 L31 20 Z"/>
</svg>)";

std::unique_ptr<juce::Drawable> fromSvg (const char* text)
{
    // Text that is not well-formed XML stops a debug build at the assertion; a release build
    // returns null instead of dereferencing it.
    const auto xml = juce::XmlDocument::parse (text);
    jassert (xml != nullptr);
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}
} // namespace

namespace Eq_tab_icons
{
std::unique_ptr<juce::Drawable> headphones()
{
    return fromSvg (headphonesSvg);
}

std::unique_ptr<juce::Drawable> wasteBin()
{
    return fromSvg (wasteBinSvg);
}
} // namespace Eq_tab_icons
