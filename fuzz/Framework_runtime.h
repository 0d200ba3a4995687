#pragma once

#include <juce_events/juce_events.h>

// For targets whose code makes the framework's singletons (a message manager for timers, the
// audio format registry, the timer thread): called from LLVMFuzzerInitialize, it sets the
// framework up and deletes those singletons at exit as an application does, before the
// static holders that check they are gone. The list of what is deleted then is made first,
// so that it is still there when that happens.
inline void keep_framework_until_exit()
{
    juce::DeletedAtShutdown::deleteAll();
    static const juce::ScopedJuceInitialiser_GUI runtime;
}
