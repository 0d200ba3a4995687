/*
 * Checks received OSC messages before their arguments are used: one check covers the presence and
 * type of a single argument, the other the finiteness of all floats. A failed check costs one log
 * line naming the address, except in the silent variant, which the logging one builds on.
 */
#include "orvn_osc/checkOSCType.h"

#include <cmath>

bool checkOSCType (const juce::OSCMessage& message, OSCLogger& logger, int index, char type)
{
    const auto address = message.getAddressPattern().toString();
    if (index < 0 || index >= message.size())
    {
        logger.log ("invalid OSC message: not enough arguments supplied for " + address);
        return false;
    }
    if (message[index].getType() == type)
        return true;
    // The tag goes out as its character code, which is what users of this log are used to.
    logger.log ("invalid OSC message: argument " + juce::String (index) + " of " + address + " must be " +
                juce::String ((int)type));
    return false;
}

bool checkFiniteArguments (const juce::OSCMessage& message, OSCLogger& logger)
{
    if (hasOnlyFiniteFloats (message))
        return true;
    logger.log ("invalid osc message @ " + message.getAddressPattern().toString() + " : non-finite value");
    return false;
}

bool hasOnlyFiniteFloats (const juce::OSCMessage& message)
{
    // Arguments of other types are passed over, so a message without floats succeeds.
    for (const auto& argument : message)
        if (argument.isFloat32() && !std::isfinite (argument.getFloat32()))
            return false;
    return true;
}
