#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Setup/SetupComponent.h"
#include "common/Recorded_alerts.h"
#include "orvn_model/Model_serialisation.h"
#include "setup/Setup_builders.h"

// Stand-ins for what the SPEAKERS page talks to: a renderer that takes any setup, an
// application that records what it applies, a file chooser that hands in a named file.
namespace setup_test
{
struct Quiet_handler : Scene_editor_handler
{
    void write_locked_call (const std::function<void()>& fn) override { fn(); }
    void read_locked_call (const std::function<void()>& fn) override { fn(); }
    void for_each_source (const std::function<bool (const model::Source&)>&) override {}
    zk::math::Matrix44f get_source_transform() const override { return {}; }
};

// A renderer that takes whatever it is given.
struct Recording_renderer : Setup_renderer
{
    model::Speaker_setup applied = model::Speaker_setup();
    // What it shows for display, when that differs (a binaural setup's virtual speakers).
    std::optional<model::Speaker_setup> display;
    Quiet_handler handler;
    bool restarting = false;

    model::Speaker_setup applied_setup (bool for_display) const override
    {
        return for_display && display ? *display : applied;
    }
    zk::math::Vec3f listener_point() const override { return {}; }
    std::string state_bytes() override { return model::to_string (applied); }
    bool restart_pending() const override { return restarting; }
    Scene_editor_handler& scene_handler() override { return handler; }
};

struct Recording_application : Application_services
{
    explicit Recording_application (Recording_renderer& renderer) : renderer (renderer) {}
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return recorded; }
    void setSpeakerSetup (const model::Speaker_setup& setup) override
    {
        applied.push_back (setup);
        renderer.applied = setup;
    }

    Recording_renderer& renderer;
    Recorded_alerts recorded;
    std::vector<model::Speaker_setup> applied;
};

// Hands the panel the file a test names; an invalid file stands for a cancelled dialog.
struct Handed_file_chooser : Setup_file_chooser
{
    juce::File next;
    int asked = 0;
    bool for_saving = false;
    juce::String title, pattern;
    juce::File start;

    void choose (bool saving,
                 const juce::String& title_,
                 const juce::File& start_,
                 const juce::String& pattern_,
                 std::function<void (const juce::File&)> chosen) override
    {
        ++asked;
        for_saving = saving;
        title = title_;
        start = start_;
        pattern = pattern_;
        if (next != juce::File())
            chosen (next);
    }
};

} // namespace setup_test
