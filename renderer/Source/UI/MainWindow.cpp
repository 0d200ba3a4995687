#include "MainWindow.h"

#include <algorithm>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "MainComponent.h"
#include "ScalingWrapper.h"
#include "Status_line.h"
#include "Status_line_fit.h"
#include "Window_bounds.h"
#include "zk_utils/AppProperties.h"

namespace
{
std::unique_ptr<juce::Drawable> make_expand_icon()
{
    // An arrow to the upper-right corner of a 14-unit square, and the same turned by half a
    // turn about the square's centre, to the lower-left corner.
    juce::Path arrow;
    arrow.startNewSubPath (8.0f, 0.0f);
    arrow.lineTo (14.0f, 0.0f);
    arrow.lineTo (14.0f, 6.0f);
    arrow.lineTo (11.8f, 3.8f);
    arrow.lineTo (8.8f, 6.8f);
    arrow.lineTo (7.2f, 5.2f);
    arrow.lineTo (10.2f, 2.2f);
    arrow.closeSubPath();
    juce::Path path (arrow);
    path.addPath (arrow, juce::AffineTransform (-1.0f, 0.0f, 14.0f, 0.0f, -1.0f, 14.0f));
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (path);
    icon->setFill (juce::Colour (0xff1a1a1a));
    return icon;
}

zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}
} // namespace

MainWindow::MainWindow (const juce::String& name,
                        Main_window_host& host_,
                        OrvaneAudioProcessor& processor_,
                        juce::AudioDeviceManager& devices_)
    : juce::DocumentWindow (name, juce::Colour (0xffdc143c), juce::DocumentWindow::allButtons, true), host (host_),
      processor (processor_), devices (devices_)
{
    setUsingNativeTitleBar (false);
    // Window controls on the left, as the title's status text is laid out around them.
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, true);

    // The title bar's height first, so the window fits the content below it.
    setTitleBarHeight (50);
    auto* wrapper = new ScalingWrapper (std::make_unique<MainComponent> (host, processor));
    content = wrapper;
    setContentNonOwned (wrapper, true);
    setVisible (true);
    setResizeLimits (window_bounds::min_width, window_bounds::min_height, 10000, 10000);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    restore_bounds();

    fullscreenToggle.setImages (make_expand_icon().get());
    fullscreenToggle.setTooltip (juce::translate ("toggle kiosk mode"));
    fullscreenToggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff575757));
    fullscreenToggle.addListener (this);
    Component::addAndMakeVisible (fullscreenToggle);
}

MainWindow::~MainWindow()
{
    stopTimer();
    fullscreenToggle.removeListener (this);
    clearContentComponent();
    delete content.getComponent();
}

ScalingWrapper* MainWindow::getContent() const
{
    return content.getComponent();
}

MainComponent* MainWindow::getMainComponent() const
{
    if (auto* wrapper = content.getComponent())
        return dynamic_cast<MainComponent*> (&wrapper->getMainComponent());
    return nullptr;
}

void MainWindow::restore_bounds()
{
    const auto stored = settings().getValue ("main_window_bounds", getBounds().toString());
    const auto bounds = window_bounds::parse (stored);
    if (!bounds)
        return;
    std::vector<window_bounds::Display_area> displays;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        displays.push_back ({display.totalArea, display.userArea});
    setBounds (window_bounds::fit_to_displays (*bounds, displays));
}

void MainWindow::show_speaker_setup()
{
    if (auto* main = getMainComponent())
        main->notifysetupChanged();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    show_status();
    // The content, laid out just now, has its info button in the lower-left corner: the
    // toggle goes right above it, centred on it and no wider, so that at every scale of the
    // content it stays in the same corner without covering it.
    auto* main = getMainComponent();
    if (main == nullptr)
        return;
    auto& info = main->getInfoButton();
    const auto below = getLocalArea (&info, info.getLocalBounds());
    const auto side = std::min (24, below.getWidth());
    const auto gap = std::max (2, side / 3);
    fullscreenToggle.setBounds (below.getCentreX() - side / 2, below.getY() - gap - side, side, side);
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && isInKioskMode())
    {
        setKioskMode (false);
        return true;
    }
    // Focus only: brought to the front, the opaque content would cover the kiosk toggle,
    // the one way out of kiosk mode with the mouse.
    if (auto* wrapper = content.getComponent())
        wrapper->grabKeyboardFocus();
    return true;
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void MainWindow::buttonClicked (juce::Button* button)
{
    if (button == &fullscreenToggle)
        setKioskMode (!isInKioskMode());
}

bool MainWindow::isInKioskMode() const
{
    return juce::Desktop::getInstance().getKioskModeComponent() == this;
}

void MainWindow::setKioskMode (bool on)
{
    if (on == isInKioskMode())
        return;
    auto& desktop = juce::Desktop::getInstance();
    if (on)
    {
        boundsBeforeKiosk = getBounds();
        desktop.setKioskModeComponent (this, false);
    }
    else
    {
        desktop.setKioskModeComponent (nullptr);
    }
}

juce::Rectangle<int> MainWindow::getNormalBounds() const
{
    return isInKioskMode() ? boundsBeforeKiosk : getBounds();
}

void MainWindow::mouseDown (const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
    {
        juce::DocumentWindow::mouseDown (event);
        return;
    }
    if (event.getPosition().y >= getTitleBarHeight())
        return;
    juce::PopupMenu menu;
    auto& menus = host.menus();
    const auto names = menus.getMenuBarNames();
    for (int i = 0; i < names.size(); ++i)
        menu.addSubMenu (names[i], menus.getMenuForIndex (i, names[i]));
    // Opens where the title was clicked: the window's own area would put it at its far corner.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
        juce::Rectangle<int>().withPosition (event.getScreenPosition())));
}

void MainWindow::timerCallback()
{
    Status_values values;
    values.preset = settings().getValue ("presetName", "* CURRENT *");
    values.dropouts = host.dropouts_since_device_change (std::max (0, devices.getXRunCount()));
    values.timecode = processor.player.ltcState.load().timecode.toString();
    values.addresses = ipv4_address_list();
    values.cpu = devices.getCpuUsage();
    values.has_device = host.has_audio_device();
    status = values;
    show_status();
}

void MainWindow::show_status()
{
    if (!status)
        return;
    // The title's text starts right of the three window buttons and keeps clear of the
    // right edge, as the title bar draws it.
    const auto height = getTitleBarHeight();
    const auto room = static_cast<float> (getWidth() - 3 * height - 25);
    setName (fit_status_line (*status,
                              room,
                              static_cast<float> (height),
                              [height] (const juce::String& part) { return title_text_width (part, height); }));
}
