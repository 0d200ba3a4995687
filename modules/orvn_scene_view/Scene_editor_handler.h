#pragma once

#include <algorithm>
#include <array>
#include <functional>

#include <gen-cpp/orvane_types.h>

#include "orvn_math/Matrix44f.h"

// Between a scene view and the owner of the sources it shows: the owner answers the
// queries, the view reports hovering, focusing and dragging. The base keeps, per kind of
// activity, which source each pointer holds and which pointer holds each source.
// Pointer ids 0..63 are view pointers, 64 + channel the OSC moves of that channel.
// Not thread-safe: message thread only.
class Scene_editor_handler
{
public:
    using Source = zk::orvane::model::Source;
    using Position = zk::orvane::model::Position;

    static constexpr int num_ids = 320;
    static constexpr int num_channels = 256;
    static constexpr int first_osc_id = 64;

    using Source_table = std::array<const Source*, num_ids>;
    using Id_table = std::array<int, num_channels>;

    Scene_editor_handler();
    virtual ~Scene_editor_handler() = default;

    // Both run fn once before they return, so that a group of calls acts as one step.
    virtual void write_locked_call (const std::function<void()>& fn) = 0;
    virtual void read_locked_call (const std::function<void()>& fn) = 0;
    // Calls fn for each live source in order until fn returns false.
    virtual void for_each_source (const std::function<bool (const Source&)>& fn) = 0;
    // Maps source space to room space for drawing and picking.
    virtual Matrix44f get_source_transform() const = 0;

    virtual void on_hover_begin (const Source& source, int id);
    virtual void on_hover_end (int id);
    virtual void on_focus (const Source& source, int id);
    virtual void on_blur (int id);
    virtual void on_drag_begin (const Source& source, int id);
    virtual void on_drag (const Source& source, const Position& position, int id);
    virtual void on_drag_end (int id);

    bool is_dragged (int channel) const;
    bool is_hovered (int channel) const;
    bool is_focused (int channel) const;
    const Source* dragged_source (int id) const;
    const Source* hovered_source (int id) const;
    const Source* focused_source (int id) const;
    // The drawing code's spelling of the same lookups.
    const Source* get_dragged_source (int id) const { return dragged_source (id); }
    const Source* get_hovered_source (int id) const { return hovered_source (id); }

    // How strongly a pointer holds on to the source: dragged 3, hovered 2, focused 1, else 0.
    int rank (const Source& source) const
    {
        if (!valid_channel (source.channel))
            return 0;
        return is_dragged (source.channel) ? 3 : is_hovered (source.channel) ? 2 : is_focused (source.channel) ? 1 : 0;
    }

    // Source pointers by ascending rank; equal ranks keep their order, so picking is
    // repeatable.
    template <typename Iterator> void sort (Iterator first, Iterator last) const
    {
        std::stable_sort (first, last, [this] (const Source* a, const Source* b) { return rank (*a) < rank (*b); });
    }

    static bool valid_id (int id) { return id >= 0 && id < num_ids; }
    static bool valid_channel (int channel) { return channel >= 0 && channel < num_channels; }

protected:
    // Both refuse (with an assertion, changing nothing) anything that would break the
    // one-to-one pairing of a table pair or index outside it.
    static void add_source (const Source& source, int id, Source_table& sources, Id_table& ids);
    static void remove_source (int id, Source_table& sources, Id_table& ids);

    Source_table hover_sources{};
    Source_table focus_sources{};
    Source_table drag_sources{};
    Id_table hover_ids{};
    Id_table focus_ids{};
    Id_table drag_ids{};
};
