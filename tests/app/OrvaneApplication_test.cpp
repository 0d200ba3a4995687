#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "App/OrvaneApplication.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "Patchable_device.h"
#include "UI/Engine/WaitForDevicePopup.h"
#include "UI/MainComponent.h"
#include "UI/MainWindow.h"
#include "UI/OSCLogWindow.h"
#include "UI/Player/PlayerComponent.h"
#include "UI/Setup/SetupComponent.h"
#include "app/Settings_file.h"
#include "common/Recorded_alerts.h"
#include "common/Temporary_settings.h"
#include "geometry/Dummy_audio_device_type.h"
#include "geometry/Fake_audio_device_type.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "setup/Setup_fakes.h"
#include "ui/Message_loop.h"

namespace
{
// The whole screen saved under the given name, when ORVN_SCREENSHOT_DIR names a folder.
void grab_screen (const juce::String& name)
{
    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVN_SCREENSHOT_DIR", {}); folder.isNotEmpty())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        juce::ChildProcess grab;
        grab.start (juce::StringArray{"import", "-window", "root", folder + "/" + name});
        grab.waitForProcessToFinish (20000);
    }
}

struct Recorded_opener : Url_opener
{
    std::vector<juce::String> opened;
    bool open (const juce::String& address) override
    {
        opened.push_back (address);
        return true;
    }
};

// The application started in this process over temporary settings, a dummy audio
// device and a link on loopback, as the program would start it.
class Application_test : public testing::Test
{
protected:
    void start (bool with_device = true)
    {
        Shell_environment environment;
        environment.link.bind_address = "127.0.0.1";
        environment.link.port = 0;
        environment.osc = {"127.0.0.1", 0};
        environment.link.announce_group = "127.0.0.1";
        environment.link.announce_port = announcements.local_endpoint().port();
        environment.alerts = alerts;
        environment.url_opener = opener;
        environment.contact_address = "https://contact.invalid/";
        environment.add_device_types = [this, with_device] (juce::AudioDeviceManager& devices)
        {
            if (device_type != nullptr)
                devices.addAudioDeviceType (std::move (device_type));
            else if (with_device)
                devices.addAudioDeviceType (std::make_unique<Dummy_audio_device_type> (4, 8));
            else
                devices.addAudioDeviceType (std::make_unique<No_audio_device_type>());
        };
        environment.quit = [this] { ++quits; };
        environment.show_information =
            [this] (const juce::String& title, const juce::String& message, const juce::String& button) {
                boxes.push_back ({title, message, button});
            };
        if (real_boxes)
            environment.show_information = Shell_environment::program().show_information;
        application = std::make_unique<OrvaneApplication> (std::move (environment));
        application->initialise ({});
    }

    void TearDown() override
    {
        if (application != nullptr)
            application->shutdown();
        application.reset();
    }

    zk::Settings_file& settings() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    // The main window's kiosk toggle, found as a user finds it: by its tooltip.
    juce::Button* kiosk_toggle()
    {
        for (auto* child : application->getMainWindow()->getChildren())
            if (auto* button = dynamic_cast<juce::DrawableButton*> (child);
                button != nullptr && button->getTooltip() == "toggle kiosk mode")
                return button;
        return nullptr;
    }

    orvn_test::Temporary_settings temporary;
    boost::asio::io_context io;
    boost::asio::ip::udp::socket announcements{io, {boost::asio::ip::make_address ("127.0.0.1"), 0}};
    std::shared_ptr<Recorded_alerts> alerts = std::make_shared<Recorded_alerts>();
    std::shared_ptr<Recorded_opener> opener = std::make_shared<Recorded_opener>();
    int quits = 0;
    std::vector<juce::StringArray> boxes;
    bool real_boxes = false;
    std::unique_ptr<juce::AudioIODeviceType> device_type;
    std::unique_ptr<OrvaneApplication> application;
};
} // namespace

TEST_F (Application_test, a_first_start_renders_the_default_setup_on_the_device_and_stores_it_at_shutdown)
{
    start();
    ASSERT_NE (application->getMainWindow(), nullptr);
    EXPECT_TRUE (application->has_audio_device());
    EXPECT_EQ (application->getMainWindow()->getWidth(), 1050);
    EXPECT_EQ (application->getMainWindow()->getHeight(), 850);
    EXPECT_TRUE (application->getProcessingState()->processor->is_state_loaded());
    application->getMainWindow()->timerCallback();
    // The PRESETS page makes DEFAULT from the first start's settings and selects it.
    const auto title = application->getMainWindow()->getName();
    EXPECT_TRUE (title.startsWith ("ORVN | PRESET: DEFAULT ; XRuns: 0 | TC: 00:00:00:00 | IPs: ")) << title;
    EXPECT_FALSE (title.contains ("NO AUDIO DEVICE")) << title;

    application->shutdown();
    application.reset();
    zk::AppProperties::deleteInstance();
    EXPECT_TRUE (settings().getValue ("processor_state").isNotEmpty());
    EXPECT_TRUE (settings().getValue ("saved_device_state").contains ("deviceType=\"Dummy\""));
    EXPECT_TRUE (settings().getValue ("main_window_bounds").endsWith (" 1050 850"));
}

// A device the user sets up (here its first two inputs only, as the IN : OUT page does) is on
// disk at once, as the window's other edits are, not only after a normal quit: a crash keeps it.
TEST_F (Application_test, a_device_the_user_sets_up_is_stored_on_disk_at_once)
{
    start();
    ASSERT_TRUE (application->has_audio_device());
    auto& devices = application->getDeviceManager();
    auto setup = devices.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    const auto on_disk = [&]
    {
        try
        {
            return juce::String (
                orvn_test::decode_settings_file (orvn_test::read_file (settings().getFile()))["saved_device_state"]);
        }
        catch (const std::exception&)
        {
            return juce::String(); // not written yet
        }
    };
    for (int i = 0; i < 300 && !on_disk().contains ("audioDeviceInChans=\"11\""); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (on_disk().contains ("audioDeviceInChans=\"11\"")) << on_disk();
}

TEST_F (Application_test, an_unchanged_state_is_not_written_again)
{
    start();
    application->saveApplicationState();
    const auto file = settings().getFile();
    const auto written = file.getLastModificationTime();
    juce::Thread::sleep (1100);
    application->saveApplicationState();
    EXPECT_EQ (file.getLastModificationTime(), written);
}

TEST_F (Application_test, a_corrupt_stored_setup_starts_with_the_default_one)
{
    // A setup cut short, as a full disk or a killed save would leave it.
    const auto whole = zk::orvane::model::to_string (zk::orvane::model::get_default_speaker_setup());
    settings().setValue ("processor_state", juce::MemoryBlock (whole.data(), whole.size() / 2).toBase64Encoding());
    settings().setValue ("main_window_bounds", "10 10 1 1");
    ASSERT_TRUE (settings().save());
    zk::AppProperties::deleteInstance();
    start();
    EXPECT_TRUE (application->getProcessingState()->processor->is_state_loaded());
    EXPECT_GE (application->getMainWindow()->getWidth(), 400);
    EXPECT_GE (application->getMainWindow()->getHeight(), 400);
}

TEST_F (Application_test, without_a_device_the_link_listens_and_the_stored_setup_is_kept)
{
    settings().setValue ("processor_state", "kept");
    ASSERT_TRUE (settings().save());
    zk::AppProperties::deleteInstance();
    start (false);
    EXPECT_FALSE (application->has_audio_device());
    application->getMainWindow()->timerCallback();
    EXPECT_TRUE (application->getMainWindow()->getName().endsWith (" | NO AUDIO DEVICE"));
    ASSERT_NE (application->getProcessingState()->processor->server, nullptr);
    EXPECT_TRUE (application->getProcessingState()->processor->server->is_listening());
    application->saveApplicationState();
    EXPECT_EQ (settings().getValue ("processor_state"), "kept");
    EXPECT_FALSE (settings().containsKey ("saved_device_state"));
}

TEST_F (Application_test, a_device_that_opens_before_its_outputs_exist_is_taken_once_they_do_without_a_warning)
{
    // First start, then the server goes and comes back: each time the first device has no outputs.
    auto late = std::make_unique<Dummy_audio_device_type> (4, 0);
    auto& server = *late;
    device_type = std::move (late);
    start();
    auto& devices = application->getDeviceManager();
    const auto default_setup = zk::orvane::model::to_string (zk::orvane::model::get_default_speaker_setup());
    const auto taken = [&]
    {
        auto* device = devices.getCurrentAudioDevice();
        return application->has_audio_device() && device != nullptr &&
               device->getActiveOutputChannels().countNumberOfSetBits() ==
                   static_cast<int> (
                       zk::orvane::model::get_required_channel_count (zk::orvane::model::get_default_speaker_setup()));
    };
    const auto processor_state = [&]
    {
        juce::MemoryBlock state;
        application->getProcessingState()->processor->getStateInformation (state);
        return state.toString();
    };
    EXPECT_FALSE (application->has_audio_device());
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

    server.set_outputs (8);
    application->retry_audio_device();
    ASSERT_TRUE (taken());
    EXPECT_EQ (processor_state(), juce::String (default_setup));
    application->saveApplicationState();
    const auto stored_device = settings().getValue ("saved_device_state");
    EXPECT_TRUE (stored_device.contains ("deviceType=\"Dummy\"")) << stored_device;

    // Back with none of its outputs yet, or with the first of them only; and the first of them
    // after attempts that found no server at all (-1).
    for (const auto& attempts : std::vector<std::vector<int>>{{0}, {1}, {-1, -1, 1}})
    {
        SCOPED_TRACE (::testing::PrintToString (attempts));
        devices.closeAudioDevice();
        for (const int outputs_so_far : attempts)
        {
            server.set_present (outputs_so_far >= 0);
            server.set_outputs (std::max (outputs_so_far, 0));
            application->retry_audio_device();
            EXPECT_FALSE (application->has_audio_device());
        }
        server.set_present (true);
        application->saveApplicationState();
        EXPECT_EQ (settings().getValue ("saved_device_state"), stored_device);

        server.set_outputs (8);
        application->retry_audio_device();
        EXPECT_TRUE (taken());
        EXPECT_EQ (processor_state(), juce::String (default_setup));
        application->saveApplicationState();
        EXPECT_EQ (settings().getValue ("saved_device_state"), stored_device);
        EXPECT_TRUE (alerts->warnings.empty())
            << alerts->warnings.front().first << ": " << alerts->warnings.front().second;
    }
}

namespace
{
// A JACK server under load: the links a device asked for at its open are reported only after it
// started, one by one. Opens after the first `on_time_opens` start with their first output only.
struct Late_links_type : app_test::Patchable_device_type
{
    int on_time_opens = 1000;

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        struct Device : app_test::Patchable_device
        {
            Device (Late_links_type& type_) : app_test::Patchable_device ([&type_] { type_.announce(); }), type (type_)
            {
            }
            juce::String open (const juce::BigInteger& in, const juce::BigInteger& out, double rate, int block) override
            {
                auto error = app_test::Patchable_device::open (in, out, rate, block);
                if (const int first = linked_outputs.findNextSetBit (0); type.on_time_opens-- <= 0 && first >= 0)
                {
                    linked_outputs.clear();
                    linked_outputs.setBit (first);
                }
                return error;
            }
            Late_links_type& type;
        };
        return new Device (*this);
    }
    void announce() { callDeviceChangeListeners(); }
};
} // namespace

// The server came back; the device that finds it is opened again for the setup's outputs, and
// that open starts before the server reports its links: the setup is applied to the outputs
// asked for, without a refusal, and each output plays once its link is reported.
TEST_F (Application_test, a_device_opened_again_for_the_setup_takes_it_though_its_links_are_reported_after_it_started)
{
    auto owned = std::make_unique<Late_links_type>();
    auto& server = *owned;
    device_type = std::move (owned);
    start();
    ASSERT_TRUE (application->has_audio_device());
    auto& devices = application->getDeviceManager();
    auto& processor = *application->getProcessingState()->processor;
    const auto required = static_cast<int> (
        zk::orvane::model::get_required_channel_count (zk::orvane::model::get_default_speaker_setup()));
    ASSERT_EQ (processor.getTotalNumOutputChannels(), required);

    // Back: the open that finds it links in time, the next one late.
    devices.closeAudioDevice();
    server.on_time_opens = 1;
    application->retry_audio_device();
    ASSERT_TRUE (application->has_audio_device());
    auto* device = dynamic_cast<app_test::Patchable_device*> (devices.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (server.on_time_opens, -1) << "the setup's open came late";
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 1);
    for (int k = 1; k < required; ++k)
        device->set_link (false, k, true);

    const auto default_setup = zk::orvane::model::to_string (zk::orvane::model::get_default_speaker_setup());
    const auto stored = juce::MemoryBlock (default_setup.data(), default_setup.size()).toBase64Encoding();
    EXPECT_TRUE (orvn_test::pump_until (
        [&]
        {
            application->saveApplicationState();
            return processor.getTotalNumOutputChannels() == required &&
                   settings().getValue ("processor_state") == stored;
        }));
    EXPECT_TRUE (alerts->warnings.empty()) << alerts->warnings.front().first << ": " << alerts->warnings.front().second;
}

// The stored device is started at a start while its server reports the links after it started:
// here the program's own opens find it too early, and the user takes it on the popup's selector
// (the IN : OUT page's). The engine is laid out on the stored outputs, not on the one output
// reported so far: it takes the stored setup at once, with no "Not enough output channels".
TEST_F (Application_test, a_start_whose_links_are_reported_after_it_started_lays_out_the_stored_outputs)
{
    settings().setValue ("saved_device_state",
                         R"(<DEVICESETUP deviceType="Patchable" audioOutputDeviceName="system" )"
                         R"(audioInputDeviceName="system" audioDeviceInChans="1111" audioDeviceOutChans="11"/>)");
    auto owned = std::make_unique<Late_links_type>();
    auto& server = *owned;
    server.on_time_opens = 0;
    device_type = std::move (owned);
    start();
    ASSERT_FALSE (application->has_audio_device()) << "the program's own opens let it go";
    ASSERT_NE (application->getDevicePopup(), nullptr);
    auto& devices = application->getDeviceManager();
    auto& processor = *application->getProcessingState()->processor;
    const auto required = static_cast<int> (
        zk::orvane::model::get_required_channel_count (zk::orvane::model::get_default_speaker_setup()));

    auto chosen = devices.getAudioDeviceSetup();
    chosen.inputDeviceName = chosen.outputDeviceName = "system";
    chosen.outputChannels.setRange (0, required, true);
    chosen.useDefaultOutputChannels = false;
    ASSERT_EQ (devices.setAudioDeviceSetup (chosen, true), "");
    auto* device = dynamic_cast<app_test::Patchable_device*> (devices.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 1) << "the links come late";
    EXPECT_EQ (processor.getTotalNumOutputChannels(), required);
    EXPECT_TRUE (alerts->warnings.empty()) << alerts->warnings.front().first << ": " << alerts->warnings.front().second;

    // Each output plays once its link is reported; the setup stays the stored one.
    for (int k = 1; k < required; ++k)
        device->set_link (false, k, true);
    const auto default_setup = zk::orvane::model::to_string (zk::orvane::model::get_default_speaker_setup());
    EXPECT_TRUE (orvn_test::pump_until (
        [&]
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            return application->has_audio_device() && state.toString() == juce::String (default_setup);
        }));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), required);
    EXPECT_TRUE (alerts->warnings.empty()) << alerts->warnings.front().first << ": " << alerts->warnings.front().second;
}

// The program's own opens at a start, while the stored device's server reports its links late:
// each is let go, the stored choice stays as it was, and the first open whose links come in
// time is taken with every stored output linked and the stored setup applied.
TEST_F (Application_test, the_programs_own_opens_with_late_links_wait_and_then_lay_out_the_stored_outputs)
{
    const juce::String stored_choice =
        R"(<DEVICESETUP deviceType="Patchable" audioOutputDeviceName="system" )"
        R"(audioInputDeviceName="system" audioDeviceInChans="1111" audioDeviceOutChans="11"/>)";
    settings().setValue ("saved_device_state", stored_choice);
    auto owned = std::make_unique<Late_links_type>();
    auto& server = *owned;
    server.on_time_opens = 0;
    device_type = std::move (owned);
    start();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        application->retry_audio_device();
        EXPECT_FALSE (application->has_audio_device());
    }
    application->saveApplicationState();
    EXPECT_EQ (settings().getValue ("saved_device_state"), stored_choice);

    server.on_time_opens = 1000;
    ASSERT_TRUE (orvn_test::pump_until (
        [&]
        {
            application->retry_audio_device();
            return application->has_audio_device();
        }));
    auto& processor = *application->getProcessingState()->processor;
    const auto required = static_cast<int> (
        zk::orvane::model::get_required_channel_count (zk::orvane::model::get_default_speaker_setup()));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), required);
    EXPECT_EQ (
        application->getDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(),
        required);
    const auto default_setup = zk::orvane::model::to_string (zk::orvane::model::get_default_speaker_setup());
    EXPECT_TRUE (orvn_test::pump_until (
        [&]
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            return state.toString() == juce::String (default_setup);
        }));
    EXPECT_TRUE (alerts->warnings.empty()) << alerts->warnings.front().first << ": " << alerts->warnings.front().second;
}

// At a start under load every open's links are reported after it started. An attempt that
// finds the device so lets it go (its outputs look missing) without replacing the stored choice,
// and a device opened for the setup is stored with every output it was asked for: the next start
// asks for them all again, and takes the device only once each is linked.
TEST_F (Application_test, opens_whose_links_come_late_store_every_output_asked_for)
{
    auto owned = std::make_unique<Late_links_type>();
    auto& server = *owned;
    server.on_time_opens = 0;
    device_type = std::move (owned);
    start();
    auto& devices = application->getDeviceManager();
    const auto let_go = [&]
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            application->retry_audio_device();
            EXPECT_FALSE (application->has_audio_device());
        }
        application->saveApplicationState();
    };
    // A first run: nothing was chosen yet, and the default device let go is no choice.
    let_go();
    EXPECT_EQ (settings().getValue ("saved_device_state"), "");
    server.on_time_opens = 1000;
    application->retry_audio_device();
    ASSERT_TRUE (application->has_audio_device());
    const auto required = static_cast<int> (
        zk::orvane::model::get_required_channel_count (zk::orvane::model::get_default_speaker_setup()));
    const auto stored_outputs = [&]
    {
        const auto xml = juce::parseXML (settings().getValue ("saved_device_state"));
        juce::BigInteger outputs;
        if (xml != nullptr)
            outputs.parseString (xml->getStringAttribute ("audioDeviceOutChans"), 2);
        return outputs.countNumberOfSetBits();
    };
    application->saveApplicationState();
    const auto stored = settings().getValue ("saved_device_state");
    ASSERT_EQ (stored_outputs(), required) << stored;

    // Gone, then back with its links late at every open: let go each time.
    devices.closeAudioDevice();
    server.on_time_opens = 0;
    let_go();
    EXPECT_EQ (settings().getValue ("saved_device_state"), stored);

    // Taken; the setup's open then comes late: one output linked when the manager records it.
    server.on_time_opens = 1;
    application->retry_audio_device();
    ASSERT_TRUE (application->has_audio_device());
    EXPECT_EQ (server.on_time_opens, -1) << "the setup's open came late";
    application->saveApplicationState();
    EXPECT_EQ (stored_outputs(), required) << settings().getValue ("saved_device_state");
    EXPECT_TRUE (alerts->warnings.empty()) << alerts->warnings.front().first << ": " << alerts->warnings.front().second;
}

TEST_F (Application_test, quitting_waits_for_metadata_writes)
{
    start();
    OrvaneApplication::preventAppExit = 1;
    application->systemRequestedQuit();
    EXPECT_EQ (quits, 0);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0][0], "DONT'T STOP ME NOW!");
    EXPECT_EQ (boxes[0][1], "ORVN can't be stopped right now because it's having such a good time.");
    EXPECT_EQ (boxes[0][2], "honey, all right");

    OrvaneApplication::preventAppExit = 0;
    application->systemRequestedQuit();
    EXPECT_EQ (quits, 1);
    // A broken count must not keep the program alive.
    OrvaneApplication::preventAppExit = -1;
    application->systemRequestedQuit();
    EXPECT_EQ (quits, 2);
    OrvaneApplication::preventAppExit = 0;
}

TEST_F (Application_test, the_quit_box_is_a_window_of_its_own_with_the_three_texts_and_the_program_stays)
{
    real_boxes = true;
    start();
    OrvaneApplication::preventAppExit = 1;
    application->systemRequestedQuit();
    OrvaneApplication::preventAppExit = 0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    juce::AlertWindow* box = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            box = alert;
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isShowing());
    EXPECT_EQ (box->getName(), "DONT'T STOP ME NOW!");
    EXPECT_EQ (box->getDescription(),
               "DONT'T STOP ME NOW!. ORVN can't be stopped right now because it's having such a good time.");
    ASSERT_EQ (box->getNumButtons(), 1);
    juce::StringArray buttons;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ("honey, all right"));
    EXPECT_EQ (quits, 0);

    grab_screen ("quit-box.png");
    box->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

TEST_F (Application_test, the_kiosk_toggle_fills_the_screen_and_back)
{
    start();
    auto* window = application->getMainWindow();
    auto* toggle = kiosk_toggle();
    ASSERT_NE (toggle, nullptr);
    const auto before = window->getBounds();
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (before)->totalArea;

    window->buttonClicked (toggle);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), window);
    EXPECT_EQ (window->getBounds(), screen);

    window->buttonClicked (toggle);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    EXPECT_EQ (window->getBounds(), before);
}

// The kiosk toggle sits on the window and the info button on the scaled content below the
// title bar; in the lower-left corner neither may cover the other at any window size.
TEST_F (Application_test, the_kiosk_toggle_and_the_info_button_do_not_overlap_at_any_window_size)
{
    start();
    auto* window = application->getMainWindow();
    auto* main = window->getMainComponent();
    ASSERT_NE (main, nullptr);
    auto* toggle = kiosk_toggle();
    ASSERT_NE (toggle, nullptr);
    auto& info = main->getInfoButton();

    const std::pair<int, int> sizes[] = {
        {1050, 850}, // the first start's size
        {400, 400},  // the smallest the window can be
        {1400, 950}, // the content at its layout size, unscaled
        {1920, 1080},
        {400, 1000},
        {1600, 400},
    };
    for (const auto& [width, height] : sizes)
    {
        window->setSize (width, height);
        const auto toggle_area = toggle->getBounds();
        const auto info_area = window->getLocalArea (&info, info.getLocalBounds());
        EXPECT_FALSE (toggle_area.intersects (info_area))
            << width << " x " << height << ": toggle " << toggle_area.toString() << ", info " << info_area.toString();
        EXPECT_TRUE (window->getLocalBounds().contains (toggle_area)) << width << " x " << height;
        EXPECT_TRUE (toggle->isShowing()) << width << " x " << height;
        grab_screen ("kiosk-toggle-" + juce::String (width) + "x" + juce::String (height) + ".png");
    }
}

TEST_F (Application_test, commands_menus_and_the_osc_log_window)
{
    start();
    auto& commands = application->getCommandManager();
    struct Expected
    {
        juce::CommandID id;
        const char* name;
        const char* category;
        bool active;
    };
    const Expected table[] = {
        {juce::StandardApplicationCommandIDs::quit, "Quit", "Application", true},
        {OrvaneApplication::oscLog, "OSC Log", "Window", true},
        {OrvaneApplication::onlineUserManual, "Online User Manual", "Help", false},
        {OrvaneApplication::onlineFAQ, "Online FAQ", "Help", false},
        {OrvaneApplication::reportProblem, "Report a Problem", "Help", true},
        {OrvaneApplication::contactSupport, "Contact Support", "Help", true},
    };
    juce::Array<juce::CommandID> ids;
    application->getAllCommands (ids);
    ASSERT_EQ (ids.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (ids[i], table[i].id);
        juce::ApplicationCommandInfo info (table[i].id);
        application->getCommandInfo (table[i].id, info);
        EXPECT_EQ (info.shortName, table[i].name);
        EXPECT_EQ (info.categoryName, table[i].category);
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, table[i].active) << table[i].name;
    }
    EXPECT_EQ (application->getMenuBarNames(), juce::StringArray ({"Tab", "Window", "Help"}));
    EXPECT_EQ (application->getMenuForIndex (0, "Tab").getNumItems(), 8);
    EXPECT_EQ (application->getMenuForIndex (2, "Help").getNumItems(), 4);
    EXPECT_EQ (commands.getKeyMappings()->getKeyPressesAssignedToCommand (OrvaneApplication::oscLog)[0],
               juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0));

    ASSERT_TRUE (commands.invokeDirectly (OrvaneApplication::reportProblem, false));
    ASSERT_TRUE (commands.invokeDirectly (OrvaneApplication::contactSupport, false));
    EXPECT_EQ (opener->opened, (std::vector<juce::String>{"https://contact.invalid/", "https://contact.invalid/"}));

    ASSERT_TRUE (commands.invokeDirectly (OrvaneApplication::oscLog, false));
    ASSERT_NE (application->getOSCLogWindow(), nullptr);
    EXPECT_EQ (application->getOSCLogWindow()->getName(), "ORVN OSC Log");
    juce::ApplicationCommandInfo info (OrvaneApplication::oscLog);
    application->getCommandInfo (OrvaneApplication::oscLog, info);
    EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    application->getOSCLogWindow()->closeButtonPressed();
    EXPECT_EQ (application->getOSCLogWindow(), nullptr);
}

namespace
{
void run_xdotool (juce::StringArray arguments)
{
    arguments.insert (0, "xdotool");
    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start (arguments));
    xdotool.waitForProcessToFinish (5000);
}

void press_on_the_display (const char* keys)
{
    run_xdotool ({"key", keys});
}

void right_click_on_the_display (juce::Point<int> at)
{
    run_xdotool ({"mousemove", juce::String (at.x), juce::String (at.y), "click", "3"});
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

TEST_F (Application_test, right_clicking_the_title_opens_the_menus_where_it_was_clicked)
{
    start();
    auto* window = application->getMainWindow();
    pump (300);
    const auto bounds = window->getScreenBounds();
    // Away from every corner of the window, where a menu placed by the window's area would open.
    const juce::Point<int> click (bounds.getCentreX(), bounds.getY() + window->getTitleBarHeight() / 2);
    right_click_on_the_display (click);
    pump (500);

    // The menu is the one window besides the main window.
    std::vector<const juce::Component*> others;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* shown = juce::Desktop::getInstance().getComponent (i); shown != window && shown->isShowing())
            others.push_back (shown);
    ASSERT_EQ (others.size(), 1u);
    const auto* menu = others.front();
    // One of its corners is at the click: which one depends on the room around it.
    EXPECT_TRUE (menu->getScreenBounds().expanded (8).contains (click))
        << menu->getScreenBounds().toString() << " for a click at " << click.toString();
    grab_screen ("title-menu.png");
    juce::PopupMenu::dismissAllActiveMenus();
    pump (200);
}

TEST_F (Application_test, the_window_shows_the_main_component_in_the_theme_with_the_restored_setup)
{
    start();
    auto* main = application->getMainWindow()->getMainComponent();
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (application->getNextCommandTarget(), main);
    EXPECT_EQ (&application->alerts(), alerts.get());

    auto* theme = dynamic_cast<OrvnAirLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (theme, nullptr);
    EXPECT_EQ (theme->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff4c7aa8));

    // The setup the start-up applied shows on the SPEAKERS page at once.
    auto* speakers = main->findPage<SetupComponent>();
    ASSERT_NE (speakers, nullptr);
    EXPECT_EQ (speakers->setups_received(), 1);
    EXPECT_EQ (speakers->shown_setup(), application->getProcessingState()->processor->get_speaker_setup (false));
}

TEST_F (Application_test, tab_commands_follow_the_application_commands_and_their_keys_work_in_the_window)
{
    start();
    auto& commands = application->getCommandManager();
    ASSERT_EQ (commands.getNumCommands(), 6 + 8);
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ (commands.getCommandForIndex (6 + index)->commandID, 100 + index);
    const auto command = juce::ModifierKeys::commandModifier;
    EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress ('3', command, 0)), 102);
    EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress ('i', command, 0)), 107);

    auto* main = application->getMainWindow()->getMainComponent();
    ASSERT_NE (main, nullptr);
    pump (300);
    application->getMainWindow()->toFront (true);
    main->grabKeyboardFocus();
    pump (300);

    press_on_the_display ("ctrl+3");
    pump (500);
    EXPECT_EQ (main->getTabs().getCurrentTabIndex(), MainComponent::sceneTab);

    auto& processor = *application->getProcessingState()->processor;
    ASSERT_FALSE (static_cast<bool> (processor.master_mute.getValue()));
    press_on_the_display ("ctrl+m");
    pump (500);
    EXPECT_TRUE (static_cast<bool> (processor.master_mute.getValue()));
    EXPECT_TRUE (main->getMuteButton().getToggleState());
    EXPECT_TRUE (settings().getBoolValue ("masterMute", false));
    press_on_the_display ("ctrl+m");
    pump (500);
    EXPECT_FALSE (static_cast<bool> (processor.master_mute.getValue()));
    EXPECT_FALSE (settings().getBoolValue ("masterMute", true));
}

// In a table cell's open editor Tab and Shift+Tab go from cell to cell, row after row, as in a
// spreadsheet, and the page stays; with no cell open, Tab still goes to the next page.
TEST_F (Application_test, tab_in_a_table_cell_moves_to_the_next_cell_and_shift_tab_back_and_the_page_stays)
{
    start();
    auto* main = application->getMainWindow()->getMainComponent();
    ASSERT_NE (main, nullptr);
    auto& tabs = main->getTabs();
    application->getMainWindow()->toFront (true);
    pump (300);

    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };

    // The speaker table: channel, name, X, Y and Z take text; the type and gain do not.
    tabs.setCurrentTabIndex (MainComponent::speakersTab);
    auto* setup = main->findPage<SetupComponent>();
    ASSERT_NE (setup, nullptr);
    auto speakers = zk::orvane::model::get_default_speaker_setup();
    speakers.groups[0].speakers.push_back (speakers.groups[0].speakers[0]);
    speakers.groups[0].speakers.back().output_channel = 2;
    setup->setSpeakerSetup (speakers);
    pump (300);
    auto& table = setup->getSpeakerTable();
    using Column = SpeakerTableListBoxModel::Column;
    const auto speakerCell = [&] (int row, int column) { return table.getCellComponent (column, row); };
    ASSERT_NE (speakerCell (0, Column::outputChannelColumn), nullptr);
    speakerCell (0, Column::outputChannelColumn)->grabKeyboardFocus();
    pump (200);
    ASSERT_EQ (focused(), speakerCell (0, Column::outputChannelColumn));

    const struct
    {
        const char* keys;
        int row, column;
    } steps[] = {
        {"Tab", 0, Column::nameColumn},
        {"Tab", 0, Column::positionXColumn},
        {"Tab", 0, Column::positionYColumn},
        {"Tab", 0, Column::positionZColumn},
        {"Tab", 1, Column::outputChannelColumn},
        {"shift+Tab", 0, Column::positionZColumn},
        {"shift+Tab", 0, Column::positionYColumn},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (std::string (step.keys) + " to row " + std::to_string (step.row) + ", column " +
                      std::to_string (step.column));
        press_on_the_display (step.keys);
        pump (300);
        EXPECT_EQ (tabs.getCurrentTabIndex(), MainComponent::speakersTab);
        EXPECT_EQ (focused(), speakerCell (step.row, step.column));
    }
    // What is typed next lands in that cell, not on another page.
    press_on_the_display ("7");
    pump (300);
    EXPECT_EQ (tabs.getCurrentTabIndex(), MainComponent::speakersTab);
    ASSERT_NE (dynamic_cast<juce::TextEditor*> (speakerCell (0, Column::positionYColumn)), nullptr);
    EXPECT_EQ (static_cast<juce::TextEditor*> (speakerCell (0, Column::positionYColumn))->getText(), "7");

    // The playlist table: its start cells open an editor in place.
    tabs.setCurrentTabIndex (MainComponent::playerTab);
    auto* player = main->findPage<PlayerComponent>();
    ASSERT_NE (player, nullptr);
    std::vector<PlaylistItem> items (3);
    for (int second = 0; second < 3; ++second)
    {
        items[static_cast<std::size_t> (second)].audioFile =
            juce::File ("/nonexistent/item" + juce::String (second) + ".wav");
        items[static_cast<std::size_t> (second)].start.seconds = static_cast<uint8_t> (10 * second);
    }
    player->getPlaylist().loadItems (Playlist (items));
    pump (300);
    auto& playlist = *player->getPlaylist().playlistTable;
    const auto startCell = [&] (int row)
    { return dynamic_cast<juce::Label*> (playlist.getCellComponent (PlaylistListboxModel::startColumn, row)); };
    ASSERT_NE (startCell (0), nullptr);
    startCell (0)->showEditor();
    pump (200);
    ASSERT_TRUE (startCell (0)->isBeingEdited());
    for (const auto& [keys, row] : {std::pair{"Tab", 1}, std::pair{"Tab", 2}, std::pair{"shift+Tab", 1}})
    {
        SCOPED_TRACE (keys);
        press_on_the_display (keys);
        pump (300);
        EXPECT_EQ (tabs.getCurrentTabIndex(), MainComponent::playerTab);
        ASSERT_NE (startCell (row), nullptr);
        EXPECT_TRUE (startCell (row)->isBeingEdited()) << row;
        EXPECT_EQ (focused(), startCell (row)->getCurrentTextEditor());
    }
    press_on_the_display ("Escape");
    pump (300);

    // Outside a cell Tab is the page key it was.
    main->grabKeyboardFocus();
    pump (200);
    press_on_the_display ("Tab");
    pump (300);
    EXPECT_EQ (tabs.getCurrentTabIndex(), (MainComponent::playerTab + 1) % tabs.getNumTabs());
}

// A render host whose device of the last run is missing serves plug-ins and OSC at once; the
// popup waits beside the main window and goes when the device appears.
TEST_F (Application_test, a_missing_saved_device_shows_the_popup_beside_the_running_window_until_it_appears)
{
    settings().setValue ("saved_device_state",
                         "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Out Z\" "
                         "audioInputDeviceName=\"Fake In Z\"/>");
    ASSERT_TRUE (settings().save());
    zk::AppProperties::deleteInstance();
    auto fake = std::make_unique<Fake_audio_device_type>();
    auto& type = *fake;
    device_type = std::move (fake);
    start();

    EXPECT_FALSE (application->has_audio_device());
    ASSERT_NE (application->getMainWindow(), nullptr);
    ASSERT_NE (application->getDevicePopup(), nullptr);
    EXPECT_TRUE (application->getDevicePopup()->isShowing());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    ASSERT_NE (application->getProcessingState()->processor->server, nullptr);
    EXPECT_TRUE (application->getProcessingState()->processor->server->is_listening());

    type.facts.output_names.add ("Fake Out Z");
    type.facts.input_names.add ("Fake In Z");
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (application->getDevicePopup() != nullptr && juce::Time::getMillisecondCounter() < end)
        pump (20);
    EXPECT_EQ (application->getDevicePopup(), nullptr);
    EXPECT_TRUE (application->has_audio_device());
    EXPECT_EQ (application->getDeviceManager().getAudioDeviceSetup().outputDeviceName, "Fake Out Z");
}

TEST_F (Application_test, a_first_run_without_any_device_shows_no_popup)
{
    start (false);
    EXPECT_FALSE (application->has_audio_device());
    EXPECT_EQ (application->getDevicePopup(), nullptr);
}

TEST_F (Application_test, the_speakers_page_shows_the_stored_rig_saves_it_and_keeps_what_it_cannot_use_from_it)
{
    namespace model = zk::orvane::model;
    // A four-speaker rig an earlier run applied and saved to a file.
    const auto rig = setup_test::four_speakers();
    const auto rig_file = temporary.user_folder().getChildFile ("rig.speaker_setup");
    const auto bytes = model::to_string (rig);
    settings().setValue ("processor_state", juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
    settings().setValue ("last_opened_speaker_setup", rig_file.getFullPathName());
    settings().saveIfNeeded();
    start();
    auto* page = application->getMainWindow()->getMainComponent()->findPage<SetupComponent>();
    ASSERT_NE (page, nullptr);
    for (int i = 0; i < 100 && page->getTableModel().rows.size() != 4; ++i)
        pump (50);
    ASSERT_EQ (page->getTableModel().rows.size(), 4u);
    EXPECT_TRUE (page->getSaveButton().isEnabled());

    // SAVE writes the renderer's setup, as a plain binary-protocol reader decodes it.
    page->getSaveButton().triggerClick();
    pump (200);
    juce::MemoryBlock saved;
    ASSERT_TRUE (rig_file.loadFileAsData (saved));
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer> (static_cast<uint8_t*> (saved.getData()),
                                                                              static_cast<uint32_t> (saved.getSize()));
    apache::thrift::protocol::TBinaryProtocol protocol (buffer);
    model::Speaker_setup decoded;
    decoded.read (&protocol);
    ASSERT_EQ (decoded.groups.size(), 3u);
    ASSERT_EQ (decoded.groups[0].speakers.size(), 4u);
    EXPECT_EQ (decoded.groups[0].speakers[3].name, "RR");

    // A save into a folder that does not exist is reported; the rig's file stays.
    auto chooser = std::make_unique<setup_test::Handed_file_chooser>();
    chooser->next = temporary.user_folder().getChildFile ("gone").getChildFile ("rig.speaker_setup");
    page->setFileChooser (std::move (chooser));
    page->getSaveAsButton().triggerClick();
    pump (200);
    ASSERT_FALSE (alerts->warnings.empty());
    EXPECT_EQ (alerts->warnings.back().first, "Failed to save speaker setup");
    EXPECT_EQ (page->getCurrentFilePath(), rig_file.getFullPathName());

    // Two new speakers at the origin share their place: an error, and APPLY is off.
    page->getAddSpeakerButton().triggerClick();
    pump (50);
    page->getAddSpeakerButton().triggerClick();
    pump (50);
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::outlineColourId), juce::Colour (0xffe93356));
    EXPECT_FALSE (page->getApplyButton().isEnabled());
    EXPECT_EQ (application->getProcessingState()->processor->get_speaker_setup (false).groups[0].speakers.size(), 4u);
    application->getMainWindow()->getMainComponent()->getTabs().setCurrentTabIndex (MainComponent::speakersTab);
    grab_screen ("speakers-page-two-new-speakers.png");

    page->getNewButton().triggerClick();
    pump (50);
    EXPECT_EQ (page->shown_setup(), model::get_default_speaker_setup());
    EXPECT_FALSE (page->getSaveButton().isEnabled());
    grab_screen ("speakers-page-new.png");
}
