#pragma once

#include <memory>

#include "UI/Application_services.h"
#include "UI/Engine/IOMeterComponent.h"
#include "UI/Stub_page.h"

class OrvaneAudioProcessor;

// The IN : OUT page: audio device, level meters and timecode monitor.
class DeviceComponent : public Stub_page
{
public:
    DeviceComponent (Application_services& application, OrvaneAudioProcessor& processor);

    void resized() override;

    // Repainted by the main component after a speaker setup change.
    IOMeterComponent& getIOMeters() { return *ioMeters; }

private:
    [[maybe_unused]] Application_services& application;
    std::unique_ptr<IOMeterComponent> ioMeters;
};
