#pragma once

#include "UI/Application_services.h"
#include "UI/Stub_page.h"

class OrvaneAudioProcessor;

namespace orvn
{
class ORVNOSCClient;
}

// The PRESETS page: the settings presets grid and the bar that saves and reveals them.
class PresetsWithManagementComponent : public Stub_page
{
public:
    PresetsWithManagementComponent (Application_services& application,
                                    OrvaneAudioProcessor& processor,
                                    orvn::ORVNOSCClient& client);

private:
    [[maybe_unused]] Application_services& application;
    [[maybe_unused]] OrvaneAudioProcessor& processor;
    [[maybe_unused]] orvn::ORVNOSCClient& client;
};
