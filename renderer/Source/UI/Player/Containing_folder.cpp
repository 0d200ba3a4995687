/*
 * Passes the file to the revealer together with a failure callback that warns the user.
 */
#include "UI/Player/Containing_folder.h"

void revealContainingFolder (const PresetManager::Revealer& reveal,
                             const juce::File& file,
                             zk::Alert_notifier& alerts,
                             juce::Component& owner)
{
    // Calling an empty std::function would throw.
    if (!reveal)
        return;
    // The callback may run late, so it holds its own copy of the file and touches `alerts` only
    // while the owner still exists.
    reveal (file,
            [&alerts, safeOwner = juce::Component::SafePointer<juce::Component> (&owner), file]
            {
                if (safeOwner != nullptr)
                    alerts.show_warning (TRANS ("Could not open the folder"),
                                         TRANS ("No file browser could be opened to show ") +
                                             file.getParentDirectory().getFullPathName() + ".");
            });
}
