// The RECORD page over the real processor and its recorder: takes written to temporary
// folders and read back, the alerts it raises recorded.
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "DSP/Exporter/Take_writer.h"
#include "UI/Engine/Meter_list.h"
#include "UI/Export/ExportComponent.h"
#include "common/Log_capture.h"
#include "processor/Processor_fixture.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"
#include "zk_utils/Settings_keys.h"

namespace export_tab_test
{
namespace
{
    namespace keys = zk::settings_keys;
    using processor_test::model::Source;

    // The alerts of the page, with whether each was raised on the message thread and, when
    // `status` is set, what it read as the alert came (the page's next tick replaces it).
    struct Page_alerts : Recorded_alerts
    {
        // Filled together with `status_at_alert`, one entry per alert, so the same index in both
        // vectors describes the same alert.
        std::vector<bool> on_message_thread;
        std::function<juce::String()> status;
        std::vector<juce::String> status_at_alert;
        void show_warning (const juce::String& title, const juce::String& message) override
        {
            on_message_thread.push_back (juce::MessageManager::existsAndIsCurrentThread());
            // Read before the call returns to the page. Without a `status` an empty string goes
            // in, which keeps the indexes aligned.
            status_at_alert.push_back (status ? status() : juce::String());
            Recorded_alerts::show_warning (title, message);
        }
    };

    struct Page_services : Application_services
    {
        void saveApplicationState() override {}
        zk::Alert_notifier& alerts() override { return recorded; }
        // The page gets this object by reference through alerts(), so the services must outlive
        // the page.
        Page_alerts recorded;
    };

    // Pumps messages in short rounds until the condition holds, at most 4000 of them. A condition
    // that already holds pumps nothing. It is evaluated once more for the result, so it must have
    // no side effects.
    bool pump_until (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 4000 && !condition(); ++i)
            orvn_test::pump (5);
        return condition();
    }

    // The random part keeps test processes running side by side apart, since finding a free name
    // and creating the folder are two separate steps. The caller deletes the folder.
    juce::File new_folder (const juce::String& prefix)
    {
        auto folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile (prefix + juce::String::toHexString (juce::Random().nextInt64()), "", false);
        folder.createDirectory();
        return folder;
    }

    // Null when the file is missing or in no known format, so callers assert on the result before
    // using it. The caller owns the reader, which keeps the file open while it lives.
    std::unique_ptr<juce::AudioFormatReader> read_audio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    // Looks only at direct children and needs the exact text. The button still belongs to the box,
    // so the pointer is of no use once the question is answered.
    juce::TextButton* button_of (juce::AlertWindow& box, const juce::String& text)
    {
        for (auto* child : box.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child);
                button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }
} // namespace

// A processor with two inputs and its own meters, the page over it and a folder for takes.
class ExportComponent : public processor_test::Processor_fixture
{
protected:
    void SetUp() override
    {
        // Set before any component exists, so that the page and the boxes it opens are drawn with
        // it.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        make (0, true);
        start_device (2, 2);
        apply (processor_test::make_setup ({0, 1}));
    }

    void TearDown() override
    {
        // A test may end in the middle of a take, as the overrun test does; the recorder is
        // stopped while the page is still there to hear of it.
        if (page != nullptr && processor->exporter.isRecording())
            processor->exporter.stopRecording();
        page.reset();
        // Delivers what the stop and the page's end have posted before the base fixture is torn
        // down.
        orvn_test::pump (10);
        Processor_fixture::TearDown();
        // JUCE keeps only a pointer to the default, so it is cleared before the member it points
        // to is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        // Comes last, when no take is being written into the folder any more.
        takes.deleteRecursively();
    }

    // A live source on input 0, as a plug-in's claim makes one.
    void connect_source()
    {
        make_live (0,
                   [] (Source& s)
                   {
                       const std::string name = "Kick";
                       // The name is a fixed array: zeros go in first, so that the four copied
                       // characters are followed by an end and by nothing of an earlier name.
                       std::fill (s.name.begin(), s.name.end(), '\0');
                       std::copy (name.begin(), name.end(), s.name.begin());
                   });
        apply (processor_test::make_setup ({0, 1})); // the input meter labels the live sources
    }

    ::ExportComponent& open()
    {
        // The new page is built before the assignment destroys an old one; a test that needs the
        // old one gone first resets `page` itself.
        page = std::make_unique<::ExportComponent> (services, *processor);
        orvn_test::pump (20); // the record source and the file format arrive asynchronously
        return *page;
    }

    // Opens the page with the take folder chosen and the file name typed.
    ::ExportComponent& open_ready (const juce::String& name = "Take")
    {
        open();
        // Sent synchronously, like the name below, so the page has reacted to both by the time
        // this returns and RECORD can be clicked at once.
        page->getFolderChooser().setCurrentFile (takes, true, juce::sendNotificationSync);
        page->getFileNameLabel().setText (name, juce::sendNotificationSync);
        return *page;
    }

    void click_record()
    {
        // triggerClick() only posts the click, hence the pump. A disabled button ignores it, as it
        // would a user's click.
        page->getRecordButton().triggerClick();
        orvn_test::pump (10);
    }

    // Clicked in this call: the page's own timer, due at any moment on a loaded machine, would
    // replace the stop's message while a posted click is pumped.
    void click_record_now() { page->buttonClicked (&page->getRecordButton()); }

    // Blocks of a tone on input 0 (or silence) until the take holds `seconds` of audio.
    void record_until (double seconds, float level = 0.25f)
    {
        // The target is the length of the whole take, not an addition to it: record_until (0.2)
        // and then record_until (0.7) leave about 0.7 s. Whole blocks are fed, so 0.1 s, or 4800
        // frames, takes 19 blocks and ends at 4864.
        const auto frames = static_cast<std::int64_t> (seconds * 48000.0);
        // Ends early when the recorder stops by itself, as on a write error. The guard bounds the
        // loop should the count never advance. The tone changes sign at each frame and starts
        // positive, which the gain test relies on when it compares samples.
        for (int guard = 0;
             guard < 100000 && processor->exporter.isRecording() && processor->exporter.samplesWritten.load() < frames;
             ++guard)
            run_block (2, 256, [level] (int c, int i) { return c == 0 ? level * (i % 2 == 0 ? 1.0f : -1.0f) : 0.0f; });
    }

    // Counts blocks instead of watching samplesWritten, which stands still while a take waits for
    // sound.
    void feed_silence (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            run_block (2, 256);
    }

    // Settings the page reads at its start must be stored here before open().
    zk::Settings_file& user() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    const std::vector<std::pair<juce::String, juce::String>>& warnings() const { return services.recorded.warnings; }

    // True only when all eight controls are enabled, so a false result says that at least one is
    // disabled, not that all are. RECORD is left out because it stays usable as the stop button.
    bool controls_enabled()
    {
        return page->getRecordSourceList().isEnabled() && page->getGainSlider().isEnabled() &&
               page->getTrimStartToggle().isEnabled() && page->getOneFileToggle().isEnabled() &&
               page->getMonoFilesToggle().isEnabled() && page->getFolderChooser().isEnabled() &&
               page->getFileNameLabel().isEnabled() && page->getSampleDepthList().isEnabled();
    }

    OrvnAirLookAndFeel lookAndFeel{juce::Colour (0xffca4958)};
    Page_services services;
    juce::File takes = new_folder ("orvn-export-tab-");
    // Declared after the services it refers to, so that it is destroyed before them even if
    // TearDown() did not reset it.
    std::unique_ptr<::ExportComponent> page;
};

TEST_F (ExportComponent, a_new_installation_offers_one_file_of_object_based_24_bit_audio_and_no_folder)
{
    // Built without open(), whose pumping could let the first tick replace the initial time. That
    // text has a colon before its last pair, where a tick writes a dot.
    page = std::make_unique<::ExportComponent> (services, *processor);
    EXPECT_EQ (page->getElapsedTimeLabel().getText(), "00:00:00:00") << "until the first tick";
    orvn_test::pump (20);
    EXPECT_TRUE (page->getOneFileToggle().getToggleState());
    EXPECT_FALSE (page->getMonoFilesToggle().getToggleState());
    EXPECT_EQ (page->getFolder(), juce::File());
    EXPECT_EQ (page->getFolderChooser().getCurrentFileText(), "");
    EXPECT_FALSE (page->getRecordButton().isEnabled()) << "no folder";
    EXPECT_EQ (page->getRecordButton().getButtonText(), "RECORD");
    EXPECT_EQ (page->getFileNameLabel().getText(), "FILE NAME");
    EXPECT_EQ (page->getRecordSourceList().getText(), "OBJECT BASED");
    EXPECT_EQ (processor->exporter.getRecordFrom(), AudioExporter::OBJECT_BASED);
    EXPECT_EQ (page->getSampleDepthList().getNumItems(), 2);
    EXPECT_EQ (page->getSampleDepthList().getText(), "24");
    EXPECT_EQ (page->getFileFormatList().getText(), "WAV");
    EXPECT_FALSE (page->getFileFormatList().isVisible());
    EXPECT_EQ (page->getGainSlider().getValue(), 0.0);
    EXPECT_EQ (page->getGainSlider().getTextFromValue (page->getGainSlider().getValue()), "+0.00 dB");
    // 0 dB is a factor of exactly 1, so by default the samples are recorded unscaled.
    EXPECT_EQ (processor->exporter.gain.load(), 1.0f);
    EXPECT_FALSE (page->getTrimStartToggle().getToggleState());
    EXPECT_EQ (page->getStatusLabel().getText(), "");
    EXPECT_EQ (page->getMeter().getName(), "LEVELS");
}

TEST_F (ExportComponent, choosing_a_folder_enables_record_and_stores_it_with_the_recent_folders)
{
    const auto other = new_folder ("orvn-export-tab-other-");
    open();
    // The order of the two choices matters: the recent folders are stored latest first, so
    // `takes`, chosen second, leads the list.
    page->getFolderChooser().setCurrentFile (other, true, juce::sendNotificationSync);
    page->getFolderChooser().setCurrentFile (takes, true, juce::sendNotificationSync);
    EXPECT_TRUE (page->getRecordButton().isEnabled());
    EXPECT_EQ (user().getValue (keys::last_opened_export_directory), takes.getFullPathName());
    EXPECT_EQ (user().getValue (keys::export_recent_directories),
               takes.getFullPathName() + ":" + other.getFullPathName());

    // The next start shows the folder and offers the recent ones, also when they were
    // stored one a line.
    user().setValue (keys::export_recent_directories, takes.getFullPathName() + "\n" + other.getFullPathName());
    // The old page goes first, as at a real restart, so the new one has only the settings to learn
    // the folders from.
    page.reset();
    open();
    EXPECT_EQ (page->getFolder(), takes);
    EXPECT_EQ (page->getFolderChooser().getRecentlyUsedFilenames(),
               juce::StringArray (takes.getFullPathName(), other.getFullPathName()));
    EXPECT_TRUE (page->getRecordButton().isEnabled());
    other.deleteRecursively();
}

TEST_F (ExportComponent, a_stored_folder_that_is_no_absolute_path_counts_as_none)
{
    user().setValue (keys::last_opened_export_directory, "takes/of/yesterday");
    // Split at the colon, this gives one relative and one absolute path. Only the relative one is
    // dropped; a bad entry does not cost the good ones.
    user().setValue (keys::export_recent_directories, "takes/of/last/week:" + takes.getFullPathName());
    open();
    EXPECT_EQ (page->getFolder(), juce::File());
    EXPECT_EQ (page->getFolderChooser().getRecentlyUsedFilenames(), juce::StringArray (takes.getFullPathName()));
    EXPECT_FALSE (page->getRecordButton().isEnabled());
}

// A take cut short by a crash waits under its temporary name: the page tells the user at the
// start, once, where and which, the oldest first (a long list is cut after the eighth); a folder
// without one says nothing.
TEST_F (ExportComponent, leftover_takes_in_the_stored_folder_are_named_oldest_first_in_one_alert_at_the_start)
{
    struct Leftover
    {
        juce::String file;
        int minutes_old;
    };
    struct Case
    {
        const char* name;
        std::vector<Leftover> files;
        juce::String named; // empty: no alert
    };
    // Eleven takes of one name, each later than the one before: by name "(10)" and "(2)" to
    // "(9)" would come first, and the first take would be left out.
    std::vector<Leftover> copies{{"FILE NAME.wav.recording", 60}};
    // The expected names: the first take and the copies 2 to 8, in order of age.
    juce::StringArray oldest_eight{"\"FILE NAME.wav.recording\""};
    for (int number = 2; number <= 11; ++number)
    {
        const auto file = "FILE NAME (" + juce::String (number) + ").wav.recording";
        // Copy 2 is 58 minutes old and copy 11 is 49, all younger than the first take at 60, so
        // age gives the order of the numbers.
        copies.push_back ({file, 60 - number});
        // The first take and seven copies make eight names; copies 9, 10 and 11 are the "3 more"
        // of the message.
        if (number <= 8)
            oldest_eight.add (file.quoted());
    }
    // In "two" the names sort the other way round from the ages, so an order by name would fail.
    // In "none" the finished take and its automation file must not count as leftovers.
    const std::vector<Case> cases{
        {"none", {{"Take.wav", 0}, {"Take.ORVNAutomation", 0}}, {}},
        {"one",
         {{"Take.wav", 0}, {"FILE NAME.wav.recording", 0}},
         "A take that did not end is left in {folder}: \"FILE NAME.wav.recording\". "},
        {"two",
         {{"A-01-Kick.wav.recording", 1}, {"B.wav.recording", 2}},
         "Takes that did not end are left in {folder}: \"B.wav.recording\", \"A-01-Kick.wav.recording\". "},
        {"eleven",
         copies,
         "Takes that did not end are left in {folder}: " + oldest_eight.joinIntoString (", ") + ", and 3 more. "},
    };
    const auto now = juce::Time::getCurrentTime();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with an empty folder, because the page reports whatever leftovers it
        // finds there.
        takes.deleteRecursively();
        ASSERT_TRUE (takes.createDirectory());
        for (const auto& leftover : c.files)
        {
            const auto file = takes.getChildFile (leftover.file);
            ASSERT_TRUE (file.replaceWithText ("RIFF"));
            // Set by hand: files written one right after the other would be too close in age to
            // give a dependable order.
            ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::minutes (leftover.minutes_old)));
        }
        services.recorded.warnings.clear();
        // Stored before open(), since the page looks for leftovers in the stored folder when it
        // starts.
        user().setValue (keys::last_opened_export_directory, takes.getFullPathName());
        open();
        if (c.named.isEmpty())
        {
            EXPECT_TRUE (warnings().empty());
            continue;
        }
        ASSERT_EQ (warnings().size(), 1u);
        EXPECT_EQ (warnings()[0].first, "Unfinished take");
        // Only the beginning is compared, with the real path put in for {folder}; the advice that
        // follows is checked by one phrase below.
        EXPECT_TRUE (warnings()[0].second.startsWith (c.named.replace ("{folder}", takes.getFullPathName())))
            << warnings()[0].second;
        EXPECT_TRUE (warnings()[0].second.contains ("up to a few seconds before")) << warnings()[0].second;
        page.reset();
    }
}

struct Name_case
{
    const char* typed;
    const char* file; // null: RECORD disabled
};

TEST_F (ExportComponent, the_file_name_is_made_a_legal_name_inside_the_folder_and_an_empty_one_disables_record)
{
    // The slash, the tab and the control character each become an underscore, and outer spaces are
    // cut, so three spaces count as empty. Dots stay: ".." with ".wav" behind it gives "...wav", a
    // plain file name and no way out of the folder.
    const Name_case cases[] = {
        {"Take", "Take.wav"},
        {"", nullptr},
        {"   ", nullptr},
        {"../escape", ".._escape.wav"},
        {"a/b", "a_b.wav"},
        {"..", "...wav"},
        {"tab\there\x01", "tab_here_.wav"},
        {"  spaced  ", "spaced.wav"},
    };
    open_ready();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        page->getFileNameLabel().setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (page->getRecordButton().isEnabled(), c.file != nullptr);
        if (c.file != nullptr)
            EXPECT_EQ (page->getTakeFile(), takes.getChildFile (c.file));
        else
            EXPECT_EQ (page->getTakeFile(), juce::File());
    }

    connect_source();
    // The table above checks only the name the page reports; this take shows where the recorder
    // really writes.
    page->getFileNameLabel().setText ("../escape", juce::sendNotificationSync);
    click_record();
    ASSERT_TRUE (processor->exporter.isRecording());
    record_until (0.1);
    click_record();
    EXPECT_TRUE (takes.getChildFile (".._escape.wav").existsAsFile());
    // The file that the typed text would have named if taken as a path.
    EXPECT_FALSE (takes.getParentDirectory().getChildFile ("escape.wav").exists());
}

TEST_F (ExportComponent, without_a_source_record_says_there_is_nothing_to_export_and_leaves_the_controls_enabled)
{
    open_ready();
    click_record();
    ASSERT_EQ (warnings().size(), 1u);
    EXPECT_EQ (warnings()[0].first, "Export canceled");
    EXPECT_EQ (warnings()[0].second,
               "The current export was canceled, reason: There is nothing to export. please make sure, that at least "
               "one source is connected, that you have a valid speaker setup and that you've selected the correct "
               "export source.");
    EXPECT_EQ (page->getStatusLabel().getText(), "Recording Canceled");
    EXPECT_TRUE (controls_enabled());
    EXPECT_TRUE (page->getRecordButton().isEnabled());
    // The click that was refused must not leave the button looking pressed.
    EXPECT_FALSE (page->getRecordButton().getToggleState());
    EXPECT_EQ (page->getRecordButton().getButtonText(), "RECORD");
    EXPECT_FALSE (processor->exporter.isRecording());
    // Folders and temporary files count too: a refused take leaves nothing behind.
    EXPECT_EQ (takes.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ExportComponent, trim_start_waits_for_sound_then_records_with_an_indicator_lit_in_the_first_half_of_each_second)
{
    connect_source();
    open_ready();
    page->getTrimStartToggle().setToggleState (true, juce::sendNotificationSync);
    click_record();
    ASSERT_TRUE (processor->exporter.isRecording());
    EXPECT_EQ (page->getStatusLabel().getText(), "Waiting for Sound ...");
    EXPECT_EQ (page->getRecordButton().getButtonText(), "STOP RECORDING");
    EXPECT_TRUE (page->getRecordButton().getToggleState());
    EXPECT_FALSE (page->getRecordSourceList().isEnabled()) << "the record source stays during a take";
    EXPECT_FALSE (controls_enabled());
    // The interval also shows the page's state: 250 ms when idle or waiting for sound, 50 ms once
    // audio is being recorded. The test waits for that change below.
    EXPECT_EQ (page->getTimerInterval(), 250);

    const auto indicator = page->getRecordIndicator().getBounds();
    const auto centre_of_indicator = [&]
    {
        // Ticks first, so that the picture follows the present length of the take and not that of
        // the last timer call.
        page->timerCallback();
        const auto shot = page->createComponentSnapshot (indicator);
        return shot.getPixelAt (indicator.getWidth() / 2, indicator.getHeight() / 2);
    };
    // The dark dot lets what lies under it show through.
    const auto dark_over_what_lies_under = [&]
    {
        auto& meter = page->getMeter();
        // The indicator's bounds are in the page's coordinates; subtracting the meter's position
        // turns them into the meter's own.
        const auto under = meter.createComponentSnapshot (indicator - meter.getPosition());
        // Rebuilds the expected pixel from the bottom up: the dark background, the meter, then the
        // red of the lit dot at alpha 0x33, which is 51 of 255 or a fifth.
        return juce::Colour (0xff252525)
            .overlaidWith (under.getPixelAt (indicator.getWidth() / 2, indicator.getHeight() / 2))
            .overlaidWith (juce::Colour (0x33e93256))
            .getARGB();
    };

    // 20 blocks are 5120 frames, none of which may reach the take.
    feed_silence (20);
    orvn_test::pump (50);
    EXPECT_EQ (processor->exporter.samplesWritten.load(), 0);
    EXPECT_TRUE (sameColour (centre_of_indicator(), dark_over_what_lies_under()));
    EXPECT_EQ (page->getStatusLabel().getText(), "Waiting for Sound ...");

    // The lengths are chosen by their fraction of a second: 0.2 is in the first half and lit, 0.7
    // in the second and dark, and 1.2 is lit again, so the dot follows the fraction and not the
    // total.
    record_until (0.2);
    // The page learns of the first sound only in a tick, so the change of interval has to be
    // waited for.
    ASSERT_TRUE (pump_until ([&] { return page->getTimerInterval() == 50; }));
    EXPECT_TRUE (sameColour (centre_of_indicator(), 0xffe93256)) << "0.2 s";
    EXPECT_EQ (page->getStatusLabel().getText(), "Recording ...");
    record_until (0.7);
    EXPECT_TRUE (sameColour (centre_of_indicator(), dark_over_what_lies_under())) << "0.7 s";
    record_until (1.2);
    EXPECT_TRUE (sameColour (centre_of_indicator(), 0xffe93256)) << "1.2 s";
    // 1.2 s is 57600 frames, exactly 225 blocks of 256, so rounding up to whole blocks adds
    // nothing to the time shown.
    EXPECT_EQ (page->getElapsedTimeLabel().getText(), "00:00:01.20");

    click_record_now();
    EXPECT_FALSE (processor->exporter.isRecording());
    EXPECT_EQ (page->getStatusLabel().getText(), "Recording Stopped");
    EXPECT_EQ (page->getTimerInterval(), 250);
    EXPECT_TRUE (controls_enabled());
    // The length still stands at 1.2 s, whose fraction would light the dot; it is dark because no
    // take is running.
    EXPECT_TRUE (sameColour (centre_of_indicator(), dark_over_what_lies_under())) << "idle";
}

struct Gain_case
{
    double db;
    const char* text;
    // 10 to the power of db / 20, so 6 dB gives about 1.995. The minimum is the exception: the
    // formula would give 0.00001 at -100 dB, but silence is expected.
    double factor;
};

TEST_F (ExportComponent, the_gain_scales_what_is_recorded_and_at_its_minimum_records_silence)
{
    const Gain_case cases[] = {
        {-100.0, "-INF dB", 0.0},
        {6.0, "+6.00 dB", 1.9952623149688795},
        {0.0, "+0.00 dB", 1.0},
    };
    connect_source();
    open_ready();
    int take = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        page->getGainSlider().setValue (c.db, juce::sendNotificationSync);
        EXPECT_EQ (page->getGainSlider().getTextFromValue (page->getGainSlider().getValue()), c.text);
        // A new name for each take, since an existing file would bring up the replace question and
        // hold back the recording.
        const juce::String name = "Gain" + juce::String (++take);
        page->getFileNameLabel().setText (name, juce::sendNotificationSync);
        click_record();
        ASSERT_TRUE (processor->exporter.isRecording());
        record_until (0.05);
        // The take has to be stopped before it is read: only then does the file stand complete
        // under its final name.
        click_record();
        auto reader = read_audio (takes.getChildFile (name + ".wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        juce::AudioBuffer<float> read (1, 256);
        reader->read (&read, 0, 256, 0, true, false);
        // The tone alternates between plus and minus 0.25, so 6 dB gives about 0.499, still below
        // full scale. The tolerance of 1e-6 leaves room for 24-bit steps of about 1.2e-7.
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (read.getSample (0, i), 0.25 * c.factor * (i % 2 == 0 ? 1.0 : -1.0), 1e-6) << i;
    }
    EXPECT_EQ (page->getGainSlider().getMinimum(), -100.0);
    EXPECT_EQ (page->getGainSlider().getMaximum(), 24.0);
    // A linear slider from -100 to 24 would have -38 dB in the middle, so this holds only with a
    // skewed range.
    EXPECT_NEAR (page->getGainSlider().valueToProportionOfLength (0.0), 0.5, 1e-9) << "0 dB at mid travel";
}

struct Replace_case
{
    const char* existing;
    bool mono_files;
};

TEST_F (ExportComponent, an_existing_take_is_replaced_only_once_the_user_agrees)
{
    // The file at risk is not always the typed name with ".wav": mono files add a number and the
    // source's name, and an automation file brings up the question even with no audio beside it.
    const Replace_case cases[] = {
        {"Take.wav", false},
        {"Take-01-Kick.wav", true},
        {"Take.ORVNAutomation", false},
    };
    connect_source();
    open_ready ("Take");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.existing);
        // The take recorded in the case before would otherwise raise the question itself, under
        // another file's name.
        for (const auto& f : takes.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        const auto existing = takes.getChildFile (c.existing);
        ASSERT_TRUE (existing.replaceWithText ("the take of yesterday"));
        (c.mono_files ? page->getMonoFilesToggle() : page->getOneFileToggle())
            .setToggleState (true, juce::sendNotificationSync);

        click_record();
        ASSERT_TRUE (pump_until ([&] { return page->getReplaceQuestion() != nullptr; }));
        // Valid only until the box is answered, which is why the second question is fetched anew
        // below.
        auto* question = page->getReplaceQuestion();
        EXPECT_EQ (question->getName(), "Replace existing take");
        EXPECT_EQ (question->getDescription(),
                   "Replace existing take. " + juce::String (c.existing) + " already exists. Replace it?");
        ASSERT_NE (button_of (*question, "Replace"), nullptr);
        ASSERT_NE (button_of (*question, "Cancel"), nullptr);
        EXPECT_FALSE (processor->exporter.isRecording()) << "nothing starts while the question is open";

        button_of (*question, "Cancel")->triggerClick();
        ASSERT_TRUE (pump_until ([&] { return page->getReplaceQuestion() == nullptr; }));
        // Gives a recording wrongly started by the answer time to show before the checks.
        orvn_test::pump (20);
        EXPECT_FALSE (processor->exporter.isRecording());
        EXPECT_EQ (existing.loadFileAsString(), "the take of yesterday");
        EXPECT_EQ (page->getRecordButton().getButtonText(), "RECORD");
        EXPECT_FALSE (page->getRecordButton().getToggleState());
        EXPECT_TRUE (warnings().empty());

        click_record();
        ASSERT_TRUE (pump_until ([&] { return page->getReplaceQuestion() != nullptr; }));
        button_of (*page->getReplaceQuestion(), "Replace")->triggerClick();
        // The take starts only when the answer has been delivered, some time after the click.
        ASSERT_TRUE (pump_until ([&] { return processor->exporter.isRecording(); }));
        EXPECT_EQ (page->getRecordButton().getButtonText(), "STOP RECORDING");
        record_until (0.1);
        click_record();
        EXPECT_NE (existing.loadFileAsString(), "the take of yesterday");
    }
    EXPECT_TRUE (warnings().empty());
}

TEST_F (ExportComponent, overruns_stay_on_the_status_line_until_the_next_take_and_are_logged)
{
    Juce_log_capture log;
    connect_source();
    open_ready();
    click_record();
    ASSERT_TRUE (processor->exporter.isRecording());
    record_until (0.05);
    processor->exporter.overruns.store (3); // as a starved writer counts them
    // Ticked by hand, because the status line takes up the count only in a tick.
    page->timerCallback();
    EXPECT_EQ (page->getStatusLabel().getText(), "Recording ...\n3 overruns");
    click_record_now();
    EXPECT_EQ (page->getStatusLabel().getText(), "Recording Stopped");
    page->timerCallback();
    // The tick empties the first line, where the stop's message stood, and keeps the overruns on
    // the second.
    EXPECT_EQ (page->getStatusLabel().getText(), "\n3 overruns");
    EXPECT_EQ (log.count_containing ("3 blocks did not reach"), 1u);
    EXPECT_TRUE (warnings().empty()) << "overruns are no error";

    // Another name, so that no replace question comes between the click and the new take.
    page->getFileNameLabel().setText ("Next", juce::sendNotificationSync);
    click_record(); // the next take starts counting again
    ASSERT_TRUE (processor->exporter.isRecording());
    EXPECT_EQ (page->getStatusLabel().getText(), "Recording ...");
}

struct Elapsed_case
{
    double seconds;
    const char* text;
};

TEST_F (ExportComponent, the_elapsed_time_shows_hours_minutes_seconds_and_hundredths_and_wraps_at_24_hours)
{
    // Hundredths are cut, not rounded: 65.375 s is 1 minute and 5.37 s. In the last case 25 hours
    // wrap to 1, and 61.25 s add a minute and 1.25 s.
    const Elapsed_case cases[] = {
        {0.0, "00:00:00.00"},
        {65.375, "00:01:05.37"},
        {3600.0 * 23 + 59 * 60 + 59.5, "23:59:59.50"},
        {3600.0 * 25 + 61.25, "01:01:01.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (::ExportComponent::elapsedText (c.seconds), c.text) << c.seconds;

    // The recorder keeps the length of its last take, which the page goes on showing.
    open();
    // 90061.25 s at 48 kHz are 4322940000 frames, more than 32 bits can count, so a narrower count
    // anywhere on the way to the label would show here.
    processor->exporter.samplesWritten.store (static_cast<std::int64_t> ((3600.0 * 25 + 61.25) * 48000.0));
    page->timerCallback();
    EXPECT_EQ (page->getElapsedTimeLabel().getText(), "01:01:01.25");
}

TEST_F (ExportComponent, a_device_restart_cancels_the_take_on_the_message_thread_without_the_device_thread_waiting)
{
    connect_source();
    open_ready();
    click_record();
    ASSERT_TRUE (processor->exporter.isRecording());
    record_until (0.1);

    // The device restarts on a thread of its own while the message thread waits for it: a
    // reaction that needed the message thread there would never return.
    auto restart = std::async (std::launch::async, [&] { processor->prepareToPlay (48000.0, 256); });
    ASSERT_EQ (restart.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    // The restart has returned but no messages have been pumped since, so the alert can only be
    // pending; it arrives in the wait below.
    EXPECT_TRUE (warnings().empty());

    ASSERT_TRUE (pump_until ([&] { return !warnings().empty(); }));
    EXPECT_EQ (warnings()[0].first, "Export canceled");
    EXPECT_EQ (warnings()[0].second, "The current export was canceled, reason: Processing was interrupted.");
    // Comparing the whole vector also shows that there was just one alert.
    EXPECT_EQ (services.recorded.on_message_thread, std::vector<bool>{true});
    EXPECT_EQ (page->getRecordButton().getButtonText(), "RECORD");
    EXPECT_TRUE (controls_enabled());
    auto reader = read_audio (takes.getChildFile ("Take.wav"));
    ASSERT_NE (reader, nullptr);
    // A canceled take keeps what was recorded before the interruption, in a readable file under
    // its final name.
    EXPECT_GE (reader->lengthInSamples, static_cast<juce::int64> (0.1 * 48000.0));
}

// Runs on a 1 MiB tmpfs of a private mount namespace: the test starts itself again in one.
TEST_F (ExportComponent, a_take_that_the_disk_refuses_ends_in_the_export_canceled_alert_with_the_reason)
{
    // Unset in the normal run, which takes the branch that starts the inner one; there it holds
    // the mount point of the small disk.
    const char* small_disk = std::getenv ("ORVN_SMALL_DISK");
    // Returns the exit code and the output, or -1 when the command cannot be started.
    const auto run = [] (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (!process.start (command))
            return std::pair<int, std::string>{-1, {}};
        // Read to the end before waiting: a child that fills the pipe would otherwise block and
        // never finish.
        const auto output = process.readAllProcessOutput().toStdString();
        process.waitForProcessToFinish (60000);
        return std::pair<int, std::string>{static_cast<int> (process.getExitCode()), output};
    };
    if (small_disk == nullptr)
    {
        // A trial run with a command that does nothing: it fails where namespaces are not
        // permitted or `unshare` is not installed.
        if (run ({"unshare", "-rm", "true"}).first != 0)
            GTEST_SKIP() << "no user namespaces here";
        const auto disk = takes.getChildFile ("small");
        disk.createDirectory();
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        // The two paths reach the script as $0 and $1, so they need no escaping. `exec` puts the
        // test in the shell's place, which makes its exit code the one seen here. The filter must
        // match this test's name.
        const auto inner = run ({"unshare",
                                 "-rm",
                                 "sh",
                                 "-c",
                                 "mount -t tmpfs -o size=1m tmpfs \"$0\" && ORVN_SMALL_DISK=\"$0\" exec \"$1\" "
                                 "--gtest_filter=ExportComponent."
                                 "a_take_that_the_disk_refuses_ends_in_the_export_canceled_alert_with_the_reason",
                                 disk.getFullPathName(),
                                 self.getFullPathName()});
        EXPECT_EQ (inner.first, 0) << inner.second;
        // The exit code alone is not enough: a filter that matches nothing, or a skipped test, can
        // also end with 0.
        EXPECT_NE (inner.second.find ("[  PASSED  ] 1 test"), std::string::npos) << inner.second;
        return;
    }

    // The fixture's own folder is deleted now, because TearDown() will know only the one assigned
    // next.
    takes.deleteRecursively();
    takes = juce::File (small_disk);
    connect_source();
    open_ready();
    services.recorded.status = [this] { return page->getStatusLabel().getText(); };
    click_record();
    ASSERT_TRUE (processor->exporter.isRecording());
    // Ten seconds of 24-bit audio: more than the disk holds.
    record_until (10.0);
    ASSERT_TRUE (pump_until ([&] { return !warnings().empty(); }));
    EXPECT_EQ (warnings()[0].first, "Export canceled");
    EXPECT_TRUE (warnings()[0].second.startsWith (
        "The current export was canceled, reason: The recording could not be written: Take.wav.recording: "))
        << warnings()[0].second;
    // The reason is the system's own text, so only a word of it is checked.
    EXPECT_TRUE (warnings()[0].second.containsIgnoreCase ("space")) << warnings()[0].second;
    EXPECT_EQ (services.recorded.status_at_alert[0], "Recording Canceled");
    // The function reads through `page`, which TearDown() resets, so it must not be left for a
    // later alert.
    services.recorded.status = nullptr;
    EXPECT_EQ (page->getRecordButton().getButtonText(), "RECORD");
    // The failed take must not stay behind under its temporary name, where the next start would
    // report it as unfinished.
    EXPECT_FALSE (Take_writer::temporary_for (takes.getChildFile ("Take.wav")).exists());
}
} // namespace export_tab_test
