// EQ preset files: bytes go the EQ tab's way (size and parser guard, parse, repair) and
// whatever comes out is given to an EQ's tree state, which must take it without crashing
// and leave every parameter finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "AnalogEQ/Source/DSP/AnalogEQPluginProcessor.h"
#include "AnalogEQ/Source/DSP/EqStateText.h"

namespace
{
struct Stand_in_eq
{
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;
    AnalogEqAudioProcessor<8, 1> processor;
    juce::ValueTree shared{"STATE"};

    Stand_in_eq()
        : processor (*(parameters = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr)))
    {
        parameters->replaceState (shared);
    }
    ~Stand_in_eq() { parameters.reset(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static Stand_in_eq eq;
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    const auto tree = AnalogEQ::readStateText (bytes, eq.processor.getParameters());
    if (!tree.isValid())
        return 0;
    eq.shared = tree;
    eq.parameters->replaceState (eq.shared);
    for (auto* parameter : eq.processor.getParameters())
        if (!std::isfinite (parameter->getValue()))
            std::abort();
    return 0;
}
