// Every page of the main window at the default window size and on a full-HD screen: each text
// fits its component at its font, and no two controls lie over one another.
#include <gtest/gtest.h>

#include "UI/Engine/WaitForDevicePopup.h"
#include "UI/Export/ExportComponent.h"
#include "UI/MainComponent.h"
#include "UI/Player/PlayerComponent.h"
#include "UI/ScalingWrapper.h"
#include "common/Text_fit.h"
#include "geometry/Fake_audio_device_type.h"
#include "processor/Processor_fixture.h"

namespace page_text_fit_test
{
// With two device types, as JACK and ALSA are, so IN : OUT shows the type box and its caption.
struct Quiet_application : Application_services
{
    Quiet_application()
    {
        devices.addAudioDeviceType (std::make_unique<Fake_audio_device_type>());
        devices.addAudioDeviceType (std::make_unique<Fake_audio_device_type> ("Other"));
        // A running device: its rate and buffer size boxes show too.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Fake Out A";
        setup.inputDeviceName = "Fake In A";
        devices.initialise (16, 16, nullptr, false, {}, &setup);
    }
    ~Quiet_application() override { devices.closeAudioDevice(); }
    Recorded_alerts recorded;
    juce::AudioDeviceManager devices;
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return recorded; }
    juce::AudioDeviceManager* getAudioDeviceManager() override { return &devices; }
};

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

struct Window_size
{
    const char* name;
    int width, height; // the window's, with its 50-pixel title bar
};
// The default window, a full-HD screen, and the smallest window the pages are drawn unscaled in.
constexpr Window_size window_sizes[] = {{"1050x850", 1050, 850}, {"1920x1080", 1920, 1080}, {"1400x950", 1400, 950}};

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "  " + line + "\n";
    return text;
}

class Page_text_fit : public processor_test::Processor_fixture
{
protected:
    Page_text_fit()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }
    ~Page_text_fit() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
    void TearDown() override
    {
        wrapper.reset();
        Processor_fixture::TearDown();
    }

    MainComponent& build (const Window_size& size)
    {
        if (processor == nullptr)
            make();
        wrapper = std::make_unique<ScalingWrapper> (std::make_unique<MainComponent> (application, *processor));
        wrapper->setSize (size.width, size.height - 50);
        wrapper->setVisible (true);
        auto& main = static_cast<MainComponent&> (wrapper->getMainComponent());
        pump (300);
        return main;
    }

    OrvnAirLookAndFeel lookAndFeel{juce::Colour (0xff4c7aa8)};
    Quiet_application application;
    std::unique_ptr<ScalingWrapper> wrapper;
};

TEST_F (Page_text_fit, every_page_shows_its_texts_whole_and_apart_at_each_window_size)
{
    for (const auto& size : window_sizes)
    {
        SCOPED_TRACE (size.name);
        auto& main = build (size);
        auto& tabs = main.getTabs();
        for (int index = 0; index < tabs.getNumTabs(); ++index)
        {
            const auto name = tabs.getTabNames()[index];
            SCOPED_TRACE (name);
            tabs.setCurrentTabIndex (index);
            pump (100);
            auto* page = tabs.getCurrentContentComponent();
            ASSERT_NE (page, nullptr);
            if (auto* record = dynamic_cast<ExportComponent*> (page))
            {
                // The longest texts it shows: the binaural format, and the status of a take
                // that overran.
                record->getRecordSourceList().setSelectedId (3, juce::sendNotificationSync);
                record->getStatusLabel().setText ("Recording ...\n2 overruns", juce::dontSendNotification);
            }
            const auto problems = orvn_test::text_fit_problems (*page);
            EXPECT_TRUE (problems.empty()) << joined (problems);
        }
        wrapper.reset();
    }
}
// The popup that waits for the last device shows the same selector, with the type's caption.
TEST_F (Page_text_fit, the_wait_for_device_popup_shows_its_texts_whole_and_apart)
{
    // It shows while no device runs.
    application.devices.closeAudioDevice();
    WaitForDevicePopup popup (application.devices,
                              application.recorded,
                              [] { return juce::String ("Waiting for the last audio device: not found"); });
    popup.setVisible (true);
    pump (100);
    const auto problems = orvn_test::text_fit_problems (popup);
    EXPECT_TRUE (problems.empty()) << joined (problems);
}

// The PLAYER page with a row selected: TRACK INFO shows the file's values, SAVE under them,
// all above the transport, at each window size and at one just wider than the smallest unscaled.
TEST_F (Page_text_fit, the_player_page_with_a_row_selected_shows_track_info_whole_at_each_window_size)
{
    // A short name: the playlist's file column is narrow at the smallest sizes.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("A.wav");
    {
        juce::StringPairArray values;
        for (const auto& [id, shown] : TrackInfoPanel::propertyNames)
            values.set (id, "A value for " + shown.trimCharactersAtStart ("0123456789 "));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, values, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    std::vector<Window_size> sizes (std::begin (window_sizes), std::end (window_sizes));
    sizes.push_back ({"1450x950", 1450, 950});
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        auto& main = build (size);
        auto& tabs = main.getTabs();
        PlayerComponent* page = nullptr;
        for (int index = 0; index < tabs.getNumTabs() && page == nullptr; ++index)
            if ((page = dynamic_cast<PlayerComponent*> (tabs.getTabContentComponent (index))) != nullptr)
                tabs.setCurrentTabIndex (index);
        ASSERT_NE (page, nullptr);
        PlaylistItem item;
        item.audioFile = file;
        page->getPlaylist().loadItems (Playlist ({item}));
        page->getPlaylist().playlistTable->selectRow (0);
        pump (100);
        auto& info = page->getTrackInfoPanel();
        ASSERT_EQ (info.getValueLabels().size(), static_cast<int> (TrackInfoPanel::propertyNames.size()));
        const auto shows = [&info] (const juce::String& text)
        {
            for (auto* label : info.getValueLabels())
                if (label->getText() == text)
                    return true;
            return false;
        };
        EXPECT_TRUE (shows ("A value for Title")) << "the row's file is shown";
        const auto problems = orvn_test::text_fit_problems (*page);
        EXPECT_TRUE (problems.empty()) << joined (problems);
        if (std::string (size.name) == "1450x950")
            if (const char* shots = std::getenv ("ORVN_SCREENSHOT_DIR"); shots != nullptr && *shots != '\0')
            {
                juce::FileOutputStream out (juce::File (shots).getChildFile ("player-track-info-1450x950.png"));
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (page->createComponentSnapshot (page->getLocalBounds()), out);
            }
        wrapper.reset();
    }
    folder.getFile().deleteRecursively();
}
} // namespace page_text_fit_test
