#pragma once

#include <cstdio>
#include <string>

#include <juce_core/juce_core.h>

// Independent readers of a file's tags, run as a user would run them: in a UTF-8 locale of
// their own, whatever the test's environment sets.
namespace orvn_test
{
inline std::string run_command (const juce::String& command)
{
    std::string output;
    if (auto* pipe = ::popen (("LC_ALL=C.UTF-8 " + command).toRawUTF8(), "r"))
    {
        char buffer[4096];
        for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            output.append (buffer, n);
        ::pclose (pipe);
    }
    return output;
}

inline juce::String quoted_path (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

// The tags ffprobe finds, as a JSON object.
inline juce::var ffprobe_tags (const juce::File& file)
{
    return juce::JSON::parse (
        run_command ("ffprobe -v error -show_entries format_tags -of json " + quoted_path (file)))["format"]["tags"];
}

// The RIFF tags exiftool finds (its INFO entries among them), as a JSON object.
inline juce::var exiftool_tags (const juce::File& file)
{
    return juce::JSON::parse (run_command ("exiftool -charset RIFF=UTF8 -RIFF:All -j " + quoted_path (file)))[0];
}

// The object's properties other than `left_out`, as "name=value" lines.
inline juce::StringArray properties_but (const juce::var& object, const juce::StringArray& left_out)
{
    juce::StringArray lines;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            if (!left_out.contains (property.name.toString()))
                lines.add (property.name.toString() + "=" + property.value.toString());
    return lines;
}
} // namespace orvn_test
