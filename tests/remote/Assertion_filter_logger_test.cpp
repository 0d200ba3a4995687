/*
 * Sends log lines through the filter into a recording logger and checks that a line is dropped
 * only when it starts with the assertion text, not when it merely mentions it.
 */
#include <gtest/gtest.h>

#include "App/Assertion_filter_logger.h"

namespace
{
struct Kept_lines : juce::Logger
{
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

TEST (Assertion_filter_logger, assertion_lines_are_dropped_and_every_other_line_reaches_the_log)
{
    Kept_lines log;
    orvn::remote::Assertion_filter_logger filter (&log);
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (&filter);
    juce::Logger::writeToLog ("JUCE Assertion failure in juce_Component.cpp:2990");
    juce::Logger::writeToLog ("Crash database is at /tmp");
    juce::Logger::writeToLog ("A line that mentions JUCE Assertion failure in passing");
    // Where JUCE's assertions are compiled out this writes nothing, and the expected lines are the
    // same.
    jassertfalse;
    // JUCE keeps only a pointer to the logger, so it is put back before the filter goes out of
    // scope.
    juce::Logger::setCurrentLogger (previous);
    EXPECT_EQ (
        log.lines,
        juce::StringArray ({"Crash database is at /tmp", "A line that mentions JUCE Assertion failure in passing"}));
}
} // namespace
