#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Exporter/AudioExporter.h"
#include "UI/Application_services.h"
#include "orvn_ui/Timer_while_showing.h"

class Meter_list;
class OrvaneAudioProcessor;

// The RECORD page: what to record and how, RECORD and STOP RECORDING, the recorder's meter,
// the length of the take and a dot that blinks while it writes. The recorder calls its
// listeners on the message thread only, so the reactions touch the controls directly and
// never wait for a lock another thread may hold.
class ExportComponent : public juce::Component,
                        public AudioExporter::Listener,
                        public juce::Timer,
                        public juce::FilenameComponentListener,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Label::Listener,
                        public juce::Slider::Listener
{
public:
    ExportComponent (Application_services& application, OrvaneAudioProcessor& processor);
    ExportComponent (Application_services& application, AudioExporter& recorder);
    // A running take goes on.
    ~ExportComponent() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void labelTextChanged (juce::Label* label) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void filenameComponentChanged (juce::FilenameComponent* chooser) override;
    void timerCallback() override;

    void OnRecordingStarted (bool waitingForSound) override;
    void OnSoundDetected() override;
    void OnRecordingStopped() override;
    void OnRecordingCanceled (const juce::String& reason) override;

    // RECORD is enabled with a folder, a record source, a file format and a file name; a
    // running take can always be stopped.
    void setRecordButtonEnablement();

    // The file a take started now writes: the FILE NAME text made a legal file name, with
    // the format's extension, in the chosen folder. None while that name is empty.
    juce::File getTakeFile() const;
    // The chosen folder; none while the chooser shows "SELECT FOLDER".
    juce::File getFolder() const { return folder; }

    // The text of the elapsed time for t seconds of take: hours (wrapping at 24), minutes,
    // seconds and hundredths, two digits each ("00:01:05.37").
    static juce::String elapsedText (double seconds);

    // The question asked before a take replaces existing files, while it is open.
    juce::AlertWindow* getReplaceQuestion() const { return replaceQuestion.getComponent(); }

    juce::ComboBox& getRecordSourceList() { return *recordSource; }
    juce::Slider& getGainSlider() { return *gainSlider; }
    juce::ComboBox& getSampleDepthList() { return *sampleDepth; }
    juce::ComboBox& getFileFormatList() { return *fileFormat; }
    juce::ToggleButton& getOneFileToggle() { return *oneFile; }
    juce::ToggleButton& getMonoFilesToggle() { return *monoFiles; }
    juce::FilenameComponent& getFolderChooser() { return *folderChooser; }
    juce::Label& getFileNameLabel() { return *fileName; }
    juce::ToggleButton& getTrimStartToggle() { return *trimStart; }
    juce::TextButton& getRecordButton() { return *recordButton; }
    juce::Label& getElapsedTimeLabel() { return *elapsedTime; }
    juce::Label& getStatusLabel() { return *status; }
    juce::Component& getRecordIndicator() { return *recordIndicator; }
    Meter_list& getMeter() { return *meter; }

private:
    // The idle timer, stopped while the page was hidden, runs again from now.
    void resumeIdleTicks();
    void fillFileFormatList();
    void fileFormatChanged();
    void setControlsEnabled (bool enabled);
    void startTake();
    void askBeforeReplacing (const juce::File& existing);
    void reportLeftoverTakes (const juce::File& takeFolder);

    Application_services& application;
    AudioExporter& recorder;
    juce::AudioFormatManager formats;
    juce::File folder;
    bool isRecording = false;
    bool isWaitingForSound = false;
    bool indicatorOn = false;

    std::unique_ptr<juce::Label> recordSourceCaption;
    std::unique_ptr<juce::ComboBox> recordSource;
    std::unique_ptr<juce::Label> gainCaption;
    std::unique_ptr<juce::Slider> gainSlider;
    std::unique_ptr<juce::Label> sampleDepthCaption;
    std::unique_ptr<juce::ComboBox> sampleDepth;
    std::unique_ptr<juce::Label> fileFormatCaption;
    std::unique_ptr<juce::ComboBox> fileFormat;
    std::unique_ptr<juce::ComboBox> quality;
    std::unique_ptr<juce::ToggleButton> oneFile;
    std::unique_ptr<juce::ToggleButton> monoFiles;
    std::unique_ptr<juce::Label> folderCaption;
    std::unique_ptr<juce::FilenameComponent> folderChooser;
    std::unique_ptr<juce::Label> fileNameCaption;
    std::unique_ptr<juce::Label> fileName;
    std::unique_ptr<juce::ToggleButton> trimStart;
    std::unique_ptr<juce::TextButton> recordButton;
    std::unique_ptr<Meter_list> meter;
    std::unique_ptr<juce::Label> elapsedTime;
    std::unique_ptr<juce::Label> status;
    std::unique_ptr<juce::Component> recordIndicator;

    juce::Component::SafePointer<juce::AlertWindow> replaceQuestion;

    // Wakes the page's timer when the page shows again; on leaving the screen the recorder's
    // meter stops at once. The interval matters little: the timer does the ticking.
    Timer_while_showing showing{*this, [this] { resumeIdleTicks(); }, 250, [this] { recorder.set_metering (false); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportComponent)
};
