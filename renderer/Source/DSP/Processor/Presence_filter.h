#pragma once

#include <array>

namespace SpatialEffects
{
// Three direct-form-I sections in series for one source: a low shelf for the
// low-frequency send, then a low and a high shelf for the presence attenuation.
struct Presence_filter
{
    struct Section
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    std::array<Section, 3> sections{};
    float last_presence = 1.0f;
    double last_lfe = 0.0;
    bool exists = false;
    bool queued = false;

    // Shelves at normalised frequencies w (1 = Nyquist), gains in dB.
    static Section low_shelf (double w, double gain_db);
    static Section high_shelf (double w, double gain_db);

    // New coefficients for a presence factor (0..1) and a low-frequency send; the
    // states are kept.
    void set (float presence, double lfe, float w_240, float w_600, float w_6000);

    void process (float* samples, int count) noexcept;
    // Each filter over its own channel, as process() would run it, to the bit: several channels
    // side by side, one per vector lane.
    static void process_side_by_side (Presence_filter* const* filters,
                                      float* const* channels,
                                      std::size_t count,
                                      int samples) noexcept;
    void reset_state() noexcept;
};
} // namespace SpatialEffects
