/*
 * Builds the title text from the status values, as a left and a right part split by ";", and lists
 * the machine's addresses. The one-argument form asks for all fields with their texts unshortened.
 */
#include "Status_line.h"

juce::String make_status_line (const Status_values& values)
{
    Status_parts parts;
    parts.preset = values.preset;
    parts.addresses = values.addresses;
    return make_status_line (values, parts);
}

juce::String make_status_line (const Status_values& values, const Status_parts& parts)
{
    // NaN and infinity count as 0 before the clamp, and the cast drops the fraction: 0.999 shows
    // as 99, 1.7 as 100.
    const auto cpu = static_cast<int> (juce::jlimit (0.0, 1.0, std::isfinite (values.cpu) ? values.cpu : 0.0) * 100.0);
    juce::StringArray right;
    right.add (juce::translate ("XRuns: {dropouts}").replace ("{dropouts}", juce::String (values.dropouts)));
    if (parts.with_timecode)
        right.add (juce::translate ("TC: {timecode}").replace ("{timecode}", values.timecode));
    if (parts.with_addresses)
        right.add (juce::translate ("IPs: {ips}").replace ("{ips}", parts.addresses));
    right.add (juce::translate ("CPU: {cpu}%").replace ("{cpu}", juce::String (cpu)));
    if (!values.has_device)
        right.add (juce::translate ("NO AUDIO DEVICE"));

    juce::String left;
    if (parts.with_left)
        left = parts.with_preset ? juce::translate ("ORVN | PRESET: ") + parts.preset : juce::String ("ORVN");
    // Without a left part the text starts with " ; "; total_width skips the empty part when
    // measuring.
    return left + " ; " + right.joinIntoString (" | ");
}

juce::String ipv4_address_list()
{
    juce::StringArray addresses;
    // The false asks for no IPv6 addresses; when no address passes the filter, the result is an
    // empty string.
    for (const auto& address : juce::IPAddress::getAllAddresses (false))
        if (!address.isIPv6 && address.toString() != "127.0.0.1")
            addresses.addIfNotAlreadyThere (address.toString());
    return addresses.joinIntoString (", ");
}
