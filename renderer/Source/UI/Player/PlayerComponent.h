#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Application_services.h"
#include "UI/Player/Player_tab_host.h"
#include "UI/Player/PlaylistComponent.h"
#include "UI/Player/PlaylistListPanel.h"
#include "UI/Player/Playlist_read_ahead.h"
#include "UI/Player/TrackInfoPanel.h"
#include "UI/Player/TransportComponent.h"
#include "UI/Scene/PresetManager.h"
#include "orvn_ui/DrawableButtonAdapter.h"
#include "orvn_ui/Timer_while_showing.h"

class PlaylistPlayer;

// The PLAYER page: the playlist browser, the playlist table, the TRACK INFO panel and the
// transport bar, the decoded timecode and the TC button that makes the player chase it. It
// reads and writes the playlist files the browser's preset bar names; a file that cannot be
// read or written changes neither the playlist in use nor the remembered playlist.
class PlayerComponent : public juce::Component, public PresetManagerListener, public juce::Button::Listener
{
public:
    PlayerComponent (Application_services& application,
                     Player_tab_host& host,
                     PresetManager::Revealer reveal = PresetManager::revealInFileBrowser);
    ~PlayerComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // The timecode label and what chasing disables; every 33 ms while the page is on screen.
    void poll();
    void buttonClicked (juce::Button*) override {}

    bool selectedPresetChanged (const juce::File& file, const juce::String& name) override;
    void savePreset (const juce::File& file, const juce::String& name) override;
    // The playlist of the last session is parsed off the message thread: a long one would keep
    // the program from answering while it starts.
    void readAhead (const juce::File& file, std::function<void()> ready) override;

    // The timecode label's text: the last timecode read, its frame rate and the speed.
    juce::String timecodeText() const;
    // The playlist file last read or written; none before.
    const juce::File& getPlaylistFile() const { return playlistFile; }

    TransportComponent& getTransport() { return *transport; }
    PlaylistComponent& getPlaylist() { return *playlist; }
    DrawableButtonAdapter& getTcLockButton() { return *tcLockButton; }
    juce::Label& getTimecodeLabel() { return *timecodeLabel; }
    PlaylistListPanel& getPlaylistListPanel() { return *playlistListPanel; }
    TrackInfoPanel& getTrackInfoPanel() { return *trackInfoPanel; }

private:
    void rememberPlaylist (const juce::File& file);

    Application_services& application;
    PlaylistPlayer& player;
    juce::StretchableLayoutManager layout;
    juce::File playlistFile;

    std::unique_ptr<TransportComponent> transport;
    std::unique_ptr<PlaylistComponent> playlist;
    std::unique_ptr<DrawableButtonAdapter> tcLockButton;
    std::unique_ptr<juce::Label> timecodeLabel;
    std::unique_ptr<PlaylistListPanel> playlistListPanel;
    std::unique_ptr<TrackInfoPanel> trackInfoPanel;
    std::unique_ptr<juce::StretchableLayoutResizerBar> leftResizer;
    std::unique_ptr<juce::StretchableLayoutResizerBar> rightResizer;
    std::unique_ptr<Playlist_read_ahead> readingAhead;
    // What was read ahead, for the load that follows at once.
    std::optional<std::pair<juce::File, Playlist_read_ahead::Read>> readAheadResult;
    // Last: it goes first, before what it reads.
    Timer_while_showing polling{*this, [this] { poll(); }, 33};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerComponent)
};
