// The processor feeding its recorder, as the program builds it.
#include <algorithm>

#include <juce_audio_formats/juce_audio_formats.h>

#include "DSP/Player/Automation_codec.h"
#include "Processor_fixture.h"

namespace processor_test
{
namespace
{
    using Recorder = Processor_fixture;

    // Blanks the whole fixed-size name first, so the tail of a longer earlier name can't remain
    // behind a shorter new one. The new name must fit in s.name, as std::copy checks no bounds.
    void name_source (model::Source& s, const std::string& name)
    {
        std::fill (s.name.begin(), s.name.end(), '\0');
        std::copy (name.begin(), name.end(), s.name.begin());
    }
} // namespace

TEST_F (Recorder, an_object_based_take_holds_the_device_inputs_and_the_names_of_the_live_sources)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvn-processor-recorder", "", false);
    folder.createDirectory();
    make (0, true);
    start_device (3, 2);
    // Slot 1 stays unnamed and is not made live, so the take must skip an input: file channel 0
    // comes from input 0 and file channel 1 from input 2.
    make_live (0, [] (model::Source& s) { name_source (s, "Kick"); });
    make_live (2, [] (model::Source& s) { name_source (s, "Snare"); });
    apply (make_setup ({0, 1}));

    const auto file = folder.getChildFile ("Take.wav");
    processor->exporter.startRecording (file, false, false, 24, 0);
    ASSERT_TRUE (processor->exporter.isRecording());
    // Inputs 0, 1 and 2 get amplitudes 0.1, 0.2 and 0.3, so the first sample of a file channel
    // tells which input it holds.
    for (int block = 0; block < 20; ++block)
        run_block (
            3, 256, [] (int c, int i) { return 0.1f * static_cast<float> (c + 1) * (i % 2 == 0 ? 1.0f : -1.0f); });
    processor->exporter.stopRecording();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // 20 blocks of 256 samples make 5120, so no block may be lost at the start or the stop.
    EXPECT_EQ (reader->lengthInSamples, 20 * 256);
    juce::AudioBuffer<float> read (2, 2);
    reader->read (&read, 0, 2, 0, true, true);
    EXPECT_NEAR (read.getSample (0, 0), 0.1f, 1e-5f) << "input 0";
    EXPECT_NEAR (read.getSample (1, 0), 0.3f, 1e-5f) << "input 2, not the rendered output";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.getChildFile ("Take.ORVNAutomation").loadFileAsData (bytes));
    const auto decoded = zk::decode_automation (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    ASSERT_TRUE (decoded.automation.has_value()) << decoded.failure;
    // Both sources belong to the first entry of the first frame. The second one keeps its slot
    // number 2, although it is channel 1 of the take.
    const auto& first = decoded.automation->frames.begin()->second.diffs.begin()->second;
    ASSERT_EQ (first.size(), 2u);
    EXPECT_EQ (first[0].name, "Kick");
    EXPECT_EQ (first[1].name, "Snare");
    EXPECT_EQ (first[1].channel, 2);
    folder.deleteRecursively();
}
} // namespace processor_test
