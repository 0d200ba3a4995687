#pragma once

#include <cstddef>
#include <string>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <gen-cpp/hrtf_types.h>

// The HRIR sets the binaural renderer can use. Each set is a pair of entries of a ZIP
// archive: "<name>.hrir" (one Dataset in the binary protocol) and "<name>.flac" (two
// channels, one per ear). The program's archive is compiled in; others can be handed in.
class HRTFDatabase : public juce::DeletedAtShutdown
{
public:
    struct LoadedDataset
    {
        zk::orvane::model::hrtf::Dataset dataset;
        juce::AudioBuffer<float> samples; // two channels; empty when the sample data is unreadable
        double sample_rate = 44100.0;     // of samples
    };

    // The embedded archive.
    HRTFDatabase();
    // An archive whose bytes stay the caller's and outlive the database.
    HRTFDatabase (const void* archive_bytes, std::size_t archive_size);
    ~HRTFDatabase() override;

    // Decodes the named set (nothing is cached). An unknown name logs one line and loads the
    // first set; the name stored setups carry from earlier releases loads the first set
    // silently. Unreadable sample data logs a line and leaves the samples empty. A missing or
    // short description throws std::runtime_error; a malformed one throws Thrift's exceptions.
    LoadedDataset loadDataset (const std::string& name) const;

    JUCE_DECLARE_SINGLETON (HRTFDatabase, false)

private:
    juce::MemoryInputStream archive_stream;
    mutable juce::ZipFile archive;
    const std::size_t archive_size;

public:
    // Set names in archive order: every entry ending in ".hrir", without that suffix.
    const juce::StringArray names;

private:
    juce::StringArray list_names();
    std::string resolve (const std::string& name) const;
    void read_samples (const std::string& name, LoadedDataset& result) const;
    zk::orvane::model::hrtf::Dataset read_description (const std::string& name) const;
};
