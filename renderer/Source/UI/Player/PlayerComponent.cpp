#include "PlayerComponent.h"

#include "DSP/Player/Playlist_file.h"
#include "zk_utils/AppProperties.h"

#include <iostream>

namespace
{
// Until the page has its playlist browser, the playlist opened last is shown again.
Playlist lastOpenedPlaylist()
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    const auto path = settings != nullptr ? settings->getValue ("lastOpenedPlaylist") : juce::String();
    if (!juce::File::isAbsolutePath (path))
        return {};
    auto read = zk::read_playlist_file (juce::File (path));
    if (read.failure.isNotEmpty())
        std::clog << "Playlist " << path << " not read: " << read.failure << std::endl;
    return read.playlist;
}
} // namespace

PlayerComponent::PlayerComponent (OrvaneAudioProcessor& processor_) : processor (processor_)
{
    transport = std::make_unique<TransportComponent> (processor);
    addAndMakeVisible (*transport);
    playlist = std::make_unique<PlaylistComponent> (processor);
    addAndMakeVisible (*playlist);
    if (const auto items = lastOpenedPlaylist(); !items.empty())
        playlist->loadItems (items);
    setSize (1400, 800);
}

PlayerComponent::~PlayerComponent()
{
    playlist.reset();
    transport.reset();
}

void PlayerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
}

void PlayerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    transport->setBounds (0, h - 280, w, 280);
    playlist->setBounds (300, 0, w - 600, h - 280);
}
