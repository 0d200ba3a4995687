#include "Player.h"

#include <algorithm>
#include <cmath>

#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Automation_codec.h"
#include "orvn_math/Matrix44f.h"
#include "orvn_model/SourceStateSynchroniser.h"
#include "zk_utils/Regular_file.h"

namespace
{
namespace model = zk::orvane::model;

constexpr std::size_t name_bytes = 128;
constexpr std::size_t max_proxies = 256;
bool too_many_sources (const std::string& failure)
{
    return failure.find (zk::too_many_automation_sources) != std::string::npos;
}

void pad_name (model::Source& source)
{
    source.name.resize (name_bytes, '\0');
}
} // namespace

Player::Player (Player_proxies& proxies_, Automation_loader::Decode decode, double read_ahead_samples)
    : proxies (proxies_), readAheadSamples (read_ahead_samples),
      automationLoader (std::move (decode),
                        [this] (unsigned job, Automation_loader::Result result)
                        { automationArrived (job, std::move (result)); })
{
    proxyStates.resize (max_proxies);
    for (auto& state : proxyStates)
        state.name.reserve (name_bytes);
    proxyStates.clear();
    readingThread.startThread();
}

Player::~Player()
{
    std::unique_ptr<Player_chain> old;
    {
        const juce::ScopedLock sl (lock);
        old = std::move (chain);
    }
    old.reset();
    readingThread.stopThread (2000);
}

zk::Automation_cache::Shared Player::readAutomation (const juce::File& file)
{
    return zk::Automation_cache::process_wide().read (file);
}

void Player::open (const PlaylistItem& item)
{
    double rate = 0.0;
    int block = 0;
    {
        const juce::ScopedLock sl (lock);
        rate = sampleRate;
        block = blockSize;
    }
    std::string problem;
    unsigned job = 0;
    {
        const juce::ScopedLock sl (lock);
        job = ++automationJob;
    }
    auto automation = std::make_shared<const SceneAutomation>();
    bool pending = false;
    const auto automationFile = automation_file_for (item.audioFile);
    if (!item.directOut && zk::is_regular_file (automationFile))
    {
        // One decoded (or refused) already is taken from the cache at once; any other is
        // decoded on the loader's thread, and the file waits for it before it plays.
        std::string failure;
        if (auto known = zk::Automation_cache::process_wide().find (automationFile, &failure))
        {
            // More sources than the renderer has: the item would play with its scene cut short.
            if (too_many_sources (failure))
                problem = "its automation " + failure;
            else
                automation = std::move (*known);
            automationLoader.drop();
        }
        else
        {
            automationLoader.request (job, automationFile);
            pending = true;
        }
    }
    else
        automationLoader.drop();
    auto opened =
        problem.empty()
            ? Player_chain::open (item, std::move (automation), readingThread, rate, block, readAheadSamples, problem)
            : nullptr;
    if (opened == nullptr)
        juce::Logger::writeToLog ("cannot open " + item.audioFile.getFullPathName() + ": " + juce::String (problem));

    std::unique_ptr<Player_chain> old;
    std::optional<Automation_loader::Result> early;
    {
        const juce::ScopedLock sl (lock);
        old = std::move (chain);
        chain = std::move (opened);
        openedItem = item;
        hasOpenedItem = true;
        hasCursor = false;
        if (chain != nullptr)
        {
            // A device start between the opening and now.
            if (rate != sampleRate || block != blockSize)
                chain->prepare (sampleRate, blockSize);
            giveBackProxies();
            automationPending = pending;
            sizeSourcesForChain();
            {
                const std::lock_guard<std::mutex> guard (openFileMutex);
                openFile = item.audioFile.getFullPathName();
            }
            lengthSeconds = chain->lengthInSeconds;
            transform = item.transform;
            numChannels = static_cast<juce::uint32> (chain->numChannels);
            setPosition (0.0, false);
        }
        else
            forgetOpenFile();
        playing = false;
        stop();
        chainJob = job;
        if (earlyAutomation.has_value() && earlyAutomation->first == job && automationPending)
            early = std::move (earlyAutomation->second);
        earlyAutomation.reset();
    }
    // It came between the wait and now.
    if (early.has_value())
        automationArrived (job, std::move (*early));
    // The old chain stops its read-ahead here, outside the lock.
}

void Player::forgetOpenFile()
{
    automationPending = false;
    numChannels = 0;
    automationFrames = 0;
    {
        const std::lock_guard<std::mutex> guard (openFileMutex);
        openFile = {};
    }
    lengthSeconds = 0.0;
}

void Player::sizeSourcesForChain()
{
    const auto& frames = chain->automation->frames;
    const bool has_key_entry = !frames.empty() && !frames.begin()->second.diffs.empty() &&
                               !frames.begin()->second.diffs.begin()->second.empty();
    // A key frame without entries names no sources: the file's channels do.
    const std::size_t count = has_key_entry
                                  ? frames.begin()->second.diffs.begin()->second.size()
                                  : (chain->item.directOut ? 0u : static_cast<std::size_t> (chain->numChannels));
    // The renderer has no more sources than this; a file's channels may be more.
    resizeSources (std::min<std::size_t> (count, zk::max_automation_sources));
    automationFrames = static_cast<int> (frames.size());
}

void Player::automationArrived (unsigned job, Automation_loader::Result result)
{
    std::unique_ptr<Player_chain> old;
    {
        const juce::ScopedLock sl (lock);
        if (job != automationJob)
            return;
        // Before its opener put the file's chain in place: the opener takes it.
        if (chainJob != job)
        {
            earlyAutomation.emplace (job, std::move (result));
            return;
        }
        if (chain == nullptr || !automationPending)
            return;
        automationPending = false;
        if (too_many_sources (result.failure))
        {
            juce::Logger::writeToLog ("cannot open " + chain->item.audioFile.getFullPathName() + ": its automation " +
                                      juce::String (result.failure));
            giveBackProxies();
            old = std::move (chain);
            forgetOpenFile();
            playing = false;
            updateReadouts();
        }
        else
        {
            giveBackProxies();
            chain->automation = std::move (result.automation);
            sizeSourcesForChain();
            hasCursor = false;
            applyAutomation (position_seconds_now());
            updateReadouts();
        }
    }
    // The chain that cannot play stops its read-ahead here, outside the lock.
}

void Player::resizeSources (std::size_t count)
{
    sources.resize (count);
    for (auto& source : sources)
        pad_name (source);
    publishedSources = sources;
}

void Player::setPosition (double seconds, bool applyNow)
{
    const juce::ScopedLock sl (lock);
    // Before the file's start the player counts the silence itself: the read-ahead does not
    // move through positions it holds nothing for.
    leadIn = seconds < 0.0 && std::isfinite (seconds) ? static_cast<juce::int64> (-seconds * sampleRate) : 0;
    if (chain != nullptr)
        chain->transportSource.setPosition (std::isfinite (seconds) ? std::max (seconds, 0.0) : 0.0);
    // A drag that began while playing keeps playing while the position moves.
    if (scrubbing && wasPlayingBeforeScrub && !(running && playing))
        play();
    hasCursor = false;
    if (applyNow)
        applyAutomation (seconds);
    updateReadouts();
}

void Player::stop()
{
    playing = false;
    const juce::ScopedLock sl (lock);
    leadIn = 0;
    if (chain != nullptr)
        chain->transportSource.setPosition (0.0);
    giveBackProxies();
    updateReadouts();
}

void Player::play()
{
    playing = true;
    const juce::ScopedLock sl (lock);
    if (chain != nullptr && !chain->transportSource.isPlaying())
        chain->transportSource.start();
    updateReadouts();
}

void Player::prepareToPlay (int block_size, double sample_rate)
{
    const juce::ScopedLock sl (lock);
    sampleRate = sample_rate;
    blockSize = std::max (block_size, 1);
    deviceRate = sample_rate;
    if (chain != nullptr)
        chain->prepare (sampleRate, blockSize);
    updateReadouts();
}

void Player::applyAutomation (double seconds)
{
    if (chain == nullptr || chain->automation->frames.empty())
        return;
    const auto& frames = chain->automation->frames;
    // The key frame at or before the time; before the first one, the first.
    auto frame = frames.upper_bound (seconds);
    if (frame != frames.begin())
        --frame;
    const auto& entries = frame->second.diffs;
    if (!hasCursor || frame != currentFrame)
        nextDiff = entries.begin();

    auto end = entries.upper_bound (seconds);
    // The key entry applies even when the time lies before it.
    if (end == entries.begin() && nextDiff == entries.begin() && end != entries.end())
        ++end;

    const int channel_offset = highestProxyChannel + 1;
    for (; nextDiff != entries.end() && (end == entries.end() || nextDiff->first < end->first); ++nextDiff)
    {
        for (const auto& diff : nextDiff->second)
        {
            // A diff for no source of this file is the file's fault: skipped.
            const int index = diff.source_index;
            if (index < 0 || index >= static_cast<int> (sources.size()))
                continue;
            auto& source = sources[static_cast<std::size_t> (index)];
            // One that would leave its source without a channel, too.
            if (diff.__isset.channel ? diff.channel < 0 : source.channel < 0)
                continue;
            model::SourceStateSynchroniser::applyDiff (source, diff, channel_offset);
        }
    }
    currentFrame = frame;
    hasCursor = true;
}

bool Player::hasEnded() const noexcept
{
    return chain != nullptr && chain->finished();
}

void Player::setSpeed (double ratio) noexcept
{
    if (chain != nullptr && std::isfinite (ratio))
    {
        const double clamped = std::clamp (ratio, Player_chain::min_speed, Player_chain::max_speed);
        // The stage starts empty, at the transport's next sample, once the speed leaves 1; a
        // chased speed hovers around 1, so it then runs on until normal speed is asked for.
        if (clamped != 1.0 && !chain->resampling)
        {
            chain->resampler->flushBuffers();
            chain->resampling = true;
        }
        chain->resampler->setResamplingRatio (clamped);
        speedRatio = chain->resampler->getResamplingRatio();
    }
}

void Player::setNormalSpeed() noexcept
{
    setSpeed (1.0);
    // What the stage had read ahead (a few samples) is left out.
    if (chain != nullptr)
        chain->resampling = false;
}

void Player::setGain (float gain) noexcept
{
    if (chain != nullptr)
        chain->transportSource.setGain (gain);
}

const PlaylistItem* Player::openItem() const noexcept
{
    return hasOpenedItem ? &openedItem : nullptr;
}

void Player::processBlock (juce::AudioBuffer<float>& target) noexcept
{
    if (!playing || chain == nullptr || automationPending)
        return updateReadouts();
    // Past the end nothing is read or published any more.
    if (chain->finished())
    {
        giveBackProxies();
        return updateReadouts();
    }

    // The first block after an open, a seek or a stop routes to the sources' channels
    // of the key frame too, not to channels they do not hold yet.
    rememberProxies();
    if (!hasCursor)
        applyAutomation (position_seconds_now());

    auto& buffer = chain->buffer;
    const int length = target.getNumSamples();
    const int silent = static_cast<int> (std::min<juce::int64> (leadIn, length));
    leadIn -= silent;
    for (int offset = silent; offset < length;)
    {
        const int part = std::min (length - offset, buffer.getNumSamples());
        const juce::AudioSourceChannelInfo info (&buffer, 0, part);
        if (chain->resampling)
            chain->resampler->getNextAudioBlock (info);
        else
            chain->transportSource.getNextAudioBlock (info);
        routeInto (target, offset, part);
        offset += part;
    }

    rememberProxies();
    applyAutomation (position_seconds_now());
    publish();
    if (chain->finished())
        giveBackProxies();
    updateReadouts();
}

double Player::position_seconds_now() const noexcept
{
    if (chain == nullptr || sampleRate <= 0.0)
        return 0.0;
    return static_cast<double> (chain->position() - leadIn) / sampleRate;
}

void Player::routeInto (juce::AudioBuffer<float>& target, int offset, int length) noexcept
{
    const auto& buffer = chain->buffer;
    const int file_channels = buffer.getNumChannels();
    const int target_channels = target.getNumChannels();
    if (sources.empty())
    {
        for (int k = 0; k < std::min (file_channels, target_channels); ++k)
            target.addFrom (k, offset, buffer, k, 0, length);
        return;
    }
    for (int k = 0; k < std::min (file_channels, static_cast<int> (sources.size())); ++k)
    {
        const int channel = sources[static_cast<std::size_t> (k)].channel;
        if (channel >= 0 && channel < target_channels)
            target.addFrom (channel, offset, buffer, k, 0, length);
    }
}

void Player::rememberProxies() noexcept
{
    if (savedProxyCount != -1)
        return;
    proxies.get_sources (proxyStates);
    savedProxyCount = static_cast<int> (proxyStates.size());
    highestProxyChannel = -1;
    for (const auto& state : proxyStates)
        highestProxyChannel = std::max (highestProxyChannel, static_cast<int> (state.channel));
    // The sources go above those channels now: rebuilt from the key frame.
    hasCursor = false;
}

void Player::publish() noexcept
{
    if (sources.empty() || savedProxyCount < 0 || publishedSources.size() != sources.size())
        return;
    const auto matrix = transform.toOpenGL();
    bool every_source_has_a_channel = true;
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        auto& published = publishedSources[i];
        published = sources[i];
        const auto p = zk::math::transform_point (matrix,
                                                  Vec3f (static_cast<float> (sources[i].position.x),
                                                         static_cast<float> (sources[i].position.y),
                                                         static_cast<float> (sources[i].position.z)));
        published.position.x = p.x;
        published.position.y = p.y;
        published.position.z = p.z;
        every_source_has_a_channel = every_source_has_a_channel && published.channel >= 0;
    }
    // Sources without a channel (a file without automation) carry no audio: no proxy for them.
    if (!every_source_has_a_channel)
        return;
    proxies.set_sources (publishedSources, savedProxyCount);
    std::bitset<256> channels;
    for (const auto& published : publishedSources)
        if (published.channel < static_cast<int> (channels.size()))
            channels.set (static_cast<std::size_t> (published.channel));
    if (channels != publishedChannels.load())
        publishedChannels.store (channels);
}

void Player::giveBackProxies() noexcept
{
    if (savedProxyCount == -1)
        return;
    proxies.set_source_count (static_cast<std::size_t> (savedProxyCount));
    savedProxyCount = -1;
    publishedChannels.store ({});
}

void Player::updateReadouts() noexcept
{
    readPosition = chain != nullptr ? chain->position() - leadIn : 0;
    running = chain != nullptr && chain->transportSource.isPlaying();
    speedRatio = chain != nullptr ? chain->resampler->getResamplingRatio() : 1.0;
}

double Player::position_seconds() const noexcept
{
    const double rate = deviceRate.load();
    return rate > 0.0 ? static_cast<double> (readPosition.load()) / rate : 0.0;
}

juce::String Player::currentFile() const
{
    const std::lock_guard<std::mutex> guard (openFileMutex);
    return openFile;
}

bool Player::waitForReadAhead (int timeout_ms)
{
    // Holding the lock: the audio thread adds nothing meanwhile.
    const juce::ScopedLock sl (lock);
    if (chain == nullptr)
        return false;
    const int samples = chain->buffer.getNumSamples() * static_cast<int> (Player_chain::max_speed);
    juce::AudioBuffer<float> probe (1, samples);
    const juce::AudioSourceChannelInfo info (&probe, 0, samples);
    return chain->readAhead->waitForNextAudioBlockReady (info, static_cast<juce::uint32> (timeout_ms));
}
