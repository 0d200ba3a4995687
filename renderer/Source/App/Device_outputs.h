// Program shell. The device: which outputs it is wanted with, and the outputs of the stored device choice.
#pragma once

#include <memory>
#include <optional>

#include <juce_audio_devices/juce_audio_devices.h>

// The device's outputs: which are wanted, and whether a device has them. The open at start,
// each retry, each speaker setup applied, the engine's start and the stored device choice all
// ask here. A JACK server reports the links of an open only after the device started, the more
// so under load: an engine started on the outputs reported so far would refuse the setup, so
// the engine is laid out on the wanted ones, linked or not yet.
class Device_outputs
{
public:
    // The device choice an earlier run stored (none on a first run), and the outputs of the
    // speaker setup the program starts with.
    Device_outputs (const juce::XmlElement* stored_choice, const juce::BigInteger& setup_outputs);

    // While a setup is applied, its outputs; else those of the device choice and of the setup
    // asked for last. Empty when nothing asks for any: the device's default outputs are taken.
    juce::BigInteger wanted() const;

    // Whether the running device has linked every wanted output that it has: a server still
    // registering its ports gives a client only those it had so far, for the client's whole
    // life. A device with fewer outputs than wanted is judged on those it has, and the setup
    // that needs more says so when it is applied.
    bool are_active_on (juce::AudioIODevice& device) const;

    // How many of the wanted outputs lie beyond the device's last one.
    int missing_on (juce::AudioIODevice& device) const;

    // A device choice to open, asking for the wanted outputs.
    std::unique_ptr<juce::XmlElement> to_open (const juce::XmlElement& choice) const;

    // While the returned object lives a setup with these outputs is applied; from then on
    // they are the setup's.
    class Applying
    {
    public:
        explicit Applying (Device_outputs& owner);
        ~Applying();
        Applying (const Applying&) = delete;
        Applying& operator= (const Applying&) = delete;

    private:
        Device_outputs& owner;
    };
    [[nodiscard]] Applying applying (const juce::BigInteger& setup_outputs);
    bool is_applying() const { return applied.has_value(); }

    // Takes the running device as the choice and returns it to store: the manager's, with the
    // outputs it records linked and those the engine was started on (a server reports the
    // links it made at an open only later), and those chosen before beyond the device's last
    // output. None, and no change, without a running device.
    std::unique_ptr<juce::XmlElement> adopt_running_choice (juce::AudioDeviceManager& devices,
                                                            const juce::BigInteger& started_outputs);

private:
    static juce::BigInteger outputs_of (const juce::XmlElement& choice);
    static void write (juce::XmlElement& choice, const juce::BigInteger& outputs);

    std::optional<juce::BigInteger> chosen;
    juce::BigInteger setup;
    std::optional<juce::BigInteger> applied;
};
