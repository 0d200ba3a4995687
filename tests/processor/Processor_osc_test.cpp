/*
 * Sends OSC datagrams over loopback to a processor with a fixed OSC port and checks their effect
 * on its values, its settings file and its relaunches. A datagram takes effect some time after it
 * is sent, so the cases settle the peer or pump the message loop before they look. Settings are
 * read back from disk through a fresh properties file, which shows what was really written and
 * when. The last cases follow the LTC channel and the decoded timecode through the processor's
 * timecode interface.
 */
#include <thread>

#include "Processor_fixture.h"
#include "common/Loopback_socket.h"
#include "osc_server/Server_fixture.h"

namespace processor_test
{
namespace
{
    // Returns a port number the system has just handed out. The probe closes on return, which
    // leaves the port for the processor to bind.
    int free_udp_port()
    {
        juce::DatagramSocket probe;
        orvn_test::bind_loopback (probe);
        return probe.getBoundPort();
    }

    bool can_bind (int port)
    {
        juce::DatagramSocket probe;
        // With reuse allowed, the bind could succeed although another socket still holds the port,
        // and the answer would mean nothing.
        probe.setEnablePortReuse (false);
        return probe.bindToPort (port, "127.0.0.1");
    }

    std::size_t osc_lines_ending (OrvaneAudioProcessor& processor, const std::string& text)
    {
        std::size_t n = 0;
        for (const auto& line : processor.osc_logger.copyLines())
            n += juce::String (line).endsWith (text) ? 1 : 0;
        return n;
    }

    // Presets are written and the settings file is read with the same storage format; a mismatch
    // would make the file unreadable.
    juce::PropertiesFile::Options binary_options()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        return options;
    }
} // namespace

// Adds a fixed OSC port and a sending peer to the common fixture. A case calls make_with_osc
// first, since osc_port is 0 until then and write_preset asks the processor for its preset
// directory.
class Processor_osc : public Processor_fixture
{
protected:
    // The processor with its OSC server on a fixed loopback port, as the program's own.
    OrvaneAudioProcessor& make_with_osc()
    {
        osc_port = free_udp_port();
        Processor_environment environment;
        environment.mixers = mixers;
        environment.alerts = alerts;
        environment.relauncher = relaunches;
        environment.link.bind_address = "127.0.0.1";
        // The link may take whichever port the system gives, as these cases only address the OSC
        // port.
        environment.link.port = 0;
        environment.link.announce_group = "127.0.0.1";
        environment.link.announce_port = announcements.local_endpoint().port();
        environment.osc = {"127.0.0.1", osc_port};
        processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ (processor->osc_server.listening_port(), osc_port);
        return *processor;
    }

    void write_preset (const juce::String& name, double gain)
    {
        juce::PropertiesFile preset (processor->getPresetDirectory().getChildFile (name + ".ORVNSettings"),
                                     binary_options());
        preset.setValue ("masterGain", gain);
        ASSERT_TRUE (preset.save());
    }

    juce::File settings_file() { return zk::AppProperties::getInstance()->getUserSettings()->getFile(); }

    int osc_port = 0;
    osc_server_test::Peer peer;
};

TEST_F (Processor_osc, preset_names_the_processor_refuses_are_logged_and_change_nothing_while_a_good_one_relaunches)
{
    make_with_osc();
    zk::AppProperties::subfolder = "show-a";
    // Dropping the instance makes the next access open the settings under the new subfolder,
    // instead of going on with the file already open.
    zk::AppProperties::deleteInstance();
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    settings->setValue ("masterGain", 0.75);
    ASSERT_TRUE (settings->save());
    write_preset ("Live", 0.25);
    // Puts a real file where "../x" would lead, so the name is refused for what it is and not
    // because no such file exists.
    ASSERT_TRUE (processor->getPresetDirectory()
                     .getParentDirectory()
                     .getChildFile ("x.ORVNSettings")
                     .replaceWithText ("outside"));
    juce::MemoryBlock before;
    ASSERT_TRUE (settings_file().loadFileAsData (before));

    for (const char* name : {"../x", ""})
    {
        peer.send (osc_port, juce::OSCMessage ("/orvn/preset", juce::String (name)));
        ASSERT_TRUE (peer.settle (osc_port)) << name;
    }
    EXPECT_EQ (osc_lines_ending (*processor, "] invalid preset name"), 2u);
    EXPECT_TRUE (relaunches->launches.empty());
    juce::MemoryBlock after;
    ASSERT_TRUE (settings_file().loadFileAsData (after));
    EXPECT_EQ (after, before);

    peer.send (osc_port, juce::OSCMessage ("/orvn/preset", juce::String ("Live")));
    ASSERT_TRUE (orvn::testing::pump_until ([&] { return !relaunches->launches.empty(); }));
    // The new instance gets the settings subfolder as well as the full path of the preset, so that
    // it starts with the same settings folder as this one.
    EXPECT_EQ (
        relaunches->launches[0],
        (std::vector<std::string>{
            "--settings-subfolder=show-a",
            processor->getPresetDirectory().getChildFile ("Live.ORVNSettings").getFullPathName().toStdString()}));
    EXPECT_EQ (relaunches->quits, 1);
    // Nothing more is received: the next instance takes the port.
    EXPECT_EQ (processor->osc_server.listening_port(), 0);
    EXPECT_TRUE (can_bind (osc_port));
}

// A relaunch asked for while one is already under way must not start a second instance.
TEST_F (Processor_osc, preset_datagrams_back_to_back_relaunch_once)
{
    make_with_osc();
    write_preset ("Live", 0.25);
    for (int i = 0; i < 3; ++i)
        peer.send (osc_port, juce::OSCMessage ("/orvn/preset", juce::String ("Live")));
    ASSERT_TRUE (orvn::testing::pump_until ([&] { return !relaunches->launches.empty(); }));
    // Whatever was queued behind the first has had its turn once this runs.
    bool fence = false;
    juce::MessageManager::callAsync ([&] { fence = true; });
    ASSERT_TRUE (orvn::testing::pump_until ([&] { return fence; }));
    EXPECT_EQ (relaunches->launches.size(), 1u);
    EXPECT_EQ (relaunches->quits, 1);
}

TEST_F (Processor_osc, a_failed_relaunch_reopens_the_osc_port)
{
    make_with_osc();
    write_preset ("Live", 0.25);
    relaunches->succeed = false;
    peer.send (osc_port, juce::OSCMessage ("/orvn/preset", juce::String ("Live")));
    ASSERT_TRUE (orvn::testing::pump_until ([&] { return !relaunches->launches.empty(); }));
    EXPECT_EQ (relaunches->quits, 0);
    // The loop is not pumped again after the launch was seen, so the port must be open again by
    // the time the failed launch has been handled, and under the same number.
    EXPECT_EQ (processor->osc_server.listening_port(), osc_port);
    EXPECT_TRUE (peer.settle (osc_port));
}

TEST_F (Processor_osc, after_kill_networking_the_port_is_free_and_binds_anew)
{
    make_with_osc();
    // The probe in can_bind is closed again before open_socket runs, so the processor can take the
    // port back.
    processor->kill_networking();
    EXPECT_EQ (processor->osc_server.listening_port(), 0);
    EXPECT_TRUE (can_bind (osc_port));
    ASSERT_TRUE (processor->osc_server.open_socket());
    EXPECT_TRUE (peer.settle (osc_port));
}

TEST_F (Processor_osc, osc_gain_and_mute_change_at_once_and_reach_the_file_once_a_second_last_value_last)
{
    make_with_osc();
    // Gains rise from 0.05 to 1.0 in steps of 0.05, and the mute follows last. The first and the
    // last value are far apart, so the file shows which of them it holds.
    for (int i = 1; i <= 20; ++i)
        peer.send (osc_port, juce::OSCMessage ("/orvn/master/gain", 0.05f * static_cast<float> (i)));
    peer.send (osc_port, juce::OSCMessage ("/orvn/master/muted", (juce::int32)1));
    ASSERT_TRUE (peer.settle (osc_port));

    EXPECT_FLOAT_EQ (static_cast<float> (static_cast<double> (processor->master_gain.getValue())), 1.0f);
    EXPECT_TRUE (static_cast<bool> (processor->master_mute.getValue()));
    {
        // The first change was written at once, the rest wait for the second to pass.
        juce::PropertiesFile on_disk (settings_file(), binary_options());
        // The fallback of 1.0 differs from the expected 0.05, so a key missing from the file fails
        // the check.
        EXPECT_NEAR (on_disk.getDoubleValue ("masterGain", 1.0), 0.05, 1e-6);
        EXPECT_FALSE (on_disk.getBoolValue ("masterMute", false));
    }
    // The mute was sent last, so once it is in the file the final gain must be there too.
    ASSERT_TRUE (orvn::testing::pump_until (
        [&]
        {
            // A properties file loads when it is constructed, so a new one is made at each try to
            // see the current content.
            juce::PropertiesFile on_disk (settings_file(), binary_options());
            return on_disk.getBoolValue ("masterMute", false);
        },
        3000));
    juce::PropertiesFile on_disk (settings_file(), binary_options());
    EXPECT_NEAR (on_disk.getDoubleValue ("masterGain", 0.0), 1.0, 1e-6);
}
} // namespace processor_test

namespace processor_test
{
// The LTC channel is one value: OSC control, the IN : OUT page and the settings file
// follow each other.
TEST_F (Processor_osc, the_ltc_channel_set_over_osc_is_the_pages_value_and_is_stored_at_once)
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    // Stored before the processor is built, because it takes its starting channel from the
    // settings.
    settings->setValue ("playerLTCChannel", 2);
    auto& p = make_with_osc();
    Timecode_input& input = p;
    EXPECT_EQ (static_cast<int> (input.ltc_channel().getValue()), 2);
    EXPECT_EQ (p.player.ltcChannel.load(), 2);

    juce::Value page_value;
    // The page's value now shares its source with the processor's, so a change on either side is
    // seen on the other.
    page_value.referTo (input.ltc_channel());
    peer.send (osc_port, juce::OSCMessage ("/orvn/player/ltc_sync/channel", 6));
    ASSERT_TRUE (peer.settle (osc_port));
    // OSC counts channels from 1 and the processor from 0, so 6 arrives as 5.
    EXPECT_EQ (static_cast<int> (page_value.getValue()), 5);
    EXPECT_EQ (p.player.ltcChannel.load(), 5);
    EXPECT_EQ (settings->getIntValue ("playerLTCChannel", -7), 5);

    page_value = 1;
    // A juce::Value tells its listeners through the message loop, so the player and the settings
    // follow only once it has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (p.player.ltcChannel.load(), 1);
    EXPECT_EQ (settings->getIntValue ("playerLTCChannel", -7), 1);

    // A save still waiting is written when the processor goes.
    page_value.referTo (juce::Value());
    processor->server.reset();
    processor.reset();
    // Dropping the instance forces the next read to come from the file and not from values still
    // in memory. The fallback of -7 is not a value stored here, so a missing key would show.
    zk::AppProperties::deleteInstance();
    EXPECT_EQ (zk::AppProperties::getInstance()->getUserSettings()->getIntValue ("playerLTCChannel", -7), 1);
}

TEST_F (Processor_osc, the_decoded_ltc_is_read_whole_while_the_audio_thread_writes_it)
{
    auto& p = make_with_osc();
    Timecode_input& input = p;
    EXPECT_EQ (input.decoded_ltc().timecode, orvn::Timecode{});
    EXPECT_EQ (input.decoded_ltc().frame_rate, 30.0);
    EXPECT_EQ (input.decoded_ltc().speed, 1.0);

    // Each state written carries the same number in all its fields; a torn read would mix two.
    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            // The counter wraps from 255 to 0, so all-zero states are written too. They carry a
            // frame rate of 0, which tells them from the initial state with its 30.
            for (std::uint8_t n = 0; !stop.load(); ++n)
                p.player.ltcState.store ({{n, n, n, n}, static_cast<double> (n), static_cast<double> (n)});
        });
    int torn = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto decoded = input.decoded_ltc();
        if (decoded.timecode == orvn::Timecode{} && decoded.frame_rate == 30.0)
            continue; // nothing written yet
        const auto n = decoded.timecode.hours;
        const bool whole =
            decoded.timecode == orvn::Timecode{n, n, n, n} && decoded.frame_rate == n && decoded.speed == n;
        torn += whole ? 0 : 1;
    }
    // Stopped and joined before the result is checked. No ASSERT stands between start and join,
    // since leaving with the thread still joinable would end the program.
    stop = true;
    audio.join();
    EXPECT_EQ (torn, 0);
}
} // namespace processor_test
