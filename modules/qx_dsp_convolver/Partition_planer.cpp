/*
 * Plans the split of an impulse response as a shortest-path problem. Planning_graph holds the
 * states and Cost_memo supplies the prices of the operations, from which plan weights an edge for
 * each allowed next partition. Dijkstra's algorithm then finds the cheapest route to a sink vertex
 * that stands for a fully covered response, and walk_back recovers it. The sizes met on that route
 * are merged into runs, and the length is topped up if rounding left a remainder.
 */
#include "Partition_planer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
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

    // Valid for powers of two, where the count of trailing zero bits is the exponent: 8 gives 3.
    size_t exponent_of (size_t power_of_two)
    {
        return static_cast<size_t> (std::countr_zero (power_of_two));
    }

    // Every size the planner prices is the block size times a power of two. Each cost is
    // asked for once per size and planning step, the first ask keeping the order in which
    // the measurements run.
    class Cost_memo
    {
    public:
        Cost_memo (const std::function<double (size_t)>& cost, size_t block_size) : cost (cost), block_size (block_size)
        {
        }

        double operator() (size_t size)
        {
            // The exponent of the ratio is the index: with a block size of 64, size 256 gives 4
            // and so entry 2. The block size itself need not be a power of two.
            const size_t exponent = exponent_of (size / block_size);
            if (exponent >= known.size())
                known.resize (exponent + 1);
            if (!known[exponent])
                known[exponent] = cost (size);
            return *known[exponent];
        }

    private:
        // Held by reference, so the function must outlive the memo.
        const std::function<double (size_t)>& cost;
        size_t block_size;
        std::vector<std::optional<double>> known;
    };

    // One vertex per state (position, size), numbered in creation order.
    class Planning_graph
    {
    public:
        // The table is flat, with one row per position. The inner loops of plan stay below
        // block_count for both position and size, so their sum stays below the 2 * block_count + 2
        // rows.
        explicit Planning_graph (size_t block_count)
            : sizes_per_position (exponent_of (std::bit_ceil (block_count + 1)) + 2),
              vertices ((2 * block_count + 2) * sizes_per_position, none)
        {
        }

        Vertex vertex (size_t position, size_t size)
        {
            // Column 0 is kept for size 0, which has no exponent; size 1 goes to column 1, size 2
            // to column 2, size 4 to column 3.
            Vertex& slot = vertices[position * sizes_per_position + (size == 0 ? 0 : 1 + exponent_of (size))];
            if (slot == none)
            {
                slot = boost::add_vertex (graph);
                graph[slot] = Node{position, size};
            }
            return slot;
        }

        void add_edge (Vertex from, Vertex to, double weight) { boost::add_edge (from, to, Edge{weight}, graph); }

        Graph graph;

    private:
        static constexpr Vertex none = std::numeric_limits<Vertex>::max();
        size_t sizes_per_position;
        std::vector<Vertex> vertices;
    };

    // Path from `from` to `to` along the predecessors, in travel order; empty if unreachable.
    std::vector<Vertex> walk_back (const std::vector<Vertex>& predecessors, Vertex from, Vertex to)
    {
        std::vector<Vertex> path{to};
        while (path.back() != from)
        {
            // Dijkstra leaves a vertex it never reached as its own predecessor, which is how an
            // unreachable target shows.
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
    // Nothing is measured here: these are the functions themselves, and each times a size when
    // first asked for it.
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
    // A block size of 0 becomes 1, since it divides on the next line.
    const size_t B = std::max<size_t> (block_size, 1);
    // Rounds down; the samples of a last incomplete block are dealt with after the search.
    const size_t n = ir_length / B;
    Cost_memo fft (costs.fft, B), cma (costs.complex_multiply_add, B), ma (costs.multiply_add, B);

    Planning_graph planning (n);
    // Must be the first vertex created, so that it gets number 0 and the state (1, 1) gets number
    // 1.
    const Vertex sink = planning.vertex (0, 0);
    // From p covered blocks with last size s, the next size t runs over the powers of two from s
    // to p. So sizes never shrink along a path, and no partition is longer than the stretch before
    // it.
    for (size_t p = 1; p < n; ++p)
        for (size_t s = 1; s <= p; s *= 2)
            for (size_t t = s; t <= p; t *= 2)
            {
                const double a = cma (2 * t * B);
                const double f = t > s ? fft (2 * t * B) : 0.0;
                const double r = cma (2 * t * B / s);
                const double m = ma (B);
                // The transforms and the product a are charged only when the size grows. For B =
                // 64, s = 2 and t = 4 the weight is cma (512) + 2 * fft (512) + cma (256) + 4 * ma
                // (64).
                const double w = (t > s ? a + 2 * f : 0.0) + r + 2.0 * static_cast<double> (s) * m;

                const Vertex u = planning.vertex (p, s);
                const Vertex v = planning.vertex (p + t, t);
                planning.add_edge (u, v, w);
                // Reaching or passing n blocks ends a plan at no further cost. Several s lead to
                // the same v, and the edge set keeps a single sink edge.
                if (p + t >= n)
                    planning.add_edge (v, sink, 0.0);
            }
    // With n at 0 or 1 the loops add nothing and only the sink exists, so a single partition of
    // one block is the whole plan.
    if (boost::num_vertices (planning.graph) == 1)
    {
        const double w = 2 * fft (2 * B) + cma (2 * B) + 2 * ma (B);
        planning.add_edge (planning.vertex (1, 1), sink, w);
    }

    auto& graph = planning.graph;
    // The state (1, 1), one block already placed; both branches above create it right after the
    // sink.
    const Vertex start = 1;
    std::vector<Vertex> predecessors (boost::num_vertices (graph));
    std::vector<double> distances (boost::num_vertices (graph));
    // The algorithm needs weights that are not negative, so the cost functions must not return
    // negative values.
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
        // Sizes never fall along the path, so this merges equal neighbours: 1, 1, 2, 4, 4 becomes
        // two of 1, one of 2 and two of 4.
        if (!result.blocks.empty() && static_cast<size_t> (result.blocks.back().size) >= size)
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
    // The path covers at least n whole blocks, so less than one block can be missing and one more
    // partition of size 1 is enough. For 1000 samples and B = 64, n is 15; a path of exactly 960
    // samples grows to 1024. Adding it to the front run keeps the sizes in increasing order.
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
