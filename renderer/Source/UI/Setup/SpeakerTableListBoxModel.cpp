#include "SpeakerTableListBoxModel.h"

#include "UI/Setup/Speaker_cell_text.h"

namespace model = zk::orvane::model;

int SpeakerTableListBoxModel::getNumRows()
{
    return static_cast<int> (rows.size());
}

void SpeakerTableListBoxModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    // Selection is not shown: a row is edited in its cells, not selected.
    g.fillAll (juce::Colour (row % 2 == 0 ? 0xff252525 : 0xff303030));
    if (row < 0 || row >= getNumRows())
        return;
    const auto& speaker = rows[static_cast<std::size_t> (row)];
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
        return speaker_cell_text::coordinate (-speaker.position.z);
    case positionZColumn:
        return speaker_cell_text::coordinate (speaker.position.y);
    case gainColumn:
        return speaker_cell_text::decibels (speaker.gain);
    default:
        return {};
    }
}

void SpeakerTableListBoxModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 22.0f, juce::Font::plain));
    g.drawText (cellText (row, columnId), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}
