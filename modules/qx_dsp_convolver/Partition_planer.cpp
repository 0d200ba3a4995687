#include "Partition_planer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "FFTProcessorVDSP.h"
#include "micro_benchmarks.h"

namespace qx::dsp
{
namespace
{
struct Node
{
    size_t position = 0; // block index where the next partition starts
    size_t size = 0;     // blocks in the last partition placed; 0 for the sink
};

struct Edge
{
    double weight = 0.0;
};

// Out-edges in a set: adding an existing edge changes nothing.
using Graph = boost::adjacency_list<boost::setS, boost::vecS, boost::directedS, Node, Edge>;
using Vertex = Graph::vertex_descriptor;

// Each cost is asked for once per size and planning step; the first ask keeps the order
// in which the measurements run.
class Cost_memo
{
public:
    explicit Cost_memo (const std::function<double (size_t)>& cost) : cost (cost) {}

    double operator() (size_t size)
    {
        if (const auto found = known.find (size); found != known.end())
            return found->second;
        return known[size] = cost (size);
    }

private:
    const std::function<double (size_t)>& cost;
    std::unordered_map<size_t, double> known;
};

class Planning_graph
{
public:
    Vertex vertex (size_t position, size_t size)
    {
        const auto key = std::make_pair (position, size);
        if (const auto found = vertices.find (key); found != vertices.end())
            return found->second;
        const Vertex created = boost::add_vertex (graph);
        graph[created] = Node {position, size};
        vertices.emplace (key, created);
        return created;
    }

    void add_edge (Vertex from, Vertex to, double weight) { boost::add_edge (from, to, Edge {weight}, graph); }

    Graph graph;

private:
    std::map<std::pair<size_t, size_t>, Vertex> vertices;
};

// Path from `from` to `to` along the predecessors, in travel order; empty if unreachable.
std::vector<Vertex> walk_back (const std::vector<Vertex>& predecessors, Vertex from, Vertex to)
{
    std::vector<Vertex> path {to};
    while (path.back() != from)
    {
        const Vertex previous = predecessors[path.back()];
        if (previous == path.back())
            return {};
        path.push_back (previous);
    }
    std::reverse (path.begin(), path.end());
    return path;
}
} // namespace

Partition_planer::Costs Partition_planer::measured_costs()
{
    using FFT = fft::FFTProcessorVDSP;
    return {micro_benchmarks::fft_cost<FFT>,
            micro_benchmarks::complex_multiply_add_cost<FFT>,
            micro_benchmarks::multiply_add_cost<FFT>};
}

Partition_planer::Plan Partition_planer::plan (size_t ir_length, size_t block_size)
{
    return plan (ir_length, block_size, measured_costs());
}

Partition_planer::Plan Partition_planer::plan (size_t ir_length, size_t block_size, const Costs& costs)
{
    const size_t B = std::max<size_t> (block_size, 1);
    const size_t n = ir_length / B;
    Cost_memo fft (costs.fft), cma (costs.complex_multiply_add), ma (costs.multiply_add);

    Planning_graph planning;
    const Vertex sink = planning.vertex (0, 0);
    for (size_t p = 1; p < n; ++p)
        for (size_t s = 1; s <= p; s *= 2)
            for (size_t t = s; t <= p; t *= 2)
            {
                const double a = cma (2 * t * B);
                const double f = t > s ? fft (2 * t * B) : 0.0;
                const double r = cma (2 * t * B / s);
                const double m = ma (B);
                const double w = (t > s ? a + 2 * f : 0.0) + r + 2.0 * static_cast<double> (s) * m;

                const Vertex u = planning.vertex (p, s);
                const Vertex v = planning.vertex (p + t, t);
                planning.add_edge (u, v, w);
                if (p + t >= n)
                    planning.add_edge (v, sink, 0.0);
            }
    if (boost::num_vertices (planning.graph) == 1)
    {
        const double w = 2 * fft (2 * B) + cma (2 * B) + 2 * ma (B);
        planning.add_edge (planning.vertex (1, 1), sink, w);
    }

    auto& graph = planning.graph;
    const Vertex start = 1;
    std::vector<Vertex> predecessors (boost::num_vertices (graph));
    std::vector<double> distances (boost::num_vertices (graph));
    boost::dijkstra_shortest_paths (graph,
                                    start,
                                    boost::weight_map (boost::get (&Edge::weight, graph))
                                        .predecessor_map (predecessors.data())
                                        .distance_map (distances.data()));

    Plan result;
    for (const Vertex vertex : walk_back (predecessors, start, sink))
    {
        const size_t size = graph[vertex].size;
        if (size == 0)
            break;
        if (! result.blocks.empty() && static_cast<size_t> (result.blocks.back().size) >= size)
            ++result.blocks.back().count;
        else
            result.blocks.push_back ({1, static_cast<int> (size)});
    }

    if (result.blocks.empty()) // unreachable sink; cannot happen with the graph above
        result.blocks.push_back ({1, 1});

    auto planned_length = [&]
    {
        size_t length = 0;
        for (const auto& run : result.blocks)
            length += static_cast<size_t> (run.count) * static_cast<size_t> (run.size) * B;
        return length;
    };
    result.length = planned_length();
    if (result.length < ir_length)
    {
        ++result.blocks.front().count;
        result.length = planned_length();
    }
    result.cost = distances[sink];
    result.block_size = B;
    return result;
}
} // namespace qx::dsp
