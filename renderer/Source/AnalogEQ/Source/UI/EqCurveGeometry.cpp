/*
 * Converts between EQ values and display positions and turns FFT magnitudes into curve points.
 * Frequency runs logarithmically across the width and decibels linearly up the height. curvePoints
 * goes from column to frequency, bin, decibels and finally y, while curveKey names the finished
 * result.
 */
#include "EqCurveGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace AnalogEQ::Curve
{
double frequencyToX (double frequency, double maximumFrequency, double width)
{
    return std::log (frequency / lowestFrequency) / std::log (maximumFrequency / lowestFrequency) * width;
}

double xToFrequency (double x, double width, double maximumFrequency)
{
    // Halfway across, with a maximum of 30000, this gives the geometric mean of 30 and 30000,
    // about 949 Hz.
    const double p = x / width;
    const double frequency = std::pow (maximumFrequency, p) * std::pow (lowestFrequency, 1.0 - p);
    return std::clamp (frequency, lowestFrequency, maximumFrequency);
}

double valueToY (double value, double lowest, double highest, double height)
{
    return height - (value - lowest) / (highest - lowest) * height;
}

int binOf (double frequency, double maximumFrequency)
{
    // Rounds down: with a maximum of 20000, 1000 Hz falls at 409.65 and reads bin 409.
    return static_cast<int> (frequency * double (2 * usedBins) / (2.0 * maximumFrequency));
}

double decibelsOf (float magnitude)
{
    // Written as a negation so that NaN takes the floor too, along with zero and negatives.
    if (!(magnitude > 0.0f))
        return floorDecibels;
    return std::max (20.0 * std::log10 (double (magnitude)), floorDecibels);
}

namespace
{
    void appendFixed (std::string& text, double value)
    {
        // Large enough for any finite float at two decimals.
        char buffer[64];
        std::snprintf (buffer, sizeof buffer, "%.2f", value);
        text += buffer;
    }
} // namespace

std::string
curveKey (int width, int height, const std::vector<Band>& bands, int model, bool audition, int auditionIndex)
{
    std::string key = std::to_string (width) + std::to_string (height);
    for (std::size_t band = 0; band < bands.size(); ++band)
    {
        key += std::to_string (bands[band].type);
        key += std::to_string (band);
        appendFixed (key, bands[band].frequency);
        appendFixed (key, bands[band].q);
        appendFixed (key, bands[band].gain);
    }
    key += std::to_string (model);
    key += audition ? 'A' : 'X';
    if (audition)
        key += std::to_string (auditionIndex);
    return key;
}

std::vector<Point> curvePoints (const std::vector<float>& magnitudes,
                                int width,
                                int height,
                                double maximumFrequency,
                                double lowestGain,
                                double highestGain)
{
    std::vector<Point> points;
    const double span = height - 2;
    // No real bin is negative, so the first column is sure to add a point.
    int previousBin = -100;
    for (int x = 0; x < width; ++x)
    {
        const double p = double (x) / width;
        const double frequency = std::pow (maximumFrequency, p) * std::pow (lowestFrequency, 1.0 - p);
        const int bin = binOf (frequency, maximumFrequency);
        // Low columns share bins: at width 600 and a maximum of 20000, columns 0 to 5 all read bin
        // 12, so the second point is at x = 6.
        if (bin == previousBin)
            continue;
        previousBin = bin;
        // A bin beyond the data counts as silence and is drawn at the floor.
        const float magnitude =
            bin >= 0 && std::size_t (bin) < magnitudes.size() ? magnitudes[std::size_t (bin)] : 0.0f;
        const double y = valueToY (decibelsOf (magnitude), lowestGain, highestGain, span);
        points.push_back ({float (x), float (y)});
    }
    return points;
}
} // namespace AnalogEQ::Curve
