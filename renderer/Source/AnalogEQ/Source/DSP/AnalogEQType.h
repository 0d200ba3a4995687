#pragma once

namespace AnalogEQ
{
// Band types of every filter model; the values are stored in EQ states and presets.
enum Type
{
    LowPass = 0,
    BandPass = 1,
    HighPass = 2,
    Notch = 3,
    Peak = 4,
    Bell = 5,
    LowShelf = 6,
    HighShelf = 7,
    Count = 8
};
} // namespace AnalogEQ
