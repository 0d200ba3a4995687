#pragma once

#include <juce_core/juce_core.h>

namespace orvn::remote
{
// The remote logs no assertion failures: the framework's "JUCE Assertion failure in "
// lines are dropped, every other line goes on to the logger that was current before (or
// to the debug output when there was none). The next logger must outlive this one.
class Assertion_filter_logger : public juce::Logger
{
public:
    static constexpr const char* assertion_prefix = "JUCE Assertion failure in ";

    explicit Assertion_filter_logger (juce::Logger* next);

    juce::Logger* getNext() const { return next; }

protected:
    void logMessage (const juce::String& message) override;

private:
    juce::Logger* next;
};
} // namespace orvn::remote
