/*
 * Pins the scaling and the packed layout of the spectra that FFTProcessorVDSP produces. forward()
 * fills the processor's own spectrum, multiply_add() accumulates products of two spectra, and
 * inverse() turns the member spectrum back into time_buffer. Forward gives twice the mathematical
 * DFT and inverse does not normalise, so a round trip scales by 2n and a convolution by 4n. DC
 * sits in re[0] and the purely real Nyquist bin in im[0], which is why element zero is handled
 * apart from the other bins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "Convolution_reference.h"
#include "qx_dsp_convolver/FFTProcessorVDSP.h"

namespace
{
using qx::dsp::fft::FFTProcessorVDSP;
using Spectrum = FFTProcessorVDSP::Spectrum;

std::vector<float> random_signal (size_t count, unsigned seed)
{
    return convolver_test::random_samples (count, seed);
}

// Draws the imaginary part from a seed 1000 higher, so it matches neither the real part nor a
// spectrum made from a neighbouring seed.
Spectrum random_spectrum (size_t count, unsigned seed)
{
    Spectrum spectrum (count);
    const auto re = random_signal (count, seed);
    const auto im = random_signal (count, seed + 1000);
    std::copy (re.begin(), re.end(), spectrum.re);
    std::copy (im.begin(), im.end(), spectrum.im);
    return spectrum;
}

class FFT_sizes : public ::testing::TestWithParam<size_t>
{
};

// An impulse has a DFT of 1 in every bin, which the factor of two turns into 2 + 0i. At index 0
// the imaginary slot carries Nyquist, so 2 is expected there too.
TEST_P (FFT_sizes, unit_impulse_gives_two_in_every_bin_and_packs_nyquist_into_element_zero)
{
    const size_t n = GetParam();
    FFTProcessorVDSP fft (n);
    const float impulse = 1.0f;
    fft.forward (&impulse, 1);

    ASSERT_EQ (fft.spectrum.size, n / 2 + 2);
    for (size_t i = 0; i < n / 2; ++i)
    {
        EXPECT_NEAR (fft.spectrum.re[i], 2.0f, 1e-6f) << i;
        EXPECT_NEAR (fft.spectrum.im[i], i == 0 ? 2.0f : 0.0f, 1e-6f) << i;
    }
    for (size_t i = n / 2; i < n / 2 + 2; ++i)
    {
        EXPECT_EQ (fft.spectrum.re[i], 0.0f);
        EXPECT_EQ (fft.spectrum.im[i], 0.0f);
    }

    std::vector<float> magnitudes;
    FFTProcessorVDSP::get_magnitudes (fft.spectrum, magnitudes);
    ASSERT_EQ (magnitudes.size(), n / 2 + 2);
    // Magnitudes undo the factor of two but take element zero as an ordinary complex number: sqrt
    // (4 + 4) / 2 = sqrt (2), a mix of DC and Nyquist.
    EXPECT_NEAR (magnitudes[0], std::sqrt (2.0f), 1e-6f);
    for (size_t i = 1; i < n / 2; ++i)
        EXPECT_NEAR (magnitudes[i], 1.0f, 1e-6f) << i;
    EXPECT_EQ (magnitudes[n / 2], 0.0f);
    EXPECT_EQ (magnitudes[n / 2 + 1], 0.0f);
}

TEST_P (FFT_sizes, forward_then_inverse_gives_two_n_times_the_input)
{
    const size_t n = GetParam();
    FFTProcessorVDSP fft (n);
    const auto input = random_signal (n, 7);
    fft.forward (input.data(), n);
    fft.inverse();
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR (fft.time_buffer[i], 2.0f * static_cast<float> (n) * input[i], 2e-5f * static_cast<float> (n)) << i;
}

TEST_P (FFT_sizes, random_signal_matches_a_double_precision_dft_in_the_packed_layout)
{
    const size_t n = GetParam();
    FFTProcessorVDSP fft (n);
    // Half a transform of samples, zero-filled: what the convolution stages pass.
    const auto input = random_signal (n / 2, 11);
    fft.forward (input.data(), input.size());

    double worst = 0.0;
    for (size_t k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (size_t t = 0; t < input.size(); ++t)
            sum += static_cast<double> (input[t]) *
                   std::polar (1.0, -2.0 * std::numbers::pi * static_cast<double> (k * t) / static_cast<double> (n));
        // Unpacks bin k into a full complex value. DC and Nyquist are real for real input, so both
        // get a zero imaginary part, and Nyquist is fetched from im[0].
        std::complex<double> packed;
        if (k == 0)
            packed = {fft.spectrum.re[0], 0.0};
        else if (k == n / 2)
            packed = {fft.spectrum.im[0], 0.0};
        else
            packed = {fft.spectrum.re[k], fft.spectrum.im[k]};
        worst = std::max (worst, std::abs (packed - 2.0 * sum));
    }
    EXPECT_LT (worst, 1e-5 * static_cast<double> (n));
}

// Each of the two forward transforms contributes a factor of 2 and the inverse contributes n,
// hence 2 * 2 * n = 4n.
TEST_P (FFT_sizes, inverse_of_a_product_is_four_n_times_the_circular_convolution)
{
    const size_t n = GetParam();
    FFTProcessorVDSP fft (n);
    const auto x = random_signal (n / 2, 3);
    const auto h = random_signal (n / 2, 4);
    fft.forward (x.data(), x.size());
    // A deep copy is needed here, since the next forward() overwrites fft.spectrum.
    const Spectrum x_spectrum = fft.spectrum;
    fft.forward (h.data(), h.size());
    const Spectrum h_spectrum = fft.spectrum;

    // multiply_add() adds to what is already there, so this yields the plain product because a new
    // Spectrum starts at zero.
    Spectrum product (n / 2 + 2);
    FFTProcessorVDSP::multiply_add (product, x_spectrum, h_spectrum, 0, n / 2 + 2);
    fft.spectrum = product;
    fft.inverse();

    // Both halves are zero-padded, so the circular convolution is the linear one.
    for (size_t t = 0; t < n; ++t)
    {
        double expected = 0.0;
        for (size_t j = 0; j < h.size(); ++j)
            if (t >= j && t - j < x.size())
                expected += static_cast<double> (h[j]) * x[t - j];
        EXPECT_NEAR (fft.time_buffer[t], 4.0 * static_cast<double> (n) * expected, 1e-4 * n * n) << t;
    }
}

INSTANTIATE_TEST_SUITE_P (Powers_of_two, FFT_sizes, ::testing::Values (8u, 16u, 64u, 512u, 4096u));

// Element zero is two real products, 1 + 10 = 11 and 10 + 21 = 31, while element one follows the
// complex rule, 3 - 8 = -5 and 4 + 6 = 10.
TEST (FFTProcessorVDSP, multiply_add_at_element_zero_takes_dc_and_nyquist_products_separately)
{
    Spectrum acc (6), a (6), b (6);
    acc.re[0] = 1.0f;
    acc.im[0] = 10.0f;
    a.re[0] = 2.0f;
    a.im[0] = 3.0f;
    b.re[0] = 5.0f;
    b.im[0] = 7.0f;
    a.re[1] = 1.0f;
    a.im[1] = 2.0f;
    b.re[1] = 3.0f;
    b.im[1] = 4.0f;

    FFTProcessorVDSP::multiply_add (acc, a, b, 0, 6);
    EXPECT_EQ (acc.re[0], 1.0f + 2.0f * 5.0f);
    EXPECT_EQ (acc.im[0], 10.0f + 3.0f * 7.0f);
    EXPECT_EQ (acc.re[1], 1.0f * 3.0f - 2.0f * 4.0f);
    EXPECT_EQ (acc.im[1], 1.0f * 4.0f + 2.0f * 3.0f);
}

TEST (FFTProcessorVDSP, multiply_add_from_above_zero_leaves_element_zero_untouched)
{
    const auto a = random_spectrum (66, 1);
    const auto b = random_spectrum (66, 2);
    Spectrum acc = random_spectrum (66, 3);
    const Spectrum before = acc;
    // The range starts just above the packed element, so index 1 is the first to change; checking
    // re[1] shows that the call did some work.
    FFTProcessorVDSP::multiply_add (acc, a, b, 1, 66);
    EXPECT_EQ (acc.re[0], before.re[0]);
    EXPECT_EQ (acc.im[0], before.im[0]);
    EXPECT_NE (acc.re[1], before.re[1]);
}

TEST (FFTProcessorVDSP, product_sliced_into_ranges_is_bit_identical_to_one_whole_range)
{
    const size_t count = 4096 + 2;
    const auto a = random_spectrum (count, 1);
    const auto b = random_spectrum (count, 2);
    Spectrum whole = random_spectrum (count, 3);
    Spectrum sliced = whole;

    FFTProcessorVDSP::multiply_add (whole, a, b, 0, count);
    // Steps of 520 cut 4098 elements into seven full slices and a last one from 3640 to 4098,
    // where std::min stops the range at the end. The packed element falls in the first slice
    // alone.
    for (size_t from = 0; from < count; from += 520)
        FFTProcessorVDSP::multiply_add (sliced, a, b, from, std::min (count, from + 520));

    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ (whole.re[i], sliced.re[i]) << i;
        EXPECT_EQ (whole.im[i], sliced.im[i]) << i;
    }
}

TEST (FFTProcessorVDSP, spectra_are_32_byte_aligned_and_copies_are_deep)
{
    Spectrum original = random_spectrum (18, 5);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (original.re) % 32, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (original.im) % 32, 0u);

    // Starts smaller than the source, so the assignment has to take over the size as well as the
    // samples.
    Spectrum copy (4);
    copy = original;
    ASSERT_EQ (copy.size, 18u);
    EXPECT_NE (copy.re, original.re);
    original.re[3] = 42.0f;
    EXPECT_NE (copy.re[3], 42.0f);
}

TEST (FFTProcessorVDSP, two_processors_of_one_size_are_independent)
{
    FFTProcessorVDSP first (64);
    FFTProcessorVDSP second (64);
    const float impulse = 1.0f;
    first.forward (&impulse, 1);
    for (size_t i = 0; i < second.spectrum.size; ++i)
    {
        EXPECT_EQ (second.spectrum.re[i], 0.0f);
        EXPECT_EQ (second.spectrum.im[i], 0.0f);
    }
    second.forward (&impulse, 1);
    second.inverse();
    // Running second's transforms must not disturb first's spectrum. The impulse itself comes back
    // as 2 * 64 = 128.
    EXPECT_NEAR (first.spectrum.re[5], 2.0f, 1e-6f);
    EXPECT_NEAR (second.time_buffer[0], 128.0f, 1e-4f);
}

TEST (FFTProcessorVDSP, even_sizes_other_than_powers_of_two_keep_the_scaling)
{
    FFTProcessorVDSP fft (12, false);
    const auto input = random_signal (12, 2);
    fft.forward (input.data(), input.size());
    fft.inverse();
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR (fft.time_buffer[i], 24.0f * input[i], 1e-4f);
}

TEST (FFTProcessorVDSP, odd_and_empty_sizes_transform_nothing)
{
    for (const size_t size : {0u, 1u, 7u})
    {
        FFTProcessorVDSP fft (size, false);
        // Ones would give a non-zero DC sum if a transform ran, so zeros in the spectrum show that
        // it was skipped.
        const std::vector<float> input (size, 1.0f);
        fft.forward (input.data(), size);
        fft.inverse();
        for (size_t i = 0; i < fft.spectrum.size; ++i)
            EXPECT_EQ (fft.spectrum.re[i], 0.0f);
    }
}

// Stdout captures cannot be nested, so each one ends before the next begins. The inner scopes keep
// both construction and destruction inside the captured stretch.
TEST (FFTProcessorVDSP, construction_reports_the_size_and_its_power_of_two_when_asked)
{
    ::testing::internal::CaptureStdout();
    {
        FFTProcessorVDSP fft (512, true);
        EXPECT_EQ (fft.log2_size, 9u);
    }
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "planing size 512( 2^9 )\n[done]\n");
    ::testing::internal::CaptureStdout();
    {
        FFTProcessorVDSP quiet (512);
    }
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "");
}
} // namespace
