#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_osc_client/ORVNOSCClient.h"

namespace orvn::remote
{
// The PLAYER page. Empty for now: it asks the renderer for nothing.
class ScaledPlayerComponent : public juce::Component
{
public:
    explicit ScaledPlayerComponent (orvn::ORVNOSCClient&) {}

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff323e44)); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledPlayerComponent)
};
} // namespace orvn::remote
