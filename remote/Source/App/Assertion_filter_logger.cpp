#include "App/Assertion_filter_logger.h"

namespace orvn::remote
{
namespace
{
    // Reaches another logger's protected logMessage: a derived class may name it.
    struct Forward : juce::Logger
    {
        static void to (juce::Logger& logger, const juce::String& message)
        {
            (logger.*(&Forward::logMessage)) (message);
        }
    };
} // namespace

Assertion_filter_logger::Assertion_filter_logger (juce::Logger* next_) : next (next_) {}

void Assertion_filter_logger::logMessage (const juce::String& message)
{
    if (message.startsWith (assertion_prefix))
        return;
    if (next != nullptr)
        Forward::to (*next, message);
    else
        juce::Logger::outputDebugString (message);
}
} // namespace orvn::remote
