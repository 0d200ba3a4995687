/*
 * Runs GoogleTest cases with JUCE initialised and a UTF-8 locale set for child processes.
 */
#include <gmock/gmock.h>
#include <juce_events/juce_events.h>

#include "Tool_locale.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleMock (&argc, argv);
    orvn_test::use_utf8_locale_for_children();
    juce::ScopedJuceInitialiser_GUI juce_runtime;
    return RUN_ALL_TESTS();
}
