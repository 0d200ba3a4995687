#pragma once

#include <gen-cpp/orvane_types.h>

#include "UI/Application_services.h"
#include "UI/Stub_page.h"

class OrvaneAudioProcessor;

// The SPEAKERS page: the speaker setup editor. Until it has its table it keeps the setup
// it was last given.
class SetupComponent : public Stub_page
{
public:
    SetupComponent (Application_services& application, OrvaneAudioProcessor& processor);

    // Message thread.
    void setSpeakerSetup (const zk::orvane::model::Speaker_setup& setup);

    const zk::orvane::model::Speaker_setup& shown_setup() const { return setup; }
    int setups_received() const { return received; }

private:
    [[maybe_unused]] Application_services& application;
    [[maybe_unused]] OrvaneAudioProcessor& processor;
    zk::orvane::model::Speaker_setup setup;
    int received = 0;
};
