/*
 * Turns one group's speaker list into a sorted, downward-closed set of points and triangulates it
 * for panning. Control enters at post_process_speakers, which filters, sorts and thins the list,
 * strips what an earlier run added, widens tiny layouts, marks the outline and adds floor twins
 * before triangulate_layout works on the finished list. The order matters, because the steps rely
 * on what earlier ones left behind. Layouts computed with a safe zone go into a small
 * mutex-guarded store that lives as long as the process and is shared between threads.
 */
#include "Speaker_post_processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

#include <glm/common.hpp>
#include <glm/vec2.hpp>
#include <juce_core/juce_core.h>

#include "orvn_geometry/Outline.h"
#include "orvn_geometry/Triangulation.h"

namespace zk::orvane::model
{
namespace
{
    // add_floor_twins writes this height and is_twin_position compares against it exactly, so both
    // have to use the same constant.
    constexpr double floor_height = -1.0;
    // The outline is walked around a centre below ear height, so that speakers
    // at ear height and above are seen spread around it.
    constexpr double outline_centre_height = -0.5;
    // Width of the strip that two speakers are widened to.
    constexpr double strip_width = static_cast<double> (0.1f);

    // The suffixes are written when speakers are added and searched for by remove_synthesized. If
    // one changes, speakers added under the old text are taken for real ones.
    constexpr std::string_view copy_1_suffix = " copy 1";
    constexpr std::string_view copy_2_suffix = " copy 2";
    constexpr std::string_view copy_suffix = " copy";
    constexpr std::string_view extruded_suffix = " extruded";

    // Orders by x, then y, then z, which puts speakers at one position next to each other, as
    // drop_duplicate_positions needs. A NaN would break the strict ordering that sorting requires,
    // so the usable filter has to run first.
    bool position_less (const Speaker& a, const Speaker& b)
    {
        const auto& p = a.position;
        const auto& q = b.position;
        if (p.x != q.x)
            return p.x < q.x;
        if (p.y != q.y)
            return p.y < q.y;
        return p.z < q.z;
    }

    bool same_position (const Position& p, const Position& q)
    {
        return p.x == q.x && p.y == q.y && p.z == q.z;
    }

    bool usable (const Speaker& s)
    {
        return std::isfinite (s.position.x) && std::isfinite (s.position.y) && std::isfinite (s.position.z) &&
               std::isfinite (s.gain);
    }

    bool ends_with (const std::string& text, std::string_view suffix)
    {
        return text.size() >= suffix.size() && std::string_view (text).substr (text.size() - suffix.size()) == suffix;
    }

    Position make_position (double x, double y, double z)
    {
        Position p;
        p.__set_x (x);
        p.__set_y (y);
        p.__set_z (z);
        return p;
    }

    Speaker make_copy (const Speaker& original, std::string_view suffix, const Position& position)
    {
        // Fields not set here, extrude_to_bottom among them, keep their defaults. The copy plays
        // on the original's output channel with the original's gain.
        Speaker copy;
        copy.__set_name (original.name + std::string (suffix));
        copy.__set_position (position);
        copy.__set_gain (original.gain);
        copy.__set_output_channel (original.output_channel);
        return copy;
    }

    // Where the synthesised speaker of each kind lies relative to the speaker it
    // was made from.
    bool is_copy_1_position (const Position& base, const Position& p)
    {
        // Exact comparison works because add_copies evaluates the same expressions on the same
        // doubles: a base at (0, 0, 0) gives (-1, 0, -1). Once either speaker is moved, the test
        // fails and the copy counts as a real speaker.
        return p.x == base.x - 1.0 && p.y == base.y && p.z == base.z - 1.0;
    }

    bool is_copy_2_position (const Position& base, const Position& p)
    {
        return p.x == base.x + 1.0 && p.y == base.y && p.z == base.z - 1.0;
    }

    bool is_strip_copy_position (const Position& base, const Position& p)
    {
        if (p.y != base.y)
            return false;
        // Both directions are accepted, because the one add_copies chose depended on the second
        // speaker of the pair, which is not known here.
        return (p.x == base.x + strip_width && p.z == base.z + 0.0) ||
               (p.x == base.x + 0.0 && p.z == base.z + strip_width);
    }

    bool is_twin_position (const Position& base, const Position& p)
    {
        return p.y == floor_height && p.x == base.x && p.z == base.z;
    }

    void drop_duplicate_positions (std::vector<Speaker>& speakers)
    {
        // std::unique keeps the first of each run of neighbours. After the stable sort that is the
        // speaker listed first in the input.
        const auto last = std::unique (speakers.begin(),
                                       speakers.end(),
                                       [] (const Speaker& kept, const Speaker& next)
                                       { return same_position (kept.position, next.position); });
        speakers.erase (last, speakers.end());
    }

    // Layouts of one or two speakers cannot be triangulated: widen them.
    void add_copies (std::vector<Speaker>& speakers)
    {
        if (speakers.size() == 1)
        {
            // Taken by value, since push_back may reallocate the vector and leave a reference into
            // it dangling. The result is a triangle: a speaker at (0, 0, 0) gets copies at (-1, 0,
            // -1) and (1, 0, -1).
            const Speaker s = speakers[0];
            const auto& p = s.position;
            speakers.push_back (make_copy (s, copy_1_suffix, make_position (p.x - 1.0, p.y, p.z - 1.0)));
            speakers.push_back (make_copy (s, copy_2_suffix, make_position (p.x + 1.0, p.y, p.z - 1.0)));
        }
        else if (speakers.size() == 2)
        {
            const Speaker s0 = speakers[0];
            const Speaker s1 = speakers[1];
            const float ax = static_cast<float> (std::abs (s1.position.x - s0.position.x));
            const float az = static_cast<float> (std::abs (s1.position.z - s0.position.z));
            // Widen across the line between them; on a tie along z.
            const double dx = ax < az ? strip_width : 0.0;
            // The same test as for dx, mirrored, so exactly one of the two is non-zero. Speakers
            // at x = -1 and x = 1 with equal z give ax = 2 and az = 0, hence dx = 0 and dz = 0.1:
            // the copies lie 0.1 further along z.
            const double dz = az > ax ? 0.0 : strip_width;
            for (const auto* s : {&s0, &s1})
            {
                const auto& p = s->position;
                speakers.push_back (make_copy (*s, copy_suffix, make_position (p.x + dx, p.y, p.z + dz)));
            }
        }
    }

    // Marks the speakers on the horizontal outline of the layout, seen from a
    // centre below ear height in the middle of the layout's footprint.
    void mark_outline (std::vector<Speaker>& speakers)
    {
        if (speakers.empty())
            return;

        // Seeded the wrong way round, so that the first speaker replaces both bounds.
        glm::dvec3 lowest (std::numeric_limits<double>::max());
        glm::dvec3 highest (-std::numeric_limits<double>::max());
        for (const auto& s : speakers)
        {
            const glm::dvec3 p (s.position.x, s.position.y, s.position.z);
            lowest = glm::min (lowest, p);
            highest = glm::max (highest, p);
        }
        const glm::dvec3 centre ((lowest.x + highest.x) / 2.0, outline_centre_height, (lowest.z + highest.z) / 2.0);

        std::vector<glm::dvec2> directions;
        directions.reserve (speakers.size());
        for (const auto& s : speakers)
        {
            // Scaling to a fixed length before dropping y pulls high speakers towards the middle
            // and leaves low ones further out. For a speaker at (0, 0, 0) with its two copies the
            // centre is (0, -0.5, -0.5), so d is (0, 0.5, 0.5), its length about 0.71 and the
            // resulting point about (0, 2.83).
            const glm::dvec3 d = glm::dvec3 (s.position.x, s.position.y, s.position.z) - centre;
            const double length = static_cast<float> (glm::length (d));
            // A speaker at the centre itself has no direction; it stays at the centre.
            const glm::dvec3 direction = length != 0.0 ? 4.0 * d / length : d;
            directions.emplace_back (direction.x, direction.z);
        }

        // Holds after add_copies, which turns one speaker into three and two into four; the empty
        // list has returned above.
        jassert (speakers.size() > 2);
        // The directions were collected in speaker order, so an outline index is also an index
        // into speakers.
        const auto outline = triangulation::walk_outline (directions);
        if (!outline.closed)
            std::clog << "speaker outline did not close after " << speakers.size() << " steps" << std::endl;
        for (const auto index : outline.indices)
            speakers[index].__set_extrude_to_bottom (true);
    }

    // Closes the layout downwards: a floor twin under every outline speaker that is
    // not on the floor already (a twin there would coincide with it).
    void add_floor_twins (std::vector<Speaker>& speakers)
    {
        // Collected apart, because appending to speakers inside the loop would invalidate its
        // iterators.
        std::vector<Speaker> twins;
        for (const auto& s : speakers)
        {
            if (!s.extrude_to_bottom || s.position.y == floor_height)
                continue;
            // A full copy, so the twin keeps gain, output channel and the extrude_to_bottom mark;
            // only name and height change.
            Speaker twin = s;
            twin.__set_name (s.name + std::string (extruded_suffix));
            twin.position.__set_y (floor_height);
            twins.push_back (std::move (twin));
        }
        speakers.insert (speakers.end(), twins.begin(), twins.end());
    }

    void triangulate_layout (Processed_speakers& result, bool compute_safe_zone)
    {
        std::vector<Vec3f> points;
        points.reserve (result.speakers.size());
        for (const auto& s : result.speakers)
            points.emplace_back (s.position.x, s.position.y, s.position.z);
        if (points.empty())
            return;

        if (!compute_safe_zone)
        {
            // Projected around the origin; the safe zone and centre in the result stay untouched
            // and nothing is stored.
            result.triangles = triangulation::_triangulate (points, Vec3f (0.0f));
            return;
        }

        // The same layout is triangulated by the setup page, the scene view and the renderer in
        // turn, and its safe zone is the costly part: the last few are kept (a setup's speakers
        // and subwoofers, the one being restored and the one it replaces), for exactly the same
        // positions (bit for bit).
        struct Kept_layout
        {
            // The triangles hold indices into this list, so the same positions in another order
            // count as a different layout.
            std::vector<Vec3f> points;
            std::vector<triangulation::Triangle> triangles;
            std::vector<triangulation::Triangle> safe_zone;
            Vec3f center{};
        };
        constexpr std::size_t kept_capacity = 4;
        struct Kept_layouts
        {
            std::mutex lock;
            // The most recently used first.
            std::vector<Kept_layout> layouts;
        };
        // Never destroyed: a thread may still triangulate while the program's statics go.
        static auto* const kept = new Kept_layouts;
        {
            // Held for the lookup only and taken again to store the result, so other threads need
            // not wait for the geometry in between.
            const std::lock_guard lock (kept->lock);
            const auto found = std::find_if (
                kept->layouts.begin(),
                kept->layouts.end(),
                [&] (const Kept_layout& layout)
                {
                    // The size is compared first so that memcmp stays within both arrays. Bitwise
                    // equality tells 0.0 from -0.0, which costs no more than a new computation.
                    return layout.points.size() == points.size() &&
                           std::memcmp (layout.points.data(), points.data(), points.size() * sizeof (Vec3f)) == 0;
                });
            if (found != kept->layouts.end())
            {
                // Moves the hit to the front and shifts the ones before it back by one: a hit on C
                // in A, B, C, D gives C, A, B, D.
                std::rotate (kept->layouts.begin(), found, found + 1);
                const auto& layout = kept->layouts.front();
                result.triangles = layout.triangles;
                result.safe_zone = layout.safe_zone;
                result.center = layout.center;
                return;
            }
        }
        const auto keep = [&]
        {
            const std::lock_guard lock (kept->lock);
            // Dropping the last entry before inserting evicts the least recently used layout and
            // keeps the list within its capacity.
            if (kept->layouts.size() == kept_capacity)
                kept->layouts.pop_back();
            kept->layouts.insert (kept->layouts.begin(),
                                  Kept_layout{points, result.triangles, result.safe_zone, result.center});
        };

        Vec3f sum (0.0f);
        for (const auto& p : points)
            sum += p;
        const Vec3f centroid = sum * (1.0f / static_cast<float> (points.size()));

        // Each safe-zone centre is a better projection centre than the last one.
        auto triangles = triangulation::_triangulate (points, centroid);
        auto zone = triangulation::find_safe_zone (triangles);
        // At most three triangulations in total. An empty zone ends the loop, even after a
        // refinement, and the triangles of the last pass are the ones returned.
        for (int refinement = 0; refinement < 2 && !zone.triangles.empty(); ++refinement)
        {
            triangles = triangulation::_triangulate (points, zone.center);
            zone = triangulation::find_safe_zone (triangles);
        }

        if (!zone.triangles.empty())
        {
            result.safe_zone = std::move (zone.triangles);
            result.center = zone.center;
        }
        else
        {
            // Without a zone the plain average of the points, copies and floor twins included,
            // serves as centre.
            result.center = centroid;
            // One speaker with its copies and floor twins: the whole shell is safe.
            if (points.size() == 6)
                result.safe_zone = triangles;
        }
        // Moved only now, because the branch above may still copy the triangles. keep reads them
        // from result, so it has to come after this line.
        result.triangles = std::move (triangles);
        keep();
    }
} // namespace

void remove_synthesized (std::vector<Speaker>& speakers)
{
    // The base is looked up by the name without its suffix. That name is shorter, so a speaker
    // never matches itself, and the shortest name in a list always stays: a non-empty list never
    // becomes empty.
    const auto made_from_listed_speaker = [&] (const Speaker& s, std::string_view suffix, auto position_rule)
    {
        if (!ends_with (s.name, suffix))
            return false;
        const std::string_view base_name = std::string_view (s.name).substr (0, s.name.size() - suffix.size());
        return std::any_of (speakers.begin(),
                            speakers.end(),
                            [&] (const Speaker& base)
                            { return base.name == base_name && position_rule (base.position, s.position); });
    };

    // All flags are set before anything moves, because a base may itself be synthesised: "A copy 1
    // extruded" is recognised through "A copy 1", which is removed as well.
    std::vector<bool> synthesized (speakers.size(), false);
    for (std::size_t i = 0; i < speakers.size(); ++i)
    {
        const auto& s = speakers[i];
        synthesized[i] = made_from_listed_speaker (s, extruded_suffix, is_twin_position) ||
                         made_from_listed_speaker (s, copy_1_suffix, is_copy_1_position) ||
                         made_from_listed_speaker (s, copy_2_suffix, is_copy_2_position) ||
                         made_from_listed_speaker (s, copy_suffix, is_strip_copy_position);
    }

    std::size_t kept = 0;
    for (std::size_t i = 0; i < speakers.size(); ++i)
    {
        if (synthesized[i])
            continue;
        // Skips self-moves, which could leave a speaker's strings empty.
        if (kept != i)
            speakers[kept] = std::move (speakers[i]);
        ++kept;
    }
    speakers.resize (kept);
}

Processed_speakers post_process_speakers (const std::vector<Speaker>& speakers, bool compute_safe_zone)
{
    Processed_speakers result;
    // The input is kept as given, unusable and duplicate speakers included.
    result.input_speakers = speakers;

    auto& processed = result.speakers;
    std::copy_if (speakers.begin(), speakers.end(), std::back_inserter (processed), usable);
    std::stable_sort (processed.begin(), processed.end(), position_less);
    drop_duplicate_positions (processed);
    // Has to run before add_copies: a single speaker fed back with its copies and twins must count
    // as one again, or it would not be widened the same way.
    remove_synthesized (processed);
    add_copies (processed);
    // The input may carry marks from an earlier run, and mark_outline only ever sets them.
    for (auto& s : processed)
        s.__set_extrude_to_bottom (false);
    // Follows add_copies so that copies on the outline get floor twins too.
    mark_outline (processed);
    add_floor_twins (processed);

    try
    {
        triangulate_layout (result, compute_safe_zone);
    }
    catch (const std::exception& error)
    {
        std::clog << error.what() << " while triagulating" << std::endl;
        // The exception may have come halfway through, so partial geometry is dropped; the
        // processed speakers stay in the result.
        result.triangles.clear();
        result.safe_zone.clear();
        result.center = Vec3f (0.0f);
    }
    return result;
}
} // namespace zk::orvane::model
