#include "Diagnostics_folders.h"

#include "zk_utils/AppProperties.h"

namespace diagnostics
{
juce::File program_folder (const juce::String& program)
{
    auto root = zk::AppProperties::user_root;
    if (root == juce::File())
    {
        const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        root = juce::File::isAbsolutePath (configured)
                   ? juce::File (configured)
                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    }
    return root.getChildFile (program);
}

juce::File logs_folder (const juce::String& program)
{
    return program_folder (program).getChildFile ("Logs");
}

juce::File crashes_folder (const juce::String& program)
{
    return program_folder (program).getChildFile ("Crashes");
}
} // namespace diagnostics
