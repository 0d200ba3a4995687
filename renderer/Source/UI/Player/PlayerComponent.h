#pragma once

#include <memory>

#include "UI/Player/PlaylistComponent.h"
#include "UI/Player/TransportComponent.h"
#include "UI/Stub_page.h"

class OrvaneAudioProcessor;

// The PLAYER page: the playlist table above the transport bar.
class PlayerComponent : public Stub_page
{
public:
    explicit PlayerComponent (OrvaneAudioProcessor& processor);
    ~PlayerComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    PlaylistComponent& getPlaylist() { return *playlist; }
    TransportComponent& getTransport() { return *transport; }

private:
    OrvaneAudioProcessor& processor;
    std::unique_ptr<TransportComponent> transport;
    std::unique_ptr<PlaylistComponent> playlist;
};
