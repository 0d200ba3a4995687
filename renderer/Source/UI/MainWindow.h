#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Main_window_host.h"
#include "Status_line.h"

class MainComponent;
class OrvaneAudioProcessor;
class ScalingWrapper;

// The one main window: the main component through its scaling wrapper, the status line
// as title, and the kiosk-mode toggle in the lower-left corner, above the info button.
class MainWindow : public juce::DocumentWindow, public juce::Button::Listener, public juce::Timer
{
public:
    MainWindow (const juce::String& name,
                Main_window_host& host,
                OrvaneAudioProcessor& processor,
                juce::AudioDeviceManager& devices);
    ~MainWindow() override;

    void resized() override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    bool keyPressed (const juce::KeyPress& key) override;
    void closeButtonPressed() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    // Linux has no global menu bar: the title bar's context menu shows the menus. A left
    // press starts a drag of the window, as it has no frame from the window manager.
    void mouseDown (const juce::MouseEvent& event) override;

    // The bounds to store: those before kiosk mode while it is on.
    juce::Rectangle<int> getNormalBounds() const;
    bool isInKioskMode() const;
    void setKioskMode (bool on);

    // Has the pages show the speaker setup the renderer holds now.
    void show_speaker_setup();

    ScalingWrapper* getContent() const;
    MainComponent* getMainComponent() const;

private:
    void restore_bounds();
    // The status as title, fitted to the title bar's width.
    void show_status();

    Main_window_host& host;
    OrvaneAudioProcessor& processor;
    juce::AudioDeviceManager& devices;
    juce::Component::SafePointer<ScalingWrapper> content;
    juce::Rectangle<int> boundsBeforeKiosk;
    std::optional<Status_values> status;
    juce::DrawableButton fullscreenToggle{"fullscreen_toggle", juce::DrawableButton::ImageOnButtonBackground};
};
