#include "PlaylistItem.h"

#include <memory>

#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Wav_info_editor.h"
#include "zk_utils/AudioFormatManager.h"
#include "zk_utils/Regular_file.h"

juce::File automation_file_for (const juce::File& audioFile)
{
    return audioFile.withFileExtension (".ORVNAutomation");
}

CachedProperties PlaylistItem::getCachedProperties() const
{
    if (!cachedProperties.valid)
        cachedProperties = read_item_facts (audioFile);
    return cachedProperties;
}

CachedProperties read_item_facts (const juce::File& audioFile)
{
    CachedProperties facts;
    facts.valid = true;
    // Only regular files: opening a FIFO or a device that a playlist names would block here;
    // and no WAV whose chunk sizes would make the reader allocate gigabytes.
    if (zk::is_regular_file (audioFile) && zk::wav_chunks_fit (audioFile))
    {
        if (std::unique_ptr<juce::AudioFormatReader> reader{
                qx::dsp::AudioFormatManager::getInstance()->createReaderFor (audioFile)})
        {
            facts.sampleRate = reader->sampleRate;
            facts.bitsPerSample = reader->bitsPerSample;
            facts.lengthInSamples = reader->lengthInSamples;
            facts.numChannels = reader->numChannels;
        }
    }

    const auto automationFile = automation_file_for (audioFile);
    facts.hasAutomationFile = zk::is_regular_file (automationFile);
    if (facts.hasAutomationFile)
    {
        const auto automation = zk::Automation_cache::process_wide().read (automationFile);
        if (!automation->frames.empty() && !automation->frames.begin()->second.diffs.empty())
            facts.automationSourceCount =
                static_cast<int64_t> (automation->frames.begin()->second.diffs.begin()->second.size());
    }
    return facts;
}

bool same_audio_file (const juce::File& a, const juce::File& b)
{
    // juce::File compares paths as the platform's file system does: exactly on Linux.
    return a == b;
}

bool same_element (const PlaylistItem& a, const PlaylistItem& b)
{
    return a.start == b.start && a.gain == b.gain && same_audio_file (a.audioFile, b.audioFile);
}
