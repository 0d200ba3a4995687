/*
 * Backs the speaker table with one vector of rows, where the table's row number is the index for
 * painting, texts and editors alike. Every cell holds an editor component, which is recycled when
 * its kind fits and then bound to its new index. Sorting and deleting change the vector, so the
 * table must update its content afterwards or its editors would stay bound to old indices. A
 * deletion is also announced to the Speakers_changed_listener found among the button's parents,
 * before the table is refreshed.
 */
#include "SpeakerTableListBoxModel.h"

#include <algorithm>
#include <functional>
#include <iostream>

#include "UI/Setup/Speaker_cell_text.h"
#include "UI/Setup/Speakers_changed_listener.h"

namespace model = zk::orvane::model;

namespace
{
// Looked up by column id minus one, so the order here must follow the column ids, which have to
// start at 1.
const char* const tooltips[] = {"the output channel to use",
                                "the name of the speaker",
                                "set type of the speaker",
                                "left/right of the speaker from the center of the arrangement in meters",
                                "back/front of the speaker from the center of the arrangement in meters",
                                "bottom/top of the speaker from the center of the arrangement in meters",
                                "gain to apply to all output of this speaker",
                                "delete this speaker"};

bool same_speaker (const model::Speaker& a, const model::Speaker& b)
{
    return a.name == b.name && a.position.x == b.position.x && a.position.y == b.position.y &&
           a.position.z == b.position.z && a.gain == b.gain && a.output_channel == b.output_channel &&
           a.extrude_to_bottom == b.extrude_to_bottom;
}

// Returns the existing component if it is of the wanted kind. Otherwise it deletes it and, through
// the reference, clears the caller's pointer too, so nothing can use or return the dead component.
// A null pointer passes through harmlessly, and a null result tells the caller to make a new
// editor.
template <typename Editor> Editor* reuse (juce::Component*& existing)
{
    auto* editor = dynamic_cast<Editor*> (existing);
    if (editor == nullptr)
    {
        delete existing;
        existing = nullptr;
    }
    return editor;
}
} // namespace

int SpeakerTableListBoxModel::getNumRows()
{
    return static_cast<int> (rows.size());
}

void SpeakerTableListBoxModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    // Selection is not shown: a row is edited in its cells, not selected.
    g.fillAll (juce::Colour (row % 2 == 0 ? 0xff252525 : 0xff303030));
    // The stripe is already painted, so a row number without a speaker still gets a plain
    // background.
    if (row < 0 || row >= getNumRows())
        return;
    const auto& speaker = rows[static_cast<std::size_t> (row)];
    // The tints are about a quarter opaque, so the stripe shows through. Errors win when a row has
    // both.
    if (speaker.errors.isNotEmpty())
        g.fillAll (juce::Colour (0x40ff0000));
    else if (speaker.warnings.isNotEmpty())
        g.fillAll (juce::Colour (0x40ffff00));
}

juce::String SpeakerTableListBoxModel::cellText (int row, int columnId) const
{
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return {};
    const auto& speaker = rows[static_cast<std::size_t> (row)];
    switch (columnId)
    {
    case outputChannelColumn:
        return speaker_cell_text::channel (speaker.output_channel);
    case nameColumn:
        return juce::String (speaker.name);
    case typeColumn:
    {
        const auto name = model::_Speaker_type_VALUES_TO_NAMES.find (speaker.type);
        return name != model::_Speaker_type_VALUES_TO_NAMES.end() ? juce::String (name->second) : juce::String();
    }
    case positionXColumn:
        return speaker_cell_text::coordinate (speaker.position.x);
    case positionYColumn:
        // The table's Y is the stored z negated, and its Z is the stored y, the height. A stored z
        // of -2 is shown as 2; the editors and the sort keys use the same mapping.
        return speaker_cell_text::coordinate (-speaker.position.z);
    case positionZColumn:
        return speaker_cell_text::coordinate (speaker.position.y);
    case gainColumn:
        return speaker_cell_text::decibels (speaker.gain);
    default:
        return {};
    }
}

void SpeakerTableListBoxModel::paintCell (juce::Graphics&, int, int, int, int, bool)
{
    // Every cell is an editor.
}

// JUCE hands over ownership of existing: each path must return it or delete it, or the component
// would leak.
juce::Component*
SpeakerTableListBoxModel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    const auto index = static_cast<std::size_t> (row);
    juce::Component* cell = nullptr;
    // The first argument is a null pointer that only carries the editor's type; it is not
    // dereferenced.
    auto reuseOrMake = [&] (auto* kind, auto make)
    {
        using Editor = std::remove_pointer_t<decltype (kind)>;
        if (auto* editor = reuse<Editor> (existing))
        {
            editor->rebind (index);
            cell = editor;
        }
        else
            cell = make();
    };
    switch (columnId)
    {
    case outputChannelColumn:
        reuseOrMake (static_cast<ChannelEdit*> (nullptr), [&] { return new ChannelEdit (*this, index); });
        break;
    case nameColumn:
        reuseOrMake (static_cast<NameEdit*> (nullptr), [&] { return new NameEdit (*this, index); });
        break;
    case typeColumn:
        reuseOrMake (static_cast<TypeEdit*> (nullptr), [&] { return new TypeEdit (*this, index); });
        break;
    case positionXColumn:
        reuseOrMake (static_cast<CoordEdit*> (nullptr),
                     [&] { return new CoordEdit (*this, index, CoordEdit::x, 1.0); });
        break;
    case positionYColumn:
        // The factor -1 makes this editor agree with the negated z in cellText.
        reuseOrMake (static_cast<CoordEdit*> (nullptr),
                     [&] { return new CoordEdit (*this, index, CoordEdit::z, -1.0); });
        break;
    case positionZColumn:
        reuseOrMake (static_cast<CoordEdit*> (nullptr),
                     [&] { return new CoordEdit (*this, index, CoordEdit::y, 1.0); });
        break;
    case gainColumn:
        reuseOrMake (static_cast<DecibelEdit*> (nullptr), [&] { return new DecibelEdit (*this, index); });
        break;
    case deleteColumn:
        reuseOrMake (static_cast<DeleteButton*> (nullptr),
                     [&]
                     {
                         auto* button = new DeleteButton (*this, index);
                         // Added only on creation, since a reused button is already registered.
                         button->addListener (this);
                         return button;
                     });
        break;
    default:
        delete existing;
        return nullptr;
    }
    // The two are equal only for a reused editor, because reuse clears existing after deleting it.
    // Such an editor may now stand for another row, so it gives up the keyboard focus, including
    // focus held by a child.
    if (cell == existing && cell->hasKeyboardFocus (true))
        cell->giveAwayKeyboardFocus();
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (cell))
        tip->setTooltip (juce::translate (tooltips[columnId - 1]));
    return cell;
}

void SpeakerTableListBoxModel::sortOrderChanged (int columnId, bool forwards)
{
    std::function<double (const Setup_row&)> key;
    switch (columnId)
    {
    // Leaves key empty, which tells the comparison below to order by name, as text has no numeric
    // key.
    case nameColumn:
        break;
    case typeColumn:
        key = [] (const Setup_row& row) { return static_cast<double> (row.type); };
        break;
    case positionXColumn:
        key = [] (const Setup_row& row) { return row.position.x; };
        break;
    case positionYColumn:
        key = [] (const Setup_row& row) { return -row.position.z; };
        break;
    case positionZColumn:
        key = [] (const Setup_row& row) { return row.position.y; };
        break;
    case gainColumn:
        key = [] (const Setup_row& row) { return row.gain; };
        break;
    default:
        key = [] (const Setup_row& row) { return static_cast<double> (row.output_channel); };
        break;
    }
    auto before = [&] (const Setup_row& a, const Setup_row& b)
    {
        if (!key)
            return forwards ? a.name < b.name : b.name < a.name;
        return forwards ? key (a) < key (b) : key (b) < key (a);
    };
    // A stable sort keeps equal rows in their previous order: sorting by channel and then by type
    // leaves each type ordered by channel. For this, the backward order swaps the operands rather
    // than negating the result, which would also break the strict ordering the sort requires.
    std::stable_sort (rows.begin(), rows.end(), before);
    if (sortedTable != nullptr)
        sortedTable->updateContent();
}

void SpeakerTableListBoxModel::buttonClicked (juce::Button* button)
{
    auto* deleteButton = dynamic_cast<DeleteButton*> (button);
    if (deleteButton == nullptr)
        return;
    if (auto* row = deleteButton->row())
    {
        const model::Speaker gone = *row;
        const auto found = std::find_if (
            rows.begin(), rows.end(), [&] (const Setup_row& candidate) { return same_speaker (candidate, gone); });
        if (found != rows.end())
            rows.erase (found);
    }

    // The button may be deleted by the refresh: everything it leads to is found first.
    Speakers_changed_listener* panel = nullptr;
    // The walk stops at the nearest parent that implements the listener, so the model needs no
    // pointer to the page.
    for (auto* parent = button->getParentComponent(); parent != nullptr && panel == nullptr;
         parent = parent->getParentComponent())
        panel = dynamic_cast<Speakers_changed_listener*> (parent);
    auto* table = button->findParentComponentOfClass<juce::TableListBox>();
    if (panel != nullptr)
        panel->speakersChanged (button);
    else
        std::clog << "WARNING: setup component not found" << std::endl;
    if (table != nullptr)
        table->updateContent();
    else
        std::clog << "WARNING: table not found" << std::endl;
}
