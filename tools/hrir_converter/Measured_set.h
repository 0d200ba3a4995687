#pragma once

#include <string>
#include <vector>

namespace orvn::hrir
{
// One measured direction, azimuth positive towards the listener's right.
struct Measurement
{
    double azimuth = 0.0;   // degrees, -180 < azimuth <= 180
    double elevation = 0.0; // degrees
    std::vector<double> left, right;
};

struct Measured_set
{
    double sample_rate = 0.0;
    std::vector<Measurement> measurements;
};

// Reads a SOFA file (SimpleFreeFieldHRIR, two receivers, receiver 0 the left ear) as stored,
// without resampling or normalising. Throws std::runtime_error with the reason on failure.
Measured_set load_sofa (const std::string& path);
} // namespace orvn::hrir
