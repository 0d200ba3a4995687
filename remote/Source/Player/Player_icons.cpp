/*
 * Turns embedded SVG files and one inline path into drawables and outlines; an outline is built on
 * the first call, kept in a function-local static and handed out by reference from then on.
 */
#include "Player/Player_icons.h"

#include "RemotePlayerIcons.h"

namespace orvn::remote::player_icons
{
std::unique_ptr<juce::Drawable> drawable (const char* file_name)
{
    int size = 0;
    juce::String resource (file_name);
    // Embedded resources are named like C++ identifiers, so "check.svg" is looked up as
    // "check_svg".
    resource = resource.replaceCharacter ('.', '_');
    if (const auto* data = RemotePlayerIcons::getNamedResource (resource.toRawUTF8(), size))
        if (auto svg = juce::Drawable::createFromImageData (data, (size_t)size))
            return svg;
    // A missing or unreadable resource ends here, so callers get an empty drawing.
    return std::make_unique<juce::DrawablePath>();
}

namespace
{
    juce::Path outline (const char* file_name)
    {
        return drawable (file_name)->getOutlineAsPath();
    }
} // namespace

const juce::Path& checkMark()
{
    static const juce::Path path = outline ("check.svg");
    return path;
}

const juce::Path& warningTriangle()
{
    // The exclamation mark is a hole in the triangle.
    static const juce::Path path = []
    {
        auto p = outline ("warning.svg");
        // With even-odd filling the inner shape is a hole whichever way its outline runs.
        p.setUsingNonZeroWinding (false);
        return p;
    }();
    return path;
}

const juce::Path& playTriangle()
{
    static const juce::Path path = juce::Drawable::parseSVGPath (
        "M24.8175,16.86432,9.503,25.77667A1,1,0,0,1,8,24.91235V7.08765a1,1,0,0,1,1.503-.86432L24.8175,15."
        "13568A1.00006,1.00006,0,0,1,24.8175,16.86432Z");
    return path;
}
} // namespace orvn::remote::player_icons
