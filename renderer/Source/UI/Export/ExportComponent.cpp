/*
 * Lets the user set up a take, starts and stops it through the recorder, and shows its progress.
 * The controls are mostly read when a take starts; gain and source go to the recorder as soon as
 * they change. A click on the record button only asks for a take: the page changes to its running
 * state when the recorder calls back through the On... methods, which set isRecording and
 * isWaitingForSound. A timer turns these flags and the recorder's counters into the status text,
 * clock and blinking light. It runs faster while sound is being written and stops when the page is
 * hidden without a take.
 */
#include "ExportComponent.h"

#include <cmath>

#include "DSP/Exporter/Take_file_names.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "UI/Engine/Meter_list.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Number_text.h"
#include "zk_utils/Settings_keys.h"

namespace
{
constexpr int idle_interval_ms = 250;
// Twenty ticks a second keep the hundredths on the clock moving; four are enough while nothing is
// written.
constexpr int writing_interval_ms = 50;
// The bottom of the slider stands for silence, not for -100 dB: gainText() shows it as -INF and
// sliderValueChanged() turns it into a factor of zero.
constexpr double min_gain_db = -100.0;
constexpr double max_gain_db = 24.0;
constexpr int max_recent_folders = 10;
const juce::Colour background (0xff252525);
const juce::Colour indicator_lit (0xffe93256);
const juce::Colour indicator_dark (0x33e93256);

zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

std::unique_ptr<juce::Label> caption (const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    return label;
}

std::unique_ptr<juce::ComboBox> list (const juce::String& tooltip, const juce::String& nothingSelected)
{
    auto box = std::make_unique<juce::ComboBox>();
    box->setTooltip (tooltip);
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected (nothingSelected);
    box->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    return box;
}

juce::Font monospaced (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain)
        .withTypefaceStyle ("Regular");
}

// Gives "+0.00 dB" for 0, "-6.50 dB" for -6.5 and "-INF dB" for -100. gainValue() must go on
// reading what this writes, because the slider's text box is editable.
juce::String gainText (double value)
{
    if (value <= min_gain_db)
        return "-INF dB";
    return (value >= 0.0 ? "+" : "") + juce::String (value, 2) + " dB";
}

double gainValue (const juce::String& text)
{
    // Trimmed first, so that a space typed before "-INF" does not hide it from the test below.
    const auto trimmed = text.trim();
    if (trimmed.startsWithIgnoreCase ("-INF"))
        return min_gain_db;
    return zk::number_at_start (trimmed);
}
} // namespace

ExportComponent::ExportComponent (Application_services& application_, OrvaneAudioProcessor& processor)
    : ExportComponent (application_, processor.exporter)
{
}

ExportComponent::ExportComponent (Application_services& application_, AudioExporter& recorder_)
    : application (application_), recorder (recorder_)
{
    setOpaque (true);

    recordSourceCaption = caption (juce::translate ("AUDIO FORMAT"));
    addAndMakeVisible (*recordSourceCaption);
    recordSource = list (juce::translate ("What you want to record."), juce::translate ("AUDIO FORMAT"));
    // The order of the four items matters: comboBoxChanged() casts the selected index, 0 to 3, to
    // AudioExporter::RecordFrom. Moving an item means moving the enum value with it.
    recordSource->addItem (juce::translate ("OBJECT BASED"), 1);
    recordSource->addItem (juce::translate ("CHANNEL BASED"), 2);
    recordSource->addItem (juce::translate ("BINAURAL (3D audio for headphones)"), 3);
    recordSource->addItem (juce::translate ("AMBISONICS (SN3D, ACN)"), 4);
    recordSource->addListener (this);
    addAndMakeVisible (*recordSource);

    gainCaption = caption (juce::translate ("GAIN"));
    addAndMakeVisible (*gainCaption);
    gainSlider = std::make_unique<juce::Slider>();
    gainSlider->setSliderStyle (juce::Slider::LinearBar);
    gainSlider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
    gainSlider->setTooltip (juce::translate ("Gain"));
    gainSlider->addListener (this);
    addAndMakeVisible (*gainSlider);

    sampleDepthCaption = caption (juce::translate ("SAMPLE DEPTH"));
    addAndMakeVisible (*sampleDepthCaption);
    sampleDepth = list (juce::translate ("Bits Per Sample. The higher this number, the higher the dynamic range."),
                        juce::translate ("bbs"));
    sampleDepth->addListener (this);
    addAndMakeVisible (*sampleDepth);

    fileFormatCaption = caption (juce::translate ("FILE FORMAT"));
    // Added without being shown, like the two lists below. The hidden lists still work: the format
    // decides the extension and the depths on offer, and startTake() reads the quality.
    addChildComponent (*fileFormatCaption);
    fileFormat = list (juce::translate ("The file format to use for export."), juce::translate ("Format"));
    fileFormat->addListener (this);
    addChildComponent (*fileFormat);
    quality =
        list (juce::translate ("Quality setting for the selected codec. Some formats do not support this option."),
              juce::translate ("Quality"));
    quality->addListener (this);
    addChildComponent (*quality);

    oneFile = std::make_unique<juce::ToggleButton> (juce::translate ("ONE MULTICHANNEL FILE"));
    oneFile->setRadioGroupId (1);
    oneFile->addListener (this);
    addAndMakeVisible (*oneFile);
    monoFiles = std::make_unique<juce::ToggleButton> (juce::translate ("MULTIPLE MONO FILES"));
    monoFiles->setRadioGroupId (1);
    monoFiles->addListener (this);
    addAndMakeVisible (*monoFiles);

    folderCaption = caption (juce::translate ("FOLDER"));
    addAndMakeVisible (*folderCaption);
    // Without zenity or kdialog the framework's chooser shows its own dialog.
    folderChooser = std::make_unique<juce::FilenameComponent> (
        "folder", juce::File(), false, true, true, juce::String(), juce::String(), juce::translate ("SELECT FOLDER"));
    addAndMakeVisible (*folderChooser);

    fileNameCaption = caption (juce::translate ("FILE NAME"));
    addAndMakeVisible (*fileNameCaption);
    fileName = std::make_unique<juce::Label> ("fileName", juce::translate ("FILE NAME"));
    fileName->setTooltip (juce::translate ("this is used as part of the file name of the export."));
    fileName->setFont (juce::Font (24.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    fileName->setJustificationType (juce::Justification::centredLeft);
    fileName->setEditable (true, true, false);
    fileName->setColour (juce::Label::textColourId, juce::Colours::white);
    fileName->setColour (juce::Label::outlineColourId, juce::Colour (0xffca4958));
    fileName->addListener (this);
    addAndMakeVisible (*fileName);

    trimStart = std::make_unique<juce::ToggleButton> (juce::translate ("TRIM START"));
    trimStart->setTooltip (juce::translate ("wait for non silence before starting the export."));
    trimStart->addListener (this);
    addAndMakeVisible (*trimStart);

    recordButton = std::make_unique<juce::TextButton> (juce::translate ("RECORD"));
    recordButton->setTooltip (juce::translate ("Start the export."));
    // The button flips its own toggle state on each click, before buttonClicked() runs, which is
    // why that method puts it back.
    recordButton->setClickingTogglesState (true);
    recordButton->addListener (this);
    addAndMakeVisible (*recordButton);

    meter = std::make_unique<Meter_list> (recorder.recordMeter);
    meter->setName ("LEVELS");
    addAndMakeVisible (*meter);

    elapsedTime = std::make_unique<juce::Label> ("elapsedTime", "00:00:00:00");
    elapsedTime->setFont (monospaced (28.0f));
    elapsedTime->setJustificationType (juce::Justification::centred);
    elapsedTime->setColour (juce::Label::textColourId, juce::Colours::white);
    elapsedTime->setColour (juce::Label::backgroundColourId, juce::Colour (0xcce93256));
    addAndMakeVisible (*elapsedTime);

    status = std::make_unique<juce::Label> ("status", juce::String());
    status->setFont (monospaced (22.0f));
    status->setJustificationType (juce::Justification::centred);
    status->setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (*status);

    // Draws nothing itself. It holds the place of the light, which paintOverChildren() fills in.
    recordIndicator = std::make_unique<juce::Component> ("recordIndicator");
    recordIndicator->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*recordIndicator);

    // Calls resized(), which dereferences the child components, so it has to come after the last
    // of them is made.
    setSize (1920, 1080);

    // Has to precede fillFileFormatList(), which walks the registered formats.
    formats.registerBasicFormats();
    // The notification is asynchronous, so comboBoxChanged() hands the source to the recorder
    // after the constructor has returned.
    recordSource->setSelectedId (1, juce::sendNotificationAsync);

    folderChooser->setMaxNumberOfRecentFiles (max_recent_folders);
    // Accepts entries separated by line breaks as well as by colons: "/a" and "/b" come out as two
    // folders either way. Entries that are not absolute paths are dropped.
    juce::StringArray recent;
    for (const auto& path : juce::StringArray::fromTokens (
             settings().getValue (zk::settings_keys::export_recent_directories).replace ("\n", ":"), ":", ""))
        if (juce::File::isAbsolutePath (path))
            recent.add (path);
    folderChooser->setRecentlyUsedFilenames (recent);
    folderChooser->addListener (this);
    setRecordButtonEnablement();
    // The recorder's callbacks change labels, buttons and the timer, so the page registers once
    // its controls exist.
    recorder.addListener (this);

    fillFileFormatList();
    // Leads to fileFormatChanged() later on, which fills the depth and quality lists; until that
    // message arrives both are empty.
    fileFormat->setSelectedItemIndex (0, juce::sendNotificationAsync);
    fileFormat->setVisible (false);
    fileFormatCaption->setVisible (false);
    quality->setVisible (false);

    oneFile->setToggleState (settings().getBoolValue (zk::settings_keys::export_one_multichannel_file, true),
                             juce::dontSendNotification);

    // Only an absolute path names a folder; anything else counts as none chosen.
    const auto stored = settings().getValue (zk::settings_keys::last_opened_export_directory);
    folderChooser->setCurrentFile (
        juce::File::isAbsolutePath (stored) ? juce::File (stored) : juce::File(), false, juce::sendNotificationAsync);
    // The stored path is passed directly because the member folder is still empty here:
    // filenameComponentChanged() sets it when the asynchronous notification above arrives.
    if (juce::File::isAbsolutePath (stored))
        reportLeftoverTakes (juce::File (stored));

    gainSlider->setRange (min_gain_db, max_gain_db, 0.0);
    // Places 0 dB at the middle of the bar, although the range reaches 100 dB down and only 24 dB
    // up. The skew is worked out from the range, so the range must be set first.
    gainSlider->setSkewFactorFromMidPoint (0.0);
    gainSlider->textFromValueFunction = gainText;
    gainSlider->valueFromTextFunction = gainValue;
    gainSlider->setDoubleClickReturnValue (true, 0.0);
    gainSlider->setValue (0.0, juce::dontSendNotification);
    // The slider already stands at 0, and setting an equal value does not refresh the text. This
    // call makes the box show "+0.00 dB" through the new text function.
    gainSlider->updateText();

    status->setText ({}, juce::dontSendNotification);
    startTimer (idle_interval_ms);
}

ExportComponent::~ExportComponent()
{
    // The timer and both listeners are detached first, so that no callback reaches a page whose
    // members are being destroyed.
    stopTimer();
    recorder.removeListener (this);
    folderChooser->removeListener (this);
    // A question still open would outlive the page it belongs to. Closing it with 0 counts as not
    // replacing.
    if (auto* question = replaceQuestion.getComponent())
        question->exitModalState (0);
}

// Each item's id is the format's index plus one, because id 0 means "nothing selected" in a combo
// box. fileFormatChanged() and getTakeFile() subtract the one again.
void ExportComponent::fillFileFormatList()
{
    fileFormat->clear (juce::dontSendNotification);
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        const auto name = format->getFormatName();
        // WAV is the one name that gets past this test.
        if (name != juce::WavAudioFormat().getFormatName() || name == "CoreAudio supported file" ||
            name == "Windows Media")
            continue;
        // Only a format that can write at all is offered.
        auto* scratch = new juce::MemoryOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (scratch, 48000.0, 2, 24, {}, 0));
        // A writer takes over the stream and deletes it with itself. When no writer is returned
        // the stream still belongs to this method and must be deleted here.
        if (writer == nullptr)
        {
            delete scratch;
            continue;
        }
        fileFormat->addItem (name.replace (" file", ""), i + 1);
    }
}

// Refills the quality and depth lists for the chosen format and keeps the user's choice by
// position where it still exists. With no format selected the index is -1, getKnownFormat()
// returns null and the lists stay as they are.
void ExportComponent::fileFormatChanged()
{
    auto* format = formats.getKnownFormat (fileFormat->getSelectedId() - 1);
    if (format == nullptr)
        return;
    // Both positions must be read before the lists are cleared, since clearing drops the
    // selection.
    const int qualityPosition = quality->getSelectedItemIndex();
    const int depthPosition = sampleDepth->getSelectedItemIndex();

    quality->clear (juce::dontSendNotification);
    const auto qualities = format->getQualityOptions();
    for (int i = 0; i < qualities.size(); ++i)
        quality->addItem (qualities[i], i + 1);
    sampleDepth->clear (juce::dontSendNotification);
    // The bit count doubles as the item id, so startTake() can pass getSelectedId() as the depth
    // without a table.
    for (const int bits : format->getPossibleBitDepths())
        if (bits == 16 || bits == 24)
            sampleDepth->addItem (juce::String (bits), bits);

    for (auto* box : {quality.get(), sampleDepth.get()})
    {
        // On the first run nothing is remembered (-1), so the last item is taken: 24 when 16 and
        // 24 are offered. If the user then picks 16, position 0 is restored the next time. A list
        // without items keeps no selection, and its index reads -1.
        const int remembered = box == quality.get() ? qualityPosition : depthPosition;
        if (remembered >= 0 && remembered < box->getNumItems())
            box->setSelectedItemIndex (remembered, juce::dontSendNotification);
        else if (box->getNumItems() > 0)
            box->setSelectedItemIndex (box->getNumItems() - 1, juce::dontSendNotification);
    }
    setRecordButtonEnablement();
}

void ExportComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

// The light lies within the meter's bounds, so drawing it in paint() would leave it hidden behind
// that child.
void ExportComponent::paintOverChildren (juce::Graphics& g)
{
    g.setColour (indicatorOn ? indicator_lit : indicator_dark);
    g.fillEllipse (recordIndicator->getBounds().toFloat());
}

void ExportComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Wider than the column below it, for "BINAURAL (3D audio for headphones)".
    recordSourceCaption->setBounds (50, 50, 350, 30);
    recordSource->setBounds (50, 80, 350, 50);
    gainCaption->setBounds (50, 170, 250, 30);
    gainSlider->setBounds (50, 200, 250, 50);
    sampleDepthCaption->setBounds (50, 290, 250, 30);
    sampleDepth->setBounds (50, 320, 250, 50);
    fileFormatCaption->setBounds (310, 290, 250, 30);
    fileFormat->setBounds (310, 320, 250, 50);
    quality->setBounds (610, 320, 170, 50);
    oneFile->setBounds (50, 420, 250, 30);
    monoFiles->setBounds (50, 460, 250, 30);
    folderCaption->setBounds (50, 520, 250, 30);
    folderChooser->setBounds (50, 550, 250, 50);
    fileNameCaption->setBounds (50, 640, 250, 30);
    fileName->setBounds (50, 670, 250, 50);
    trimStart->setBounds (50, 760, 250, 30);
    recordButton->setBounds (50, 790, 250, 50);
    meter->setBounds (410, 0, w - 410, h);
    // Centres the clock on the meter, which begins at x = 410: at a width of 1920 the meter's
    // middle is 1165, and the clock runs from 1040 to 1290.
    elapsedTime->setBounds ((w - 410) / 2 + 285, h - 100, 250, 50);
    // Two lines: the state, and the overruns of the take when there were any.
    status->setBounds ((w - 410) / 2 + 285, h - 160, 250, 60);
    // Ends 10 pixels left of the clock: at a width of 1920 it covers 980 to 1030.
    recordIndicator->setBounds (w / 2 + 20, h - 100, 50, 50);
}

void ExportComponent::buttonClicked (juce::Button* button)
{
    if (button != recordButton.get())
        return;
    // The button's text serves as the state: OnRecordingStarted() changes it and
    // OnRecordingStopped() restores it. Anything but RECORD means a take is running or waiting for
    // sound, so the click stops it. The controls follow when the recorder reports the stop.
    if (recordButton->getButtonText() != juce::translate ("RECORD"))
    {
        recorder.stopRecording();
        return;
    }
    // The take's own reactions show it running; until then (or when it never starts) the
    // button stays off.
    recordButton->setToggleState (false, juce::dontSendNotification);
    const auto file = getTakeFile();
    if (file == juce::File())
        return;
    // A take in mono files can have several targets, so each one is checked. The first that exists
    // brings up the question, and a yes to it stands for the whole take.
    for (const auto& written : recorder.files_of_take (file, monoFiles->getToggleState()))
        if (written.existsAsFile())
        {
            askBeforeReplacing (written);
            return;
        }
    startTake();
}

// Returns at once; the take starts from the box's callback if the user agrees.
void ExportComponent::askBeforeReplacing (const juce::File& existing)
{
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle (juce::translate ("Replace existing take"))
            .withMessage (
                juce::translate ("{file} already exists. Replace it?").replace ("{file}", existing.getFileName()))
            .withButton (juce::translate ("Replace"))
            .withButton (juce::translate ("Cancel"))
            .withAssociatedComponent (this);
    // The page may be gone by the time the answer comes, hence the safe pointer. Result 1 is the
    // Replace button; any other result leaves the files alone. The recorder is asked again because
    // a take may have begun while the box was open.
    juce::AlertWindow::showAsync (options,
                                  [safe = juce::Component::SafePointer<ExportComponent> (this)] (int result)
                                  {
                                      if (safe != nullptr && result == 1 && !safe->recorder.isRecording())
                                          safe->startTake();
                                  });
    // The box is the newest modal component now.
    replaceQuestion = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Reads the controls afresh, so the direct route from the button and the one through the replace
// question need to pass nothing along. The page is not changed here; that waits for
// OnRecordingStarted().
void ExportComponent::startTake()
{
    const auto file = getTakeFile();
    if (file == juce::File())
        return;
    recorder.startRecording (file,
                             trimStart->getToggleState(),
                             monoFiles->getToggleState(),
                             sampleDepth->getSelectedId(),
                             quality->getSelectedItemIndex());
}

// A take cut short by a crash or a power loss waits under its temporary name in the folder the
// page records into; the user is told once, at the start.
void ExportComponent::reportLeftoverTakes (const juce::File& takeFolder)
{
    const auto notice = take_file_names::leftover_takes_notice (take_file_names::leftover_takes (takeFolder));
    if (notice.isEmpty())
        return;
    juce::Logger::writeToLog ("Recorder: " + notice);
    application.alerts().show_warning (juce::translate ("Unfinished take"), notice);
}

// Joins folder, cleaned name and the format's first extension: "/takes", "Concert" and WAV give
// "/takes/Concert.wav". An empty File means that something is missing, and the callers then start
// nothing.
juce::File ExportComponent::getTakeFile() const
{
    const auto name = take_file_names::legal_name (fileName->getText());
    auto* format = formats.getKnownFormat (fileFormat->getSelectedId() - 1);
    if (name.isEmpty() || folder.getFullPathName().isEmpty() || format == nullptr)
        return {};
    return folder.getChildFile (name + format->getFileExtensions()[0]);
}

// Depth and quality need no reaction here, because startTake() reads them when they are needed.
void ExportComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == recordSource.get())
    {
        const int selected = recordSource->getSelectedItemIndex();
        // An index of -1 means no selection and must not reach the cast.
        if (selected >= 0)
            recorder.setRecordFrom (static_cast<AudioExporter::RecordFrom> (selected));
        meter->repaint();
        setRecordButtonEnablement();
    }
    else if (box == fileFormat.get())
        fileFormatChanged();
}

void ExportComponent::labelTextChanged (juce::Label* label)
{
    if (label == fileName.get())
        setRecordButtonEnablement();
}

void ExportComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != gainSlider.get())
        return;
    const double value = gainSlider->getValue();
    // Converts decibels to a linear factor: 0 dB gives 1, -20 dB gives 0.1 and +24 dB about 15.8.
    // The lowest position gives exactly 0, where the formula would still let 0.00001 through.
    recorder.gain.store (value > min_gain_db ? static_cast<float> (std::pow (10.0, value / 20.0)) : 0.0f);
}

void ExportComponent::filenameComponentChanged (juce::FilenameComponent* chooser)
{
    if (chooser != folderChooser.get())
        return;
    // The chooser reads no text as the working directory.
    folder = folderChooser->getCurrentFileText().isEmpty() ? juce::File() : folderChooser->getCurrentFile();
    // The colon must match the separator the constructor splits on when it reads this list back.
    settings().setValue (zk::settings_keys::export_recent_directories,
                         folderChooser->getRecentlyUsedFilenames().joinIntoString (":"));
    // With no folder chosen this stores an empty path, which the constructor reads as none at the
    // next start.
    settings().setValue (zk::settings_keys::last_opened_export_directory, folder.getFullPathName());
    setRecordButtonEnablement();
}

// Has to be called after a change to any of its inputs: the folder, source, format, file name or
// the two take flags.
void ExportComponent::setRecordButtonEnablement()
{
    const bool ready = folder.getFullPathName().isNotEmpty() && recordSource->getSelectedId() != 0 &&
                       fileFormat->getSelectedId() != 0 &&
                       take_file_names::legal_name (fileName->getText()).isNotEmpty();
    // The same button stops a take, so it stays enabled during one even if the conditions for
    // starting no longer hold.
    recordButton->setEnabled (ready || isRecording || isWaitingForSound);
}

// The record button is left out on purpose of the list: it must remain usable to stop the take.
void ExportComponent::setControlsEnabled (bool enabled)
{
    for (juce::Component* control : std::initializer_list<juce::Component*>{recordSource.get(),
                                                                            gainSlider.get(),
                                                                            trimStart.get(),
                                                                            oneFile.get(),
                                                                            monoFiles.get(),
                                                                            folderChooser.get(),
                                                                            fileName.get(),
                                                                            fileFormat.get(),
                                                                            sampleDepth.get(),
                                                                            quality.get()})
        control->setEnabled (enabled);
}

void ExportComponent::OnRecordingStarted (bool waitingForSound)
{
    setControlsEnabled (false);
    // The flags are set before the calls below, because timerCallback() picks the status text from
    // them and setRecordButtonEnablement() reads them too.
    isWaitingForSound = waitingForSound;
    isRecording = !waitingForSound;
    timerCallback();
    recordButton->setToggleState (true, juce::dontSendNotification);
    recordButton->setButtonText (juce::translate ("STOP RECORDING"));
    setRecordButtonEnablement();
    // A take that waits for sound has nothing to count yet; OnSoundDetected() switches to the fast
    // ticks.
    if (!waitingForSound)
        startTimer (writing_interval_ms);
}

void ExportComponent::OnSoundDetected()
{
    // isWaitingForSound may stay set, since timerCallback() tests isRecording first and so shows
    // "Recording ...". Both flags are cleared when the take ends.
    isRecording = true;
    startTimer (writing_interval_ms);
}

void ExportComponent::OnRecordingStopped()
{
    isRecording = false;
    isWaitingForSound = false;
    setControlsEnabled (true);
    status->setText (juce::translate ("Recording Stopped"), juce::dontSendNotification);
    recordButton->setToggleState (false, juce::dontSendNotification);
    // Restoring this text is what makes the next click start a take instead of stopping one.
    recordButton->setButtonText (juce::translate ("RECORD"));
    setRecordButtonEnablement();
    elapsedTime->setText ({}, juce::dontSendNotification);
    startTimer (idle_interval_ms);
}

void ExportComponent::OnRecordingCanceled (const juce::String& reason)
{
    isRecording = false;
    isWaitingForSound = false;
    // Does the whole reset of controls, button and timer. The status is written afterwards, as
    // this call sets it to "Recording Stopped".
    OnRecordingStopped();
    status->setText (juce::translate ("Recording Canceled"), juce::dontSendNotification);
    elapsedTime->setText ({}, juce::dontSendNotification);
    application.alerts().show_warning (
        juce::translate ("Export canceled"),
        juce::translate ("The current export was canceled, reason: {REASON}").replace ("{REASON}", reason));
}

// Formats as hours, minutes, seconds and hundredths: 3725.5 gives "01:02:05.50". Hours wrap after
// a day, so 90000 seconds, or 25 hours, show as "01:00:00.00".
juce::String ExportComponent::elapsedText (double seconds)
{
    const auto whole = static_cast<juce::int64> (seconds);
    const auto two = [] (juce::int64 value) { return juce::String (value).paddedLeft ('0', 2); };
    return two ((whole / 3600) % 24) + ":" + two ((whole / 60) % 60) + ":" + two (whole % 60) + "." +
           two (static_cast<juce::int64> (seconds * 100.0) % 100);
}

// Also called directly by OnRecordingStarted() and resumeIdleTicks(), so that the page is up to
// date without waiting for a tick.
void ExportComponent::timerCallback()
{
    juce::String text = isRecording         ? juce::translate ("Recording ...")
                        : isWaitingForSound ? juce::translate ("Waiting for Sound ...")
                                            : juce::String();
    if (const int overruns = recorder.overruns.load(); overruns != 0)
        text << "\n" << juce::translate ("{overruns} overruns").replace ("{overruns}", juce::String (overruns));
    status->setText (text, juce::dontSendNotification);

    const double rate = recorder.sampleRate.load();
    // The clock follows the samples written, not the time of day: 96000 samples at 48000 Hz are 2
    // seconds. A rate of zero gives 0 instead of a division by zero.
    const double t = rate > 0.0 ? static_cast<double> (recorder.samplesWritten.load()) / rate : 0.0;
    elapsedTime->setText (elapsedText (t), juce::dontSendNotification);

    // Comes before the timer can stop below, so the last tick of a hidden page still tells the
    // recorder that its levels are not being watched.
    recorder.set_metering (isShowing());

    // Lit for the first half of each recorded second: on at 1.25 s, off at 1.5 s. Outside a
    // recording it is dark.
    const bool on = isRecording && t - std::floor (t) < 0.5;
    // Repaints the small area of the light, and only when it changes, rather than on all ticks.
    if (on != indicatorOn)
    {
        indicatorOn = on;
        repaint (recordIndicator->getBounds());
    }
    // Without a take nothing here changes unseen: a hidden page rests until it shows again.
    if (!isRecording && !isWaitingForSound && !isShowing())
        stopTimer();
}

// Wakes the page after timerCallback() has put it to rest. Call it once the page is showing: on a
// hidden page without a take, the callback below would stop the timer again.
void ExportComponent::resumeIdleTicks()
{
    // A running timer is left alone, so the fast interval of a take in progress is not replaced by
    // the idle one.
    if (isTimerRunning())
        return;
    // Started before the callback, which must be able to stop it again.
    startTimer (idle_interval_ms);
    timerCallback();
}
