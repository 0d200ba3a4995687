#pragma once

#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Scene/OSCSceneEditorHandler.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_scene_view/SceneEditor.h"
#include "orvn_scene_view/TransformEditor.h"

namespace orvn::remote
{
// The SCENE page: the renderer's sources in the shared scene view, draggable, with a name
// search, the number of OSC sources and the global transform in a call-out. It asks for the
// scene every 40 ms while it shows and is enabled while scenes keep coming.
class SceneComponent : public juce::Component,
                       public juce::Timer,
                       public juce::TextEditor::Listener,
                       public TransformEditor::Listener,
                       public juce::Label::Listener,
                       public juce::Slider::Listener,
                       public juce::Button::Listener
{
public:
    // `now` is the page's clock in milliseconds, the handler's too.
    explicit SceneComponent (
        orvn::ORVNOSCClient& client,
        OSCSceneEditorHandler::Clock now = [] { return juce::Time::getMillisecondCounterHiRes(); });
    ~SceneComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void transformChanged (TransformEditor* editor) override;

    // For tests.
    OSCSceneEditorHandler& getHandler() { return *handler; }
    SceneEditor& getSceneEditor() { return *sceneEditor; }
    juce::Label& getSearchField() { return *searchField; }
    juce::Slider& getOscSourcesSlider() { return *oscSourcesSlider; }
    juce::TextButton& getEditButton() { return *editButton; }
    TransformEditor* getTransformEditor() { return transformEditor.getComponent(); }
    juce::CallOutBox* getCallOut() { return callOut.getComponent(); }

private:
    void set_filter (const juce::String& text);
    void show_transform (const orvn::Transform& transform);

    juce::Component::SafePointer<TransformEditor> transformEditor;
    juce::Component::SafePointer<juce::CallOutBox> callOut;
    orvn::ORVNOSCClient& client;
    std::unique_ptr<OSCSceneEditorHandler> handler;
    std::unique_ptr<SceneEditor> sceneEditor;
    std::unique_ptr<juce::Label> findCaption, oscSourcesCaption, transformCaption;
    std::unique_ptr<juce::Label> searchField;
    std::unique_ptr<juce::Slider> oscSourcesSlider;
    std::unique_ptr<juce::TextButton> editButton;
    OSCSceneEditorHandler::Clock now;
    // When the last tick ran (the first counts from the page's start); a tick far later
    // follows a stall of this program.
    double lastTickMs = 0.0;
    // When the last stall ended, if one did.
    std::optional<double> stallEndMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneComponent)
};
} // namespace orvn::remote
