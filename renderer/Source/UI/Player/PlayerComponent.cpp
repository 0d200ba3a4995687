/*
 * Builds the player page and carries playlists between files, the table and the player. A load
 * takes the result of a read-ahead if there is one for that file, or else reads the file on the
 * spot, then fills the table and remembers the path. A save writes the player's own playlist and
 * remembers the path in the same way. The TC button shares its state with the player, and a
 * regular poll shows the timecode and locks the transport and the table while the button is on.
 */
#include "PlayerComponent.h"

#include "DSP/Player/PlaylistPlayer.h"
#include "DSP/Player/Playlist_file.h"
#include "orvn_ui/Player_icons.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

namespace
{
zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

constexpr int transportHeight = 280;
constexpr int sidePanelWidth = 300;
} // namespace

PlayerComponent::PlayerComponent (Application_services& application_,
                                  Player_tab_host& host,
                                  PresetManager::Revealer reveal)
    : application (application_), player (host.playlist_player())
{
    transport = std::make_unique<TransportComponent> (player);
    addAndMakeVisible (*transport);
    // The table's "Open Containing Folder" goes where the browser's goes, and fails as it does.
    playlist = std::make_unique<PlaylistComponent> (player, application.alerts(), reveal);
    addAndMakeVisible (*playlist);

    tcLockButton = std::make_unique<DrawableButtonAdapter> ("new button", juce::DrawableButton::ImageFitted);
    tcLockButton->setButtonText (TRANS ("TC"));
    tcLockButton->addListener (this);
    addAndMakeVisible (*tcLockButton);

    // The text only fills the label until the first poll replaces it.
    timecodeLabel = std::make_unique<juce::Label> ("new label", TRANS ("10:99:22:999@30.000 X 1.0"));
    timecodeLabel->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 34.0f, juce::Font::plain)
                                .withTypefaceStyle ("Regular"));
    timecodeLabel->setJustificationType (juce::Justification::centred);
    timecodeLabel->setEditable (false, false, false);
    timecodeLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (*timecodeLabel);

    playlistListPanel = std::make_unique<PlaylistListPanel> (*this, application.alerts(), std::move (reveal));
    addAndMakeVisible (*playlistListPanel);

    trackInfoPanel = std::make_unique<TrackInfoPanel> (application.quitBlockers(), application.alerts());
    addAndMakeVisible (*trackInfoPanel);
    // The numbers 1 and 3 are the bars' places in the `columns` array in resized() and in the item
    // layouts below; all three must agree.
    leftResizer = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*leftResizer);
    rightResizer = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 3, true);
    addAndMakeVisible (*rightResizer);

    const auto open = orvn::player_icons::drawable ("padlock_open.svg");
    const auto closed = orvn::player_icons::drawable ("padlock_closed.svg");
    tcLockButton->setImages (
        open.get(), closed.get(), juce::Colours::white, juce::Colours::white, true, false, true, false);
    tcLockButton->setClickingTogglesState (true);
    // The button, OSC control and the player share one state; the player read the stored one.
    tcLockButton->getToggleStateValue().referTo (player.tcLockValue);

    // The sizes are minimum, maximum and preferred; negative ones are fractions of the total
    // width. The side panels range from 300 to 500 pixels, and the table asks for everything but
    // is held to 80 percent. At a width of 1400 it starts with 1400 - 2 * 300 - 2 * 2 = 796.
    layout.setItemLayout (0, 300, 500, 300);
    layout.setItemLayout (1, 2, 2, 2);
    layout.setItemLayout (2, 300, -0.8, -1);
    layout.setItemLayout (3, 2, 2, 2);
    layout.setItemLayout (4, 300, 500, 300);

    // The panel goes first when the page goes: an edit the table ends then reaches no panel.
    playlist->onItemSelected = [this] (const PlaylistItem& item)
    {
        if (trackInfoPanel != nullptr)
            trackInfoPanel->setCurrentFile (item.audioFile);
    };

    // Runs resized(), which uses every child, so it comes after all of them are made.
    setSize (1400, 800);
}

PlayerComponent::~PlayerComponent()
{
    // A pending read goes first, as its callback uses this page.
    readingAhead = nullptr;
    rightResizer = nullptr;
    leftResizer = nullptr;
    trackInfoPanel = nullptr;
    playlistListPanel = nullptr;
    timecodeLabel = nullptr;
    tcLockButton = nullptr;
    playlist = nullptr;
    transport = nullptr;
}

void PlayerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
}

void PlayerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int upper = h - transportHeight;
    transport->setBounds (0, upper, w, transportHeight);
    // In the transport's name row, in the part it leaves for them.
    const int timecodeLeft = w - TransportComponent::timecodeWidth;
    // The button covers 30 to 80 from the left edge of the timecode part, the label starts at 80,
    // and its width leaves 50 pixels free on the right.
    tcLockButton->setBounds (timecodeLeft + 30, h - 230, 50, 50);
    timecodeLabel->setBounds (timecodeLeft + 80, h - 230, TransportComponent::timecodeWidth - 130, 50);

    playlistListPanel->setBounds (0, 0, sidePanelWidth, upper);
    playlist->setBounds (sidePanelWidth, 0, w - 2 * sidePanelWidth, upper);
    trackInfoPanel->setBounds (w - sidePanelWidth, 0, sidePanelWidth, upper);
    leftResizer->setBounds (w / 2 - 390, 0, 16, upper);
    rightResizer->setBounds (w / 2 + 390, 0, 16, upper);

    juce::Component* columns[] = {
        playlistListPanel.get(), leftResizer.get(), playlist.get(), rightResizer.get(), trackInfoPanel.get()};
    // Has the last word on the five columns, replacing the bounds set above. The layout manager
    // keeps the sizes the user drags, so a later resized() does not undo them.
    layout.layOutComponents (columns, 5, 0, 0, w, upper, false, true);
}

juce::String PlayerComponent::timecodeText() const
{
    // Loaded once, so that timecode, rate and speed come from the same reading.
    const auto state = player.ltcState.load();
    return state.timecode.toString() + "@" + juce::String (state.frame_rate, 3) + " X " + juce::String (state.speed, 1);
}

void PlayerComponent::poll()
{
    timecodeLabel->setText (timecodeText(), juce::dontSendNotification);
    // While the player chases timecode neither the transport nor the table may move it.
    const bool chasing = tcLockButton->getToggleState();
    // Set on every poll and not on a click, because the shared state can also change without the
    // button being pressed.
    transport->setEnabled (!chasing);
    playlist->setEnabled (!chasing);
}

// Called only after a successful read or write, so the settings name a file that worked.
// savePreset falls back on playlistFile when a write fails.
void PlayerComponent::rememberPlaylist (const juce::File& file)
{
    playlistFile = file;
    settings().setValue (zk::settings_keys::last_opened_playlist, file.getFullPathName());
    settings().saveIfNeeded();
}

bool PlayerComponent::selectedPresetChanged (const juce::File& file, const juce::String& name)
{
    std::optional<Playlist_read_ahead::Read> readAhead;
    // A result for another file is not used; the playlist is then read here, on the calling
    // thread.
    if (readAheadResult.has_value() && readAheadResult->first == file)
        readAhead = std::move (readAheadResult->second);
    // Dropped whether it was used or not, so that no later load can pick up outdated contents.
    readAheadResult.reset();
    auto read = readAhead.has_value() ? std::move (readAhead->read) : zk::read_playlist_file (file);
    // Leaves before the table is touched, so the playlist in use stays.
    if (read.failure.isNotEmpty())
    {
        application.alerts().show_warning (TRANS ("Playlist not loaded"),
                                           TRANS ("Could not read playlist") + " " + name + ": " + read.failure);
        return false;
    }
    // Still true after the move above, since moving from a member does not empty the optional.
    // Only a read-ahead brings prepared data, which the table can take over with the playlist.
    if (readAhead.has_value())
        playlist->loadItems (std::move (read.playlist), std::move (readAhead->prepared));
    else
        playlist->loadItems (read.playlist);
    rememberPlaylist (file);
    return true;
}

void PlayerComponent::readAhead (const juce::File& file, std::function<void()> ready)
{
    // Replaces a read still pending from an earlier call.
    readingAhead = std::make_unique<Playlist_read_ahead> (
        file,
        [this, ready] (const juce::File& readFile, Playlist_read_ahead::Read read)
        {
            // The result exists only while ready() runs: a load of this file made from there finds
            // it in selectedPresetChanged, and whatever is left is cleared right after.
            readAheadResult.emplace (readFile, std::move (read));
            ready();
            readAheadResult.reset();
            // Deletes the object whose callback is running, so it must stay the last statement:
            // nothing captured may be used after it.
            readingAhead = nullptr;
        });
}

void PlayerComponent::savePreset (const juce::File& file, const juce::String& name)
{
    // The player's order (by start), not the table's rows.
    const auto failure = zk::write_playlist_file (file, player.getPlaylist());
    if (failure.isNotEmpty())
    {
        // Puts the preset bar back on the playlist last read or written, so that it does not go on
        // naming a file that was not saved. Before any such playlist this is an empty file.
        playlistListPanel->getPresetManager().currentPresetFile = playlistFile;
        application.alerts().show_warning (TRANS ("Playlist not saved"),
                                           TRANS ("Could not save playlist") + " " + name + ": " + failure);
        return;
    }
    rememberPlaylist (file);
}
