/*
 * Loads a SOFA file through libmysofa and copies it into plain vectors, with azimuths turned to
 * the program's direction. The header fields and array sizes are checked before any value is
 * indexed, and the library's object is released on every way out, including the throws.
 */
#include "Measured_set.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include <mysofa.h>

namespace orvn::hrir
{
namespace
{
    struct Sofa_deleter
    {
        void operator() (MYSOFA_HRTF* hrtf) const { mysofa_free (hrtf); }
    };

    // SOFA turns counter-clockwise seen from above (positive to the left); ours turns to the right.
    double to_clockwise (double sofa_azimuth)
    {
        double azimuth = std::fmod (-sofa_azimuth, 360.0);
        if (azimuth <= -180.0)
            azimuth += 360.0;
        if (azimuth > 180.0)
            azimuth -= 360.0;
        return azimuth;
    }
} // namespace

Measured_set load_sofa (const std::string& path)
{
    int error = 0;
    // mysofa_load keeps the data as measured: no resampling, no normalisation.
    std::unique_ptr<MYSOFA_HRTF, Sofa_deleter> hrtf (mysofa_load (path.c_str(), &error));
    if (hrtf == nullptr || error != MYSOFA_OK)
        throw std::runtime_error ("cannot read " + path + " (libmysofa error " + std::to_string (error) + ")");
    if (hrtf->R != 2 || hrtf->N == 0 || hrtf->M == 0 || hrtf->DataSamplingRate.elements < 1)
        throw std::runtime_error (path + ": expected two receivers and at least one measurement");
    // Positions may be stored as Cartesian coordinates; the loop below reads them as azimuth,
    // elevation and radius, so the conversion must come first.
    mysofa_tospherical (hrtf.get());
    if (hrtf->SourcePosition.elements != hrtf->M * 3 || hrtf->DataIR.elements != hrtf->M * hrtf->R * hrtf->N)
        throw std::runtime_error (path + ": inconsistent array sizes");

    Measured_set set;
    set.sample_rate = hrtf->DataSamplingRate.values[0];
    set.measurements.resize (hrtf->M);
    const unsigned n = hrtf->N;
    for (unsigned m = 0; m < hrtf->M; ++m)
    {
        auto& measurement = set.measurements[m];
        measurement.azimuth = to_clockwise (hrtf->SourcePosition.values[3 * m]);
        measurement.elevation = hrtf->SourcePosition.values[3 * m + 1];
        // Samples lie by measurement, then receiver, then time: with n = 512, measurement 1 has
        // its left ear at 1024 and its right ear at 1536.
        const float* left = hrtf->DataIR.values + (m * 2) * n;
        const float* right = hrtf->DataIR.values + (m * 2 + 1) * n;
        measurement.left.assign (left, left + n);
        measurement.right.assign (right, right + n);
    }
    return set;
}
} // namespace orvn::hrir
