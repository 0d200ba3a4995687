#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Player/PlayerComponent.h"
#include "orvn_osc_client/ORVNOSCClient.h"

namespace orvn::remote
{
// The PLAYER page: the player laid out 1480 wide, scaled down to fit a narrower page.
class ScaledPlayerComponent : public juce::Component
{
public:
    static constexpr int layoutWidth = 1480;

    explicit ScaledPlayerComponent (orvn::ORVNOSCClient& client);

    void paint (juce::Graphics& g) override;
    void resized() override;

    PlayerComponent& getPlayer() { return *player; }

private:
    std::unique_ptr<PlayerComponent> player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledPlayerComponent)
};
} // namespace orvn::remote
