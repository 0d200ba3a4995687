#include "UI/Player/PlaylistTableListBox.h"

#include "DSP/Player/Audio_file_opener.h"
#include "UI/Player/PlaylistComponent.h"

PlaylistTableListBox::PlaylistTableListBox (PlaylistListboxModel* model)
    : juce::TableListBox ("playlist", model), playlistModel (model)
{
}

PlaylistTableListBox::~PlaylistTableListBox()
{
    // The table's rows outlive its own parts, which go first: a row or cell holding the
    // keyboard or accessibility focus would, on going, ask a row count of what is already
    // gone. The focus leaves while all of it is still there.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
    if (auto* handler = getAccessibilityHandler(); handler != nullptr && handler->hasFocus (true))
        handler->giveAwayFocus();
}

bool PlaylistTableListBox::isReadableAudio (const juce::String& path)
{
    if (!juce::File::isAbsolutePath (path))
        return false;
    // What the player would open: a regular file with a playable header.
    return open_audio_file (juce::File (path)).reader != nullptr;
}

bool PlaylistTableListBox::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isReadableAudio (path))
            return true;
    return false;
}

void PlaylistTableListBox::filesDropped (const juce::StringArray& files, int, int)
{
    auto* owner = findParentComponentOfClass<PlaylistComponent>();
    if (owner != nullptr)
        owner->endEdits();
    auto& items = playlistModel->tableItems;
    for (const auto& path : files)
    {
        if (!isReadableAudio (path))
            continue;
        PlaylistItem item;
        item.audioFile = juce::File (path);
        item.directOut = !automation_file_for (item.audioFile).existsAsFile();
        if (!items.empty())
        {
            // It starts where the last item ends.
            const auto& last = items[items.size() - 1];
            const double end = last.start.toSeconds() + last.getCachedProperties().durationInSeconds();
            item.start = orvn::Timecode::fromSeconds (end);
        }
        items.add (item);
        playlistModel->sortOrderChanged (PlaylistListboxModel::startColumn, true);
    }
    if (owner != nullptr)
        owner->playlistChanged (this);
    updateContent();
}
