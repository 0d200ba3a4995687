// Stored EQ state text as a preset file brings it: read, guarded, parsed and repaired for
// a parameter. Nothing may crash, hang, read past the bytes or allocate what the text only
// claims; what reads is a tree without invalid children and the parameter's value is usable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AnalogEQ/Source/DSP/EqStateText.h"
#include "Framework_runtime.h"

namespace
{
// The framework's assertions are findings too: elements it builds and then asserts on are
// stored and written back wrong.
class Assertion_trap : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion"))
            __builtin_trap();
    }
};

bool all_children_valid (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
        if (!child.isValid() || !all_children_valid (child))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    keep_framework_until_exit();
    // Never deleted: the framework may log until the very end of the process.
    juce::Logger::setCurrentLogger (new Assertion_trap);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static juce::AudioParameterFloat gain ("gain", "Gain", -24.0f, 24.0f, 0.0f);
    static const juce::Array<juce::AudioProcessorParameter*> parameters{&gain};

    // The exact bytes, not a NUL-terminated copy: the parser must stay inside them.
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto tree = AnalogEQ::readStateText (text, parameters);
    if (!tree.isValid())
        return 0;
    if (!all_children_valid (tree))
        __builtin_trap();
    for (const auto& child : tree)
        if (child.getProperty ("id").toString() == "gain")
        {
            const double value = child.getProperty ("value");
            if (!std::isfinite (value) || value < -24.0 || value > 24.0)
                __builtin_trap();
        }
    return 0;
}
