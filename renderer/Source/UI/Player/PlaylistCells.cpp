// The cell editors of the playlist table.
#include <cmath>

#include "DSP/Player/Playlist_file.h"
#include "UI/Player/PlaylistComponent.h"
#include "UI/Player/PlaylistListboxModel.h"
#include "orvn_ui/OrvnAirDrawingRules.h"
#include "orvn_ui/Player_icons.h"
#include "zk_utils/Number_text.h"

namespace
{
// Scales the path to the largest size that fits the area with its proportions kept, and centres
// it: a 10 by 20 path in a 20 by 20 area keeps its size, since its height allows no more.
juce::AffineTransform fitted (const juce::Path& path, juce::Rectangle<int> area)
{
    return path.getTransformToScaleToFit (area.toFloat(), true);
}

// The edited value must already be in the item when this is called, because playlistChanged()
// hands the whole list to the player. The owner is looked up through the cell's parents at the
// moment of the call; a cell that sits in no PlaylistComponent reports nothing.
void changed (juce::Component& cell)
{
    if (auto* owner = cell.findParentComponentOfClass<PlaylistComponent>())
        owner->playlistChanged (&cell);
}

bool has_automation_file (const PlaylistItem& item)
{
    return automation_file_for (item.audioFile).existsAsFile();
}
} // namespace

PlaylistListboxModel::DeleteButton::DeleteButton() : juce::Button ("DeleteButton")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Colour PlaylistListboxModel::DeleteButton::iconColour (bool over, bool down)
{
    const auto c = juce::Colours::white.withAlpha (over ? 1.0f : 0.8f);
    return down ? orvn_air::darkerBy (c, 0.5f) : c;
}

void PlaylistListboxModel::DeleteButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    g.setColour (iconColour (over, down));
    orvn_air::fillFitted (g, orvn::player_icons::bin(), getLocalBounds().reduced (10));
}

PlaylistListboxModel::PlayButton::PlayButton (const PlaylistListboxModel& model_) : model (model_) {}

// The row is recognised by the item's address, not its contents, so of two equal items one lights
// up. This needs `item` to point into the model's own list. The index is checked against the size
// first, as it is set by PlaylistComponent::poll() and the list may have shrunk since; -1 stands
// for no current row.
juce::Colour PlaylistListboxModel::PlayButton::fillColour (bool over, bool down) const
{
    const auto& items = model.tableItems;
    const bool current = item != nullptr && model.currentIndex >= 0 &&
                         model.currentIndex < static_cast<int> (items.size()) &&
                         item == &items[static_cast<std::size_t> (model.currentIndex)];
    if (current)
        return iconColour (over, down);
    // Other rows draw the triangle in the parent's button colour. Hover and press add up: a
    // pressed button under the mouse is brightened, then darkened.
    auto c = getParentComponent() != nullptr ? getParentComponent()->findColour (juce::TextButton::buttonColourId)
                                             : findColour (juce::TextButton::buttonColourId);
    if (over)
        c = orvn_air::brighterBy (c, 0.3f);
    if (down)
        c = orvn_air::darkerBy (c, 0.3f);
    return c;
}

void PlaylistListboxModel::PlayButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    g.setColour (fillColour (over, down));
    orvn_air::fillFitted (g, orvn::player_icons::playTriangle(), getLocalBounds().reduced (10));
}

PlaylistListboxModel::FileEdit::FileEdit() : juce::Label ("FileEdit")
{
    setFont (juce::Font (25.0f, juce::Font::plain));
    setEditable (false);
    // Clicks pass through the label to what lies beneath it, so a click on the name still reaches
    // the table's row.
    setInterceptsMouseClicks (false, false);
}

// Shows another item's file without a notification, so that binding a cell does not count as an
// edit. Null empties the label.
void PlaylistListboxModel::FileEdit::rebind (juce::File* file)
{
    audioFile = file;
    setText (file != nullptr ? file->getFileNameWithoutExtension() : juce::String(), juce::dontSendNotification);
}

PlaylistListboxModel::AutomatedCheckmark::AutomatedCheckmark()
{
    setName ("AutomatedCheckmark");
    setInterceptsMouseClicks (false, false);
}

// The tooltip is settled here, at binding, while paint() picks the icon anew. It turns into the
// mismatch text when an automation file exists and the counts differ, for instance "(2)" and "(4)"
// for 2 channels against 4 automation sources.
void PlaylistListboxModel::AutomatedCheckmark::rebind (PlaylistItem* item_)
{
    item = item_;
    juce::String tip = TRANS ("Is there automation?");
    if (item != nullptr && has_automation_file (*item))
    {
        const auto facts = item->getCachedProperties();
        if (static_cast<juce::int64> (facts.numChannels) != facts.automationSourceCount)
            tip = TRANS ("The number of channels in the audio file ({a}) and automation file ({b}) don't match.")
                      .replace ("{a}", juce::String (facts.numChannels))
                      .replace ("{b}", juce::String (facts.automationSourceCount));
    }
    setTooltip (tip);
    repaint();
}

void PlaylistListboxModel::AutomatedCheckmark::paint (juce::Graphics& g)
{
    if (item == nullptr)
        return;
    // A cell of 55 by 50 leaves 25 by 20 for the icon. One of 30 pixels or less in either
    // direction leaves nothing to fit an icon into, hence the check.
    const auto area = getLocalBounds().reduced (15);
    if (area.isEmpty())
        return;
    // The side file may appear or go while the table shows: it is looked at on every paint.
    if (!has_automation_file (*item))
    {
        const auto& cross = orvn::player_icons::cross();
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x80));
        // The transform is applied to the path before it is stroked, so the line stays 1 pixel
        // wide however much the cross is scaled.
        g.strokePath (cross, juce::PathStrokeType (1.0f), fitted (cross, area));
        return;
    }
    const auto facts = item->getCachedProperties();
    g.setColour (juce::Colours::white);
    orvn_air::fillFitted (g,
                          static_cast<juce::int64> (facts.numChannels) == facts.automationSourceCount
                              ? orvn::player_icons::checkMark()
                              : orvn::player_icons::warningTriangle(),
                          area);
}

PlaylistListboxModel::TimecodeEdit::TimecodeEdit (orvn::Timecode* start)
{
    setName ("TimecodeEdit");
    maxLength = 11;
    allowedCharacters = "0123456789:";
    rebind (start);
}

void PlaylistListboxModel::TimecodeEdit::rebind (orvn::Timecode* start)
{
    BaseEdit::rebind (start);
    setText (start != nullptr ? start->toString() : juce::String(), juce::dontSendNotification);
}

// Stores the parsed start in the item, then binds again so that the cell shows the stored value in
// its standard form in place of what was typed. The hand-over comes last, when the item already
// holds the new start.
void PlaylistListboxModel::TimecodeEdit::labelTextChanged (juce::Label*)
{
    if (bound == nullptr)
        return;
    *bound = zk::start_from_text (getText());
    rebind (bound);
    changed (*this);
}

PlaylistListboxModel::DurationEdit::DurationEdit() : juce::Label ("DurationEdit")
{
    setFont (juce::Font (25.0f, juce::Font::plain));
    setEditable (false);
    setInterceptsMouseClicks (false, false);
}

void PlaylistListboxModel::DurationEdit::rebind (PlaylistItem* item)
{
    const auto facts = item != nullptr ? item->getCachedProperties() : CachedProperties{};
    // A file the player refuses says so where its length would stand; the reason is logged.
    if (facts.problem.isNotEmpty())
    {
        setText (TRANS ("cannot open"), juce::dontSendNotification);
        setTooltip (TRANS ("cannot open") + ": " + facts.problem);
        return;
    }
    // Clears the reason left by a refused file that this cell showed before.
    setTooltip ({});
    setText (orvn::Timecode::fromSeconds (facts.durationInSeconds()).toString(), juce::dontSendNotification);
}

PlaylistListboxModel::DecibelEdit::DecibelEdit() : juce::Slider ("DecibelEdit")
{
    setSliderStyle (juce::Slider::LinearBar);
    setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    setRange (-100.0, 24.0, 0.0);
    // Puts 0 dB in the middle of the travel: the left half covers -100 to 0, the right half 0 to
    // 24. The bottom value, -100, stands for silence throughout this class.
    setSkewFactorFromMidPoint (0.0);
    setDoubleClickReturnValue (true, 0.0);
    textFromValueFunction = [] (double value) { return decibelText (value); };
    valueFromTextFunction = [] (const juce::String& text)
    { return text.startsWith ("-\xe2\x88\x9e") ? -100.0 : zk::number_at_start (text); };
    addListener (this);
}

PlaylistListboxModel::DecibelEdit::~DecibelEdit()
{
    removeListener (this);
}

// At -100 or below the text is a minus and an infinity sign, which valueFromTextFunction reads
// back as -100. Other values get two decimals, no unit and a plus sign from zero up: 3 becomes
// "+3.00".
juce::String PlaylistListboxModel::DecibelEdit::decibelText (double decibels)
{
    return juce::Decibels::toString (
        decibels, 2, -100.0, false, juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")));
}

// The item holds a linear gain and the slider shows decibels: 0.5 becomes about -6.02. Zero and
// negative gains go to -100 without reaching the logarithm. Setting the value silently keeps the
// item's gain as it is, even if the slider limits what it shows to 24 dB.
void PlaylistListboxModel::DecibelEdit::rebind (double* gain)
{
    bound = gain;
    if (gain == nullptr)
        return;
    const double decibels = *gain > 0.0 ? std::max (20.0 * std::log10 (*gain), -100.0) : -100.0;
    setValue (decibels, juce::dontSendNotification);
    // setValue() does nothing when the value stays the same, as with a gain of 1 on a new cell
    // already at 0 dB, so the text is refreshed explicitly.
    updateText();
}

// The inverse of rebind(): 6 dB is stored as about 1.995. The bottom of the range is stored as
// exactly 0, where the formula alone would give 0.00001.
void PlaylistListboxModel::DecibelEdit::sliderValueChanged (juce::Slider*)
{
    if (bound == nullptr)
        return;
    const double decibels = getValue();
    *bound = decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
    changed (*this);
}

PlaylistListboxModel::TransformEdit::TransformEdit() : juce::Button ("TransformEdit")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PlaylistListboxModel::TransformEdit::~TransformEdit()
{
    dismissCallOut();
}

void PlaylistListboxModel::TransformEdit::clicked()
{
    if (transform == nullptr)
        return;
    // A second click replaces the open call-out, so a cell has one live editor at a time.
    dismissCallOut();
    auto content = std::make_unique<TransformEditor>();
    content->addListener (this);
    const auto& t = *transform;
    // `editor` is still null here, so transformChanged() ignores a notification sent while the
    // nine values are being filled in. The pointer is taken afterwards, but before the box takes
    // over the content.
    content->setTransform (t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz);
    editor = content.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), getScreenBounds(), nullptr);
    // The box has no parent component and opens on the desktop, so it would not inherit the page's
    // look.
    box.setLookAndFeel (&getLookAndFeel());
    callOut = &box;
}

void PlaylistListboxModel::TransformEdit::dismissCallOut()
{
    // The editor goes with the box, later; until then it must not reach the item.
    editor = nullptr;
    if (auto* box = callOut.getComponent())
        box->dismiss();
    callOut = nullptr;
}

// Accepts changes from the editor now open for this cell, not from one whose box is still closing.
// The values go straight into the item before the list is handed over.
void PlaylistListboxModel::TransformEdit::transformChanged (TransformEditor* changedEditor)
{
    if (transform == nullptr || changedEditor == nullptr || changedEditor != editor.getComponent())
        return;
    auto& t = *transform;
    changedEditor->getTransform (t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz);
    changed (*this);
}

void PlaylistListboxModel::TransformEdit::paintButton (juce::Graphics& g, bool over, bool down)
{
    g.setColour (DeleteButton::iconColour (over, down));
    orvn_air::fillFitted (g, orvn::player_icons::pencil(), getLocalBounds().reduced (10));
}

PlaylistListboxModel::BoolEdit::BoolEdit (const PlaylistListboxModel& model_) : model (model_)
{
    addListener (this);
}

// Compares the address of the flag with that of the current item's flag, as the play button does
// with its item. The highlight is set while painting because the current row can change without
// the cell being bound again; a repaint of the row is then enough.
void PlaylistListboxModel::BoolEdit::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto& items = model.tableItems;
    const bool current = directOut != nullptr && model.currentIndex >= 0 &&
                         model.currentIndex < static_cast<int> (items.size()) &&
                         directOut == &items[static_cast<std::size_t> (model.currentIndex)].directOut;
    orvn_air::setOnHighlight (*this, current);
    juce::ToggleButton::paintButton (g, over, down);
}

PlaylistListboxModel::BoolEdit::~BoolEdit()
{
    removeListener (this);
}

void PlaylistListboxModel::BoolEdit::buttonClicked (juce::Button*)
{
    buttonStateChanged();
}

// Runs both on a click and on the button's other state changes, such as the mouse moving over it.
// Comparing with the stored flag lets those pass without handing the playlist over again.
void PlaylistListboxModel::BoolEdit::buttonStateChanged()
{
    if (directOut == nullptr || getToggleState() == *directOut)
        return;
    *directOut = getToggleState();
    changed (*this);
}
