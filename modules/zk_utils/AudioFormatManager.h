#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace qx::dsp
{
// The program-wide registry of audio formats (WAV, AIFF, FLAC, Ogg Vorbis), built on first use.
class AudioFormatManager : public juce::AudioFormatManager, public juce::DeletedAtShutdown
{
public:
    AudioFormatManager();
    ~AudioFormatManager() override;

    JUCE_DECLARE_SINGLETON (AudioFormatManager, false)
};
} // namespace qx::dsp
