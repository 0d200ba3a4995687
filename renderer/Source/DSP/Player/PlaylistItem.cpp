#include "PlaylistItem.h"

#include "DSP/Player/Audio_file_opener.h"
#include "DSP/Player/Automation_cache.h"
#include "zk_utils/Regular_file.h"

juce::File automation_file_for (const juce::File& audioFile)
{
    return audioFile.withFileExtension (".ORVNAutomation");
}

CachedProperties PlaylistItem::getCachedProperties() const
{
    if (!cachedProperties.valid)
        cachedProperties = read_item_facts (audioFile, false);
    return cachedProperties;
}

CachedProperties read_item_facts (const juce::File& audioFile, bool decode_automation)
{
    CachedProperties facts;
    facts.valid = true;
    // Only what the player would open: a file it refuses shows no channels and no length.
    const auto opened = open_audio_file (audioFile);
    if (opened.reader != nullptr)
    {
        facts.sampleRate = opened.reader->sampleRate;
        facts.bitsPerSample = opened.reader->bitsPerSample;
        facts.lengthInSamples = opened.reader->lengthInSamples;
        facts.numChannels = opened.reader->numChannels;
    }
    else if (audioFile != juce::File())
    {
        facts.problem = opened.problem;
        juce::Logger::writeToLog ("cannot open " + audioFile.getFullPathName() + ": " + juce::String (opened.problem));
    }

    const auto automationFile = automation_file_for (audioFile);
    facts.hasAutomationFile = zk::is_regular_file (automationFile);
    if (facts.hasAutomationFile)
    {
        auto& cache = zk::Automation_cache::process_wide();
        auto known = cache.find (automationFile);
        if (!decode_automation && !known.has_value())
        {
            // Not decoded yet and not to be decoded here: asked for again later. A file that
            // cannot be opened plays no automation: its facts are whole as they are.
            facts.valid = opened.reader == nullptr;
            return facts;
        }
        const auto automation = known.has_value() ? *known : cache.read (automationFile);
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
