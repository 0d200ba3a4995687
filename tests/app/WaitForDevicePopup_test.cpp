#include <gtest/gtest.h>

#include "Device_opener.h"
#include "UI/Engine/WaitForDevicePopup.h"
#include "common/Log_capture.h"
#include "common/Recorded_alerts.h"
#include "geometry/Fake_audio_device_type.h"

namespace popup_test
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds or the time is up.
template <typename Condition> bool pump_until (Condition condition, int limit_ms = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limit_ms);
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        pump (20);
    return condition();
}

std::unique_ptr<juce::XmlElement> saved_device (const juce::String& output, const juce::String& input)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", "Fake");
    xml->setAttribute ("audioOutputDeviceName", output);
    xml->setAttribute ("audioInputDeviceName", input);
    return xml;
}

// The popup over the application's own opener, as the shell builds it, with the saved
// device unplugged.
class Device_popup : public ::testing::Test
{
protected:
    Device_popup()
    {
        auto owned = std::make_unique<Fake_audio_device_type>();
        type = owned.get();
        devices.addAudioDeviceType (std::move (owned));
        type->facts.output_names = {"Fake Out A"};
        type->facts.input_names = {"Fake In A"};
    }

    ~Device_popup() override
    {
        popup.reset();
        devices.closeAudioDevice();
    }

    WaitForDevicePopup& make_popup()
    {
        popup = std::make_unique<WaitForDevicePopup> (devices,
                                                      alerts,
                                                      [this]() -> juce::String
                                                      {
                                                          if (opener.try_opening())
                                                              return {};
                                                          return "Waiting for the last audio device: " +
                                                                 opener.last_attempt_error();
                                                      });
        popup->onDone = [this] { ++done; };
        return *popup;
    }

    juce::AudioDeviceManager devices;
    Fake_audio_device_type* type = nullptr;
    Device_opener opener{devices, saved_device ("Fake Out Z", "Fake In Z")};
    Recorded_alerts alerts;
    std::unique_ptr<WaitForDevicePopup> popup;
    int done = 0;
};
} // namespace popup_test

using popup_test::Device_popup;

TEST_F (Device_popup, waits_without_a_modal_loop_logs_each_attempt_and_closes_when_the_saved_device_appears)
{
    Stream_capture log;
    auto& p = make_popup();
    EXPECT_FALSE (p.tryOpeningDevice());
    EXPECT_EQ (log.count_containing ("Waiting for the last audio device: "), 1u) << log.text();

    p.show();
    EXPECT_TRUE (p.isOnDesktop());
    EXPECT_EQ (p.getBounds().getWidth(), 600);
    EXPECT_EQ (p.getBounds().getHeight(), 625);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (std::abs (p.getBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_LE (std::abs (p.getBounds().getCentreY() - screen.getCentreY()), 1);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_TRUE (p.isAlwaysOnTop());
    const auto image = p.createComponentSnapshot ({0, 0, 40, 40});
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff363636u);

    // The message loop runs other work meanwhile: nothing waits for the popup.
    bool other_work_ran = false;
    juce::MessageManager::callAsync ([&] { other_work_ran = true; });
    popup_test::pump (2300);
    EXPECT_TRUE (other_work_ran);
    EXPECT_EQ (done, 0);
    // One line for each attempt, one a second.
    EXPECT_GE (log.count_containing ("Waiting for the last audio device: "), 2u) << log.text();
    EXPECT_LE (log.count_containing ("Waiting for the last audio device: "), 4u) << log.text();
    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.find ("Built-in Output"), std::string::npos) << line;
        EXPECT_EQ (line.find ("Varnel"), std::string::npos) << line;
    }

    type->facts.output_names.add ("Fake Out Z");
    type->facts.input_names.add ("Fake In Z");
    ASSERT_TRUE (popup_test::pump_until ([this] { return done == 1; }, 3000));
    EXPECT_FALSE (p.isVisible());
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Fake Out Z");
    EXPECT_TRUE (Device_opener::has_running_device (devices));
}

TEST_F (Device_popup, switch_device_needs_both_names_and_keeps_the_device_chosen_meanwhile)
{
    auto& p = make_popup();
    EXPECT_TRUE (p.getSwitchButton().isEnabled());
    p.show();

    juce::AudioDeviceManager::AudioDeviceSetup chosen;
    chosen.outputDeviceName = "Fake Out A";
    ASSERT_EQ (devices.setAudioDeviceSetup (chosen, true), "");
    popup_test::pump (100);
    EXPECT_FALSE (p.getSwitchButton().isEnabled());

    chosen.inputDeviceName = "Fake In A";
    ASSERT_EQ (devices.setAudioDeviceSetup (chosen, true), "");
    popup_test::pump (100);
    EXPECT_TRUE (p.getSwitchButton().isEnabled());

    p.getSwitchButton().triggerClick();
    ASSERT_TRUE (popup_test::pump_until ([this] { return done == 1; }, 1000));
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Fake Out A");
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Fake In A");
    popup_test::pump (1200);
    EXPECT_EQ (done, 1);
}

TEST_F (Device_popup, the_return_key_presses_switch_device)
{
    auto& p = make_popup();
    p.show();
    popup_test::pump (300);
    juce::ChildProcess key;
    ASSERT_TRUE (key.start (juce::StringArray{"xdotool", "key", "--clearmodifiers", "Return"}));
    key.waitForProcessToFinish (10000);
    EXPECT_TRUE (popup_test::pump_until ([this] { return done == 1; }, 3000));
}

TEST_F (Device_popup, dragging_the_message_text_moves_the_window)
{
    auto& p = make_popup();
    p.show();
    popup_test::pump (300);
    const auto before = p.getScreenPosition();
    bool label_clicks = true, child_clicks = true;
    p.getMessageLabel().getInterceptsMouseClicks (label_clicks, child_clicks);
    EXPECT_FALSE (label_clicks);

    // The real pointer over the message text, pressed, moved and released.
    const auto on_text = p.getMessageLabel().getScreenBounds().getCentre();
    auto xdotool = [] (juce::StringArray arguments)
    {
        arguments.insert (0, "xdotool");
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (arguments));
        tool.waitForProcessToFinish (10000);
        popup_test::pump (150);
    };
    xdotool ({"mousemove", juce::String (on_text.x), juce::String (on_text.y)});
    xdotool ({"mousedown", "1"});
    xdotool ({"mousemove", juce::String (on_text.x + 20), juce::String (on_text.y + 10)});
    xdotool ({"mousemove", juce::String (on_text.x + 40), juce::String (on_text.y + 20)});
    xdotool ({"mouseup", "1"});
    EXPECT_TRUE (
        popup_test::pump_until ([&] { return p.getScreenPosition() == before + juce::Point<int> (40, 20); }, 2000))
        << p.getScreenPosition().toString();
}
