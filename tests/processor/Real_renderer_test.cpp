/*
 * Runs whole blocks through the real mixers, headphone renderer and meters, and checks what is
 * heard and shown. Each test calls make (0, true) first, which outputs() relies on to find the
 * real meter model. Sound is read from the buffer run_block returns, and the meters from the
 * analyzer's state.
 */
#include <chrono>
#include <thread>

#include "DSP/Processor/Level_analyzer_meters.h"
#include "DSP/Processor/Vbap_group_mixer.h"
#include "Processor_fixture.h"

namespace processor_test
{
namespace
{
    // The processor as the program builds it: panning mixers, binaural renderers and the
    // level meter model.
    class Real_renderer : public Processor_fixture
    {
    protected:
        const zk::Level_analyzer& outputs() const
        {
            // A cast to a reference throws std::bad_cast when the processor has another kind of
            // analyzer, so a wrongly built processor fails here instead of giving meaningless
            // levels.
            return dynamic_cast<const Level_analyzer_meters&> (*processor->output_analyzer).analyzer;
        }
    };

    std::string text_of (const zk::Level_analyzer::State::Label& label)
    {
        // strnlen stops at the end of the array, so a label that fills it without a closing zero
        // is still read within bounds.
        return std::string (label.data(), strnlen (label.data(), label.size()));
    }
} // namespace

TEST_F (Real_renderer, a_source_on_the_left_plays_louder_on_the_left_speaker)
{
    make (0, true);
    start_device (1, 2);
    auto setup = make_setup ({0, 1});
    apply (setup);
    make_live (0,
               [] (model::Source& s)
               {
                   s.position.__set_x (-1.0);
                   s.position.__set_y (0.0);
                   s.position.__set_z (0.0);
               });
    juce::AudioBuffer<float> out;
    // Only the last of the 100 blocks is measured, after gains and meter levels have had 25,600
    // samples to settle.
    for (int block = 0; block < 100; ++block)
        out = run_block (2, 256, [] (int, int i) { return std::sin (0.05f * static_cast<float> (i)); });
    // Takes the left side from the speaker's position instead of assuming that speaker 0 is on the
    // left.
    const auto left = setup.groups[0].speakers[0].position.x < 0 ? 0 : 1;
    EXPECT_GT (out.getRMSLevel (left, 0, 256), 4.0f * out.getRMSLevel (1 - left, 0, 256));
    EXPECT_GT (outputs().fast_levels[static_cast<std::size_t> (left)], 0.1f);
}

TEST_F (Real_renderer, output_meters_carry_speaker_names_with_their_channel)
{
    make (0, true);
    start_device (2, 4);
    // Channels 4 and 5 lie past the device's four outputs, but the setup has just four speakers
    // and so still loads.
    auto setup = make_setup ({0, 1, 4, 5});
    setup.groups[0].speakers[2].name = "Front L";
    apply (setup);
    EXPECT_EQ (text_of (outputs().labels[2]), "Front L (5)");
    EXPECT_EQ (text_of (outputs().labels[0]), "Speaker 0");
    EXPECT_TRUE (outputs().active[3]);
    EXPECT_FALSE (outputs().active[4]);
}

TEST_F (Real_renderer, headphones_show_the_virtual_speakers_once_the_renderer_is_built)
{
    make (0, true);
    start_device (1, 2);
    auto headphones = make_setup ({0, 1});
    headphones.render_method = model::Render_method::HRTF;
    apply (headphones);
    make_live (0);
    // Until the renderer is ready, the shown setup holds the two speakers of the headphone setup
    // itself.
    EXPECT_EQ (processor->get_speaker_setup (true).groups.at (0).speakers, headphones.groups[0].speakers);

    // The renderer is built on a worker; blocks go on meanwhile.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    std::size_t shown = 0;
    while (std::chrono::steady_clock::now() < give_up)
    {
        run_block (2, 256, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
        shown = processor->get_speaker_setup (true).groups.at (0).speakers.size();
        if (shown > 2)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_GT (shown, 2u);
    const auto display = processor->get_speaker_setup (true);
    EXPECT_EQ (display.render_method, model::Render_method::HRTF_INTERNAL_BCAP);
    // The virtual speakers and their render method are for display. The stored setup must stay as
    // applied, or a saved state would turn headphones into something else.
    EXPECT_EQ (processor->get_speaker_setup (false), headphones);
}
} // namespace processor_test
