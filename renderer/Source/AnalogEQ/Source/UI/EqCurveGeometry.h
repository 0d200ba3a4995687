#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The coordinate system of the EQ display and the pieces of a response curve that need no
// window: where a frequency, gain or Q sits, which FFT bin a column reads, and the key a
// finished curve is cached under.
namespace AnalogEQ::Curve
{
// The left edge of the display; the right edge is the frequency range's upper end.
inline constexpr double lowestFrequency = 30.0;
inline constexpr std::size_t fftSize = 32768;
// The magnitudes the display reads: bins 0 .. fs / 4 of the N / 2 + 2 the FFT gives.
inline constexpr std::size_t usedBins = (fftSize / 2 + 2) / 2;
// Below this a response point is drawn far under the bottom edge.
inline constexpr double floorDecibels = -100.0;

double frequencyToX (double frequency, double maximumFrequency, double width);
// Limited to [30, maximumFrequency].
double xToFrequency (double x, double width, double maximumFrequency);
// A value of [lowest, highest] on a height: highest at the top, lowest at the bottom.
double valueToY (double value, double lowest, double highest, double height);
int binOf (double frequency, double maximumFrequency);
double decibelsOf (float magnitude);

struct Band
{
    int type = 0;
    float frequency = 0.0f;
    float q = 0.0f;
    float gain = 0.0f;
};

// Everything a curve depends on, values to two decimals, so nearby settings share a curve.
std::string
curveKey (int width, int height, const std::vector<Band>& bands, int model, bool audition, int auditionIndex);

struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

// One point per pixel column whose bin differs from the previous column's, at the height of
// its magnitude in dB on the gain scale (drawn over height - 2 pixels).
std::vector<Point> curvePoints (const std::vector<float>& magnitudes,
                                int width,
                                int height,
                                double maximumFrequency,
                                double lowestGain,
                                double highestGain);
} // namespace AnalogEQ::Curve
