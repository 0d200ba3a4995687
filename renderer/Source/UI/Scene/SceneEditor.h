#pragma once

#include <gen-cpp/orvane_types.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_math/Vec.h"

// The scene view of the SCENE page. Until it draws, it keeps the setup it was last given.
class SceneEditor : public juce::Component
{
public:
    // Message thread. A setup without its speaker and subwoofer groups is refused.
    void set_speaker_setup (const zk::orvane::model::Speaker_setup& setup, const zk::math::Vec3f& listener);

    const zk::orvane::model::Speaker_setup& shown_setup() const { return setup; }
    zk::math::Vec3f shown_listener() const { return listener; }
    int setups_received() const { return received; }

private:
    zk::orvane::model::Speaker_setup setup;
    zk::math::Vec3f listener{};
    int received = 0;
};
