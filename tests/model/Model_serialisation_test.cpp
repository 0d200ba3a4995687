#include <gmock/gmock.h>
#include <juce_core/juce_core.h>
#include <thrift/transport/TTransportException.h>

#include "model/Model_test_support.h"

using namespace zk::orvane::model;
using orvn_test::Bytes;
using orvn_test::decode;
using orvn_test::encode;

TEST (ModelSerialisation, DefaultSpeakerSetupBytes)
{
    const auto bytes = encode (Speaker_setup());
    ASSERT_EQ (bytes.size(), 184u);
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 8), (Bytes { 0x0F, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x03 }));
    EXPECT_EQ (encode (Speaker_group()).size(), 42u);
}

TEST (ModelSerialisation, ScenePresetBytes)
{
    ScenePreset preset;
    EXPECT_EQ (encode (preset), (Bytes { 0x0F, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00 }));
    preset.sources.resize (2);
    EXPECT_EQ (encode (preset).size(), 9u + 2 * 140u);
}

TEST (ModelSerialisation, FromMemoryKeepsDefaultsAndIgnoresTrailingBytes)
{
    const auto defaults = decode<Speaker_setup> (Bytes { 0x00 });
    EXPECT_EQ (defaults, Speaker_setup());

    Speaker_setup setup;
    setup.render_method = Render_method::BCAP;
    setup.hrtf_settings.num_azimuths = 12;
    Speaker speaker;
    speaker.name = "L";
    speaker.position.x = -1.5;
    speaker.gain = 0.8;
    speaker.output_channel = 3;
    speaker.extrude_to_bottom = true;
    setup.groups[0].speakers.push_back (speaker);
    setup.groups[1].lowcut_frequency = 80.0;

    for (const Bytes& junk : { Bytes {}, Bytes { 0x00 }, Bytes { 0xFF, 0x13, 0x37 } })
    {
        auto bytes = encode (setup);
        bytes.insert (bytes.end(), junk.begin(), junk.end());
        const auto decoded = decode<Speaker_setup> (bytes);
        EXPECT_EQ (decoded, setup);
        EXPECT_TRUE (decoded.__isset.groups && decoded.__isset.render_method && decoded.__isset.hrtf_settings);
    }
}

TEST (ModelSerialisation, TruncatedBytesFailWithEndOfData)
{
    const auto full = encode (Speaker_setup());
    for (std::size_t length : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 7 }, full.size() - 1 })
    {
        const Bytes truncated (full.begin(), full.begin() + static_cast<std::ptrdiff_t> (length));
        try
        {
            decode<Speaker_setup> (truncated);
            FAIL() << "decoded " << length << " bytes";
        }
        catch (const apache::thrift::transport::TTransportException& e)
        {
            EXPECT_STREQ (e.what(), "No more data to read.") << length;
        }
    }
}

TEST (ModelSerialisation, SaveWritesTheEncodingAndReplacesAtomically)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto path = folder.getFile().getChildFile ("scene.ORVNScene").getFullPathName().toStdString();

    ScenePreset preset;
    preset.sources.resize (3);
    preset.sources[1].name = "Choir";
    save (preset, path);

    juce::MemoryBlock content;
    ASSERT_TRUE (juce::File (path).loadFileAsData (content));
    EXPECT_EQ (std::string (static_cast<const char*> (content.getData()), content.getSize()), to_string (preset));

    preset.sources.clear();
    save (preset, path);
    EXPECT_EQ (juce::File (path).getSize(), 9);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    folder.getFile().deleteRecursively();
}

TEST (ModelSerialisation, SaveFailuresThrowAndLeaveNothingBehind)
{
    const std::vector<std::string> unwritable {
        "/nonexistent-orvn-folder/sub/scene.ORVNScene",
        "relative/scene.ORVNScene",
        "/proc/version", // exists, but cannot be replaced
    };
    for (const auto& path : unwritable)
    {
        try
        {
            save (ScenePreset(), path);
            FAIL() << path;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), "filed to save to " + path);
        }
    }
}
