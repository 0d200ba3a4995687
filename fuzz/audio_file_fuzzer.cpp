// An audio file as a playlist names it: its facts are read for the table, the player opens it
// and plays a few blocks. The extension (ORVN_FUZZ_EXTENSION) picks the reader: ".wav" reads
// RIFF and RF64, ".aiff" AIFF. Never a crash, a hang or an allocation the size of a header's
// claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DSP/Player/Player.h"
#include "DSP/Player/PlaylistItem.h"
#include "Framework_runtime.h"

namespace
{
// Proxies that keep nothing: the fuzzer looks at opening and reading, not at publishing.
class No_proxies : public Player_proxies
{
public:
    void get_sources (std::vector<Source>& out) noexcept override { out.clear(); }
    void set_sources (const std::vector<Source>&, int) noexcept override {}
    void set_source_count (std::size_t) noexcept override {}
};

// Samples over all channels: room in each of 256 channels for the four blocks that
// Player::waitForReadAhead waits for (with less, it waits its whole timeout in vain).
constexpr double read_ahead_samples = 1 << 19;

const juce::File& input_file()
{
    static const juce::File made = []
    {
        auto folder = juce::File::createTempFile ("audio-file-fuzz");
        folder.createDirectory();
        return folder.getChildFile (juce::String ("input") + ORVN_FUZZ_EXTENSION);
    }();
    return made;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    keep_framework_until_exit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static No_proxies proxies;
    // The player's own read-ahead (two seconds, up to 64 MB) filled for every input leaves
    // the fuzzer a few dozen inputs a second; a small one is read the same way.
    static Player player (proxies, Automation_loader::decode_cached, read_ahead_samples);
    static const bool prepared = []
    {
        player.prepareToPlay (256, 48000.0);
        return true;
    }();
    (void)prepared;

    const auto& file = input_file();
    file.replaceWithData (data, size);
    PlaylistItem item;
    item.audioFile = file;
    const auto facts = item.getCachedProperties();
    if (facts.numChannels > 256 ||
        (facts.numChannels > 0 && (facts.sampleRate < 8000.0 || facts.sampleRate > 768000.0)))
        __builtin_trap();

    player.open (item);
    if (player.currentFile().isEmpty())
        return 0;
    juce::AudioBuffer<float> target (16, 256);
    player.play();
    for (int block = 0; block < 2; ++block)
    {
        player.waitForReadAhead (1000);
        target.clear();
        const Player::Block_lock hold (player);
        if (hold.held())
            player.processBlock (target);
    }
    player.stop();
    return 0;
}
