/*
 * Lets the scene tests run a SceneEditor without a processor, a settings file or a message loop.
 * Recording_handler supplies the sources the editor polls, and Memory_settings stands in for its
 * store. The free functions press buttons, fire the timer and paint synchronously, so a test can
 * check the result on the next line.
 */
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvn_scene_view/SceneEditor.h"

namespace scene_test
{
using Source = zk::orvane::model::Source;

// Owns a vector of sources like the processor owns its slots, and counts the polls.
class Recording_handler : public Scene_editor_handler
{
public:
    // Takes no lock and runs fn at once on the calling thread; tests likewise change the public
    // sources directly between ticks.
    void write_locked_call (const std::function<void()>& fn) override { fn(); }
    void read_locked_call (const std::function<void()>& fn) override
    {
        // Counts locked reads, not sources, so a tick that looks at three sources in one read adds
        // one.
        ++reads;
        fn();
    }
    void for_each_source (const std::function<bool (const Source&)>& fn) override
    {
        // A source with a negative channel is passed over without calling fn, and the first false
        // from fn ends the walk.
        for (const auto& source : sources)
            if (source.channel >= 0 && !fn (source))
                return;
    }
    Matrix44f get_source_transform() const override { return transform; }

    std::vector<Source> sources;
    Matrix44f transform;
    int reads = 0;
};

// Starts with green 0 and gain 1, so the poll tests' new value of 0.5 is a real change for either
// field.
inline Source make_source (const std::string& name, int channel, double x, double y, double z)
{
    Source source;
    source.__set_name (name);
    source.__set_channel (channel);
    zk::orvane::model::Position position;
    position.__set_x (x);
    position.__set_y (y);
    position.__set_z (z);
    source.__set_position (position);
    zk::orvane::model::Colour colour;
    colour.__set_red (1.0);
    colour.__set_green (0.0);
    colour.__set_blue (1.0);
    source.__set_colour (colour);
    source.__set_gain (1.0);
    return source;
}

// Settings in memory that remember the order of their writes.
class Memory_settings : public Scene_view_settings
{
public:
    double get_double (const char* key, double fallback) override
    {
        // Uses find because operator[] would add the missing key with a zero and lose the
        // fallback.
        const auto found = numbers.find (key);
        return found != numbers.end() ? found->second : fallback;
    }
    bool get_bool (const char* key, bool fallback) override
    {
        const auto found = flags.find (key);
        return found != flags.end() ? found->second : fallback;
    }
    void set_double (const char* key, double value) override
    {
        numbers[key] = value;
        // Both setters append to one list, so it holds the order across doubles and flags, and a
        // key written twice appears twice.
        written.push_back (key);
    }
    void set_bool (const char* key, bool value) override
    {
        flags[key] = value;
        written.push_back (key);
    }

    std::map<std::string, double> numbers;
    std::map<std::string, bool> flags;
    std::vector<std::string> written;
};

// Looks at direct children only and takes the first whose text matches exactly. A missing button
// throws with its name, so callers get a reference they need not check.
inline juce::Button& find_button (SceneEditor& editor, const juce::String& text)
{
    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return *button;
    throw std::runtime_error ("no button " + text.toStdString());
}

// What a click does, without waiting for the message loop.
inline void click (SceneEditor& editor, const juce::String& text)
{
    auto& button = find_button (editor, text);
    // A toggle notifies synchronously, so its listeners have run when this returns. Other buttons
    // have no state to flip, and the editor's handler is called directly.
    if (button.getClickingTogglesState())
        button.setToggleState (!button.getToggleState(), juce::sendNotificationSync);
    else
        editor.buttonClicked (&button);
}

inline void tick (SceneEditor& editor, int times = 1)
{
    // Goes through the Timer base, where timerCallback is public whatever access SceneEditor gives
    // it.
    for (int i = 0; i < times; ++i)
        static_cast<juce::Timer&> (editor).timerCallback();
}

// The view's own drawing, without its buttons.
inline juce::Image painted (SceneEditor& editor)
{
    // At least one pixel each way, so an editor without a size still gets a valid image.
    juce::Image image (juce::Image::ARGB, std::max (1, editor.getWidth()), std::max (1, editor.getHeight()), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

// Runs every camera animation to its end.
inline void settle (SceneEditor& editor)
{
    // One tick more than the 30 the poll test counts for a camera animation.
    tick (editor, 31);
}
} // namespace scene_test
