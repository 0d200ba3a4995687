#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Player/PlaylistListboxModel.h"
#include "Player/PlaylistTableListBox.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/DrawableButtonAdapter.h"
#include "orvn_ui/Window_keys.h"

namespace orvn::remote
{
// The PLAYER page: shows the renderer's playlist player as its last state reply says and
// turns clicks and keys into commands at once. It asks for the state every 40 ms while it
// shows and is disabled while no reply came for a second. Its keys (Space, the arrows) are
// heard by the whole window while the page shows, wherever the keyboard focus is.
class PlayerComponent : public juce::Component,
                        public juce::Timer,
                        private juce::KeyListener,
                        public orvn::ORVNOSCClient::Listener,
                        public juce::Button::Listener,
                        public juce::Slider::Listener
{
public:
    explicit PlayerComponent (orvn::ORVNOSCClient& client);
    ~PlayerComponent() override;

    void playerStateReceived (const orvn::PlayerState&) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;

    // Makes a row the renderer's current track and plays it.
    void startRow (int row);

    const std::vector<orvn::PlaylistEntry>& getEntries() const { return entries; }
    PlaylistListboxModel& getModel() { return *model; }
    DrawableButtonAdapter& getTcLockButton() { return *tcLockButton; }
    juce::Slider& getLtcChannelSlider() { return *ltcChannelSlider; }
    juce::Slider& getPositionSlider() { return *positionSlider; }
    juce::Label& getTimeLabel() { return *timeLabel; }
    juce::Label& getTrackNameLabel() { return *trackNameLabel; }
    DrawableButtonAdapter& getPreviousButton() { return *previousButton; }
    DrawableButtonAdapter& getPlayPauseButton() { return *playPauseButton; }
    DrawableButtonAdapter& getStopButton() { return *stopButton; }
    DrawableButtonAdapter& getNextButton() { return *nextButton; }
    DrawableButtonAdapter& getRandomButton() { return *randomButton; }
    DrawableButtonAdapter& getRepeatButton() { return *repeatButton; }
    PlaylistTableListBox& getPlaylistTable() { return *playlistTable; }
    juce::Label& getRemainingLabel() { return *remainingLabel; }
    juce::Label& getTimecodeLabel() { return *timecodeLabel; }

private:
    // A key of the window that no focused component took.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    juce::Button* buttonForKey (const juce::KeyPress&) const;
    void sendSwitch (const char* address, bool on);
    void showCurrentEntry (const orvn::PlaylistEntry& entry, double position);
    // An empty playlist: no name, both times and the bar at 0.
    void showNoEntry();

    std::vector<orvn::PlaylistEntry> entries;
    std::unique_ptr<PlaylistListboxModel> model;
    orvn::ORVNOSCClient& client;
    double lastStateTime = 0;
    Window_keys windowKeys{*this};

    std::unique_ptr<DrawableButtonAdapter> tcLockButton;
    std::unique_ptr<juce::Slider> ltcChannelSlider;
    std::unique_ptr<juce::Slider> positionSlider;
    std::unique_ptr<juce::Label> timeLabel;
    std::unique_ptr<juce::Label> trackNameLabel;
    std::unique_ptr<DrawableButtonAdapter> previousButton;
    std::unique_ptr<DrawableButtonAdapter> playPauseButton;
    std::unique_ptr<DrawableButtonAdapter> stopButton;
    std::unique_ptr<DrawableButtonAdapter> nextButton;
    std::unique_ptr<DrawableButtonAdapter> randomButton;
    std::unique_ptr<DrawableButtonAdapter> repeatButton;
    std::unique_ptr<PlaylistTableListBox> playlistTable;
    std::unique_ptr<juce::Label> remainingLabel;
    std::unique_ptr<juce::Label> timecodeLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerComponent)
};
} // namespace orvn::remote
