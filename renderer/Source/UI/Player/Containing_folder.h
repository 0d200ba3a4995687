#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Scene/PresetManager.h"
#include "zk_utils/Alert_notifier.h"

// Shows the folder holding `file` through `reveal` ("Open Containing Folder"). When no file
// browser opens, `alerts` tells the user which folder it was, unless `owner` is gone by then:
// the failure may be reported later, once the browser program has ended.
void revealContainingFolder (const PresetManager::Revealer& reveal,
                             const juce::File& file,
                             zk::Alert_notifier& alerts,
                             juce::Component& owner);
