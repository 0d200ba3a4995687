#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PlaylistListboxModel;

// The playlist's table, which also takes audio files dropped on it: each readable one is
// appended, starting where the item before it ends.
class PlaylistTableListBox : public juce::TableListBox, public juce::FileDragAndDropTarget
{
public:
    explicit PlaylistTableListBox (PlaylistListboxModel* model);
    ~PlaylistTableListBox() override;

    // True when one of the paths is a regular file the player would open.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Only regular files with a playable header: a FIFO or a device would block the message
    // thread, and a folder or a side file reads as no audio.
    bool isReadableAudio (const juce::String& path);

private:
    PlaylistListboxModel* playlistModel;
};
