/*
 * Shows the waiting popup on a real X display and checks it from both sides: through its
 * components, and through screen grabs and xdotool's key and mouse events. The popup repeats an
 * opening attempt supplied by the fixture, whose saved device is missing from a fake device type
 * until a test adds its names. Once the device opens or SWITCH DEVICE is pressed, the popup calls
 * onDone, which the tests wait for while they run the message loop. Two tests compare pixels,
 * polling because the X server draws in its own time.
 */
#include <gtest/gtest.h>

#include "App/Device_opener.h"
#include "App/Device_outputs.h"
#include "UI/Engine/DeviceComponent.h"
#include "UI/Engine/WaitForDevicePopup.h"
#include "UI/Xlib_queue_wakeup.h"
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
    // The condition is tested before each pump, so one that already holds costs no time, and once
    // more at the end for what the last 20 ms brought.
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        pump (20);
    return condition();
}

// The whole screen as it is now, read back from the X server.
juce::Image grab_screen()
{
    // The file is deleted when this object goes out of scope, after the image has been loaded from
    // it.
    const juce::TemporaryFile file (".png");
    juce::ChildProcess grab;
    // A tool that does not start or takes over 20 seconds gives a null image, which the callers
    // take as not drawn yet.
    if (!grab.start (juce::StringArray{"import", "-window", "root", file.getFile().getFullPathName()}) ||
        !grab.waitForProcessToFinish (20000))
        return {};
    return juce::ImageFileFormat::loadFrom (file.getFile());
}

// The share of the area's pixels whose colour on the screen differs from the image's by more
// than a little in any channel.
double share_differing (const juce::Image& screen, const juce::Image& expected, juce::Rectangle<int> area)
{
    // A failed grab counts as wholly different, so a caller that polls goes on and never takes it
    // for a match.
    if (screen.isNull())
        return 1.0;
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Both images are read at the same coordinates, so the expected one must have its
            // origin at the screen's top left corner.
            const auto a = screen.getPixelAt (x, y), b = expected.getPixelAt (x, y);
            // A difference of up to 8 of 255 in each channel is let through.
            if (std::abs (a.getRed() - b.getRed()) > 8 || std::abs (a.getGreen() - b.getGreen()) > 8 ||
                std::abs (a.getBlue() - b.getBlue()) > 8)
                ++differing;
        }
    // The area must not be empty, or this divides by zero; the caller asserts that first.
    return static_cast<double> (differing) / static_cast<double> (area.getWidth() * area.getHeight());
}

// Builds the element in which the device manager keeps its choice of device, with the fake type
// and the two given names.
std::unique_ptr<juce::XmlElement> saved_device (const juce::String& output, const juce::String& input)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", "Fake");
    xml->setAttribute ("audioOutputDeviceName", output);
    xml->setAttribute ("audioInputDeviceName", input);
    return xml;
}

struct Page_services : Application_services
{
    explicit Page_services (juce::AudioDeviceManager& devices_, zk::Alert_notifier& alerts_)
        : devices (devices_), alerts_shown (alerts_)
    {
    }
    // References, so the manager and the notifier must outlive this object.
    juce::AudioDeviceManager& devices;
    zk::Alert_notifier& alerts_shown;
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return alerts_shown; }
    juce::AudioDeviceManager* getAudioDeviceManager() override { return &devices; }
};

struct Quiet_timecode : Timecode_input
{
    juce::Value channel{juce::var (-1)};
    juce::Value& ltc_channel() override { return channel; }
    Decoded decoded_ltc() const override { return {}; }
    int input_channel_count() const override { return 2; }
};

// The popup over the application's own opener, as the shell builds it, with the saved
// device unplugged.
class Device_popup : public ::testing::Test
{
protected:
    Device_popup()
    {
        auto owned = std::make_unique<Fake_audio_device_type>();
        // The manager takes ownership on the next line; this pointer stays good while the manager
        // lives and lets a test change the offered names later.
        type = owned.get();
        devices.addAudioDeviceType (std::move (owned));
        type->facts.output_names = {"Fake Out A"};
        type->facts.input_names = {"Fake In A"};
    }

    ~Device_popup() override
    {
        // The popup goes before the device closes, since it refers to the manager and its callback
        // uses the opener.
        popup.reset();
        devices.closeAudioDevice();
    }

    WaitForDevicePopup& make_popup()
    {
        popup = std::make_unique<WaitForDevicePopup> (devices,
                                                      alerts,
                                                      [this]() -> juce::String
                                                      {
                                                          // An empty string tells the popup that the device is
                                                          // open; any other text is the reason it goes on
                                                          // waiting.
                                                          if (opener.try_opening())
                                                              return {};
                                                          return "Waiting for the last audio device: " +
                                                                 opener.last_attempt_error();
                                                      });
        // Counts instead of setting a flag, so a test can see that the popup finished once and not
        // twice.
        popup->onDone = [this] { ++done; };
        return *popup;
    }

    juce::AudioDeviceManager devices;
    Fake_audio_device_type* type = nullptr;
    // Neither name is among those the constructor offers, so each attempt fails until a test adds
    // both. Declared before the outputs and the opener, which are built from it.
    const std::unique_ptr<juce::XmlElement> saved = saved_device ("Fake Out Z", "Fake In Z");
    const Device_outputs outputs{saved.get(), {}};
    // The opener gets a copy of its own, since it takes ownership of the element.
    Device_opener opener{devices, std::make_unique<juce::XmlElement> (*saved), outputs};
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
    // A first attempt made by hand, before the popup is shown; its line is part of the counts
    // below.
    EXPECT_FALSE (p.tryOpeningDevice());
    EXPECT_EQ (log.count_containing ("Waiting for the last audio device: "), 1u) << log.text();

    p.show();
    EXPECT_TRUE (p.isOnDesktop());
    EXPECT_EQ (p.getBounds().getWidth(), 600);
    EXPECT_EQ (p.getBounds().getHeight(), 625);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // One pixel is allowed because an odd size such as 625 has no exact middle pixel.
    EXPECT_LE (std::abs (p.getBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_LE (std::abs (p.getBounds().getCentreY() - screen.getCentreY()), 1);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_TRUE (p.isAlwaysOnTop());
    // The corner holds plain background, and the same colour tells the popup from the page in the
    // screen grabs further down.
    const auto image = p.createComponentSnapshot ({0, 0, 40, 40});
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff363636u);

    // The message loop runs other work meanwhile: nothing waits for the popup.
    bool other_work_ran = false;
    juce::MessageManager::callAsync ([&] { other_work_ran = true; });
    // With an attempt each second, 2.3 seconds bring about two more lines on top of the first; the
    // bounds of 2 and 4 leave room for a slow or early timer.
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
    // No attempt is made by hand here: the popup's own next one must find the device.
    ASSERT_TRUE (popup_test::pump_until ([this] { return done == 1; }, 3000));
    // The popup is hidden but still exists, as this onDone just counts, so the reference stays
    // good.
    EXPECT_FALSE (p.isVisible());
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Fake Out Z");
    EXPECT_TRUE (Device_opener::has_running_device (devices));
}

TEST_F (Device_popup, switch_device_needs_both_names_and_keeps_the_device_chosen_meanwhile)
{
    auto& p = make_popup();
    // With neither name chosen the button is enabled; an output without an input is what disables
    // it below.
    EXPECT_TRUE (p.getSwitchButton().isEnabled());
    p.show();

    juce::AudioDeviceManager::AudioDeviceSetup chosen;
    chosen.outputDeviceName = "Fake Out A";
    ASSERT_EQ (devices.setAudioDeviceSetup (chosen, true), "");
    // The manager announces the new choice by message, so the loop must run before the button can
    // follow.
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
    // Longer than the second between attempts, so an attempt still running after the popup is done
    // would show as a second call.
    popup_test::pump (1200);
    EXPECT_EQ (done, 1);
}

TEST_F (Device_popup, the_return_key_presses_switch_device)
{
    auto& p = make_popup();
    p.show();
    // Gives the window time to appear and take the keyboard before a real key press is sent to it.
    popup_test::pump (300);
    juce::ChildProcess key;
    ASSERT_TRUE (key.start (juce::StringArray{"xdotool", "key", "--clearmodifiers", "Return"}));
    key.waitForProcessToFinish (10000);
    // The button needs no device for this: as no name has been chosen, it is enabled from the
    // start.
    EXPECT_TRUE (popup_test::pump_until ([this] { return done == 1; }, 3000));
}

TEST_F (Device_popup, dragging_the_message_text_moves_the_window)
{
    auto& p = make_popup();
    p.show();
    popup_test::pump (300);
    const auto before = p.getScreenPosition();
    // Both start as true, so the false checked below must come from the label.
    bool label_clicks = true, child_clicks = true;
    p.getMessageLabel().getInterceptsMouseClicks (label_clicks, child_clicks);
    // The label has to let the press through to the window behind it, which does the dragging.
    EXPECT_FALSE (label_clicks);

    // The real pointer over the message text, pressed, moved and released.
    const auto on_text = p.getMessageLabel().getScreenBounds().getCentre();
    auto xdotool = [] (juce::StringArray arguments)
    {
        arguments.insert (0, "xdotool");
        juce::ChildProcess tool;
        // Fatal inside the lambda means that just the lambda returns; the test goes on and fails
        // at the final position.
        ASSERT_TRUE (tool.start (arguments));
        tool.waitForProcessToFinish (10000);
        // Lets the window handle each event before the next is sent.
        popup_test::pump (150);
    };
    xdotool ({"mousemove", juce::String (on_text.x), juce::String (on_text.y)});
    xdotool ({"mousedown", "1"});
    xdotool ({"mousemove", juce::String (on_text.x + 20), juce::String (on_text.y + 10)});
    // Both targets are absolute and reckoned from the first point, so the whole drag is 40 by 20,
    // not the sum of the two moves, 60 by 30.
    xdotool ({"mousemove", juce::String (on_text.x + 40), juce::String (on_text.y + 20)});
    xdotool ({"mouseup", "1"});
    EXPECT_TRUE (
        popup_test::pump_until ([&] { return p.getScreenPosition() == before + juce::Point<int> (40, 20); }, 2000))
        << p.getScreenPosition().toString();
}

// Opened on a screen 600 pixels high (a display of its own, in a second run of this test), the
// popup stays within it, SWITCH DEVICE and all.
TEST_F (Device_popup, on_a_screen_600_pixels_high_the_popup_fits_the_screen)
{
    const char* screen = std::getenv ("ORVN_TEST_SCREEN");
    // The outer run lacks this value and starts the same test again with it set; the inner run
    // finds it and goes on below, so there is no third.
    if (screen == nullptr || juce::String (screen) != "1024x600x24")
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        juce::ChildProcess inner;
        ASSERT_TRUE (inner.start (
            juce::StringArray{"env",
                              "ORVN_TEST_SCREEN=1024x600x24",
                              juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                              "--gtest_filter=" + juce::String (test->test_suite_name()) + "." + test->name()}));
        // Returns when the inner run has ended, so its whole output is there for the check.
        const auto output = inner.readAllProcessOutput();
        // The count matters: a filter that matched nothing would report 0 tests passed.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // At its usual height of 625 the popup would be 25 pixels too tall here; on a higher screen
    // the checks would prove nothing.
    ASSERT_EQ (area.getHeight(), 600);
    auto& p = make_popup();
    p.show();
    const auto bounds = p.getScreenBounds();
    EXPECT_TRUE (area.contains (bounds)) << bounds.toString() << " on " << area.toString();
    EXPECT_EQ (bounds.getCentre(), area.getCentre());
    for (auto* child : p.getChildren())
        EXPECT_TRUE (p.getLocalBounds().contains (child->getBounds()))
            << child->getName() << " " << child->getBounds().toString();
    // Fitting inside is not enough, as children could overlap: message, selector and button must
    // follow each other downwards.
    EXPECT_GE (p.getDeviceSelector().getY(), p.getMessageLabel().getBottom());
    EXPECT_GE (p.getSwitchButton().getY(), p.getDeviceSelector().getBottom());

    // What the screen shows: the popup's colour down to its last row, the button above it.
    const auto button = p.getSwitchButton().getScreenBounds();
    juce::Image shown;
    ASSERT_TRUE (popup_test::pump_until (
        [&]
        {
            // The last grab is kept outside the lambda, so the checks and the picture below use
            // the very image that passed.
            shown = popup_test::grab_screen();
            // The bottom is one past the last row, so this looks at the row just above the last, 5
            // pixels in from the left edge.
            return shown.isValid() &&
                   shown.getPixelAt (bounds.getX() + 5, bounds.getBottom() - 2).getARGB() == 0xff363636u;
        },
        10000));
    EXPECT_NE (shown.getPixelAt (button.getCentreX(), button.getCentreY()).getARGB(), 0xff363636u)
        << "the button is drawn";
    if (const char* shots = std::getenv ("ORVN_SCREENSHOT_DIR"); shots != nullptr && *shots != '\0')
    {
        juce::FileOutputStream out (juce::File (shots).getChildFile ("wait-for-device-popup-600.png"));
        // An existing file is opened for appending, so the old picture has to be cut off first.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shown, out);
    }
}

// The popup closes over the IN : OUT page once the device is back; the page shows again
// where the popup was, not pieces of the popup.
TEST_F (Device_popup, what_the_popup_covered_is_drawn_again_once_it_closes)
{
    popup_test::Page_services services (devices, alerts);
    popup_test::Quiet_timecode timecode;
    zk::Level_analyzer inputs, outputs;
    DeviceComponent page (services, timecode, inputs, outputs);
    // As the application does: events waiting in Xlib's queue reach the program's windows.
    const Xlib_queue_wakeup wakeup;
    page.setBounds (0, 0, 1400, 900);
    // Without a title bar the page's own coordinates equal those of the screen, which the pixel
    // comparison relies on.
    page.addToDesktop (0);
    page.setVisible (true);

    auto& p = make_popup();
    // As the application does: the popup goes once it is done.
    p.onDone = [this]
    {
        ++done;
        // Deleted by a later message, because onDone is called from within the popup and deleting
        // it there would destroy the object and this very callback while they run.
        juce::MessageManager::callAsync ([this] { popup.reset(); });
    };
    p.show();
    // Worked out while the popup exists; after it has closed, the reference must not be used.
    const auto covered = p.getScreenBounds().getIntersection (page.getScreenBounds());
    ASSERT_FALSE (covered.isEmpty());
    const auto inside = covered.reduced (60).getTopLeft();
    // The popup must first be seen on the screen, or a page that was never covered would pass as
    // drawn again.
    ASSERT_TRUE (popup_test::pump_until (
        [&]
        {
            const auto screen = popup_test::grab_screen();
            return screen.isValid() && screen.getPixelAt (inside.x, inside.y).getARGB() == 0xff363636u;
        },
        10000))
        << "the popup shows";

    type->facts.output_names.add ("Fake Out Z");
    type->facts.input_names.add ("Fake In Z");
    ASSERT_TRUE (popup_test::pump_until ([this] { return popup == nullptr; }, 5000));
    juce::Image screen;
    double differing = 1.0;
    const bool drawn_again = popup_test::pump_until (
        [&]
        {
            screen = popup_test::grab_screen();
            // Rendered anew in each round, so that a change in the page itself does not count as a
            // remnant of the popup.
            const auto expected = page.createComponentSnapshot (page.getLocalBounds());
            differing = popup_test::share_differing (screen, expected, covered);
            // Half a percent: if the whole 600 by 625 popup lay over the page, fewer than 1875 of
            // its 375000 pixels may differ.
            return differing < 0.005;
        },
        30000);
    // Written before the final check, so a failed run leaves its picture too; a null grab is not
    // written.
    if (const char* shots = std::getenv ("ORVN_SCREENSHOT_DIR"); shots != nullptr && *shots != '\0' && screen.isValid())
    {
        juce::FileOutputStream out (juce::File (shots).getChildFile ("in-out-after-the-popup.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (screen, out);
    }
    // The share comes from the last comparison, made after the time was up if the page never
    // matched.
    EXPECT_TRUE (drawn_again) << differing * 100.0 << " % of what the popup covered still differs from the page";
}
