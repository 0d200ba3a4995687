/*
 * Drives the processor through its saved state, master controls, scene data and presets, then
 * checks what it kept. Setups are serialised with bytes_of and go in through apply or
 * setStateInformation; a refused one must raise an alert and leave the state, the channel map and
 * the meter labels as they were. Loading a preset rewrites the settings file and relaunches the
 * program, so those tests compare the file on disk and the launches and quits that relaunches
 * records. The tests call make() first, then start_device, then apply; a settings file that has to
 * be there at startup is written before make().
 */
#include "Processor_fixture.h"

#include <algorithm>
#include <functional>
#include <future>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace processor_test
{
namespace
{
    using State = Processor_fixture;

    // Looks the settings up on each call instead of keeping a reference, because
    // a_valid_preset_relaunches_with_its_settings deletes the AppProperties instance and goes on
    // with the settings of another folder.
    zk::Settings_file& settings()
    {
        return *zk::AppProperties::getInstance()->getUserSettings();
    }
} // namespace

TEST_F (State, the_state_is_the_setup_and_round_trips)
{
    make();
    start_device (2, 4);
    auto setup = make_setup ({0, 1}, {2}, {{3, 0.5}});
    setup.hrtf_settings.num_azimuths = 12;
    apply (setup);
    EXPECT_EQ (state(), bytes_of (setup));

    const auto saved = state();
    // Another setup goes in between, so the comparison after the restore can't pass merely because
    // the first setup was never replaced.
    apply (make_setup ({1, 0}));
    processor->setStateInformation (saved.data(), static_cast<int> (saved.size()));
    EXPECT_EQ (processor->get_speaker_setup (false), setup);
    EXPECT_TRUE (alerts->warnings.empty());
}

TEST_F (State, a_state_with_two_groups_gets_an_empty_direct_group)
{
    make();
    start_device (2, 2);
    auto two = make_setup ({0, 1});
    // Cuts the setup down to two groups. Loading must add the third one back, empty, so that code
    // reading groups[2] finds a group there.
    two.groups.resize (2);
    apply (two);
    ASSERT_TRUE (processor->is_state_loaded());
    const auto stored = processor->get_speaker_setup (false);
    ASSERT_EQ (stored.groups.size(), 3u);
    EXPECT_TRUE (stored.groups[2].speakers.empty());
}

// The two cases fail at different points. Half of the bytes can't be decoded at all, while the
// setup with six speakers decodes well but needs more outputs than the two of the device. The
// truncated bytes come from a setup with swapped channels, so a partly applied state would show up
// as a changed channel map.
TEST_F (State, refused_states_change_nothing)
{
    make();
    start_device (2, 2);
    const auto before = make_setup ({0, 1});
    apply (before);
    const auto bytes = bytes_of (make_setup ({1, 0}, {}, {{2, 1.0}}));
    const auto six = bytes_of (make_setup ({0, 1, 2, 3, 4, 5}));
    const struct
    {
        std::string data;
        const char* message;
    } cases[] = {
        {bytes.substr (0, bytes.size() / 2), "failed to load state: No more data to read."},
        {six, "failed to load state: Not enough output channels. Please chose another device."},
    };
    for (const auto& c : cases)
    {
        alerts->warnings.clear();
        // Copied anew for each case, before the load, so that the comparison below covers just
        // this one refusal.
        const auto labels = output_meters->labels;
        processor->setStateInformation (c.data.data(), static_cast<int> (c.data.size()));
        ASSERT_EQ (alerts->warnings.size(), 1u);
        EXPECT_EQ (alerts->warnings[0].first, "Error");
        EXPECT_EQ (alerts->warnings[0].second, c.message);
        EXPECT_EQ (state(), bytes_of (before));
        EXPECT_EQ (processor->get_output_channel_map(), (std::vector<unsigned>{0, 1}));
        EXPECT_EQ (output_meters->labels, labels);
    }
}

// These setups all decode, so the refusal has to come from checking their values. The expected
// messages name the speaker and, for a channel, the number found, which lets a user locate the
// entry.
TEST_F (State, setups_with_values_no_stage_can_use_are_refused_with_the_reason)
{
    make();
    start_device (2, 2);
    const auto before = make_setup ({0, 1});
    apply (before);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Takes the setup by value, so each change is made to a copy of its own, and returns the
    // serialised bytes that a case needs.
    const auto with = [] (model::Speaker_setup setup, const std::function<void (model::Speaker_setup&)>& change)
    {
        change (setup);
        return bytes_of (setup);
    };
    // The channel map grows with the highest channel, as the 1024 entries at the end of this test
    // show, so channel 300,000,000 would ask for 300,000,001 entries. The NaN crossover yields two
    // lines in a single alert, one for the speakers and one for the woofers.
    const struct
    {
        const char* what;
        std::string data;
        const char* message;
    } cases[] = {
        {"channel 300,000,000",
         bytes_of (make_setup ({0, 300'000'000})),
         "failed to load state: ERROR: speaker named 'Speaker 1' has no valid output channel (300000000)."},
        {"channel -2",
         bytes_of (make_setup ({0, -2})),
         "failed to load state: ERROR: speaker named 'Speaker 1' has no valid output channel (-2)."},
        {"NaN position",
         with (make_setup ({0, 1}), [nan] (auto& s) { s.groups[0].speakers[0].position.x = nan; }),
         "failed to load state: ERROR: speaker named 'Speaker 0' has no valid position."},
        {"infinite gain",
         with (make_setup ({0, 1}),
               [] (auto& s) { s.groups[0].speakers[1].gain = std::numeric_limits<double>::infinity(); }),
         "failed to load state: ERROR: speaker named 'Speaker 1' has no valid gain."},
        {"NaN crossover",
         bytes_of (make_setup ({0, 1}, {}, {}, nan)),
         "failed to load state: ERROR: the crossover frequency of the speakers is not a valid number.\n"
         "ERROR: the crossover frequency of the woofers is not a valid number."},
    };
    for (const auto& c : cases)
    {
        alerts->warnings.clear();
        const auto labels = output_meters->labels;
        processor->setStateInformation (c.data.data(), static_cast<int> (c.data.size()));
        ASSERT_EQ (alerts->warnings.size(), 1u) << c.what;
        EXPECT_EQ (alerts->warnings[0].second, c.message) << c.what;
        EXPECT_EQ (state(), bytes_of (before)) << c.what;
        EXPECT_EQ (processor->get_output_channel_map(), (std::vector<unsigned>{0, 1})) << c.what;
        EXPECT_EQ (output_meters->labels, labels) << c.what;
    }

    // The highest channel a speaker may use still loads.
    alerts->warnings.clear();
    // Two speakers fit a device with two outputs even though one of them uses channel 1023; six
    // speakers did not fit in the test above. The map then has 1023 + 1 = 1024 entries, and entry
    // 1023 holds 1, for the second speaker.
    const auto highest = bytes_of (make_setup ({0, 1023}));
    processor->setStateInformation (highest.data(), static_cast<int> (highest.size()));
    EXPECT_TRUE (alerts->warnings.empty());
    EXPECT_EQ (state(), highest);
    const auto map = processor->get_output_channel_map();
    ASSERT_EQ (map.size(), 1024u);
    EXPECT_EQ (map[1023], 1u);
}

TEST_F (State, a_non_finite_scene_transform_is_refused_and_the_previous_one_stays)
{
    make();
    Matrix44f moved;
    // Makes the kept transform differ from a fresh Matrix44f, so a refusal that reset the
    // transform would be noticed as well.
    moved (0, 3) = 2.0f;
    processor->set_global_transform (moved);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
    {
        auto broken = moved;
        broken (1, 1) = bad;
        processor->set_global_transform (broken);
        const auto kept = processor->get_global_transform();
        // Compares all 16 elements. NaN is unequal to every number, so a NaN that slipped into the
        // kept matrix fails here too.
        EXPECT_TRUE (std::equal (kept.data(), kept.data() + 16, moved.data())) << bad;
    }
}

TEST_F (State, an_unreadable_settings_file_is_reported_once_as_an_alert)
{
    // The file has to exist before make(), since the processor meets it while starting. Its text
    // opens with CPRP, the mark of a compressed JUCE properties file, so it is taken for one and
    // then fails to unpack.
    const auto file = settings_folders.user_folder().getChildFile ("ORVN/ORVN.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("CPRP and then nothing a settings file holds"));
    make();
    ASSERT_EQ (alerts->warnings.size(), 1u);
    EXPECT_EQ (alerts->warnings[0].first, "Error");
    EXPECT_TRUE (alerts->warnings[0].second.contains ("moved aside and the default settings are used"));
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 1.0);
    // Uses the settings once more after the failure. The count must stay at 1, so the alert isn't
    // raised again on later access.
    processor->setMasterGain (0.5f);
    EXPECT_EQ (alerts->warnings.size(), 1u);
}

// Unlike the refusals above, no setup was accepted earlier, so there is none to fall back on and
// is_state_loaded() has to stay false.
TEST_F (State, a_refused_first_state_leaves_the_output_silent)
{
    make();
    start_device (2, 2);
    const auto six = bytes_of (make_setup ({0, 1, 2, 3, 4, 5}));
    processor->setStateInformation (six.data(), static_cast<int> (six.size()));
    EXPECT_FALSE (processor->is_state_loaded());
}

// A label gains the channel, counted from one, when the channel differs from the meter's own
// position: meter 2 on channel 4 reads "Front L (5)", while meter 0 on channel 0 is plainly
// "Left". Four speakers make meters 0 to 3 active, so meter 4 is not.
TEST_F (State, meter_labels_name_speakers_and_sources)
{
    make();
    start_device (3, 4);
    auto setup = make_setup ({0, 1, 4}, {5});
    setup.groups[0].speakers[2].name = "Front L";
    setup.groups[0].speakers[0].name = "Left";
    make_live (1,
               [] (model::Source& s)
               {
                   std::memcpy (s.name.data(), "Vox", 3);
                   s.colour.red = 1.0;
                   s.colour.green = 0.5;
                   s.colour.blue = 0.0;
               });
    apply (setup);
    EXPECT_EQ (output_meters->labels[0], "Left");
    EXPECT_EQ (output_meters->labels[2], "Front L (5)");
    EXPECT_EQ (output_meters->labels[3], "Sub (6)");
    EXPECT_EQ (output_meters->colours[2], 0x00000000u);
    EXPECT_TRUE (output_meters->active[3]);
    EXPECT_FALSE (output_meters->active[4]);
    EXPECT_EQ (input_meters->labels[1], "Vox");
    // The colour is packed as alpha, red, green, blue: opaque FF, red 1.0 as FF, green 0.5 as 80
    // and blue 0.0 as 00.
    EXPECT_EQ (input_meters->colours[1], 0xFFFF8000u);
    EXPECT_FALSE (input_meters->active[3]);
}

TEST_F (State, master_gain_is_stored_and_applied_in_the_next_block)
{
    make();
    start_device (2, 3);
    apply (make_setup ({0, 1}, {}, {{2, 1.0}}));
    // Sends the source straight to output 2, which the setup gives a gain of 1.0. An input of 1.0
    // therefore leaves at exactly the master gain, 0.5, with no panning in between.
    make_live (0, [] (model::Source& s) { s.direct_output_channel = 2; });

    processor->setMasterGain (0.5f);
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 0.5);
    EXPECT_TRUE (settings().getFile().existsAsFile());
    auto out = run_block (3, 256, [] (int c, int) { return c == 0 ? 1.0f : 0.0f; });
    EXPECT_FLOAT_EQ (out.getSample (2, 200), 0.5f);

    // A finite request that is too high is held at the upper limit and a negative one at 0.
    // Infinity does not count as a high request: like NaN it ends as 0, so a broken value mutes
    // the output instead of driving it to full level.
    const struct
    {
        float requested;
        double stored;
    } cases[] = {{100.0f, 15.848933219909668}, {-1.0f, 0.0}, {std::nanf (""), 0.0}, {INFINITY, 0.0}};
    for (const auto& c : cases)
    {
        processor->setMasterGain (c.requested);
        EXPECT_NEAR (static_cast<double> (processor->master_gain.getValue()), c.stored, 1e-6) << c.requested;
    }

    processor->setMasterMute (true);
    EXPECT_TRUE (settings().getBoolValue ("masterMute", false));

    // A new processor starts with what was stored.
    processor.reset();
    make();
    EXPECT_EQ (static_cast<double> (processor->master_gain.getValue()), 0.0);
    EXPECT_TRUE (static_cast<bool> (processor->master_mute.getValue()));
}

TEST_F (State, the_scene_preset_holds_the_live_sources_in_slot_order)
{
    make();
    // Slot 3 goes live before slot 0, so a preset listing the sources in the order they were
    // started would fail.
    make_live (3);
    make_live (0);
    const auto preset = processor->getPreset();
    ASSERT_EQ (preset.sources.size(), 2u);
    EXPECT_EQ (preset.sources[0].channel, 0);
    EXPECT_EQ (preset.sources[1].channel, 3);
    // The name keeps its full fixed length of 128 characters, padding included, and is not cut to
    // the text.
    EXPECT_EQ (preset.sources[0].name.size(), 128u);
}

TEST_F (State, a_valid_preset_relaunches_with_its_settings)
{
    make();
    zk::AppProperties::subfolder = "studio";
    // Drops the open settings, so that the next call to settings() opens those of the subfolder
    // "studio".
    zk::AppProperties::deleteInstance();
    settings().setValue ("main_window_active_tab", 2);
    settings().saveIfNeeded();

    const auto folder = processor->getPresetDirectory();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getParentDirectory(), settings().getFile().getParentDirectory());

    // A preset is a settings file of its own.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    {
        // The inner scope closes the preset file before loadPreset reads it.
        juce::PropertiesFile preset (folder.getChildFile ("Live.ORVNSettings"), options);
        preset.setValue ("masterGain", 0.25);
        preset.setValue ("main_window_active_tab", 3);
        ASSERT_TRUE (preset.save());
    }

    processor->loadPreset ("Live");
    ASSERT_EQ (relaunches->launches.size(), 1u);
    // The new instance gets the same settings subfolder, without which it would start from other
    // settings, and the full path of the preset.
    EXPECT_EQ (relaunches->launches[0],
               (std::vector<std::string>{"--settings-subfolder=studio",
                                         folder.getChildFile ("Live.ORVNSettings").getFullPathName().toStdString()}));
    EXPECT_EQ (relaunches->quits, 1);
    EXPECT_TRUE (processor->restart_pending.load());
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 0.25);
    // The tab is window state, not part of what a preset brings. Neither the 2 stored before nor
    // the 3 in the preset may survive.
    EXPECT_FALSE (settings().containsKey ("main_window_active_tab"));

    // What the relaunched program reads from disk.
    juce::PropertiesFile reread (settings().getFile(), options);
    EXPECT_EQ (reread.getDoubleValue ("masterGain", 1.0), 0.25);
    EXPECT_FALSE (reread.containsKey ("main_window_active_tab"));
}

TEST_F (State, missing_or_escaping_preset_names_do_nothing)
{
    make();
    const auto folder = processor->getPresetDirectory();
    // Puts a real file where "../x" leads. Without it that name would fail as merely missing, and
    // the test could not tell whether leaving the preset folder is prevented.
    ASSERT_TRUE (folder.getParentDirectory().getChildFile ("x.ORVNSettings").replaceWithText ("outside"));
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    for (const char* name : {"Missing", "../x", "/", "\\", "", "..", "sub/x", "a\\b"})
    {
        processor->loadPreset (juce::String::fromUTF8 (name));
        EXPECT_TRUE (relaunches->launches.empty()) << name;
        EXPECT_FALSE (processor->restart_pending.load()) << name;
    }
}

// A preset that is a FIFO blocked its reader for good, one linked to /dev/zero read until
// memory ran out: either is refused at once and the settings stay byte for byte.
TEST_F (State, a_preset_that_is_a_fifo_or_an_endless_device_is_refused_and_the_settings_stay)
{
    make();
    settings().setValue ("masterGain", 0.5);
    // Saves first, so that the bytes in before are the settled file and a later difference can
    // come just from the load.
    settings().saveIfNeeded();
    juce::MemoryBlock before;
    ASSERT_TRUE (settings().getFile().loadFileAsData (before));
    const auto preset = processor->getPresetDirectory().getChildFile ("Live.ORVNSettings");
    for (const bool fifo : {true, false})
    {
        SCOPED_TRACE (fifo ? "a FIFO" : "a link to /dev/zero");
        preset.deleteFile();
        ASSERT_EQ (fifo ? ::mkfifo (preset.getFullPathName().toRawUTF8(), 0600)
                        : ::symlink ("/dev/zero", preset.getFullPathName().toRawUTF8()),
                   0);
        // Loads on another thread, so a load that blocks becomes a failure after 30 seconds
        // instead of hanging the whole test run.
        auto load = std::async (std::launch::async, [&] { return processor->loadPreset ("Live"); });
        if (load.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the load still waits after 30 s";
            // A writer that comes and goes ends a read blocked on the FIFO.
            const int fd = ::open (preset.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, so
            // there may be no descriptor to close.
            if (fd >= 0)
                ::close (fd);
        }
        EXPECT_EQ (load.get(), Preset_load_result::unreadable);
        EXPECT_TRUE (relaunches->launches.empty());
        EXPECT_FALSE (processor->restart_pending.load());
        juce::MemoryBlock after;
        ASSERT_TRUE (settings().getFile().loadFileAsData (after));
        EXPECT_EQ (after, before);
    }
    preset.deleteFile();
}

TEST_F (State, a_failed_relaunch_keeps_this_instance_running)
{
    make();
    processor->start_networking();
    start_device (2, 2);
    ASSERT_TRUE (processor->server->is_listening());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    {
        juce::PropertiesFile preset (processor->getPresetDirectory().getChildFile ("Live.ORVNSettings"), options);
        preset.setValue ("masterGain", 0.25);
        ASSERT_TRUE (preset.save());
    }
    // The launch is still recorded but reports failure. The processor must then not quit, must
    // keep its server listening and must clear restart_pending, because a relaunch left pending
    // would turn away later presets.
    relaunches->succeed = false;
    processor->loadPreset ("Live");
    EXPECT_EQ (relaunches->launches.size(), 1u);
    EXPECT_EQ (relaunches->quits, 0);
    EXPECT_FALSE (processor->restart_pending.load());
    EXPECT_TRUE (processor->server->is_listening());
}
// Once the relaunch has begun, the new instance will read the settings file, so no later request
// may touch it. "Other" carries gain 0.5 instead of 0.25, so loading it would change the bytes;
// asking for "Live" again is turned away too.
TEST_F (State, a_preset_asked_for_after_a_relaunch_began_changes_nothing)
{
    make();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    for (const auto* name : {"Live", "Other"})
    {
        juce::PropertiesFile preset (
            processor->getPresetDirectory().getChildFile (juce::String (name) + ".ORVNSettings"), options);
        preset.setValue ("masterGain", juce::String (name) == "Live" ? 0.25 : 0.5);
        ASSERT_TRUE (preset.save());
    }
    EXPECT_EQ (processor->loadPreset ("Live"), Preset_load_result::loaded);
    juce::MemoryBlock before, after;
    ASSERT_TRUE (settings().getFile().loadFileAsData (before));

    EXPECT_EQ (processor->loadPreset ("Other"), Preset_load_result::relaunch_pending);
    EXPECT_EQ (processor->loadPreset ("Live"), Preset_load_result::relaunch_pending);
    EXPECT_EQ (relaunches->launches.size(), 1u);
    EXPECT_EQ (relaunches->quits, 1);
    ASSERT_TRUE (settings().getFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
}
TEST_F (State, a_preset_the_next_start_could_not_read_is_refused_with_an_alert_and_the_settings_kept)
{
    make();
    settings().setValue ("masterGain", 0.75);
    ASSERT_TRUE (settings().save());
    juce::MemoryBlock before;
    ASSERT_TRUE (settings().getFile().loadFileAsData (before));

    const auto folder = processor->getPresetDirectory();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    const auto stored = bytes_of (make_setup ({0, 1}));
    const auto setup = juce::MemoryBlock (stored.data(), stored.size()).toBase64Encoding();
    // JUCE writes a memory block as its size in bytes, a dot and then characters of 6 bits each.
    // Four characters hold 3 bytes, yet the sizes claimed are 2^64 - 1, 2^30 and 12. The third
    // case is a real setup whose last five characters, 30 bits, are cut off. A reader must compare
    // size and text before it reserves memory.
    for (const auto& state : {juce::String ("18446744073709551615.AAAA"),
                              juce::String ("1073741824.AAAA"),
                              setup.dropLastCharacters (5),
                              juce::String ("12.AAAA")})
    {
        const auto file = folder.getChildFile ("Bad.ORVNSettings");
        // Starts from no file, since PropertiesFile would otherwise load the keys of the previous
        // case.
        file.deleteFile();
        {
            juce::PropertiesFile preset (file, options);
            preset.setValue ("masterGain", 0.25);
            preset.setValue ("processor_state", state);
            ASSERT_TRUE (preset.save());
        }
        alerts->warnings.clear();
        EXPECT_EQ (processor->loadPreset ("Bad"), Preset_load_result::unreadable) << state;
        ASSERT_EQ (alerts->warnings.size(), 1u) << state;
        EXPECT_TRUE (alerts->warnings[0].second.startsWith ("The preset \"Bad\" cannot be loaded: its speaker setup"))
            << alerts->warnings[0].second;
    }
    // Here the file itself can't be unpacked, so the load fails before there is any speaker setup
    // to check. It must still give one alert.
    ASSERT_TRUE (folder.getChildFile ("Garbage.ORVNSettings").replaceWithText ("CPRP not a zlib stream"));
    alerts->warnings.clear();
    EXPECT_EQ (processor->loadPreset ("Garbage"), Preset_load_result::unreadable);
    EXPECT_EQ (alerts->warnings.size(), 1u);

    // Checked once after all five presets, which is enough because none of them may have launched
    // anything or changed the file.
    EXPECT_TRUE (relaunches->launches.empty());
    EXPECT_FALSE (processor->restart_pending.load());
    juce::MemoryBlock after;
    ASSERT_TRUE (settings().getFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 0.75);
}
} // namespace processor_test
