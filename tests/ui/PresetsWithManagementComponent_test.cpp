/*
 * Runs the presets page and its processor against settings and preset files on disk. A test writes
 * encoded files, calls build(), saves or loads a preset through the page, then decodes the files
 * and compares their pairs. Files have to be in place before build(), because the page picks or
 * creates its current preset while it is constructed. The fixture shares one application, which
 * counts saves and records alerts, so tests can also tell whether the live state was written and
 * what the user was told.
 */
#include <gtest/gtest.h>

#include "UI/PresetsWithManagementComponent.h"
#include "common/Failing_file_system.h"
#include "processor/Processor_fixture.h"
#include "ui/Message_loop.h"
#include "ui/Preset_list_peer.h"
#include "ui/Ui_fixture.h"
#include "zk_utils/Settings_codec.h"

using namespace juce;

namespace
{
using orvn_test::pump;

// The application's side of saving, as the program does it: the live processor state goes
// into the settings, which are saved.
struct Saving_application : Application_services
{
    // Not owned and null until build() sets it; saveApplicationState() dereferences it unchecked.
    OrvaneAudioProcessor* processor = nullptr;
    Recorded_alerts recorded;
    int saves = 0;

    // Uses the same key and text encoding as stored_state_of(), so a stored state and a saved one
    // can be compared as strings.
    void saveApplicationState() override
    {
        ++saves;
        auto* store = zk::AppProperties::getInstance()->getUserSettings();
        MemoryBlock state;
        processor->getStateInformation (state);
        store->setValue ("processor_state", state.toBase64Encoding());
        store->saveIfNeeded();
    }
    zk::Alert_notifier& alerts() override { return recorded; }
};

// An unreadable file and undecodable bytes both give an empty array, so a later lookup yields an
// empty string and the comparison fails instead of crashing.
StringPairArray decoded (const File& file)
{
    MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return {};
    auto result = zk::decode_settings (bytes.getData(), bytes.getSize());
    return result.properties.value_or (StringPairArray());
}

// Makes the parent folder first, so a test can write a preset before anything else has created
// Presets. A failed ASSERT_TRUE leaves only this helper; the calling test carries on.
void write (const File& file, const StringPairArray& pairs)
{
    file.getParentDirectory().createDirectory();
    const auto bytes = zk::encode_settings (pairs);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// JUCE's Base64 text is its own format with the byte count in front, so the expected value has to
// come from the same MemoryBlock call as the saved one.
String stored_state_of (const zk::orvane::model::Speaker_setup& setup)
{
    const auto bytes = processor_test::bytes_of (setup);
    return MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

// Holds one processor and one page per test, both created by build() rather than at set-up, so
// that a test can prepare the disk first.
class Settings_presets : public Themed_test
{
protected:
    // The page refers to the processor and so goes first; pumping then delivers messages still
    // queued while the processor is alive. The processor is null if a test never built it or has
    // already released it.
    ~Settings_presets() override
    {
        page.reset();
        pump();
        if (processor != nullptr)
            processor->server.reset();
        processor.reset();
    }

    File settingsFile() const { return zk::AppProperties::settings_folder().getChildFile ("ORVN.settings"); }
    File presetFolder() const { return zk::AppProperties::settings_folder().getChildFile ("Presets"); }
    File presetFile (const String& name) const { return presetFolder().getChildFile (name + ".ORVNSettings"); }

    // The settings as the previous run left them, before anything opens the store.
    void stored (const StringPairArray& pairs) { write (settingsFile(), pairs); }

    // The processor comes first because the page takes a reference to it, and the application is
    // pointed at it before the page exists, so a save during construction would find it. A client
    // passed in must outlive the page.
    PresetsWithManagementComponent& build (orvn::ORVNOSCClient* withClient = nullptr)
    {
        Processor_environment environment;
        environment.alerts = alerts;
        environment.relauncher = relaunches;
        environment.link.bind_address = "127.0.0.1";
        // Port 0 lets the system pick a free port, so runs side by side do not collide.
        environment.link.port = 0;
        processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
        application.processor = processor.get();
        page = std::make_unique<PresetsWithManagementComponent> (
            application, *processor, withClient != nullptr ? *withClient : client);
        return *page;
    }

    // Calls the listener directly, which skips the button and the name prompt.
    void save (const String& name) { page->presetManager->listener.savePreset (presetFile (name), name); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    orvn_test::Temporary_settings settings;
    std::shared_ptr<Recorded_alerts> alerts = std::make_shared<Recorded_alerts>();
    std::shared_ptr<processor_test::Recorded_relaunches> relaunches =
        std::make_shared<processor_test::Recorded_relaunches>();
    std::shared_ptr<OrvaneAudioProcessor> processor;
    Saving_application application;
    orvn::ORVNOSCClient client;
    std::unique_ptr<PresetsWithManagementComponent> page;
};

// The new processor does not hold the four stored speakers yet. Saving its live state here would
// replace them, so the default has to be made from the file's pairs alone.
TEST_F (Settings_presets, a_first_default_copies_the_settings_as_stored_without_saving_the_live_state)
{
    const auto four_speakers = stored_state_of (processor_test::make_setup ({0, 1, 2, 3}));
    StringPairArray previous;
    previous.set ("processor_state", four_speakers);
    previous.set ("main_window_active_tab", "3");
    previous.set ("masterGain", "0.5");
    stored (previous);

    build();

    EXPECT_EQ (application.saves, 0) << "start-up has not restored the stored state yet";
    const auto user = decoded (settingsFile());
    EXPECT_EQ (user["processor_state"], four_speakers) << "the stored state survives";
    EXPECT_EQ (user["presetName"], "DEFAULT");
    EXPECT_EQ (user["main_window_active_tab"], "3");

    const auto preset = decoded (presetFile ("DEFAULT"));
    EXPECT_EQ (preset["processor_state"], four_speakers);
    EXPECT_EQ (preset["presetName"], "DEFAULT");
    EXPECT_EQ (preset["masterGain"], "0.5");
    // The shown tab belongs to the user's own file, where it is still "3", and is left out of the
    // copy.
    EXPECT_FALSE (preset.containsKey ("main_window_active_tab"));
    EXPECT_EQ (page->presetManager->currentPresetFile, presetFile ("DEFAULT"));
    EXPECT_TRUE (application.recorded.warnings.empty());
}

TEST_F (Settings_presets, a_first_start_without_settings_still_gets_a_default)
{
    build();
    EXPECT_TRUE (presetFile ("DEFAULT").existsAsFile());
    EXPECT_EQ (decoded (presetFile ("DEFAULT"))["presetName"], "DEFAULT");
    EXPECT_EQ (decoded (settingsFile())["presetName"], "DEFAULT");
    EXPECT_EQ (application.saves, 0);
}

// DEFAULT is written beforehand so that build() finds its preset, and the one save counted below
// comes from save() alone.
TEST_F (Settings_presets, saving_keeps_the_live_state_under_the_name_without_the_shown_tab)
{
    StringPairArray previous;
    previous.set ("presetName", "DEFAULT");
    previous.set ("main_window_active_tab", "2");
    stored (previous);
    write (presetFile ("DEFAULT"), previous);
    build();
    // Both temporaries live until the whole call has ended, so the data pointer stays valid; the
    // size comes from a second encoding of the same setup.
    processor->setStateInformation (
        processor_test::bytes_of (processor_test::make_setup ({0, 1, 2, 3, 4})).data(),
        (int)processor_test::bytes_of (processor_test::make_setup ({0, 1, 2, 3, 4})).size());
    // Read back from the processor, so the preset is compared with what it reports and not with
    // the bytes fed in.
    MemoryBlock live;
    processor->getStateInformation (live);

    save ("Show A");

    EXPECT_EQ (application.saves, 1);
    const auto preset = decoded (presetFile ("Show A"));
    EXPECT_EQ (preset["presetName"], "Show A");
    EXPECT_FALSE (preset.containsKey ("main_window_active_tab"));
    EXPECT_EQ (preset["processor_state"], live.toBase64Encoding());
    EXPECT_EQ (decoded (settingsFile())["presetName"], "Show A");
    EXPECT_EQ (decoded (settingsFile())["main_window_active_tab"], "2") << "the user's own file keeps it";
    EXPECT_TRUE (application.recorded.warnings.empty());
    // Hidden entries are listed too, so a staging file left under a dotted name would also fail
    // this.
    for (const auto& file : presetFolder().findChildFiles (File::findFilesAndDirectories, false, "*"))
        EXPECT_TRUE (file.getFileName() == "DEFAULT.ORVNSettings" || file.getFileName() == "Show A.ORVNSettings")
            << "left behind: " << file.getFileName();
}

// One way for a save to fail: either a folder occupies the preset's path, with disk empty and the
// real file system in use, or the disk calls refuse.
struct Refusal_case
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool folderInTheWay;
    std::optional<orvn_test::Disk_refusal> disk;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo (const Refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

class Settings_presets_refused : public Settings_presets, public ::testing::WithParamInterface<Refusal_case>
{
};

TEST_P (Settings_presets_refused,
        a_preset_that_cannot_be_written_keeps_the_old_one_and_the_current_name_and_alerts_once)
{
    const auto& c = GetParam();
    StringPairArray previous;
    previous.set ("presetName", "DEFAULT");
    stored (previous);
    write (presetFile ("DEFAULT"), previous);
    if (c.folderInTheWay)
    {
        // A file cannot be renamed over a directory. The note inside lets the count below show
        // that the folder kept its one entry.
        presetFile ("X").createDirectory();
        presetFile ("X").getChildFile ("notes.txt").replaceWithText ("mine");
    }
    else
    {
        presetFile ("X").replaceWithText ("the old preset");
    }
    build();
    const auto calls = c.disk.has_value() ? orvn_test::failing_file_system (*c.disk) : zk::posix_file_system();
    // Installed after build(), so only the save meets the failure. The pointer refers to a local,
    // so it is cleared right after the save, before an ASSERT can leave the test early.
    zk::AppProperties::file_system = &calls;

    save ("X");
    zk::AppProperties::file_system = nullptr;

    ASSERT_EQ (application.recorded.warnings.size(), 1u);
    EXPECT_EQ (application.recorded.warnings[0].second, "Could not save preset X");
    // The name is checked in the open store as well as on disk, since a wrong name held in memory
    // would reach the file with the next save.
    EXPECT_EQ (zk::AppProperties::getInstance()->getUserSettings()->getValue ("presetName"), "DEFAULT");
    EXPECT_EQ (decoded (settingsFile())["presetName"], "DEFAULT");
    if (c.folderInTheWay)
    {
        EXPECT_TRUE (presetFile ("X").isDirectory());
        EXPECT_EQ (presetFile ("X").getNumberOfChildFiles (File::findFilesAndDirectories), 1);
    }
    else
    {
        EXPECT_EQ (presetFile ("X").loadFileAsString(), "the old preset");
    }
    // The two entries are DEFAULT and X. A hidden leftover would pass this count and raise only
    // the next one to 3.
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (File::findFilesAndDirectories | File::ignoreHiddenFiles), 2);
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (File::findFilesAndDirectories), 2) << "no staging file stays";
}

INSTANTIATE_TEST_SUITE_P (
    Refusals,
    Settings_presets_refused,
    ::testing::Values (Refusal_case{"a_non_empty_folder_of_that_name", true, std::nullopt},
                       Refusal_case{"a_full_disk", false, orvn_test::Disk_refusal::full},
                       Refusal_case{"a_folder_not_writable", false, orvn_test::Disk_refusal::folder_not_writable},
                       Refusal_case{"a_read_only_disk", false, orvn_test::Disk_refusal::read_only}),
    [] (const auto& info) { return std::string (info.param.name); });

// The bar is 450 wide (200 + 50 gap + 200), centred, with its top 100 above the bottom edge. At
// 1000 x 800 that gives x = (1000 - 450) / 2 = 275 and y = 700; at 1350 x 900 it gives 450 and
// 800.
TEST_F (Settings_presets, selects_the_stored_preset_and_lays_the_bar_between_the_page_buttons)
{
    StringPairArray previous;
    previous.set ("presetName", "Live");
    stored (previous);
    write (presetFile ("DEFAULT"), previous);
    write (presetFile ("Live"), previous);
    auto& built = build();

    EXPECT_EQ (built.presetManager->currentPresetFile, presetFile ("Live"));
    EXPECT_EQ (built.getBounds(), Rectangle<int> (0, 0, 1000, 800));
    EXPECT_EQ (built.presets->getBounds(), Rectangle<int> (0, 0, 1000, 800));
    EXPECT_EQ (built.presetManager->getBounds(), Rectangle<int> (275, 700, 450, 50));
    EXPECT_EQ (built.presetManager->saveButton->getBounds(), Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (built.presetManager->manageButton->getBounds(), Rectangle<int> (250, 0, 200, 50));

    built.setSize (1350, 900);
    EXPECT_EQ (built.presetManager->getBounds(), Rectangle<int> (450, 800, 450, 50));
    EXPECT_EQ (application.saves, 0);
}

TEST_F (Settings_presets, a_click_in_a_settings_subfolder_loads_the_preset_and_relaunches_in_the_same_subfolder)
{
    // Set before any path is asked for, because settingsFile() and presetFile() work out their
    // folder on each call.
    zk::AppProperties::subfolder = "show-a";
    StringPairArray previous;
    previous.set ("presetName", "DEFAULT");
    previous.set ("masterGain", "1");
    stored (previous);
    write (presetFile ("DEFAULT"), previous);
    // Differs from the settings in name and gain and adds a state, so the final comparison shows
    // which set of pairs ended up in the file.
    StringPairArray live;
    live.set ("presetName", "Live");
    live.set ("masterGain", "0.25");
    live.set ("processor_state", stored_state_of (processor_test::make_setup ({0, 1, 2, 3})));
    write (presetFile ("Live"), live);

    // The callback reads the processor member only when a load arrives, so the peer can exist
    // before build() creates the processor.
    orvn_test::Preset_list_peer peer (presetFolder(), [this] (const String& name) { processor->loadPreset (name); });
    ASSERT_TRUE (peer.bound);
    orvn::ORVNOSCClient own (peer.port());
    own.connect ("127.0.0.1", 0);
    auto& built = build (&own);
    built.addToDesktop (ComponentPeer::windowAppearsOnTaskbar);
    built.setVisible (true);

    PresetsComponent::PresetButton* button = nullptr;
    // Gives the grid up to 200 x 20 ms of message loop, about four seconds, to list the preset and
    // become enabled.
    for (int i = 0; i < 200 && button == nullptr; ++i)
    {
        pump (20);
        for (auto* candidate : built.presets->presetButtons)
            if (candidate->isVisible() && candidate->getButtonText() == "Live" && built.presets->isEnabled())
                button = candidate;
    }
    ASSERT_NE (button, nullptr) << "the grid never listed Live";
    EXPECT_TRUE (built.presets->presetButtons[0]->isCurrent) << "DEFAULT is current";

    // triggerClick() only posts the click, so nothing happens until the loop below pumps messages.
    button->triggerClick();
    for (int i = 0; i < 200 && relaunches->launches.empty(); ++i)
        pump (20);

    EXPECT_EQ (peer.loads, (std::vector<String>{"Live"}));
    ASSERT_EQ (relaunches->launches.size(), 1u);
    ASSERT_FALSE (relaunches->launches[0].empty());
    EXPECT_EQ (relaunches->launches[0][0], "--settings-subfolder=show-a");
    EXPECT_EQ (relaunches->quits, 1);

    // The page is closed while its local client still exists. Processor and store follow before
    // the file is read, so the comparison also covers anything written during shutdown.
    page.reset();
    pump();
    processor.reset();
    zk::AppProperties::deleteInstance();
    EXPECT_TRUE (settingsFile().getFullPathName().contains ("/ORVN/show-a/"));
    EXPECT_EQ (decoded (settingsFile()), live) << "the preset's pairs, not what this run held";
}
} // namespace
