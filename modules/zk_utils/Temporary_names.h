#pragma once

#include <juce_core/juce_core.h>

namespace zk
{
// The hidden file beside a target that a save writes before renaming it over the target.
juce::File temporary_beside (const juce::File& target);

// Whether a file name is that of a save in progress: one of ours (temporary_beside) or one of
// the framework's own (File::replaceWithText and replaceWithData write ".<name>_temp<hex>.<ext>").
// Either lasts only until its rename, so a folder's listing skips it.
bool is_temporary_name (const juce::String& file_name);
} // namespace zk
