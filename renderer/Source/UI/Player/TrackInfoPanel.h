#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Player/Track_metadata.h"
#include "zk_utils/Alert_notifier.h"

// The "TRACK INFO" panel: the nine descriptive fields of the selected playlist row's audio
// file, edited in place and stored by "SAVE" on a thread of its own. While it writes, the
// panel is disabled and the counter it was handed (the application's quit blocker) is raised.
class TrackInfoPanel : public juce::Component, public juce::Button::Listener
{
public:
    // Stores the values of one file: the WAV INFO chunk or the side file.
    using Metadata_writer = std::function<zk::Metadata_write_result (
        const juce::File& file, const juce::StringPairArray& values, const juce::ValueTree& metadata)>;

    class ValueLabel;
    class MetadataWriteThread;

    // RIFF INFO id -> display text; the display text's leading number fixes the row order.
    static const std::map<juce::String, juce::String> propertyNames;
    static const std::set<juce::String> multilineProperties;

    TrackInfoPanel (std::atomic<int>& preventAppExit, zk::Alert_notifier& alerts, Metadata_writer writer = {});
    ~TrackInfoPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // Shows the file's metadata, or for no file (juce::File()) empty rows with SAVE disabled;
    // another file asked for while a write runs is shown when it has ended. SAVE writes only
    // the values changed since they were shown.
    void setCurrentFile (const juce::File& file);
    // Takes a "MetaData" tree, adds the missing fields and rebuilds the rows.
    void setup (juce::ValueTree metadata);

    bool isWriting() const { return writing; }
    const juce::File& getCurrentFile() const { return currentFile; }
    const juce::ValueTree& getMetadata() const { return metadata; }
    juce::TextButton& getSaveButton() { return saveButton; }
    const juce::OwnedArray<juce::Label>& getRowLabels() const { return rowLabels; }
    const juce::OwnedArray<ValueLabel>& getValueLabels() const { return valueLabels; }

    // How long a writer the panel outlives may still take before the panel lets it finish alone.
    static constexpr int writerWaitOnDestructionMs = 2000;
    // The busy state shows at least this long, so that a quick save is seen.
    static constexpr int minimumBusyMs = 500;

private:
    class Busy_timer : public juce::Timer
    {
    public:
        explicit Busy_timer (TrackInfoPanel& panel_) : panel (panel_) {}
        void timerCallback() override;

    private:
        TrackInfoPanel& panel;
    };

    void show (const juce::File& file);
    // The nine shown fields' values, by id.
    juce::StringPairArray valuesShown() const;
    void writeFinished (const juce::File& file, const zk::Metadata_write_result& result);
    void returnToIdleAfterMinimumBusyTime();
    void returnToIdle();

    juce::File currentFile;
    std::optional<juce::File> fileAfterWrite;
    juce::ValueTree metadata;
    // The values as read, before any edit.
    juce::StringPairArray shownValues;
    juce::OwnedArray<juce::Label> rowLabels;
    juce::OwnedArray<ValueLabel> valueLabels;
    std::unique_ptr<MetadataWriteThread> writer;
    juce::Label titleLabel;
    juce::TextButton saveButton;
    juce::Component contentBox;

    std::atomic<int>& preventAppExit;
    zk::Alert_notifier& alerts;
    Metadata_writer store;
    bool writing = false;
    double writeStartedMs = 0.0;
    Busy_timer busyTimer{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackInfoPanel)
};

// A label that edits one value: at most maxLength characters, line breaks only when multi-line.
class TrackInfoPanel::ValueLabel : public juce::Label
{
public:
    ValueLabel (int maxLength, bool multiLine);
    int getMaxLength() const { return maxLength; }
    bool isMultiLine() const { return multiLine; }

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    int maxLength;
    bool multiLine;
};

// Writes one save's values, then hands the result to the panel on the message thread.
class TrackInfoPanel::MetadataWriteThread : public juce::Thread
{
public:
    MetadataWriteThread (const juce::File& file,
                         const juce::StringPairArray& map,
                         const juce::ValueTree& tree,
                         TrackInfoPanel& panel);
    void run() override;

    // Called by a panel that is going away while this still runs: from then on the thread
    // deletes itself on the message thread when it ends. False when it has already ended.
    bool orphan();

private:
    enum class Ownership
    {
        running,
        finished,
        orphaned,
    };

    juce::File file;
    juce::StringPairArray map;
    juce::ValueTree tree;
    juce::Component::SafePointer<TrackInfoPanel> panel;
    Metadata_writer store;
    std::atomic<int>& preventAppExit;
    std::atomic<Ownership> ownership{Ownership::running};
};
