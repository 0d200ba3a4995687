/*
 * Fills a column of combo boxes and buttons from an audio device manager and writes choices back
 * to it. The outer component picks the device type and owns a panel for that type, which it
 * replaces when the type changes. A device, rate or size choice copies the manager's setup, edits
 * a few fields and hands it back; the manager's change message then makes both components read its
 * state again. Boxes are filled without notifications, so a refresh does not count as a choice.
 * For layout, the panel takes its row height from its parent and answers by setting its own
 * height.
 */
#include "OrvaneAudioDeviceSelectorComponent.h"

// A caption standing above its box; clicks go through it to whatever lies below.
class AttachedLabel : public juce::Label
{
public:
    AttachedLabel (const juce::String& name, const juce::String& text) : juce::Label (name, text)
    {
        setFont (juce::Font (22.0f, juce::Font::plain));
        setJustificationType (juce::Justification::bottomLeft);
        setInterceptsMouseClicks (false, false);
    }
};

namespace
{
// Device items use index + 1 as their id, because juce::ComboBox keeps 0 for "nothing selected". A
// negative id therefore cannot collide with a device, and comboBoxChanged recognises this item by
// its sign.
constexpr int noneId = -1;

// The array and the types in it belong to the manager, so references taken from here must not
// outlive it.
const juce::OwnedArray<juce::AudioIODeviceType>& scannedTypes (juce::AudioDeviceManager& manager)
{
    // The manager scans its types for devices the first time it is asked for them.
    return manager.getAvailableDeviceTypes();
}

void attach (AttachedLabel& label, juce::Component& box)
{
    // With false the label sits above the box instead of to its left. It follows the box from then
    // on, so the layout code places the boxes and leaves the captions alone.
    label.attachToComponent (&box, false);
}

// Room for a caption above its box: the height juce::Label gives itself when attached above one,
// 30 at least. The theme's captions are taller than 30.
int captionHeight (const juce::Label* caption)
{
    if (caption == nullptr)
        return 30;
    auto& lookAndFeel = caption->getLookAndFeel();
    // The cast is needed because the look and feel's label methods take a non-const reference.
    auto& label = const_cast<juce::Label&> (*caption);
    // A border of 2 in total and a font 30.2 high give 2 + 6 + 31 = 39. A font 15 high gives 24,
    // which is raised to 30 below. A result smaller than the label's real height would cut the
    // first caption off at the top edge.
    const int height = lookAndFeel.getLabelBorderSize (label).getTopAndBottom() + 6 +
                       juce::roundToInt (lookAndFeel.getLabelFont (label).getHeight() + 0.5f);
    return std::max (30, height);
}
} // namespace

// --- OrvaneAudioDeviceSelectorComponent

OrvaneAudioDeviceSelectorComponent::OrvaneAudioDeviceSelectorComponent (juce::AudioDeviceManager& manager,
                                                                        zk::Alert_notifier& alerts_)
    : deviceManager (manager), alerts (alerts_)
{
    const auto& types = scannedTypes (deviceManager);
    // With a single type there is nothing to choose, so typeBox and typeLabel stay null and the
    // rest of the class has to test for that.
    if (types.size() > 1)
    {
        typeBox = std::make_unique<juce::ComboBox> ("new combo box");
        for (int i = 0; i < types.size(); ++i)
            typeBox->addItem (types.getUnchecked (i)->getTypeName(), i + 1);
        addAndMakeVisible (*typeBox);
        typeBox->addListener (this);
        typeLabel = std::make_unique<AttachedLabel> ("new label", juce::translate ("Audio device type:"));
        attach (*typeLabel, *typeBox);
    }
    deviceManager.addChangeListener (this);
    // Clicks on the empty area pass through this component, while its children still receive
    // theirs.
    setInterceptsMouseClicks (false, true);
    // Comes after the type box is filled, because the current type is looked up among its items.
    updateAllControls();
}

OrvaneAudioDeviceSelectorComponent::~OrvaneAudioDeviceSelectorComponent()
{
    // Unsubscribes before anything is torn down, so no change message can reach a half-destroyed
    // component.
    deviceManager.removeChangeListener (this);
    settingsPanel.reset();
    typeLabel.reset();
    typeBox.reset();
}

void OrvaneAudioDeviceSelectorComponent::updateAllControls()
{
    // Setting the text also selects the item with that text, which is what makes getSelectedId
    // usable below. Without dontSendNotification this refresh would come back through
    // comboBoxChanged and rebuild the panel.
    if (typeBox != nullptr)
        typeBox->setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    // For an unchanged type the panel is kept and just laid out again. Its contents are not
    // touched here, since the panel listens to the manager itself.
    if (settingsPanel != nullptr && settingsPanelType == deviceManager.getCurrentAudioDeviceType())
    {
        resized();
        return;
    }

    settingsPanelType = deviceManager.getCurrentAudioDeviceType();
    settingsPanel.reset();
    const auto& types = scannedTypes (deviceManager);
    // If the second type is current, its id is 2 and the index 1. A name that matches no item
    // leaves id 0 and so index -1, for which OwnedArray returns null, and no panel is made.
    // Without a type box the sole type is at index 0.
    const int index = typeBox != nullptr ? typeBox->getSelectedId() - 1 : 0;
    if (auto* type = types[index])
    {
        settingsPanel = std::make_unique<AudioDeviceSettingsPanel> (*type, &deviceManager, alerts);
        // The panel must be a child before it is updated: its layout searches its parents for this
        // component to get the row height.
        addAndMakeVisible (*settingsPanel);
        settingsPanel->updateAllControls();
    }
    resized();
}

void OrvaneAudioDeviceSelectorComponent::setRowHeight (int height)
{
    rowHeight = height;
    // The component's size has not changed, so JUCE would not call this by itself.
    resized();
}

void OrvaneAudioDeviceSelectorComponent::resized()
{
    // The column is far taller than needed, so the rows are placed by their own heights and not
    // squeezed by this component's height.
    juce::Rectangle<int> column (0, 0, getWidth(), 3000);
    if (typeBox != nullptr)
    {
        // The caption stands above the box, inside this component, which clips what lies outside.
        column.removeFromTop (captionHeight (typeLabel.get()));
        typeBox->setBounds (column.removeFromTop (std::min (rowHeight, 3000)));
    }
    if (settingsPanel != nullptr)
    {
        // Called directly so that the panel works out its height from the current row height
        // before that height is read in the next statement.
        settingsPanel->resized();
        settingsPanel->setBounds (
            0, column.getY(), std::max (0, getWidth()), std::min (settingsPanel->getHeight(), column.getHeight()));
    }
}

void OrvaneAudioDeviceSelectorComponent::comboBoxChanged (juce::ComboBox* box)
{
    // A null box would equal an absent typeBox, hence the second test.
    if (box != typeBox.get() || box == nullptr)
        return;
    const auto& types = scannedTypes (deviceManager);
    if (auto* type = types[box->getSelectedId() - 1])
    {
        // The old panel goes before the switch, so it has already unsubscribed when the manager
        // announces the new type.
        settingsPanel.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        // Also when the type did not change: the panel was just deleted.
        updateAllControls();
    }
}

void OrvaneAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

juce::String OrvaneAudioDeviceSelectorComponent::sampleRateText (double rate)
{
    // One decimal is kept unless it is zero: 48000 gives "48.0" and then "48 kHz".
    return juce::String (rate / 1000.0, 1).replace (".0", "") + " kHz";
}

juce::String OrvaneAudioDeviceSelectorComponent::bufferSizeText (int size, double rate)
{
    // A device may report no rate, and dividing by 0 would print an infinite duration.
    if (rate == 0.0)
        rate = 48000.0;
    return juce::String (size) + " Samples (" + juce::String (size * 1000.0 / rate, 1) + " ms)";
}

// --- AudioDeviceSettingsPanel

AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& type_,
                                                    juce::AudioDeviceManager* manager,
                                                    zk::Alert_notifier& alerts_)
    : type (type_), deviceManager (manager), alerts (alerts_)
{
    // The boxes list the type's last scan first, and a scan of its own follows one turn of the
    // message loop later: at start-up the device has just been opened from a scan, and a JACK
    // scan is a client of its own on the server, too slow to make twice before the window shows.
    juce::MessageManager::callAsync (
        [panel = juce::Component::SafePointer<AudioDeviceSettingsPanel> (this)]
        {
            // The panel may have been deleted before this message ran, for example by a change of
            // type; the safe pointer is then null and the type is not touched.
            if (panel == nullptr)
                return;
            panel->type.scanForDevices();
            panel->updateAllControls();
        });
    deviceManager->addChangeListener (this);
    setInterceptsMouseClicks (false, true);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    deviceManager->removeChangeListener (this);
    controlPanelButton.reset();
    resetButton.reset();
    outputLabel.reset();
    inputLabel.reset();
    sampleRateLabel.reset();
    bufferSizeLabel.reset();
    outputBox.reset();
    inputBox.reset();
    sampleRateBox.reset();
    bufferSizeBox.reset();
}

juce::Label* AudioDeviceSettingsPanel::getOutputLabel() const
{
    return outputLabel.get();
}

juce::Label* AudioDeviceSettingsPanel::getInputLabel() const
{
    return inputLabel.get();
}

juce::ComboBox& AudioDeviceSettingsPanel::makeBox (std::unique_ptr<juce::ComboBox>& box,
                                                   std::unique_ptr<AttachedLabel>& label,
                                                   const juce::String& caption)
{
    box = std::make_unique<juce::ComboBox> ("new combo box");
    box->addListener (this);
    addAndMakeVisible (*box);
    label = std::make_unique<AttachedLabel> ("new label", caption);
    attach (*label, *box);
    return *box;
}

void AudioDeviceSettingsPanel::updateAllControls()
{
    // A type without separate inputs and outputs gets one device box, the output one, which then
    // stands for both directions.
    const bool separate = type.hasSeparateInputsAndOutputs();
    if (outputBox == nullptr)
        makeBox (outputBox,
                 outputLabel,
                 separate ? juce::translate ("AUDIO OUTPUT DEVICE") : juce::translate ("AUDIO DEVICE"));
    // Filling clears the box and selects the "none" item, so the current device has to be selected
    // afterwards.
    addNamesToDeviceBox (*outputBox, false);
    selectCurrentDevice (outputBox.get(), false);

    if (separate)
    {
        if (inputBox == nullptr)
            makeBox (inputBox, inputLabel, juce::translate ("AUDIO INPUT DEVICE"));
        addNamesToDeviceBox (*inputBox, true);
    }
    if (inputBox != nullptr)
        selectCurrentDevice (inputBox.get(), true);

    updateControlPanelButton();

    auto* device = deviceManager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        if (resetButton == nullptr)
        {
            resetButton = std::make_unique<juce::TextButton> (juce::translate ("Reset device"));
            resetButton->setTooltip (juce::translate ("Resets the audio interface - sometimes needed after changing "
                                                      "a device's properties in its custom control panel"));
            addAndMakeVisible (*resetButton);
            resetButton->addListener (this);
        }
        resized();
    }
    else
    {
        resetButton.reset();
    }

    if (device != nullptr)
    {
        updateSampleRateBox (*device);
        updateBufferSizeBox (*device);
    }
    else
    {
        // Rates and sizes are asked of the open device, so without one these boxes are removed;
        // makeBox creates them again once a device is open.
        sampleRateLabel.reset();
        sampleRateBox.reset();
        bufferSizeLabel.reset();
        bufferSizeBox.reset();
        if (outputBox != nullptr)
            outputBox->setSelectedId (noneId, juce::dontSendNotification);
        if (inputBox != nullptr)
            inputBox->setSelectedId (noneId, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    resized();
    int bottom = 0;
    for (auto* child : getChildren())
        bottom = std::max (bottom, child->getBottom());
    setSize (getWidth(), bottom + 4);
}

void AudioDeviceSettingsPanel::updateSampleRateBox (juce::AudioIODevice& device)
{
    if (sampleRateBox == nullptr)
        makeBox (sampleRateBox, sampleRateLabel, juce::translate ("SAMPLE RATE"));
    sampleRateBox->removeListener (this);
    sampleRateBox->clear (juce::dontSendNotification);
    // The id is the rate itself in whole hertz, 44100 for 44100.0, so comboBoxChanged can read the
    // chosen rate straight from the id.
    for (const auto rate : device.getAvailableSampleRates())
        sampleRateBox->addItem (OrvaneAudioDeviceSelectorComponent::sampleRateText (rate), juce::roundToInt (rate));
    sampleRateBox->setSelectedId (juce::roundToInt (device.getCurrentSampleRate()), juce::dontSendNotification);
    sampleRateBox->addListener (this);
}

void AudioDeviceSettingsPanel::updateBufferSizeBox (juce::AudioIODevice& device)
{
    if (bufferSizeBox == nullptr)
        makeBox (bufferSizeBox, bufferSizeLabel, juce::translate ("BUFFER SIZE"));
    bufferSizeBox->removeListener (this);
    bufferSizeBox->clear (juce::dontSendNotification);
    const double rate = device.getCurrentSampleRate();
    for (const auto size : device.getAvailableBufferSizes())
        if (size > 0 && juce::isPowerOfTwo (size))
            bufferSizeBox->addItem (OrvaneAudioDeviceSelectorComponent::bufferSizeText (size, rate), size);
    bufferSizeBox->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeBox->addListener (this);
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    // The button is made anew on each call, so a pointer to it must not be kept across an update.
    controlPanelButton.reset();
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        controlPanelButton = std::make_unique<juce::TextButton> (juce::translate ("Control panel"));
        controlPanelButton->setTooltip (juce::translate ("Opens the device's own control panel"));
        addAndMakeVisible (*controlPanelButton);
        controlPanelButton->addListener (this);
    }
    resized();
}

void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& box, bool isInput)
{
    const auto names = type.getDeviceNames (isInput);
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    box.addItem ("<< " + juce::translate ("NONE") + " >>", noneId);
    box.setSelectedId (noneId, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::selectCurrentDevice (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;
    const int index = type.getIndexOfDevice (deviceManager->getCurrentAudioDevice(), isInput);
    // Matches the ids given in addNamesToDeviceBox: the device at index 2 has id 3.
    box->setSelectedId (index + 1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::resized()
{
    auto* selector = findParentComponentOfClass<OrvaneAudioDeviceSelectorComponent>();
    if (selector == nullptr)
    {
        jassertfalse;
        return;
    }
    const int h = selector->getRowHeight();
    // The gap below a box holds the caption of the next one. A row height of 24 gives a gap of 36,
    // room enough for a caption of 30.
    const int gap = (3 * h) / 2;
    const int top = firstRowTop();
    juce::Rectangle<int> column (0, top, getWidth(), 4000 - top);

    // The input box comes first, which is why firstRowTop prefers the input caption. With rows of
    // 24 and a first caption of 30, four boxes start at 30, 90, 150 and 210, and the column goes
    // on at 270.
    for (auto* box : {inputBox.get(), outputBox.get(), sampleRateBox.get(), bufferSizeBox.get()})
        if (box != nullptr)
        {
            box->setVisible (true);
            box->setBounds (column.removeFromTop (h));
            column.removeFromTop (gap);
        }
    column.removeFromTop (gap);

    if (controlPanelButton != nullptr || resetButton != nullptr)
    {
        auto row = column.removeFromTop (h);
        for (auto* button : {controlPanelButton.get(), resetButton.get()})
            if (button != nullptr)
            {
                button->setVisible (true);
                button->changeWidthToFitText (h);
                // A button is cut to the width that is left, down to 0 in a narrow panel, instead
                // of running past the edge.
                button->setBounds (row.removeFromLeft (std::min (button->getWidth(), row.getWidth())));
                row.removeFromLeft (gap);
            }
        column.removeFromTop (gap);
    }
    // A new height makes JUCE call this method again; the second pass reaches the same height, so
    // it ends there. In the example above the height is 306 without buttons and 366 with them.
    setSize (getWidth(), column.getY());
}

int AudioDeviceSettingsPanel::firstRowTop() const
{
    // The first caption stands above the panel's first box, inside the panel.
    return captionHeight (inputLabel != nullptr ? inputLabel.get() : outputLabel.get());
}

void AudioDeviceSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;
    // Starts from the manager's present setup, so the fields not edited below keep their values.
    auto setup = deviceManager->getAudioDeviceSetup();
    juce::String error;

    if (box == outputBox.get() || box == inputBox.get())
    {
        auto chosenName = [] (juce::ComboBox* deviceBox)
        { return deviceBox->getSelectedId() < 0 ? juce::String() : deviceBox->getText(); };
        if (outputBox != nullptr)
            setup.outputDeviceName = chosenName (outputBox.get());
        if (inputBox != nullptr)
            setup.inputDeviceName = chosenName (inputBox.get());
        if (!type.hasSeparateInputsAndOutputs())
            setup.inputDeviceName = setup.outputDeviceName;
        // The channel selection belonged to the previous device, so the direction that was changed
        // goes back to the default channels.
        if (box == inputBox.get())
            setup.useDefaultInputChannels = true;
        else
            setup.useDefaultOutputChannels = true;

        error = deviceManager->setAudioDeviceSetup (setup, true);
        // Shows the device the manager really has now, which may differ from the choice if opening
        // failed.
        selectCurrentDevice (inputBox.get(), true);
        selectCurrentDevice (outputBox.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (box == sampleRateBox.get())
    {
        if (box->getSelectedId() >= 1)
        {
            setup.sampleRate = box->getSelectedId();
            error = deviceManager->setAudioDeviceSetup (setup, true);
        }
    }
    else if (box == bufferSizeBox.get())
    {
        if (box->getSelectedId() > 0)
        {
            setup.bufferSize = box->getSelectedId();
            error = deviceManager->setAudioDeviceSetup (setup, true);
        }
    }

    // The boxes are not rolled back: the manager's change message shows what it has now.
    if (error.isNotEmpty())
        alerts.show_warning (juce::translate ("Error when trying to open audio device!"), error);
}

void AudioDeviceSettingsPanel::buttonClicked (juce::Button* button)
{
    if (button == controlPanelButton.get())
    {
        auto* device = deviceManager->getCurrentAudioDevice();
        if (device == nullptr)
            return;
        // The device's own panel runs its own loop: nothing of ours takes input meanwhile.
        juce::Component blocker;
        blocker.setOpaque (true);
        blocker.addToDesktop (0);
        blocker.enterModalState (true);
        // Returns true when the device has to be reopened for its new settings to take effect,
        // which the branch below does.
        const bool changed = device->showControlPanel();
        blocker.exitModalState (0);
        blocker.removeFromDesktop();
        if (changed)
        {
            deviceManager->closeAudioDevice();
            deviceManager->restartLastAudioDevice();
            if (auto* window = getTopLevelComponent())
                window->toFront (true);
        }
    }
    else if (button == resetButton.get())
    {
        deviceManager->closeAudioDevice();
        deviceManager->restartLastAudioDevice();
    }
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}
