#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace AnalogEQ
{
// Four lanes of a coefficient or state row, processed as one vector operation.
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* source) noexcept
{
    Float4 v;
    std::memcpy (&v, source, sizeof v);
    return v;
}

inline void store4 (float* destination, Float4 v) noexcept
{
    std::memcpy (destination, &v, sizeof v);
}

// The main-chain lanes (0..NumBands-1) of one row, held as vectors while a block runs.
template <std::size_t NumBands> struct MainRow
{
    static constexpr std::size_t count = NumBands / 4;
    std::array<Float4, count> v;

    template <std::size_t NumLanes> static MainRow load (const std::array<float, NumLanes>& row) noexcept
    {
        MainRow r;
        for (std::size_t k = 0; k < count; ++k)
            r.v[k] = load4 (row.data() + 4 * k);
        return r;
    }

    template <std::size_t NumLanes> void store (std::array<float, NumLanes>& row) const noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
            store4 (row.data() + 4 * k, v[k]);
    }
};
} // namespace AnalogEQ
