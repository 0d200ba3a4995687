/*
 * Looks up SVG artwork built into the program and hands it out as drawables or as bare paths.
 * drawable() parses the resource anew on each call and gives the caller its own copy, while the
 * path functions build theirs on the first call and return a reference that stays valid until the
 * program ends.
 */
#include "orvn_ui/Player_icons.h"

#include <PlayerIcons.h>

namespace orvn::player_icons
{
std::unique_ptr<juce::Drawable> drawable (const char* file_name)
{
    int size = 0;
    juce::String resource (file_name);
    // Resource names are identifiers, so "play.svg" is looked up as "play_svg".
    resource = resource.replaceCharacter ('.', '_');
    if (const auto* data = PlayerIcons::getNamedResource (resource.toRawUTF8(), size))
        if (auto svg = juce::Drawable::createFromImageData (data, (size_t)size))
            return svg;
    return std::make_unique<juce::DrawablePath>();
}

namespace
{
    // Holes (the exclamation mark, the bin's slots) are drawn by even-odd filling.
    juce::Path outline (const char* file_name)
    {
        // The temporary drawable dies at the end of this statement; the path is a copy and
        // outlives it.
        auto path = drawable (file_name)->getOutlineAsPath();
        path.setUsingNonZeroWinding (false);
        return path;
    }
} // namespace

const juce::Path& checkMark()
{
    static const juce::Path path = outline ("check.svg");
    return path;
}

const juce::Path& warningTriangle()
{
    static const juce::Path path = outline ("warning.svg");
    return path;
}

const juce::Path& cross()
{
    static const juce::Path path = outline ("cross.svg");
    return path;
}

const juce::Path& bin()
{
    static const juce::Path path = outline ("bin.svg");
    return path;
}

const juce::Path& pencil()
{
    static const juce::Path path = outline ("pencil.svg");
    return path;
}

const juce::Path& playTriangle()
{
    // Parsed from path data in the code, so it needs no resource and keeps the default non-zero
    // winding.
    static const juce::Path path = juce::Drawable::parseSVGPath (
        "M24.8175,16.86432,9.503,25.77667A1,1,0,0,1,8,24.91235V7.08765a1,1,0,0,1,1.503-.86432L24.8175,15."
        "13568A1.00006,1.00006,0,0,1,24.8175,16.86432Z");
    return path;
}
} // namespace orvn::player_icons
