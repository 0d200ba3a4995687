#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/HRTF/Renderer_build_worker.h"
#include "DSP/Renderer/Binaural_renderer.h"
#include "zk_utils/Latest_value.h"

namespace zk
{
// The binaural renderer a loudspeaker mixer keeps for good: it follows the settings,
// sample rate, block size and input channel count it is asked for by building a new
// HRTF mixer on a worker thread and swapping it in between blocks. Until the new one is
// ready the previous one goes on rendering (or nothing renders, at first or after a
// failed build, which is logged once). On the audio thread it only exchanges atomics:
// no decoding, planning, allocation, freeing or locking.
class Binaural_renderer_host : public Binaural_renderer, private Renderer_build_worker::Client
{
public:
    struct Request
    {
        orvane::model::HRTFSettings settings;
        double sample_rate = 0.0;
        int block_size = 0; // a power of two: the convolution block size
        int input_channels = 0;
        bool operator== (const Request&) const = default;
    };
    using Builder = std::function<std::unique_ptr<HRTF_mixer> (const Request&)>;

    // Blocks shorter than the current block size for this many blocks in a row make the
    // renderer shrink to them (shorter blocks in between are framed into long ones).
    static constexpr int blocks_before_shrinking = 64;

    explicit Binaural_renderer_host (Builder builder = default_builder(),
                                     std::shared_ptr<Renderer_build_worker> worker = Renderer_build_worker::shared());
    ~Binaural_renderer_host() override;

    // Takes note of what the caller renders with and always says yes: this renderer adapts
    // itself, so the caller never has to replace it on the audio thread.
    bool is_built_for (const orvane::model::HRTFSettings& settings, double sample_rate, int block_size) const override;

    void render (const juce::AudioBuffer<float>& in,
                 juce::AudioBuffer<float>& out,
                 const std::vector<orvane::model::Source>& sources,
                 const Matrix44f& global_transform,
                 float gain,
                 const Matrix44f& source_to_room) override;

    // The renderer in use; read it only while no block renders.
    const HRTF_mixer* current_renderer() const { return current.get(); }
    // Builds finished so far (successful or not), for waiting on the worker.
    int completed_builds() const { return builds.load(); }

    // HRTF mixers over the program's HRIR set database.
    static Builder default_builder();

    // A factory for one loudspeaker mixer that hands out a host made here, beforehand, so
    // that the mixer's first binaural block allocates nothing.
    static Binaural_renderer_factory
    prebuilt_factory (Builder builder = default_builder(),
                      std::shared_ptr<Renderer_build_worker> worker = Renderer_build_worker::shared());

private:
    void service() override;
    void adopt_new_renderer();
    void note_block_size (int block_size) const;
    void build (const Request& request);

    // Audio thread.
    mutable Request wanted;
    mutable int shorter_blocks = 0;
    mutable int longest_shorter_block = 0;
    mutable Latest_value<Request> requests;
    std::unique_ptr<HRTF_mixer> current;

    // Between the two threads.
    std::atomic<HRTF_mixer*> ready{nullptr};
    std::atomic<HRTF_mixer*> retired{nullptr};
    std::atomic<bool> clear_requested{false};
    std::atomic<int> builds{0};

    // Worker thread.
    Request pending;
    bool has_pending = false;

    Builder builder;
    std::shared_ptr<Renderer_build_worker> worker;
};
} // namespace zk
