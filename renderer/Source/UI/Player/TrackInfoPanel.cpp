/*
 * Shows the text metadata of one audio file and writes the user's changes back on a separate
 * thread. Reading a file gives a value tree, which is completed, sorted and bound to editable
 * labels, so typing changes the tree itself. Saving compares the tree with a snapshot taken at
 * load and passes on only the differences. The panel stays disabled during the write, then reloads
 * the file on the message thread. A counter shared with the application is raised for the length
 * of the write to hold off quitting.
 */
#include "TrackInfoPanel.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier NAME ("name");
const juce::Identifier VALUE ("value");
const juce::Identifier DISPLAY_NAME ("displayName");
const juce::Identifier PROPERTY ("Property");
const juce::Identifier METADATA ("MetaData");

constexpr int valueMaxLength = 256;
constexpr int title_height = 50, row_height = 20, row_gap = 4, button_height = 50, save_gap = 10;
// Six lines of the comment, down to three.
constexpr int largest_comment = 120, smallest_comment = 60;
constexpr int largest_margin = 50, smallest_margin = 10;

// Comparator for ValueTree::sort. Entries without a display name are ordered by their raw name,
// and the comparison ignores letter case.
struct By_display_name
{
    static juce::String key (const juce::ValueTree& tree)
    {
        return tree.hasProperty (DISPLAY_NAME) ? tree[DISPLAY_NAME].toString() : tree[NAME].toString();
    }
    int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
    {
        return key (a).compareNatural (key (b), false);
    }
};
} // namespace

// The leading numbers only set the row order; setup strips them before display, so "03 Comment"
// sorts third and is shown as "Comment".
const std::map<juce::String, juce::String> TrackInfoPanel::propertyNames{
    {"IART", "01 Artist"},
    {"INAM", "02 Title"},
    {"ICMT", "03 Comment"},
    {"ICOP", "04 Copyright"},
    {"IPRO", "05 Produced By"},
    {"ISDT", "06 Production Studio"},
    {"IENG", "07 Engineer"},
    {"ITCH", "08 Technician"},
    {"TURL", "09 URL"},
};

const std::set<juce::String> TrackInfoPanel::multilineProperties{"ICMT"};

TrackInfoPanel::TrackInfoPanel (std::atomic<int>& preventAppExit_, zk::Alert_notifier& alerts_, Metadata_writer writer_)
    : metadata (METADATA), preventAppExit (preventAppExit_), alerts (alerts_), store (std::move (writer_))
{
    // With no writer passed in, the default one stores to the file. The map holds just the changed
    // values, so its keys name exactly the entries to write.
    if (!store)
        store = [] (const juce::File& file, const juce::StringPairArray& values, const juce::ValueTree& tree)
        { return zk::write_track_metadata (file, values, tree, values.getAllKeys()); };

    titleLabel.setName ("new label");
    titleLabel.setText (juce::translate ("TRACK INFO"), juce::dontSendNotification);
    titleLabel.setFont (
        juce::Font (26.0f, juce::Font::plain).withTypefaceStyle ("Regular").withExtraKerningFactor (0.015f));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setEditable (false, false, false);
    addAndMakeVisible (titleLabel);

    saveButton.setName ("new button");
    saveButton.setButtonText (juce::translate ("SAVE"));
    saveButton.addListener (this);
    saveButton.setEnabled (false);
    addAndMakeVisible (saveButton);

    contentBox.setName ("new component");
    addAndMakeVisible (contentBox);

    setSize (300, 600);
}

TrackInfoPanel::~TrackInfoPanel()
{
    busyTimer.stopTimer();
    if (writer != nullptr)
    {
        // The writer needs the message thread only to report back, which it does through a
        // safe pointer: waiting here a bounded time cannot deadlock, and a write that takes
        // longer finishes alone.
        writer->signalThreadShouldExit();
        // Orphaning succeeds only while the write is still running; the thread then deletes
        // itself, so the pointer is released. If the write ended just after the wait timed out,
        // orphaning fails and the object is joined and deleted here as usual.
        if (!writer->waitForThreadToExit (writerWaitOnDestructionMs) && writer->orphan())
            writer.release();
        else
            writer->waitForThreadToExit (-1); // it has ended or is returning now
    }
}

void TrackInfoPanel::setCurrentFile (const juce::File& file)
{
    // juce::File tells paths apart as the file system does: by letter case on Linux. The file
    // asked for while a write runs is shown once it has ended.
    if (writing && file != currentFile)
    {
        // Only the latest request is kept: asking for B and then C while A is written leaves C.
        fileAfterWrite = file;
        return;
    }
    show (file);
}

void TrackInfoPanel::show (const juce::File& file)
{
    fileAfterWrite.reset();
    currentFile = file;
    saveButton.setEnabled (file != juce::File() && file.existsAsFile());
    // Without a file an empty tree goes in, which setup fills with blank entries, so the rows stay
    // visible.
    setup (file != juce::File() ? zk::read_track_metadata (file) : juce::ValueTree (METADATA));
}

void TrackInfoPanel::setup (juce::ValueTree tree)
{
    jassert (tree.hasType (METADATA));
    // Gives every id in propertyNames an entry even if the file lacks it, so the user can fill it
    // in.
    for (const auto& [id, text] : propertyNames)
        if (!tree.getChildWithProperty (NAME, id).isValid())
            tree.appendChild (juce::ValueTree (PROPERTY, {{NAME, id}, {VALUE, ""}}), nullptr);
    metadata = tree;

    // The numbered names go in before the sort, which relies on them. They must be set on each
    // load, as the row loop below replaces them with the plain ones.
    for (auto child : metadata)
        if (const auto found = propertyNames.find (child[NAME].toString()); found != propertyNames.end())
            child.setProperty (DISPLAY_NAME, found->second, nullptr);
    By_display_name order;
    metadata.sort (order, nullptr, true);

    rowLabels.clear();
    valueLabels.clear();
    for (auto child : metadata)
    {
        const auto id = child[NAME].toString();
        const auto found = propertyNames.find (id);
        // Entries without a known id get no row but stay in the tree, which is handed to the
        // writer whole.
        if (found == propertyNames.end())
            continue;
        const auto shownName = found->second.trimCharactersAtStart ("0123456789 ");
        child.setProperty (DISPLAY_NAME, shownName, nullptr);

        auto* rowLabel = rowLabels.add (new juce::Label (shownName, shownName + ":"));
        rowLabel->setFont (juce::Font (16.0f));
        addAndMakeVisible (rowLabel);

        auto* valueLabel = valueLabels.add (new ValueLabel (valueMaxLength, multilineProperties.count (id) > 0));
        valueLabel->setName (id);
        // Binds the label to the tree in both directions, which is why valuesShown can read the
        // tree and need not ask the labels.
        valueLabel->getTextValue().referTo (child.getPropertyAsValue (VALUE, nullptr));
        valueLabel->setFont (juce::Font (16.0f));
        valueLabel->setJustificationType (juce::Justification::topLeft);
        valueLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0xff303030));
        valueLabel->setMinimumHorizontalScale (0.8f);
        valueLabel->setEditable (true, true, false);
        addAndMakeVisible (valueLabel);
    }
    // The snapshot that SAVE compares with, taken before the user can type. The layout call
    // follows because new labels have no bounds and the panel's size has not changed.
    shownValues = valuesShown();
    resized();
}

juce::StringPairArray TrackInfoPanel::valuesShown() const
{
    juce::StringPairArray values;
    for (const auto& child : metadata)
        if (propertyNames.count (child[NAME].toString()) > 0)
            values.set (child[NAME].toString(), child[VALUE].toString());
    return values;
}

void TrackInfoPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    titleLabel.setBounds (50, 0, w - 100, title_height);

    // Everything fits above the panel's bottom: on a short panel the comment gives up lines
    // first, then the margin under SAVE.
    int fixed = 0, multi_line = 0;
    for (int i = 0; i < rowLabels.size() && i < valueLabels.size(); ++i)
    {
        fixed += row_height + row_gap + (valueLabels[i]->isMultiLine() ? 0 : row_height);
        multi_line += valueLabels[i]->isMultiLine() ? 1 : 0;
    }
    // With nine rows, one of them the comment, fixed is 8 * 44 + 24 = 376. At height 600 spare is
    // 114, the comment gets 64 and the margin 50. At height 580 spare is 94, so the comment stops
    // at 60 and the margin shrinks to 34.
    const int spare = h - title_height - fixed - save_gap - button_height;
    const int comment_height =
        multi_line > 0 ? std::clamp ((spare - largest_margin) / multi_line, smallest_comment, largest_comment) : 0;
    const int margin = std::clamp (spare - multi_line * comment_height, smallest_margin, largest_margin);
    saveButton.setBounds (50, h - margin - button_height, w - 100, button_height);
    contentBox.setBounds (50, title_height, w - 100, std::max (0, saveButton.getY() - save_gap - title_height));

    auto area = contentBox.getBounds();
    for (int i = 0; i < rowLabels.size() && i < valueLabels.size(); ++i)
    {
        rowLabels[i]->setBounds (area.removeFromTop (row_height));
        valueLabels[i]->setBounds (area.removeFromTop (valueLabels[i]->isMultiLine() ? comment_height : row_height));
        area.removeFromTop (row_gap);
    }
}

void TrackInfoPanel::buttonClicked (juce::Button* button)
{
    if (button != &saveButton || writing)
        return;

    // Only what the user changed is written: a value this panel could not read (one the file
    // holds in a form it does not show) stays in the file as it is.
    juce::StringPairArray map;
    const auto now = valuesShown();
    // A missing key reads as empty text, so the second test is needed to notice an id absent from
    // the snapshot. A value the user has emptied differs from the snapshot and is passed on as
    // empty text.
    for (const auto& id : now.getAllKeys())
        if (now[id] != shownValues[id] || !shownValues.containsKey (id))
            map.set (id, now[id]);

    // Copies of a ValueTree share their data, so the writer sees the same tree the labels edit;
    // disabling the panel keeps user input out of it meanwhile.
    setEnabled (false);
    writing = true;
    writeStartedMs = juce::Time::getMillisecondCounterHiRes();
    // Raised before the thread starts, so that no quit slips in between.
    ++preventAppExit;
    // The previous writer has reported back; it may still be returning from its run.
    if (writer != nullptr)
        writer->waitForThreadToExit (-1);
    writer = std::make_unique<MetadataWriteThread> (currentFile, map, metadata, *this);
    // If the thread does not start, its run never lowers the exit counter, so that is done here.
    if (!writer->startThread())
    {
        --preventAppExit;
        writer.reset();
        alerts.show_warning (juce::translate ("TRACK INFO"), juce::translate ("The values could not be stored."));
        returnToIdle();
    }
}

void TrackInfoPanel::writeFinished (const juce::File& file, const zk::Metadata_write_result& result)
{
    // Reloads even after a failure, so the panel shows what the file holds and not what was typed.
    // value_or returns a copy, so show can reset fileAfterWrite without losing its argument.
    show (fileAfterWrite.value_or (file));
    if (result.problem.isNotEmpty())
        alerts.show_warning (juce::translate ("TRACK INFO"), result.problem);
    returnToIdleAfterMinimumBusyTime();
}

void TrackInfoPanel::returnToIdleAfterMinimumBusyTime()
{
    // Timers may fire a little early: check again and wait for the rest.
    const auto busyFor = juce::Time::getMillisecondCounterHiRes() - writeStartedMs;
    // The remainder is rounded up and is at least 1 ms: with 12.4 ms left the timer gets 13, where
    // 12 could fire too soon.
    if (busyFor >= minimumBusyMs)
        returnToIdle();
    else
        busyTimer.startTimer (std::max (1, static_cast<int> (std::ceil (minimumBusyMs - busyFor))));
}

void TrackInfoPanel::returnToIdle()
{
    busyTimer.stopTimer();
    writing = false;
    setEnabled (true);
}

void TrackInfoPanel::Busy_timer::timerCallback()
{
    // JUCE timers repeat until stopped; the check that follows starts it again if time is still
    // left.
    stopTimer();
    panel.returnToIdleAfterMinimumBusyTime();
}

TrackInfoPanel::ValueLabel::ValueLabel (int maxLength_, bool multiLine_)
    : maxLength (maxLength_), multiLine (multiLine_)
{
}

juce::TextEditor* TrackInfoPanel::ValueLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setInputRestrictions (maxLength);
    if (multiLine)
    {
        editor->setMultiLine (true, true);
        // Without this, Return would end the edit instead of adding a line to the comment.
        editor->setReturnKeyStartsNewLine (true);
    }
    return editor;
}

// Takes its own copy of the store function and only a safe pointer to the panel, so a write can
// outlast the panel.
TrackInfoPanel::MetadataWriteThread::MetadataWriteThread (const juce::File& file_,
                                                          const juce::StringPairArray& map_,
                                                          const juce::ValueTree& tree_,
                                                          TrackInfoPanel& panel_)
    : juce::Thread ("MetadataWriteThread"), file (file_), map (map_), tree (tree_), panel (&panel_),
      store (panel_.store), preventAppExit (panel_.preventAppExit)
{
}

void TrackInfoPanel::MetadataWriteThread::run()
{
    zk::Metadata_write_result result;
    try
    {
        result = store (file, map, tree);
    }
    catch (const std::exception& error)
    {
        result.problem = juce::translate ("The values could not be stored: ") + error.what();
    }
    // The file and result are copied into the callback because this thread object may be gone when
    // it runs. It is queued before the exit counter drops, and does nothing if the panel no longer
    // exists.
    juce::MessageManager::callAsync (
        [target = panel, file = file, result]
        {
            if (auto* live = target.getComponent())
                live->writeFinished (file, result);
        });
    --preventAppExit;
    // The exchange settles who deletes this object: if the panel had already orphaned it, nobody
    // else will. The deletion is left to the message thread, which first waits for this run to
    // return, since a thread cannot delete itself while running.
    if (ownership.exchange (Ownership::finished) == Ownership::orphaned)
        juce::MessageManager::callAsync (
            [self = this]
            {
                self->waitForThreadToExit (-1);
                delete self;
            });
}

// True only if the run had not yet marked itself finished. On false the caller still owns the
// thread and must join it, so exactly one side deletes it.
bool TrackInfoPanel::MetadataWriteThread::orphan()
{
    auto expected = Ownership::running;
    return ownership.compare_exchange_strong (expected, Ownership::orphaned);
}
