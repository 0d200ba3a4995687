#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geometry/Standard_layouts.h"
#include "orvn_geometry/Convex_hull.h"
#include "orvn_geometry/Delaunay.h"
#include "orvn_geometry/Speaker_post_processing.h"

namespace
{
// Post-processing runs on the message thread whenever a setup is applied or
// edited (once per group and per scene view), never per audio block.
void post_process (benchmark::State& state, std::vector<zk::orvane::model::Speaker> (*layout)(), bool safe_zone)
{
    const auto speakers = layout();
    // The layout and four copies of it moved by a millimetre or more in turn, one more than the
    // layouts kept: each run here must work its own safe zone out.
    std::vector<std::vector<zk::orvane::model::Speaker>> variants (5, speakers);
    for (std::size_t v = 0; v < variants.size(); ++v)
        for (auto& s : variants[v])
            s.position.x += 0.001 * static_cast<double> (v);
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (zk::orvane::model::post_process_speakers (variants[next], safe_zone));
        next = (next + 1) % variants.size();
    }
    state.counters["speakers"] = static_cast<double> (speakers.size());
}

// A layout applied again, as the setup page, the scene view and the renderer each process it.
void post_process_again (benchmark::State& state)
{
    const auto speakers = standard_layouts::dome_64();
    for (auto _ : state)
        benchmark::DoNotOptimize (zk::orvane::model::post_process_speakers (speakers, true));
}
BENCHMARK (post_process_again)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (post_process, layout_7_1_4_safe_zone, standard_layouts::layout_7_1_4, true)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (post_process, dome_24_safe_zone, standard_layouts::dome_24, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (post_process, dome_64_safe_zone, standard_layouts::dome_64, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (post_process, dome_64_no_safe_zone, standard_layouts::dome_64, false)
    ->Unit (benchmark::kMillisecond);

void convex_hull_of_sphere_points (benchmark::State& state)
{
    std::mt19937 generator (3);
    std::normal_distribution<float> coordinate;
    std::vector<Vec3f> points;
    for (auto i = 0; i < state.range (0); ++i)
        points.push_back (
            glm::normalize (Vec3f (coordinate (generator), coordinate (generator), coordinate (generator))));
    for (auto _ : state)
        benchmark::DoNotOptimize (zk::triangulation::find_convex_hull (points));
}
BENCHMARK (convex_hull_of_sphere_points)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);

void delaunay_of_random_points (benchmark::State& state)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> coordinate (-1.0f, 1.0f);
    std::vector<Vec2f> points;
    for (auto i = 0; i < state.range (0); ++i)
        points.emplace_back (coordinate (generator), coordinate (generator));
    for (auto _ : state)
        benchmark::DoNotOptimize (zk::delaunay::triangulate (points));
}
BENCHMARK (delaunay_of_random_points)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
} // namespace
