/*
 * Fills the playlist table with reusable cell components and turns play clicks, double clicks and
 * Return into the start of a row. The table asks refreshComponentForCell for a cell, which is
 * created or reused and then bound to its row; from there the cell reads the shared entries by
 * index. The play button and the direct-out box also read currentIndex when they paint. Starts go
 * to PlayerComponent, and the only change made to the entries here is the sort by start time.
 */
#include "Player/PlaylistListboxModel.h"

#include <algorithm>

#include "Player/PlayerComponent.h"
#include "Player/Player_time.h"
#include "orvn_ui/OrvnAirDrawingRules.h"
#include "orvn_ui/Player_icons.h"

namespace orvn::remote
{
namespace
{
    const juce::Colour current_row (0xffcaae15);
    const juce::Colour silent_current_row (0xff5a5a5a);

    // The automation column gets null: its tooltip depends on the row and is set in
    // AutomatedCheckmark::rebind, where a fixed text would overwrite it.
    const char* tooltipOf (int column)
    {
        switch (column)
        {
        case PlaylistListboxModel::playColumn:
            return "indicates the playback status";
        case PlaylistListboxModel::fileColumn:
            return "the audio file beeing played back";
        case PlaylistListboxModel::startColumn:
            return "when the audio file should be started";
        case PlaylistListboxModel::gainColumn:
            return "gain adjustment";
        case PlaylistListboxModel::directOutColumn:
            return "if checked, output audio directly instead of processing it first";
        default:
            return nullptr;
        }
    }
} // namespace

PlaylistListboxModel::PlayButton::PlayButton (const std::vector<orvn::PlaylistEntry>& entries,
                                              const PlaylistListboxModel& model)
    : juce::Button ("play"), RowBinding (entries), model (model)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

// The current row has a white triangle, more opaque under the mouse. Elsewhere hover and press add
// up: a pressed button under the mouse is first brightened, then darkened.
juce::Colour PlaylistListboxModel::PlayButton::fillColour (bool over, bool down) const
{
    if (getRow() == model.currentIndex)
    {
        const auto c = juce::Colours::white.withAlpha (over ? 1.0f : 0.8f);
        return down ? orvn_air::darkerBy (c, 0.2f) : c;
    }
    auto c = findColour (juce::TextButton::buttonColourId);
    if (over)
        c = orvn_air::brighterBy (c, 0.3f);
    if (down)
        c = orvn_air::darkerBy (c, 0.3f);
    return c;
}

void PlaylistListboxModel::PlayButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    g.setColour (fillColour (over, down));
    orvn_air::fillFitted (g, player_icons::playTriangle(), getLocalBounds().reduced (10));
}

PlaylistListboxModel::FileEdit::FileEdit (const std::vector<orvn::PlaylistEntry>& entries) : RowBinding (entries)
{
    setFont (juce::Font (25.0f));
    setInterceptsMouseClicks (false, false); // clicks select and start the row
    setWantsKeyboardFocus (false);
}

void PlaylistListboxModel::FileEdit::rebind (int newRow)
{
    // The row number is stored first, because entry() looks the row up by it; when that row is
    // gone the old text stays.
    RowBinding::rebind (newRow);
    if (const auto* e = entry())
        setText (e->name, juce::dontSendNotification);
}

PlaylistListboxModel::AutomatedCheckmark::AutomatedCheckmark (const std::vector<orvn::PlaylistEntry>& entries)
    : RowBinding (entries)
{
    setWantsKeyboardFocus (false);
}

void PlaylistListboxModel::AutomatedCheckmark::rebind (int newRow)
{
    RowBinding::rebind (newRow);
    const auto* e = entry();
    // Unequal channel counts choose this tooltip and, in paint, the warning triangle instead of
    // the check mark.
    if (e != nullptr && e->hasAutomation && e->audioChannels != e->automationChannels)
        setTooltip ("The number of channels in the audio file (" + juce::String (e->audioChannels) +
                    ") and automation file (" + juce::String (e->automationChannels) + ") don't match.");
    else
        setTooltip ("Is there automation?");
    repaint();
}

void PlaylistListboxModel::AutomatedCheckmark::paint (juce::Graphics& g)
{
    const auto* e = entry();
    if (e == nullptr || !e->hasAutomation)
        return;
    // The inset never exceeds half a side: a 55 by 50 cell keeps 25 by 20, while a cell 20 wide is
    // inset by 10 and keeps no width.
    const auto area = getLocalBounds().reduced (std::min ({15, getWidth() / 2, getHeight() / 2}));
    g.setColour (juce::Colours::white);
    orvn_air::fillFitted (g,
                          e->audioChannels == e->automationChannels ? player_icons::checkMark()
                                                                    : player_icons::warningTriangle(),
                          area);
}

juce::String PlaylistListboxModel::DecibelEdit::show (const float& gain) const
{
    return player_time::gainText (gain);
}

PlaylistListboxModel::BoolEdit::BoolEdit (const std::vector<orvn::PlaylistEntry>& entries,
                                          const PlaylistListboxModel& model)
    : RowBinding (entries), model (model)
{
    // Disabled, so a click cannot toggle a flag that is only displayed.
    setEnabled (false);
    setWantsKeyboardFocus (false);
}

void PlaylistListboxModel::BoolEdit::rebind (int newRow)
{
    RowBinding::rebind (newRow);
    if (const auto* e = entry())
        setToggleState (e->directOut, juce::dontSendNotification);
}

void PlaylistListboxModel::BoolEdit::paintButton (juce::Graphics& g, bool over, bool down)
{
    // Tested at each paint, since currentIndex can change without a rebind; row -1 is ruled out
    // because it would equal a currentIndex of -1.
    orvn_air::setOnHighlight (*this, getRow() >= 0 && getRow() == model.currentIndex);
    juce::ToggleButton::paintButton (g, over, down);
}

PlaylistListboxModel::PlaylistListboxModel (std::vector<orvn::PlaylistEntry>& entries, PlayerComponent& owner)
    : entries (entries), owner (owner)
{
}

int PlaylistListboxModel::getNumRows()
{
    return (int)entries.size();
}

void PlaylistListboxModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    // The current row returns early, so its colour hides a selection; other rows get stripes, with
    // a half transparent tint on top when selected.
    if (row == currentIndex)
    {
        // A disabled page (a silent renderer) shows the last current row grey, not as live.
        g.fillAll (owner.isEnabled() ? current_row : silent_current_row);
        return;
    }
    g.fillAll (juce::Colour (row % 2 == 0 ? 0xff252525 : 0xff303030));
    if (selected)
        g.fillAll (juce::Colour (0x80caae15));
}

// The caller gives up `existing` and takes what is returned, so each path either returns the old
// cell or deletes it.
juce::Component* PlaylistListboxModel::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (row < 0 || row >= (int)entries.size())
    {
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<RowBinding*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        existing = nullptr;
        switch (column)
        {
        case playColumn:
        {
            auto* button = new PlayButton (entries, *this);
            button->addListener (this);
            existing = button;
            break;
        }
        case fileColumn:
            existing = new FileEdit (entries);
            break;
        case automationColumn:
            existing = new AutomatedCheckmark (entries);
            break;
        case startColumn:
            existing = new TimecodeEdit (entries);
            break;
        case gainColumn:
            existing = new DecibelEdit (entries);
            break;
        case directOutColumn:
            existing = new BoolEdit (entries, *this);
            break;
        default:
            return nullptr;
        }
        // The cell classes join a JUCE component and RowBinding, two unrelated bases, so getting
        // from one to the other takes a dynamic_cast.
        cell = dynamic_cast<RowBinding*> (existing);
    }
    else if (existing->hasKeyboardFocus (true))
    {
        existing->giveAwayKeyboardFocus();
    }
    existing->setWantsKeyboardFocus (false);
    cell->rebind (row);
    if (const auto* tip = tooltipOf (column))
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (existing))
            client->setTooltip (tip);
    // PlayButton inherits the plain rebind, which only stores the number, so this repaint is what
    // updates its colour.
    existing->repaint();
    return existing;
}

void PlaylistListboxModel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

void PlaylistListboxModel::sortOrderChanged (int, bool)
{
    // Both arguments are ignored: rows are put in ascending start order whichever header is
    // clicked. Starts 10, 5, 5 become 5, 5, 10, with the two equal rows in their old order.
    std::stable_sort (entries.begin(),
                      entries.end(),
                      [] (const auto& a, const auto& b) { return a.start.toSeconds() < b.start.toSeconds(); });
}

void PlaylistListboxModel::returnKeyPressed (int row)
{
    if (row >= 0 && row < (int)entries.size())
        owner.startRow (row);
}

void PlaylistListboxModel::buttonClicked (juce::Button* button)
{
    auto* play = dynamic_cast<PlayButton*> (button);
    if (play == nullptr)
        return;
    // Looked up at the click, so the button acts on what its row holds now, and does nothing when
    // the row is gone or no player is among its parents.
    const auto* bound = play->entry();
    auto* player = button->findParentComponentOfClass<PlayerComponent>();
    if (bound == nullptr || player == nullptr)
        return;
    // Of identical rows the first is the one started.
    const auto first = std::find (entries.begin(), entries.end(), *bound);
    // If rows 2 and 4 are equal, pressing 4 starts 2.
    if (first != entries.end())
        player->startRow ((int)(first - entries.begin()));
}
} // namespace orvn::remote
