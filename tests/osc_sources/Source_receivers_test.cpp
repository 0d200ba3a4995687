/*
 * Checks what OSC messages to the source addresses do, from the datagram to the proxies and the
 * renderer. The first part is a table: each row gives a message, the log lines it must cause and
 * its effect on a State, and one test sends it and compares the states before and after. That test
 * runs without the pump, so its proxies don't connect. The later tests follow position messages
 * over the running link, to a claimed proxy and to a plug-in's source.
 */
#include <cmath>
#include <limits>

#include "Osc_sources_fixture.h"

namespace osc_sources_test
{
namespace
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Rows change desired for the proxies' own values, and slots, which are the processor's
    // sources, for a position sent to a live channel.
    struct State
    {
        std::vector<model::Source> desired;
        std::vector<model::Source> slots;
    };

    // One datagram to the source addresses, the log lines it gives, and what it changes.
    struct Row
    {
        std::string name;
        juce::OSCMessage message{"/none"};
        std::string raw; // sent instead of message when set
        std::vector<std::string> log;
        // Turns a copy of the state from before the datagram into the one expected after it. Left
        // empty, it demands that nothing changed.
        std::function<void (State&)> effect;
    };

    void PrintTo (const Row& row, std::ostream* out)
    {
        *out << row.name;
    }

    // Builds a row without an effect, for a message that must change nothing. args are the address
    // and then the OSC arguments, whose C++ types choose the OSC types: 1 is sent as an int32,
    // 1.0f as a float32.
    template <typename... Args> Row row (std::string name, std::vector<std::string> log, Args&&... args)
    {
        Row r;
        r.name = std::move (name);
        r.message = juce::OSCMessage (std::forward<Args> (args)...);
        r.log = std::move (log);
        return r;
    }

    Row with (Row r, std::function<void (State&)> effect)
    {
        r.effect = std::move (effect);
        return r;
    }

    // Makes the argument a juce::String, so text ("1") is sent as an OSC string and not as the
    // number 1, which the rows with a wrong id type need.
    const juce::String text (const char* s)
    {
        return s;
    }

    std::string non_finite (const std::string& address)
    {
        return "invalid osc message @ " + address + " : non-finite value";
    }

    // Two proxies (ids 1 and 2); channel 4 is live in the renderer, as a plug-in's would be.
    std::vector<Row> rows()
    {
        // What a new proxy must look like. The size is read before push_back, so it is the new
        // proxy's index: with two present, the third gets channel 2, the name OSC 3 and a position
        // of about x 0.074, z 0.746. 128 steps make a full circle, so index 128 stands where index
        // 0 does, up to rounding.
        const auto add_default = [] (State& s)
        {
            model::Source state;
            state.channel = int (s.desired.size());
            state.name = "OSC " + std::to_string (s.desired.size() + 1);
            const double angle = 2.0 * M_PI * double (s.desired.size()) / 128.0;
            state.position = at (0.75 * std::sin (angle), 0.0, 0.75 * std::cos (angle));
            s.desired.push_back (state);
        };
        // Ids in messages count from 1 and slots from 0, so id 5 is slot 4, the live one. Position
        // arguments 0.5, 0.25, 0.125 become x 0.5, y 0.125, z -0.25: the third turns into y and
        // the negated second into z. A position that finds no source to move is dropped without a
        // log line, while name, gain and colour log an invalid id.
        return {
            with (row ("count_three_adds_a_third_proxy", {}, "/orvn/source/count", 3), add_default),
            with (row ("count_zero_deletes_every_proxy", {}, "/orvn/source/count", 0),
                  [] (State& s) { s.desired.clear(); }),
            // The device has 8 inputs: the proxies beyond them wait for theirs.
            with (row ("count_above_the_inputs_is_kept_up_to_256",
                       {"source count clamped to 256"},
                       "/orvn/source/count",
                       300),
                  [=] (State& s)
                  {
                      // From the two proxies of the test this adds 254, not 298. add_default is
                      // captured by value because rows() has returned by the time the effect runs.
                      while (s.desired.size() < 256)
                          add_default (s);
                  }),
            row ("count_negative", {"invalid osc message size, /count must be i"}, "/orvn/source/count", -1),
            row ("count_float", {"invalid osc message size, /count must be i"}, "/orvn/source/count", 3.0f),
            row ("count_two_arguments", {"invalid osc message size, /count must be i"}, "/orvn/source/count", 3, 3),

            with (row ("name_of_id_two", {}, "/orvn/source/name", 2, text ("Lead")),
                  [] (State& s) { s.desired[1].name = "Lead"; }),
            row ("name_id_zero", {"Invalid source id 0"}, "/orvn/source/name", 0, text ("x")),
            row ("name_id_past_the_proxies", {"Invalid source id 3"}, "/orvn/source/name", 3, text ("x")),
            row ("name_one_argument", {"invalid osc message size, /name must be is"}, "/orvn/source/name", 1),
            row ("name_id_not_int",
                 {"invalid osc message: argument 0 of /name must be int32"},
                 "/orvn/source/name",
                 text ("1"),
                 text ("x")),
            row ("name_not_string",
                 {"invalid osc message: argument 1 of /name must be string"},
                 "/orvn/source/name",
                 1,
                 2),

            with (row ("gain_of_id_one", {}, "/orvn/source/gain", 1, 0.5f), [] (State& s) { s.desired[0].gain = 0.5; }),
            with (row ("gain_out_of_range_is_stored_unchanged", {}, "/orvn/source/gain", 2, 2.5f),
                  [] (State& s) { s.desired[1].gain = 2.5; }),
            row ("gain_nan", {non_finite ("/orvn/source/gain")}, "/orvn/source/gain", 1, nan),
            row ("gain_infinite", {non_finite ("/orvn/source/gain")}, "/orvn/source/gain", 1, inf),
            row ("gain_int", {"invalid osc message: argument 1 of /gain must be float32"}, "/orvn/source/gain", 1, 1),
            row ("gain_id_float",
                 {"invalid osc message: argument 0 of /gain must be int32"},
                 "/orvn/source/gain",
                 1.0f,
                 0.5f),
            row ("gain_three_arguments",
                 {"invalid osc message size, /gain must be if"},
                 "/orvn/source/gain",
                 1,
                 0.5f,
                 0.5f),
            row ("gain_id_past_the_proxies", {"Invalid source id 3"}, "/orvn/source/gain", 3, 0.5f),

            with (row ("lfe_of_id_two", {}, "/orvn/source/lfe", 2, 0.25f), [] (State& s) { s.desired[1].lfe = 0.25; }),
            row ("lfe_minus_infinity", {non_finite ("/orvn/source/lfe")}, "/orvn/source/lfe", 2, -inf),
            row ("lfe_one_argument", {"invalid osc message size, /lfe must be if"}, "/orvn/source/lfe", 2),

            with (row ("volume_attenuation_of_id_one", {}, "/orvn/source/volume_attenuation", 1, 0.75f),
                  [] (State& s) { s.desired[0].volume_attenuation = 0.75; }),
            row ("volume_attenuation_nan",
                 {non_finite ("/orvn/source/volume_attenuation")},
                 "/orvn/source/volume_attenuation",
                 1,
                 nan),
            row ("volume_attenuation_id_string",
                 {"invalid osc message: argument 0 of /volume_attenuation must be int32"},
                 "/orvn/source/volume_attenuation",
                 text ("1"),
                 0.5f),

            with (row ("presence_attenuation_of_id_two", {}, "/orvn/source/presence_attenuation", 2, 0.125f),
                  [] (State& s) { s.desired[1].presence_attenuation = 0.125; }),
            row ("presence_attenuation_nan",
                 {non_finite ("/orvn/source/presence_attenuation")},
                 "/orvn/source/presence_attenuation",
                 2,
                 nan),
            row ("presence_attenuation_int",
                 {"invalid osc message: argument 1 of /presence_attenuation must be float32"},
                 "/orvn/source/presence_attenuation",
                 2,
                 1),

            with (row ("colour_of_id_two_out_of_range_is_stored_unchanged",
                       {},
                       "/orvn/source/colour",
                       2,
                       0.25f,
                       0.5f,
                       1.5f),
                  [] (State& s)
                  {
                      // All three numbers are exact in binary, so the floats sent equal the
                      // doubles compared here.
                      s.desired[1].colour.red = 0.25;
                      s.desired[1].colour.green = 0.5;
                      s.desired[1].colour.blue = 1.5;
                  }),
            row ("colour_nan_blue", {non_finite ("/orvn/source/colour")}, "/orvn/source/colour", 2, 0.25f, 0.5f, nan),
            row ("colour_int_green",
                 {"invalid osc message: argument 2 of /colour must be float32"},
                 "/orvn/source/colour",
                 2,
                 0.25f,
                 1,
                 0.5f),
            row ("colour_three_arguments",
                 {"invalid osc message size, /colour must be ifff"},
                 "/orvn/source/colour",
                 2,
                 0.25f,
                 0.5f),
            row ("colour_id_past_the_proxies", {"Invalid source id 9"}, "/orvn/source/colour", 9, 0.25f, 0.5f, 0.75f),

            with (row ("position_of_a_live_channel_moves_it_in_model_axes",
                       {},
                       "/orvn/source/position",
                       5,
                       0.5f,
                       0.25f,
                       0.125f),
                  [] (State& s) { s.slots[4].position = at (0.5, 0.125, -0.25); }),
            with (row ("position_non_finite_components_become_zero", {}, "/orvn/source/position", 5, nan, 0.25f, inf),
                  [] (State& s) { s.slots[4].position = at (0.0, 0.0, -0.25); }),
            with (row ("position_a_later_group_for_a_channel_wins",
                       {},
                       "/orvn/source/position",
                       5,
                       0.5f,
                       0.5f,
                       0.5f,
                       5,
                       -0.5f,
                       0.0f,
                       0.25f),
                  [] (State& s) { s.slots[4].position = at (-0.5, 0.25, 0.0); }),
            row ("position_of_a_channel_no_source_holds", {}, "/orvn/source/position", 8, 0.5f, 0.5f, 0.5f),
            row ("position_of_an_unclaimed_proxy_whose_channel_is_free",
                 {},
                 "/orvn/source/position",
                 2,
                 0.5f,
                 0.5f,
                 0.5f),
            row ("position_of_id_zero", {}, "/orvn/source/position", 0, 0.5f, 0.5f, 0.5f),
            row ("position_of_the_lowest_int_id",
                 {},
                 "/orvn/source/position",
                 std::numeric_limits<int>::min(),
                 0.5f,
                 0.5f,
                 0.5f),
            row ("position_five_arguments",
                 {"invalid osc message size, /position must be (ifff)*"},
                 "/orvn/source/position",
                 5,
                 0.5f,
                 0.5f,
                 0.5f,
                 5),
            row ("position_whose_sixth_argument_is_an_int_drags_nothing",
                 {"invalid OSC message: argument 5 of /orvn/source/position must be 102"},
                 "/orvn/source/position",
                 5,
                 0.5f,
                 0.25f,
                 0.125f,
                 1,
                 2,
                 0.5f,
                 0.5f),
            row ("position_id_float",
                 {"invalid OSC message: argument 0 of /orvn/source/position must be 105"},
                 "/orvn/source/position",
                 5.0f,
                 0.5f,
                 0.25f,
                 0.125f),
            []
            {
                Row r;
                r.name = "garbage_is_a_format_error";
                // The length is given because a std::string built from the bare literal would end
                // at the first null. The 14 characters and two nulls make 16 bytes, which start
                // with neither a slash nor #bundle, as an OSC packet must.
                r.raw = std::string ("not osc at all\0\0", 16);
                r.log = {"OSC Format Error"};
                return r;
            }(),
        };
    }

    class Source_addresses : public Osc_sources, public ::testing::WithParamInterface<Row>
    {
    protected:
        State state() { return {desired_states(), processor->get_sources()}; }
    };
} // namespace

TEST_P (Source_addresses, a_datagram_has_its_effect_or_logs_its_exact_text_and_changes_nothing)
{
    const auto& r = GetParam();
    // Ids 1 and 2 are valid and 3 is the first invalid one, which the rows rely on. The state is
    // copied only after both set-up calls, so that their own changes don't count as effects.
    collection->setSourceCount (2);
    make_live (4);
    const auto before = state();

    if (!r.raw.empty())
        send_raw (r.raw);
    else
        send (r.message);
    // Without this wait, a row that expects no change could pass before its message had been
    // handled.
    settle();

    auto expected = before;
    if (r.effect)
        r.effect (expected);
    const auto after = state();
    EXPECT_EQ (logger.lines(), r.log);
    ASSERT_EQ (after.desired.size(), expected.desired.size());
    for (std::size_t i = 0; i < after.desired.size(); ++i)
    {
        // A proxy that was there before must match in every field. For an added one the colour is
        // first taken from the result, which leaves the other fields to be compared.
        auto want = expected.desired[i];
        if (i >= before.desired.size())
        {
            // A new proxy's hue is random; its colour is an 8-bit one.
            want.colour = after.desired[i].colour;
            // Each component times 255 must be whole: 0.2 gives 51 and passes, 0.5 gives 127.5 and
            // fails.
            for (const double c : {want.colour.red, want.colour.green, want.colour.blue})
                EXPECT_DOUBLE_EQ (std::round (c * 255.0), c * 255.0);
        }
        EXPECT_EQ (after.desired[i], want) << "proxy " << i;
    }
    for (std::size_t i = 0; i < after.slots.size(); ++i)
        EXPECT_EQ (after.slots[i], expected.slots[i]) << "slot " << i;
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Every_address,
                          Source_addresses,
                          ::testing::ValuesIn (rows()),
                          [] (const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

class OSC2ORVNProxySourceCollection_link : public Osc_sources
{
protected:
    // Proxy 1 holding channel 0 through the link.
    void claimed_proxy()
    {
        collection->setSourceCount (1);
        start_pump();
        // The wait also keeps the message loop going, on which the pump's timer fires and the
        // claim depends. channel_claimed is read under the collection's lock.
        ASSERT_TRUE (run_until (
            [&]
            {
                const juce::ScopedLock guard (collection->lock);
                return collection->sources[0]->channel_claimed;
            }));
    }
};

TEST_F (OSC2ORVNProxySourceCollection_link, a_claimed_proxys_position_goes_to_its_desired_state_then_to_the_renderer)
{
    claimed_proxy();
    send (juce::OSCMessage ("/orvn/source/position", 1, 0.5f, 0.25f, 0.1f));
    // 0.1 has no exact binary form, so the expected y is the float widened to double. The desired
    // state is compared without tolerance.
    ASSERT_TRUE (run_until ([&] { return desired_states()[0].position == at (0.5, double (0.1f), -0.25); }));

    // Values that have gone over the link are compared within this tolerance, about 0.00003, not
    // exactly as above.
    const double step = 2.0 / 65535.0;
    ASSERT_TRUE (run_until ([&] { return std::abs (slot (0).position.x - 0.5) < step; }));
    EXPECT_NEAR (slot (0).position.y, 0.1, step);
    EXPECT_NEAR (slot (0).position.z, -0.25, step);
    EXPECT_EQ (std::string (slot (0).name.c_str()), "OSC 1");
}

TEST_F (OSC2ORVNProxySourceCollection_link, a_plugins_source_is_dragged_and_the_plugin_told_unless_a_pointer_holds_it)
{
    // Proxy 4 exists but never connects (no pump): its channel belongs to the plug-in.
    collection->setSourceCount (4);
    // The plug-in takes channel 3, which id 4 addresses; from then leaves out the calls it had
    // received so far.
    auto& peer = plugin_on (3);
    const auto from = peer.call_count();

    send (juce::OSCMessage ("/orvn/source/position", 4, -0.5f, 0.5f, 0.25f));
    // drag_end is the last of the three calls, so once it is there the other two can be counted.
    ASSERT_TRUE (run_until ([&] { return !calls_named (peer, "drag_end", from).empty(); }));
    EXPECT_EQ (slot (3).position, at (-0.5, 0.25, -0.5));
    // The claim's answers may still be arriving on a loaded machine: only the drag calls count.
    std::vector<std::string> drags;
    const auto calls = peer.calls(); // a copy: the peer's list may grow meanwhile
    for (std::size_t i = from; i < calls.size(); ++i)
        if (const auto& method = calls[i].method;
            method == "drag_begin" || method == "source_dragged" || method == "drag_end")
            drags.push_back (method);
    EXPECT_EQ (drags, (std::vector<std::string>{"drag_begin", "source_dragged", "drag_end"}));
    const auto moved = calls_named (peer, "source_dragged", from);
    ASSERT_EQ (moved.size(), 1u);
    EXPECT_EQ (moved[0].channel, 3);
    EXPECT_EQ (moved[0].position, at (-0.5, 0.25, -0.5));
    EXPECT_FALSE (processor->is_dragged (3));

    // The user holds it with the mouse: OSC leaves it alone.
    processor->on_drag_begin (slot (3), 0);
    // The first drag_begin came from the OSC drag, the second from the pointer. held_from is taken
    // only after it arrives, or it would count as a call caused by the message below.
    ASSERT_TRUE (run_until ([&] { return calls_named (peer, "drag_begin", from).size() == 2; }));
    const auto held_from = peer.call_count();
    send (juce::OSCMessage ("/orvn/source/position", 4, 0.75f, 0.0f, 0.0f));
    settle();
    // A call that must not be made needs time to show up, so the server is polled and the message
    // loop run for 50 ms before the checks.
    processor->server->poll();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (slot (3).position, at (-0.5, 0.25, -0.5));
    EXPECT_EQ (peer.call_count(), held_from);
    processor->on_drag_end (0);
}

TEST_F (OSC2ORVNProxySourceCollection_link, a_bad_group_keeps_what_reached_proxies_and_drags_nothing)
{
    claimed_proxy();
    auto& peer = plugin_on (3);
    const auto from = peer.call_count();
    const auto before = slot (3).position;
    logger.clear();

    // Three groups of four: id 4 is the plug-in's source, id 1 the claimed proxy, and the third
    // group ends in an int, argument 11 counted from 0, where a float belongs. The total of 12 is
    // a multiple of four, so the size alone doesn't reject the message.
    send (juce::OSCMessage ("/orvn/source/position", 4, 0.5f, 0.5f, 0.5f, 1, -0.25f, 0.5f, 0.75f, 1, 0.5f, 0.5f, 2));
    settle();
    EXPECT_EQ (logger.handler_lines(),
               (std::vector<std::string>{"invalid OSC message: argument 11 of /orvn/source/position must be 102"}));
    // This is the second group, -0.25, 0.5, 0.75, in model axes. The proxy took it although the
    // message failed later; the third group's 0.5, 0.5 leaves no trace.
    EXPECT_EQ (desired_states()[0].position, at (-0.25, 0.75, -0.5));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    processor->server->poll();
    // The first group was complete, yet the plug-in's source stays put: a type error further on in
    // the message cancels its drags.
    EXPECT_EQ (slot (3).position, before);
    EXPECT_TRUE (calls_named (peer, "drag_begin", from).empty());
}
} // namespace osc_sources_test
