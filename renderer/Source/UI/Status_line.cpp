#include "Status_line.h"

juce::String make_status_line (const Status_values& values)
{
    const auto cpu = static_cast<int> (juce::jlimit (0.0, 1.0, std::isfinite (values.cpu) ? values.cpu : 0.0) * 100.0);
    auto line =
        juce::translate ("ORVN | PRESET: {preset} ; XRuns: {dropouts} | TC: {timecode} | IPs: {ips} | CPU: {cpu}%")
            .replace ("{cpu}", juce::String (cpu))
            .replace ("{dropouts}", juce::String (values.dropouts))
            .replace ("{timecode}", values.timecode)
            .replace ("{ips}", values.addresses)
            .replace ("{preset}", values.preset);
    if (!values.has_device)
        line << juce::translate (" | NO AUDIO DEVICE");
    return line;
}

juce::String ipv4_address_list()
{
    juce::StringArray addresses;
    for (const auto& address : juce::IPAddress::getAllAddresses (false))
        if (!address.isIPv6 && address.toString() != "127.0.0.1")
            addresses.addIfNotAlreadyThere (address.toString());
    return addresses.joinIntoString (", ");
}
