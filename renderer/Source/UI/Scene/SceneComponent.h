#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Scene/PresetManager.h"
#include "UI/Scene/Scene_tab_host.h"
#include "UI/Scene/Stored_scene_view_settings.h"
#include "orvn_scene_view/SceneEditor.h"
#include "orvn_scene_view/TransformEditor.h"
#include "zk_utils/Alert_notifier.h"

// The SCENE page: the scene view, and at its right edge a search field that filters the
// sources by name, the scene preset bar, the number of OSC proxy sources and the EDIT button
// of the global transform. Its 20 ms timer is the regular pump of the OSC proxy sources
// (while there are none, every 100 ms: enough to take up a count posted over OSC); once a
// second it follows counts and transforms changed over OSC, and locks presets and count
// while the player drives the scene.
class SceneComponent : public juce::Component,
                       private juce::TextEditor::Listener,
                       private TransformEditor::Listener,
                       private juce::Timer,
                       private PresetManagerListener,
                       public juce::Label::Listener,
                       public juce::Slider::Listener,
                       public juce::Button::Listener
{
public:
    // Restores the OSC source count, the last scene preset and the global transform from the
    // settings. Failures are shown through `alerts`.
    SceneComponent (Scene_tab_host& host, zk::Alert_notifier& alerts);
    // Writes the transform and the proxy count back, unless a restart is pending.
    ~SceneComponent() override;

    // "ScenePresets" beside the settings file, created when missing.
    static juce::File getPresetDirectory();

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Typing anywhere on the page goes into the search field; tab and command keys pass on.
    bool keyPressed (const juce::KeyPress& key) override;
    void labelTextChanged (juce::Label* label) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // An unreadable or broken file changes nothing and is reported; entries a proxy cannot
    // take are left out and counted in the report.
    bool selectedPresetChanged (const juce::File& file, const juce::String& name) override;
    // A failed write is reported and keeps the remembered preset name.
    void savePreset (const juce::File& file, const juce::String& name) override;

    // The pieces, for the window and tests.
    juce::Label& searchField() { return *search; }
    juce::Slider& oscSourcesSlider() { return *oscSources; }
    juce::TextButton& editButton() { return *edit; }
    PresetManager& presetBar() { return *presets; }
    TransformEditor* openTransformEditor() { return transformEditor.getComponent(); }
    void timerCallback() override;

private:
    // Before the editor, which reads it while it is built and writes it while it is destroyed.
    Stored_scene_view_settings viewSettings;

public:
    SceneEditor sceneEditor;

private:
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void transformChanged (TransformEditor* editor) override;

    // The once-a-second part of the timer's work.
    void followOutside();
    void idleTick();
    void pumpOften();

    void applyTransform (const Transform& transform);
    void setProxyCount (std::size_t count);
    std::size_t proxyCount();
    void writeSetting (const char* key, const juce::var& value);
    // What peers set (the OSC sources' count, the transform) and the camera, stored once a
    // second when changed: a crash loses at most the last second of it.
    // The page's stored values into the settings; true when one changed.
    bool putValues();
    void storeChanges();

    Scene_tab_host& host;
    ORVNOSCServer& server;
    zk::Alert_notifier& alerts;
    juce::Component::SafePointer<juce::CallOutBox> transformCallout;
    juce::Component::SafePointer<TransformEditor> transformEditor;

    std::unique_ptr<juce::Label> findCaption, presetCaption, oscCaption, transformCaption;
    std::unique_ptr<juce::Label> search;
    std::unique_ptr<juce::Slider> oscSources;
    std::unique_ptr<juce::TextButton> edit;
    std::unique_ptr<PresetManager> presets;

    // While the preset bar is built it writes a missing DEFAULT preset; that write is not the
    // user's choice and leaves the remembered preset name alone.
    bool buildingPresetBar = false;
    int ticks = 0;

    // Stands in for the 20 ms timer while there is no proxy to pump.
    class Idle_timer : public juce::Timer
    {
    public:
        explicit Idle_timer (SceneComponent& owner_) : owner (owner_) {}
        void timerCallback() override { owner.idleTick(); }

    private:
        SceneComponent& owner;
    };
    Idle_timer idleTimer{*this};
    int idleTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneComponent)
};
