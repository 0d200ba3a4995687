/*
 * Shows the renderer's scene with controls for filtering sources, setting the OSC source count and
 * editing the global transform. A 40 ms timer drives it: a tick on a visible page requests a scene
 * through the handler, whose callbacks refresh the slider and an open transform editor, and
 * repaint the view when the number of sources changes. User input goes the other way, to the
 * client or to the view's name filter. The same timer disables the page when the renderer falls
 * silent and enables it again when replies return.
 */
#include "Scene/SceneComponent.h"

namespace orvn::remote
{
namespace
{
    const juce::Colour background{0xff252525};
    // Ticks come every 40 ms; one this late follows a stall.
    constexpr double stalled_tick_ms = 250.0;

    std::unique_ptr<juce::Label> make_caption (const char* text)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), juce::translate (text));
        label->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
        return label;
    }
} // namespace

SceneComponent::SceneComponent (orvn::ORVNOSCClient& client_, OSCSceneEditorHandler::Clock now_)
    : client (client_), now (std::move (now_))
{
    handler = std::make_unique<OSCSceneEditorHandler> (client, now);
    handler->onSourceChanged = [] (const zk::orvane::model::Source&) {};
    // These callbacks use widgets that are made further down; this holds because replies are
    // handled on the message thread, which is busy here until the constructor ends.
    handler->onSourcesChanged = [this] { sceneEditor->repaint(); };
    handler->onTransform = [this] (const orvn::Transform& transform) { show_transform (transform); };
    // Set without notification; otherwise sliderValueChanged would send the received count
    // straight back.
    handler->onOscSourceCount = [this] (int count)
    { oscSourcesSlider->setValue (static_cast<double> (count), juce::dontSendNotification); };

    // The view gets a raw pointer, so the handler has to live longer.
    sceneEditor = std::make_unique<SceneEditor> (handler.get(), nullptr, Scene_view_options{true});
    addAndMakeVisible (*sceneEditor);

    findCaption = make_caption ("FIND SOURCES");
    oscSourcesCaption = make_caption ("OSC SOURCES");
    transformCaption = make_caption ("SCENE TRANSFORM");
    for (auto* caption : {findCaption.get(), oscSourcesCaption.get(), transformCaption.get()})
        addAndMakeVisible (*caption);

    searchField = std::make_unique<juce::Label> ("new label", juce::String());
    searchField->setFont (juce::Font (24.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    searchField->setJustificationType (juce::Justification::centredLeft);
    // Opens on a single or double click; the false keeps the typed text when focus is lost.
    searchField->setEditable (true, true, false);
    searchField->setColour (juce::Label::backgroundColourId, juce::Colour (0xdd252525));
    searchField->setColour (juce::Label::outlineColourId, juce::Colour (0xff00b2b0));
    searchField->addListener (this);
    addAndMakeVisible (*searchField);

    oscSourcesSlider = std::make_unique<juce::Slider> ("new slider");
    oscSourcesSlider->setRange (0.0, 64.0, 1.0);
    oscSourcesSlider->setSliderStyle (juce::Slider::IncDecButtons);
    oscSourcesSlider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 88, 50);
    oscSourcesSlider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xdd252525));
    oscSourcesSlider->addListener (this);
    addAndMakeVisible (*oscSourcesSlider);

    editButton = std::make_unique<juce::TextButton> ("new button");
    editButton->setButtonText (juce::translate ("EDIT"));
    editButton->addListener (this);
    addAndMakeVisible (*editButton);

    // The remote always starts from the same view; nothing of it is read or kept.
    sceneEditor->setAllowSourceEditing (true);

    setSize (800, 800);
    // Set before the timer starts, or the first tick could look like the end of a stall.
    lastTickMs = now();
    startTimer (40);
}

SceneComponent::~SceneComponent()
{
    stopTimer();
    // The call-out outlives the page by a message: it may no longer call back.
    if (auto* editor = transformEditor.getComponent())
        editor->removeListener (this);
    if (auto* box = callOut.getComponent())
    {
        box->setLookAndFeel (nullptr);
        box->exitModalState (0);
        removeChildComponent (box);
    }
    // Destroyed by hand because the view works on the handler and must go first.
    sceneEditor.reset();
}

void SceneComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void SceneComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    sceneEditor->setBounds (0, 0, w, h);
    findCaption->setBounds (w - 240, 290, 190, 30);
    searchField->setBounds (w - 240, 320, 190, 50);
    oscSourcesCaption->setBounds (w - 240, 420, 190, 30);
    oscSourcesSlider->setBounds (w - 240, 450, 192, 50);
    transformCaption->setBounds (w - 240, 550, 190, 30);
    editButton->setBounds (w - 240, 580, 190, 50);
}

void SceneComponent::timerCallback()
{
    // A hidden page asks for nothing and keeps its state.
    if (!isShowing())
        return;
    const bool alive = handler->update();
    // A tick that comes long after the last one follows a stall of this program, which held
    // back the renderer's replies too. The renderer's silence counts from the stall's end: the
    // answer to the first request after it takes a round trip, more than a tick on a loaded
    // machine. Until then the page (and an open search field's editor) stays with the user.
    const auto tick = now();
    // Ticks at 1000 and 1400 are 400 ms apart, so 1400 ends a stall and silence is excused until
    // 2400. A page shown again after a long time hidden gets the same grace, as hidden ticks do
    // not update lastTickMs.
    if (tick - lastTickMs > stalled_tick_ms)
        stallEndMs = tick;
    lastTickMs = tick;
    const bool excused = stallEndMs.has_value() && tick - *stallEndMs < OSCSceneEditorHandler::silence_ms;
    // Enabling is immediate, while disabling waits for the excuse to run out; setEnabled is called
    // only on a change.
    if (alive != isEnabled() && (alive || !excused))
        setEnabled (alive);
}

void SceneComponent::set_filter (const juce::String& text)
{
    sceneEditor->set_name_filter (text.toStdString());
    sceneEditor->repaint();
}

void SceneComponent::labelTextChanged (juce::Label* label)
{
    if (label != searchField.get())
        return;
    // While the field is being edited the label still holds the old text, so the open editor's
    // text is used.
    if (auto* editor = searchField->getCurrentTextEditor())
        set_filter (editor->getText());
    else
        set_filter (searchField->getText());
}

void SceneComponent::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    // A label creates a new editor for each edit, so the listener is added each time; this lets
    // the filter follow the typing.
    if (label == searchField.get())
        editor.addListener (this);
}

void SceneComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    set_filter (editor.getText());
}

void SceneComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == oscSourcesSlider.get())
        client.sources.setCount (juce::roundToInt (slider->getValue()));
}

void SceneComponent::buttonClicked (juce::Button* button)
{
    if (button != editButton.get())
        return;
    auto editor = std::make_unique<TransformEditor>();
    editor->addListener (this);
    // Saved before the move hands the editor over to the call-out.
    transformEditor = editor.get();
    // The renderer's values are not filled in here; the next scene brings them through
    // show_transform.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (editor), editButton->getBounds(), this);
    box.setLookAndFeel (&getLookAndFeel());
    callOut = &box;
}

void SceneComponent::show_transform (const orvn::Transform& t)
{
    if (auto* editor = transformEditor.getComponent())
        editor->setTransform (t.scale.x,
                              t.scale.y,
                              t.scale.z,
                              t.rotation.x,
                              t.rotation.y,
                              t.rotation.z,
                              t.translation.x,
                              t.translation.y,
                              t.translation.z);
}

void SceneComponent::transformChanged (TransformEditor* editor)
{
    float sx, sy, sz, rx, ry, rz, tx, ty, tz;
    editor->getTransform (sx, sy, sz, rx, ry, rz, tx, ty, tz);
    // The handler's copy is not touched here; it takes the new values when a later scene brings
    // them.
    client.setGlobalTransform (sx, sy, sz, rx, ry, rz, tx, ty, tz);
}
} // namespace orvn::remote
