#pragma once

#include "UI/Stub_page.h"

class OrvaneAudioProcessor;

// The PLAYER page: the playlist player.
class PlayerComponent : public Stub_page
{
public:
    explicit PlayerComponent (OrvaneAudioProcessor& processor);

private:
    [[maybe_unused]] OrvaneAudioProcessor& processor;
};
