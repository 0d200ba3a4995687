/*
 * Connects the scene view and its side column to the scene server and the user's settings. The
 * server holds the live state (global transform and proxy sources); the controls change it, and
 * about once a second the page reads it back, so changes made elsewhere also show and are stored.
 * Two timers share the pumping: a fast one while there are proxies and a slow one while there are
 * none, each handing over to the other. While the host has a restart pending, the page writes no
 * settings.
 */
#include "SceneComponent.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>

#include "Network/OSC/Server/ORVNOSCServer.h"
#include "UI/Scene/Global_transform_setting.h"
#include "UI/Scene/Scene_preset_file.h"
#include "orvn_model/Model_serialisation.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

namespace keys = zk::settings_keys;

namespace
{
// Both timers check about once a second: 50 ticks of 20 ms, or 10 idle ticks of 100 ms.
constexpr int ticks_per_check = 50;
constexpr int pump_interval_ms = 20;
constexpr int idle_interval_ms = 100;
constexpr int idle_ticks_per_check = 10;
constexpr const char* identity_transform_text = "1;1;1;0;0;0;0;0;0";

zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

std::unique_ptr<juce::Label> makeCaption (const char* text)
{
    auto label = std::make_unique<juce::Label> (juce::String(), juce::translate (text));
    label->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    return label;
}

double sliderMaximum (int inputs)
{
    // With no inputs this still gives 1, since a slider needs a maximum above its minimum;
    // followOutside disables the slider in that case.
    return static_cast<double> (std::max (1, inputs));
}
} // namespace

juce::File SceneComponent::getPresetDirectory()
{
    // Created on each request, so callers get a folder that can be listed and written to at once.
    auto folder = zk::AppProperties::settings_folder().getChildFile ("ScenePresets");
    folder.createDirectory();
    return folder;
}

SceneComponent::SceneComponent (Scene_tab_host& host_, zk::Alert_notifier& alerts_)
    : sceneEditor (&host_.scene_handler(), &viewSettings), host (host_), server (host_.scene_osc_server()),
      alerts (alerts_)
{
    setOpaque (true);
    // Needed for keyPressed, which sends typing on the page to the search field.
    setWantsKeyboardFocus (true);

    findCaption = makeCaption ("FIND SOURCES");
    presetCaption = makeCaption ("SCENE PRESET");
    oscCaption = makeCaption ("OSC SOURCES");
    transformCaption = makeCaption ("SCENE TRANSFORM");

    search = std::make_unique<juce::Label>();
    search->setFont (juce::Font (24.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    search->setJustificationType (juce::Justification::centredLeft);
    search->setEditable (true, true, false);
    search->setColour (juce::Label::outlineColourId, juce::Colour (0xff00b2b0));
    search->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    search->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    search->addListener (this);

    oscSources = std::make_unique<juce::Slider>();
    oscSources->setRange (0.0, 64.0, 1.0);
    oscSources->setSliderStyle (juce::Slider::IncDecButtons);
    oscSources->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 88, 50);
    oscSources->addListener (this);

    edit = std::make_unique<juce::TextButton> (juce::translate ("EDIT"));
    edit->addListener (this);

    // The bar's constructor may call savePreset for a missing DEFAULT file. The flag keeps that
    // call from storing "DEFAULT" as the chosen preset, which would replace the name read further
    // down.
    buildingPresetBar = true;
    presets = std::make_unique<PresetManager> (
        getPresetDirectory(), ".ORVNScene", static_cast<PresetManagerListener&> (*this), &alerts);
    buildingPresetBar = false;

    for (juce::Component* child : {static_cast<juce::Component*> (findCaption.get()),
                                   static_cast<juce::Component*> (search.get()),
                                   static_cast<juce::Component*> (presetCaption.get()),
                                   static_cast<juce::Component*> (presets.get()),
                                   static_cast<juce::Component*> (oscCaption.get()),
                                   static_cast<juce::Component*> (oscSources.get()),
                                   static_cast<juce::Component*> (transformCaption.get()),
                                   static_cast<juce::Component*> (edit.get()),
                                   static_cast<juce::Component*> (&sceneEditor)})
        addAndMakeVisible (child);

    startTimer (pump_interval_ms);

    // The stored count whatever the device's inputs now: the slider shows those that have a
    // channel, the proxies beyond them wait for a device that has theirs.
    const int stored = std::max (0, settings().getIntValue (keys::osc_count, 0));
    // The range is set first because the slider clips its value to it. With 20 stored and 8 inputs
    // the slider shows 8, while 20 proxies are still created.
    oscSources->setRange (0.0, sliderMaximum (host.input_channel_count()), 1.0);
    oscSources->setValue (stored, juce::dontSendNotification);
    setProxyCount (static_cast<std::size_t> (stored));

    // The children exist by now, so the resized() this triggers can lay them all out.
    setSize (1000, 1000);

    // Comes after the proxies are created, as loading a preset calls back into
    // selectedPresetChanged, which sets the slider and the server's sources.
    presets->setSelectedPreset (settings().getValue (keys::scene_preset_name));

    // A text without nine pieces gives no transform, and the server then keeps the one it has.
    if (const auto transform = parse_global_transform (
            settings().getValue (keys::global_transform, identity_transform_text), server.globalTransform))
        applyTransform (*transform);

    sceneEditor.setAllowSourceEditing (true);
    // The page's values as it opens (defaults where the file has none) are not a change to
    // save: whoever saves next writes them.
    if (!host.is_restart_pending())
        putValues();
}

SceneComponent::~SceneComponent()
{
    // The last save. With a restart pending the settings stay as they are.
    if (!host.is_restart_pending())
    {
        settings().setValue (keys::global_transform, global_transform_text (server.globalTransform));
        // The proxies' count, which the slider may not show (beyond the inputs); the playing
        // file's proxies are not the user's.
        settings().setValue (keys::osc_count, static_cast<int> (server.proxySources.user_source_count()));
        // The editor writes its camera again as it goes, after this save: the same values.
        sceneEditor.write_settings();
        settings().saveIfNeeded();
    }
    if (auto* callout = transformCallout.getComponent())
    {
        // The call-out may outlive this page for a moment and must not keep using its look and
        // feel.
        callout->setLookAndFeel (nullptr);
        callout->dismiss();
    }
    // Stopped explicitly, so no tick can reach the host or the controls while the members are
    // destroyed.
    idleTimer.stopTimer();
    stopTimer();
}

void SceneComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
}

void SceneComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The column is 300 wide at the right edge: at a width of 1000 the controls start at 750 and
    // the scene view covers 0 to 700. On a page narrower than 300 the view gets width 0, not a
    // negative one.
    findCaption->setBounds (w - 250, 50, 200, 30);
    search->setBounds (w - 250, 80, 200, 50);
    presetCaption->setBounds (w - 250, 170, 200, 30);
    presets->setBounds (w - 250, 200, 200, 105);
    oscCaption->setBounds (w - 250, 350, 200, 30);
    oscSources->setBounds (w - 250, 380, 202, 50);
    transformCaption->setBounds (w - 250, 470, 200, 30);
    edit->setBounds (w - 250, 500, 200, 50);
    sceneEditor.setBounds (0, 0, std::max (0, w - 300), h);
}

bool SceneComponent::keyPressed (const juce::KeyPress& key)
{
    // Tab and command shortcuts are left for others to handle, so focus changes and the save
    // shortcut keep working.
    if (key.getTextCharacter() == '\t' || key.getModifiers().isCommandDown())
        return false;
    if (!search->isBeingEdited())
        search->showEditor();
    if (auto* editor = search->getCurrentTextEditor())
    {
        // The key that opened the field is passed on by hand, or the first letter typed would be
        // lost.
        editor->keyPressed (key);
        // This closes the editor, so it is opened again below with the caret at the end, ready for
        // the next letter.
        search->setText (editor->getText(), juce::dontSendNotification);
        if (!search->isBeingEdited())
            search->showEditor();
        if (auto* reopened = search->getCurrentTextEditor())
            reopened->moveCaretToEnd();
    }
    // The editor's own change message died with the editor that setText closed.
    labelTextChanged (search.get());
    return true;
}

void SceneComponent::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Adding twice is harmless: the list takes a listener once.
    editor.addListener (this);
}

void SceneComponent::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // The label deletes the editor after this; a newly opened one is registered again in
    // editorShown.
    editor.removeListener (this);
}

void SceneComponent::textEditorTextChanged (juce::TextEditor&)
{
    labelTextChanged (search.get());
}

void SceneComponent::labelTextChanged (juce::Label* label)
{
    if (label != search.get())
        return;
    // The filter follows each letter: an open editor's text counts before the label has taken it
    // over.
    const auto* editor = search->getCurrentTextEditor();
    const auto text = editor != nullptr ? editor->getText() : search->getText();
    sceneEditor.set_name_filter (text.toStdString());
    sceneEditor.repaint();
    repaint();
}

void SceneComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != oscSources.get())
        return;
    // Reached when the user moves the slider; the page's own updates use dontSendNotification, so
    // showing a clipped or loaded count does not change or store the real one.
    setProxyCount (static_cast<std::size_t> (std::max (0.0, slider->getValue())));
    writeSetting (keys::osc_count, static_cast<int> (slider->getValue()));
}

void SceneComponent::buttonClicked (juce::Button* button)
{
    if (button != edit.get())
        return;
    auto editor = std::make_unique<TransformEditor>();
    // The call-out box owns the editor from the launch on; the page keeps a reference that turns
    // null when the editor is deleted, which followOutside checks.
    transformEditor = editor.get();
    editor->addListener (this);
    const auto& t = server.globalTransform;
    // Filled before the box opens, so it shows the transform in force.
    editor->setTransform (t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz);
    auto& callout = juce::CallOutBox::launchAsynchronously (std::move (editor), edit->getBounds(), this);
    transformCallout = &callout;
    if (&callout.getLookAndFeel() != &getLookAndFeel())
        callout.setLookAndFeel (&getLookAndFeel());
}

void SceneComponent::transformChanged (TransformEditor* editor)
{
    // Starts from a copy of the current transform, and the nine values of the editor are written
    // over it.
    auto t = server.globalTransform;
    editor->getTransform (t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz);
    applyTransform (t);
}

void SceneComponent::applyTransform (const Transform& transform)
{
    // One path with the OSC message: the server holds the values, the processor renders them.
    server.globalTransform = transform;
    host.apply_global_transform (server.globalTransform);
}

void SceneComponent::setProxyCount (std::size_t count)
{
    // A count of 0 stops nothing here: the next fast tick finds no proxies and changes to the idle
    // timer.
    server.proxySources.setSourceCount (count);
    if (count > 0)
        pumpOften();
}

void SceneComponent::pumpOften()
{
    // The running check keeps an active timer from being restarted, which would delay its next
    // tick.
    idleTimer.stopTimer();
    if (!isTimerRunning())
        startTimer (pump_interval_ms);
}

std::size_t SceneComponent::proxyCount()
{
    // The list is shared, so even its size is read under its lock. The count may have changed by
    // the time the caller uses it.
    const juce::ScopedLock lock (server.proxySources.lock);
    return server.proxySources.sources.size();
}

void SceneComponent::writeSetting (const char* key, const juce::var& value)
{
    if (host.is_restart_pending())
        return;
    // Stored and written to the file at once, unlike putValues, which leaves saving to its caller.
    settings().setValue (key, value);
    settings().saveIfNeeded();
}

bool SceneComponent::selectedPresetChanged (const juce::File& file, const juce::String& name)
{
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
    {
        // The file is read completely before anything is changed, so a failure leaves the scene,
        // the slider and the stored name untouched, and false makes the bar return to the preset
        // in use.
        const auto contents = read_scene_preset (file);
        if (contents.failure.isNotEmpty())
        {
            alerts.show_warning (juce::translate ("Failed to load scene preset"),
                                 file.getFullPathName() + ": " + contents.failure);
            return false;
        }
        // Without a notification: sliderValueChanged would otherwise set the proxy count and store
        // it.
        oscSources->setValue (static_cast<double> (contents.sources.size()), juce::dontSendNotification);
        // The pump may be idling at this point; its next tick sees the new sources and changes to
        // the fast timer.
        server.setSources (contents.sources, 0);
        // A partly readable preset counts as loaded: the user is warned, but its name is stored
        // and the bar keeps it selected.
        if (contents.dropped > 0)
            alerts.show_warning (juce::translate ("Failed to load scene preset"),
                                 file.getFullPathName() + ": " + juce::String (contents.dropped) +
                                     " of its sources were left out (a channel outside 0..255 or taken twice, "
                                     "or a value that is not a finite number); the other " +
                                     juce::String (contents.sources.size()) + " were loaded.");
    }
    writeSetting (keys::scene_preset_name, name);
    return true;
}

void SceneComponent::savePreset (const juce::File& file, const juce::String& name)
{
    // An exception from saving becomes a warning here and must not travel on into the button click
    // or the constructor that asked for the save.
    try
    {
        zk::orvane::model::save (host.getPreset(), file.getFullPathName().toStdString());
    }
    catch (const std::exception& e)
    {
        alerts.show_warning (juce::translate ("Failed to save scene preset"), e.what());
        return;
    }
    if (!buildingPresetBar)
        writeSetting (keys::scene_preset_name, name);
}

void SceneComponent::timerCallback()
{
    // Pumped before the count is taken, so the proxies get one more pass even on the tick that
    // changes to idling.
    host.pump_osc_proxies();
    if (++ticks % ticks_per_check == 0)
        followOutside();
    if (proxyCount() == 0)
    {
        // The fast timer ends itself when no proxies are left; the slow one goes on looking for
        // new ones.
        stopTimer();
        if (!idleTimer.isTimerRunning())
            idleTimer.startTimer (idle_interval_ms);
    }
}

void SceneComponent::idleTick()
{
    host.pump_osc_proxies();
    // Sources can appear without passing through setProxyCount, for example from a loaded preset,
    // so the idle timer looks for them and hands back within about 100 ms.
    if (proxyCount() > 0)
        return pumpOften();
    if (++idleTicks % idle_ticks_per_check == 0)
        followOutside();
}

bool SceneComponent::putValues()
{
    // The keys whose change justifies a save. A value written by putValues but missing from this
    // list would reach the store without causing the file to be written.
    static constexpr std::array stored_keys{keys::osc_count,
                                            keys::global_transform,
                                            keys::scene_editor_auto_z,
                                            keys::scene_editor_rx,
                                            keys::scene_editor_ry,
                                            keys::scene_editor_three_dee,
                                            keys::scene_editor_zoom};
    auto& store = settings();
    const auto stored_values = [&]
    {
        juce::StringArray values;
        for (const auto* key : stored_keys)
            values.add (store.getValue (key));
        return values;
    };
    // Values are compared as stored text, before and after writing, so a number that formats to
    // the same text counts as unchanged.
    const auto before = stored_values();
    store.setValue (keys::osc_count, static_cast<int> (server.proxySources.user_source_count()));
    store.setValue (keys::global_transform, global_transform_text (server.globalTransform));
    sceneEditor.write_settings();
    return stored_values() != before;
}

void SceneComponent::storeChanges()
{
    if (host.is_restart_pending())
        return;
    // Saved only when a value of this page's changed: another writer's change (the master
    // fader's) is saved by that writer's throttle, and saving it here too would write the file
    // twice in a second.
    if (putValues())
        settings().saveIfNeeded();
}

void SceneComponent::followOutside()
{
    // Stored first, so the values written are the server's own and not what the controls below can
    // show.
    storeChanges();
    if (auto* editor = transformEditor.getComponent())
    {
        // Keeps an open editor in step when the transform changes by another route, such as an OSC
        // message.
        const auto& t = server.globalTransform;
        editor->setTransform (t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz);
    }
    // While the player controls the scene, presets and source count are locked for the user; both
    // are released at the first check after it lets go.
    const bool users_scene = player_leaves_scene_to_user (host.scene_player());
    presets->setEnabled (users_scene);
    oscSources->setValue (static_cast<double> (proxyCount()), juce::dontSendNotification);
    const int inputs = host.input_channel_count();
    // The input count is asked for again each time, so a change of audio device adjusts the slider
    // within about a second.
    oscSources->setRange (0.0, sliderMaximum (inputs), 1.0);
    oscSources->setEnabled (inputs > 0 && users_scene);
}
