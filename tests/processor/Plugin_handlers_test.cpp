/*
 * Drives the processor from both sides, through real plug-in connections and through the calls a
 * scene view makes, and checks the source slots, the input meters and the messages that reach the
 * plug-ins. The test thread itself polls the server, so a request from a plug-in takes effect only
 * while a test pumps. Tests therefore send, pump until a visible result arrives, and then compare.
 */
#include "Plugin_peer.h"
#include "Processor_fixture.h"
#include "orvn_model/Source_quantisation.h"

namespace processor_test
{
namespace
{
    using networking::testing::Plugin_call;
    using networking::testing::Plugin_peer;

    // The same number serves as slot index and as claimed channel, which is why the tests look up
    // a claim on channel 3 in slot 3.
    model::SourceDiff claim_of (int channel, const std::string& name, int32_t colour)
    {
        model::SourceDiff diff;
        diff.source_index = static_cast<int16_t> (channel);
        diff.__set_channel (static_cast<int16_t> (channel));
        diff.__set_name (name);
        diff.__set_colour (colour);
        return diff;
    }

    // The default of -2 matches calls for any channel; -1 would not do, as it is the channel of a
    // slot that nobody holds.
    bool received (const Plugin_peer& peer, const std::string& method, int channel = -2)
    {
        for (const auto& call : peer.calls())
            if (call.method == method && (channel == -2 || call.channel == channel))
                return true;
        return false;
    }

    // The real processor with its link on an ephemeral loopback port, and real plug-ins.
    class Plugins : public Processor_fixture
    {
    protected:
        // The device starts before any plug-in connects, because a device start drops every
        // connection.
        void SetUp() override
        {
            Processor_fixture::SetUp();
            make();
            processor->start_networking();
            start_device (8, 2);
            apply (make_setup ({0, 1}));
            ASSERT_TRUE (processor->server->is_listening());
        }

        // Plug-ins close first, while the server they are connected to still exists; the base
        // class then takes down server and processor.
        void TearDown() override
        {
            peers.clear();
            Processor_fixture::TearDown();
        }

        // Returns once the processor has counted the new session, so a test can send at once. The
        // reference stays valid when more plug-ins connect, since the vector moves only the owning
        // pointers.
        Plugin_peer& connect()
        {
            const auto sessions = processor->session_count();
            peers.push_back (std::make_unique<Plugin_peer> (processor->server->listening_port()));
            auto& peer = *peers.back();
            EXPECT_TRUE (pump ([&] { return processor->session_count() == sessions + 1; }));
            return peer;
        }

        bool pump (const std::function<bool()>& done)
        {
            return networking::testing::pump_until ([this] { processor->server->poll(); }, done);
        }

        // Waits for an answer, not for a success: a refused claim gets through here too, and the
        // caller checks the result. Only calls after the count taken before sending are looked at,
        // so the answer to an earlier claim by the same plug-in cannot end the wait.
        void claim (Plugin_peer& peer, int channel, const std::string& name, int32_t colour = 0xFFFFFF)
        {
            const auto before = peer.call_count();
            peer.renderer().apply_source_diff (claim_of (channel, name, colour));
            ASSERT_TRUE (pump (
                [&]
                {
                    // One snapshot per check, so the bound and the elements come from the same
                    // list.
                    const auto calls = peer.calls();
                    for (auto i = before; i < calls.size(); ++i)
                        if (calls[i].method == "post_set_source_channel_result")
                            return true;
                    return false;
                }));
        }

        const model::Source& slot (int i) const { return processor->get_sources()[static_cast<std::size_t> (i)]; }

        std::vector<std::unique_ptr<Plugin_peer>> peers;
    };
} // namespace

TEST_F (Plugins, claims_label_the_input_meters_and_refuse_a_taken_channel)
{
    auto& a = connect();
    auto& b = connect();
    claim (a, 1, "Vox", 0xFF8000);
    claim (b, 2, "Gtr", 0x0000FF);
    EXPECT_EQ (slot (1).channel, 1);
    EXPECT_EQ (slot (2).channel, 2);
    EXPECT_EQ (input_meters->labels[1], "Vox");
    // Claims carry plain RGB; the meter gets ARGB with full opacity, so 0xFF8000 arrives as
    // 0xFFFF8000.
    EXPECT_EQ (input_meters->colours[1], 0xFFFF8000u);
    EXPECT_EQ (input_meters->labels[2], "Gtr");
    EXPECT_EQ (input_meters->colours[2], 0xFF0000FFu);

    // b asks for a's channel: refused, and b's slot is given up.
    claim (b, 1, "Other");
    EXPECT_EQ (b.calls().back().result, model::Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN);
    EXPECT_EQ (input_meters->labels[1], "Vox");
    EXPECT_EQ (slot (2).channel, -1);
    EXPECT_FALSE (input_meters->active[2]);

    // Beyond the eight inputs: refused.
    claim (b, 8, "Far");
    // Eight inputs are channels 0 to 7, so 8 is the first one outside, and it is answered with the
    // same code as a taken channel.
    EXPECT_EQ (b.calls().back().result, model::Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN);
    EXPECT_EQ (processor->get_num_input_channels(), 8u);
}

TEST_F (Plugins, diffs_are_forwarded_and_positions_change_no_label)
{
    auto& a = connect();
    auto& b = connect();
    claim (a, 1, "Vox");
    claim (b, 2, "Gtr");
    const auto labels = input_meters->labels;

    // Carries a position but neither name nor channel, so there is nothing in it to relabel a
    // meter with.
    model::SourceDiff move;
    move.source_index = 1;
    move.__set_full_position (at (0.5, 0.0, -0.5));
    const auto before = b.call_count();
    a.renderer().apply_source_diff (move);
    // The count guards against taking an older diff at the end of the list for this one.
    ASSERT_TRUE (pump ([&] { return b.call_count() > before && b.calls().back().method == "apply_source_diff"; }));
    EXPECT_EQ (b.calls().back().diff.full_position, at (0.5, 0.0, -0.5));
    EXPECT_EQ (slot (1).position, at (0.5, 0.0, -0.5));
    EXPECT_EQ (input_meters->labels, labels);
}

TEST_F (Plugins, drags_reach_the_plugin_that_holds_the_source)
{
    auto& a = connect();
    auto& b = connect();
    claim (a, 1, "Vox");

    // A scene view drags the source.
    processor->on_hover_begin (slot (1), 0);
    processor->on_drag_begin (slot (1), 0);
    processor->on_drag (slot (1), at (0.25, 0.5, 0.0), 0);
    // Gets only the pointer id, so the processor has to remember which source pointer 0 was
    // dragging.
    processor->on_drag_end (0);
    // The end of the drag is the last message sent, so once it is in, the earlier two can be
    // checked without waiting.
    ASSERT_TRUE (pump ([&] { return received (a, "drag_end", 1); }));
    EXPECT_TRUE (received (a, "drag_begin", 1));
    EXPECT_TRUE (received (a, "source_dragged", 1));
    EXPECT_EQ (slot (1).position, at (0.25, 0.5, 0.0));
    EXPECT_FALSE (processor->is_dragged (1));

    // Another plug-in's drag of it goes to the holder too.
    b.renderer().drag_begin (1);
    b.renderer().source_dragged (1, at (0.0, 0.0, 1.0));
    ASSERT_TRUE (pump (
        [&]
        {
            for (const auto& call : a.calls())
                if (call.method == "source_dragged" && call.position == at (0.0, 0.0, 1.0))
                    return true;
            return false;
        }));
    // Out-of-range channels and ids change nothing.
    b.renderer().drag_begin (300);
    processor->on_drag (slot (1), at (9, 9, 9), 400);
    processor->on_drag_end (-1);
    // Still where the scene view left it: b's drag to (0, 0, 1) was passed on to a without being
    // written to the slot.
    EXPECT_EQ (slot (1).position, at (0.25, 0.5, 0.0));
}

TEST_F (Plugins, moving_to_another_slot_frees_the_old_one)
{
    auto& a = connect();
    claim (a, 3, "Keys");
    processor->on_hover_begin (slot (3), 0);
    processor->on_focus (slot (3), 1);

    // A plug-in holds one slot at a time, so this claim has to release slot 3 along with the hover
    // and focus on it.
    claim (a, 5, "Keys");
    EXPECT_EQ (slot (3).channel, -1);
    EXPECT_EQ (slot (5).channel, 5);
    EXPECT_FALSE (input_meters->active[3]);
    EXPECT_EQ (input_meters->labels[5], "Keys");
    // The view's entries for channel 3 ended; the ids are free again.
    processor->on_hover_begin (slot (5), 0);
    processor->on_focus (slot (5), 1);
    processor->on_hover_end (0);
    processor->on_blur (1);
}

TEST_F (Plugins, a_disconnect_frees_the_slot_and_clears_the_label)
{
    auto& a = connect();
    auto& b = connect();
    claim (a, 1, "Vox");
    claim (b, 2, "Gtr");
    processor->on_hover_begin (slot (1), 0);
    // A second id, from the OSC range, so that the disconnect has to end both a view's hover and
    // an OSC drag on one source.
    processor->on_drag_begin (slot (1), Scene_editor_handler::first_osc_id + 1);

    a.close();
    ASSERT_TRUE (pump ([&] { return processor->session_count() == 1u; }));
    EXPECT_EQ (slot (1).channel, -1);
    EXPECT_FALSE (input_meters->active[1]);
    EXPECT_TRUE (input_meters->labels[1].empty());
    EXPECT_FALSE (processor->is_dragged (1));
    // b hears that only its own source is left (earlier broadcasts may still arrive first).
    EXPECT_TRUE (pump (
        [&]
        {
            // An earlier broadcast can still list both sources, so the wait goes on until the
            // latest call lists channel 2 alone.
            const auto calls = b.calls();
            return !calls.empty() && calls.back().method == "post_source_states" && calls.back().sources.size() == 1 &&
                   calls.back().sources[0].channel == 2;
        }));
    // Pointer 0 is free for another source.
    processor->on_hover_begin (slot (2), 0);
    processor->on_hover_end (0);
}

TEST_F (Plugins, a_device_start_drops_every_connection)
{
    auto& a = connect();
    claim (a, 1, "Vox");
    start_device (8, 2);
    // The sessions are gone as soon as the start returns; the plug-in learns of it only after some
    // pumping.
    EXPECT_EQ (processor->session_count(), 0u);
    EXPECT_TRUE (pump ([&] { return a.closed_by_renderer(); }));
    EXPECT_TRUE (processor->server->is_listening());
    auto& again = connect();
    claim (again, 1, "Vox");
    EXPECT_EQ (slot (1).channel, 1);
}

TEST_F (Plugins, slots_outside_the_table_give_a_fresh_default_record)
{
    EXPECT_EQ (processor->get_source (7).channel, -1);
    // The nearest indices on either side of a table of 256 slots.
    for (const int outside : {-1, 256})
    {
        auto& record = processor->get_source (outside);
        EXPECT_EQ (record, model::Source());
        // Written on purpose: the next lookup, for 256 in the loop and for -1 after it, must not
        // show the 12.
        record.channel = 12;
    }
    EXPECT_EQ (processor->get_source (-1).channel, -1);

    processor->setPlayConfigDetails (2, 2, 48000.0, 256);
    EXPECT_EQ (processor->get_num_input_channels(), 2u);
}
} // namespace processor_test
