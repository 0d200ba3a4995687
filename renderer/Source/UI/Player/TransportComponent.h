#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_ui/DrawableButtonAdapter.h"
#include "orvn_ui/Timer_while_showing.h"
#include "orvn_ui/Window_keys.h"

class OrvaneAudioProcessor;
class PlaylistPlayer;

// The transport bar of the PLAYER page: the open file's name, a position bar with the
// elapsed and remaining time, the previous, play/pause, stop and next buttons, and the
// random, repeat and single-track toggles, which share the playlist player's switches. It
// polls the player every 33 ms and keeps no playback state of its own. Message thread only.
class TransportComponent : public juce::Component,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           private juce::KeyListener
{
public:
    explicit TransportComponent (OrvaneAudioProcessor& processor);
    explicit TransportComponent (PlaylistPlayer& player);
    ~TransportComponent() override;

    // The right part of the track name's row, which the page gives its timecode display.
    static constexpr int timecodeWidth = 680;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    // Shows what the player does now; every 33 ms while the bar is on screen.
    void poll();
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void parentHierarchyChanged() override;

    // The button a key stands for: Left and rewind, Space and play, stop, Right and fast
    // forward; null for any other key.
    juce::Button* buttonForKey (const juce::KeyPress& key) const;

    PlaylistPlayer& playlistPlayer;

    std::unique_ptr<juce::Slider> positionSlider;
    std::unique_ptr<juce::Label> timeLabel;
    std::unique_ptr<juce::Label> trackNameLabel;
    std::unique_ptr<DrawableButtonAdapter> previousButton;
    std::unique_ptr<DrawableButtonAdapter> playPauseButton;
    std::unique_ptr<DrawableButtonAdapter> stopButton;
    std::unique_ptr<DrawableButtonAdapter> nextButton;
    std::unique_ptr<DrawableButtonAdapter> randomButton;
    std::unique_ptr<DrawableButtonAdapter> repeatButton;
    std::unique_ptr<DrawableButtonAdapter> singleTrackButton;
    std::unique_ptr<juce::Label> remainingLabel;

private:
    // The keys are taken as they are pressed, from the window, unless a component in
    // focus (a text being typed) takes them first.
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

    Window_keys windowKeys{*this};
    // Last: it goes first, before what it reads.
    Timer_while_showing polling{*this, [this] { poll(); }, 33};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportComponent)
};
