/*
 * Converts between a Vector and three consecutive float32 arguments, in the order x, y, z.
 */
#include "orvn_osc/Vector.h"

namespace orvn
{
void Vector::toOSC (juce::OSCMessage& message) const
{
    message.addFloat32 (x);
    message.addFloat32 (y);
    message.addFloat32 (z);
}

int Vector::fromOSC (Vector& out, const juce::OSCMessage& message, int index)
{
    // With five arguments, index 2 is the last accepted; with fewer than three the bound is
    // negative.
    if (index < 0 || index > message.size() - 3)
        return 0;
    for (int i = index; i < index + 3; ++i)
        if (!message[i].isFloat32())
            return 0;
    out = {message[index].getFloat32(), message[index + 1].getFloat32(), message[index + 2].getFloat32()};
    return 3;
}
} // namespace orvn
