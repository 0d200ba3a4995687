// Program shell. The device: which outputs it is wanted with, and the outputs of the stored device choice.

#include "Device_outputs.h"

#include "Channel_bits.h"

namespace
{
// Keeps the answer to which outputs the device should have, in up to three bit sets: the choice,
// the setup asked for last and, while an Applying lives, the setup being applied. Opening a
// choice, judging a running device and counting what it lacks go through wanted(), so they agree.
// adopt_running_choice feeds the running device's outputs back into the choice. Nothing here
// locks.
constexpr const char* outputs_attribute = "audioDeviceOutChans";
} // namespace

Device_outputs::Device_outputs (const juce::XmlElement* stored_choice, const juce::BigInteger& setup_outputs)
    : setup (setup_outputs)
{
    if (stored_choice != nullptr && stored_choice->hasAttribute (outputs_attribute))
        chosen = outputs_of (*stored_choice);
}

juce::BigInteger Device_outputs::wanted() const
{
    if (applied)
        return *applied;
    return chosen ? (*chosen | setup) : setup;
}

bool Device_outputs::are_active_on (juce::AudioIODevice& device) const
{
    const auto active = device.getActiveOutputChannels();
    // Needed on its own: with nothing wanted the mask test below would pass for a device that has
    // no active output.
    if (active.isZero())
        return false;
    // With outputs 0, 1 and 9 wanted on a device of 8, only 0 and 1 are needed here; missing_on
    // counts the 9 as one.
    const auto needed = channels_below (wanted(), device.getOutputChannelNames().size());
    return (active & needed) == needed;
}

int Device_outputs::missing_on (juce::AudioIODevice& device) const
{
    const auto outputs = wanted();
    return outputs.countNumberOfSetBits() -
           channels_below (outputs, device.getOutputChannelNames().size()).countNumberOfSetBits();
}

std::unique_ptr<juce::XmlElement> Device_outputs::to_open (const juce::XmlElement& choice) const
{
    auto opened = std::make_unique<juce::XmlElement> (choice);
    // With nothing wanted the copy keeps its outputs attribute, or its lack of one, as it was.
    if (const auto outputs = wanted(); !outputs.isZero())
        write (*opened, outputs);
    return opened;
}

Device_outputs::Applying::Applying (Device_outputs& owner_) : owner (owner_) {}

Device_outputs::Applying::~Applying()
{
    // Runs however the applying ended. Two Applying objects must not overlap: the first to go
    // empties `applied`, which the second would still read.
    owner.setup = *owner.applied;
    owner.applied.reset();
}

Device_outputs::Applying Device_outputs::applying (const juce::BigInteger& setup_outputs)
{
    applied = setup_outputs;
    return Applying (*this);
}

std::unique_ptr<juce::XmlElement> Device_outputs::adopt_running_choice (juce::AudioDeviceManager& devices,
                                                                        const juce::BigInteger& started_outputs)
{
    auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen() || !device->isPlaying())
        return nullptr;
    auto xml = devices.createStateXml();
    if (xml == nullptr)
        return nullptr;
    // Left to the device's default outputs, the choice names none.
    if (xml->hasAttribute (outputs_attribute))
    {
        auto outputs = outputs_of (*xml) | started_outputs;
        // A device smaller than the one chosen before keeps the outputs it lacks chosen: the
        // next start on the larger one plays them again.
        if (chosen)
        {
            auto lacked = *chosen;
            // With 0, 1 and 9 chosen and a device of 8, bits 0 to 7 are cleared and only 9 is
            // carried over.
            lacked.setRange (0, device->getOutputChannelNames().size(), false);
            outputs |= lacked;
        }
        write (*xml, outputs);
        chosen = outputs;
    }
    return xml;
}

juce::BigInteger Device_outputs::outputs_of (const juce::XmlElement& choice)
{
    juce::BigInteger outputs;
    outputs.parseString (choice.getStringAttribute (outputs_attribute), 2);
    return outputs;
}

void Device_outputs::write (juce::XmlElement& choice, const juce::BigInteger& outputs)
{
    // Base 2, as outputs_of parses it, highest channel first: outputs 0 and 2 are written as
    // "101".
    choice.setAttribute (outputs_attribute, outputs.toString (2));
}
