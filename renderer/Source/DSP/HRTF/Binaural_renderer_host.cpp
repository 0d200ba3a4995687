/*
 * Keeps an HRTF mixer matched to what the caller renders with, while building and freeing happen
 * on a worker thread. The audio thread gathers settings, rate and block size in is_built_for() and
 * the channel count in render(), and publishes a request when one of them calls for it. The worker
 * takes it in service(), builds a mixer and leaves it in ready; a later render() swaps it in and
 * passes the old one back through retired. A failed build raises clear_requested instead, which
 * takes the current mixer out of use.
 */
#include "Binaural_renderer_host.h"

#include <iostream>

namespace zk
{
namespace
{
    // Dataset names longer than this would make the audio thread allocate when they change.
    constexpr std::size_t reserved_name_length = 256;

    Binaural_renderer_host::Request reserved_request()
    {
        Binaural_renderer_host::Request request;
        request.settings.dataset.reserve (reserved_name_length);
        return request;
    }
} // namespace

Binaural_renderer_host::Binaural_renderer_host (Builder builder_, std::shared_ptr<Renderer_build_worker> worker_)
    : wanted (reserved_request()), requests (reserved_request()), builder (std::move (builder_)),
      worker (std::move (worker_))
{
    worker->add (*this);
}

Binaural_renderer_host::~Binaural_renderer_host()
{
    // Comes before the two deletes, because service() on the worker exchanges the same pointers.
    worker->remove (*this);
    delete ready.exchange (nullptr);
    delete retired.exchange (nullptr);
}

Binaural_renderer_host::Builder Binaural_renderer_host::default_builder()
{
    return [] (const Request& request)
    {
        return std::make_unique<HRTF_mixer> (request.settings,
                                             request.sample_rate,
                                             request.block_size,
                                             request.input_channels,
                                             *HRTFDatabase::getInstance());
    };
}

// The first call of the factory takes the spare host and leaves a null pointer in the shared slot,
// so later calls make their own; copies of the factory share that one spare.
Binaural_renderer_factory Binaural_renderer_host::prebuilt_factory (Builder builder,
                                                                    std::shared_ptr<Renderer_build_worker> worker)
{
    auto spare = std::make_shared<std::unique_ptr<Binaural_renderer_host>> (
        std::make_unique<Binaural_renderer_host> (builder, worker));
    return [spare, builder, worker] (const orvane::model::HRTFSettings& settings,
                                     double sample_rate,
                                     int block_size) -> std::unique_ptr<Binaural_renderer>
    {
        std::unique_ptr<Binaural_renderer_host> host = std::move (*spare);
        // Only when the mixer dropped the host it was given does a second one get made here.
        if (host == nullptr)
            host = std::make_unique<Binaural_renderer_host> (builder, worker);
        // The answer is ignored: the call is made to publish the settings, which the worker holds
        // until render() adds the channel count.
        host->is_built_for (settings, sample_rate, block_size);
        return host;
    };
}

// Grows at once but shrinks late: with 512 wanted, a block of 700 gives 1024 immediately, while 64
// shorter blocks in a row, of 100 and 200 samples, bring it down to 256, the longest rounded size
// among them. One block of the wanted size restarts the count.
void Binaural_renderer_host::note_block_size (int block_size) const
{
    const int size = HRTF_mixer::convolution_size (block_size);
    if (size > wanted.block_size)
    {
        wanted.block_size = size;
        shorter_blocks = 0;
        longest_shorter_block = 0;
        return;
    }
    if (size == wanted.block_size)
    {
        shorter_blocks = 0;
        longest_shorter_block = 0;
        return;
    }
    longest_shorter_block = std::max (longest_shorter_block, size);
    if (++shorter_blocks >= blocks_before_shrinking)
    {
        wanted.block_size = longest_shorter_block;
        shorter_blocks = 0;
        longest_shorter_block = 0;
    }
}

bool Binaural_renderer_host::is_built_for (const orvane::model::HRTFSettings& settings,
                                           double sample_rate,
                                           int block_size) const
{
    const int previous_block_size = wanted.block_size;
    bool changed = false;
    if (!(settings == wanted.settings))
    {
        wanted.settings = settings;
        changed = true;
    }
    if (sample_rate != wanted.sample_rate)
    {
        wanted.sample_rate = sample_rate;
        changed = true;
    }
    note_block_size (block_size);
    if (changed || wanted.block_size != previous_block_size)
    {
        requests.publish (wanted);
        worker->wake();
    }
    return true;
}

void Binaural_renderer_host::render (const juce::AudioBuffer<float>& in,
                                     juce::AudioBuffer<float>& out,
                                     const std::vector<orvane::model::Source>& sources,
                                     const Matrix44f& global_transform,
                                     float gain,
                                     const Matrix44f& source_to_room)
{
    // The count only grows, so input with fewer channels keeps the mixer in use. Until a wider one
    // is adopted, the current mixer returns without adding anything for this input.
    if (in.getNumChannels() > wanted.input_channels)
    {
        wanted.input_channels = in.getNumChannels();
        requests.publish (wanted);
        worker->wake();
    }
    adopt_new_renderer();
    if (current != nullptr)
        current->render (in, out, sources, global_transform, gain, source_to_room);
}

void Binaural_renderer_host::adopt_new_renderer()
{
    // The worker frees what is retired; until it has, nothing else is swapped out.
    if (retired.load (std::memory_order_acquire) != nullptr)
        return;
    // Checked before ready: a mixer built after the failure stays there for a later block, once
    // retired is empty again.
    if (clear_requested.exchange (false, std::memory_order_acq_rel))
    {
        retired.store (current.release(), std::memory_order_release);
        worker->wake();
        return;
    }
    if (HRTF_mixer* next = ready.exchange (nullptr, std::memory_order_acq_rel))
    {
        retired.store (current.release(), std::memory_order_release);
        current.reset (next);
        worker->wake();
    }
}

// Runs on the worker and first frees the retired mixer, as adopt_new_renderer() swaps nothing
// while that slot is full. A newer request overwrites one still waiting in pending, so only the
// latest is built.
void Binaural_renderer_host::service()
{
    delete retired.exchange (nullptr, std::memory_order_acq_rel);

    Request request;
    if (requests.take (request))
    {
        pending = request;
        has_pending = true;
    }
    // A request is complete once the first block has told the channel count.
    if (!has_pending || pending.input_channels <= 0 || pending.block_size <= 0)
        return;
    // Cleared before building, so a request that fails is not tried again until the audio thread
    // publishes another.
    has_pending = false;
    build (pending);
}

void Binaural_renderer_host::build (const Request& request)
{
    std::string failure;
    try
    {
        std::unique_ptr<HRTF_mixer> mixer = builder (request);
        if (mixer != nullptr)
        {
            // A renderer made but never taken up is freed here, not on the audio thread.
            delete ready.exchange (mixer.release(), std::memory_order_acq_rel);
            builds.fetch_add (1);
            return;
        }
        failure = "no renderer";
    }
    catch (const std::exception& error)
    {
        failure = error.what();
    }
    catch (...)
    {
        failure = "unknown error";
    }
    std::clog << "Binaural renderer: cannot build for HRIR set '" << request.settings.dataset << "' at "
              << request.sample_rate << " Hz: " << failure << "; rendering silence" << std::endl;
    // Drops a mixer left over from an earlier request, so that the clear is not followed by
    // adopting outdated settings.
    delete ready.exchange (nullptr, std::memory_order_acq_rel);
    clear_requested.store (true, std::memory_order_release);
    builds.fetch_add (1);
}
} // namespace zk
