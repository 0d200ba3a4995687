#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_osc_client/ORVNOSCClient.h"

namespace orvn::remote
{
// The SCENE page. Empty for now: it asks the renderer for nothing.
class SceneComponent : public juce::Component
{
public:
    explicit SceneComponent (orvn::ORVNOSCClient&) {}

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff252525)); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneComponent)
};
} // namespace orvn::remote
