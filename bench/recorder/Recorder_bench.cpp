// The recorder at its largest: 256 channels of 24 bits at 48 kHz in blocks of 256.
//   write/channels:256  the audio thread's cost per block (core_share_%) while the buffer stays
//                       full, and the writer thread's sustained throughput to disk over real time
//                       (realtime_factor; writer_cpu_realtime_factor over the thread's own
//                       CPU time, which other load on the machine does not lower).
//   soak/channels:256   one take at real-time pace for ORVN_BENCH_SOAK_SECONDS (600 unless set);
//                       overruns counts the blocks that did not reach the file.
// Files go to ORVN_BENCH_DIR (the temporary folder unless set) and are removed unless
// ORVN_BENCH_KEEP=1.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "Bench_pass.h"
#include "Core_share.h"
#include "DSP/Exporter/AudioExporter.h"

namespace
{
constexpr int channels = 256;
constexpr int block_size = 256;
constexpr double sample_rate = 48000.0;
constexpr double block_seconds = block_size / sample_rate;

class Bench_host : public Exporter_host
{
public:
    Bench_host()
    {
        for (std::size_t ch = 0; ch < channels; ++ch)
            inputs.set_label (ch, "Source " + std::to_string (ch + 1));
    }
    const zk::Level_analyzer* recorded_input_levels() const override { return &inputs; }
    const zk::Level_analyzer* recorded_output_levels() const override { return &inputs; }
    zk::orvane::model::HRTFSettings recorded_hrtf_settings() const override { return {}; }
    double recorded_sample_rate() const override { return sample_rate; }
    std::unique_ptr<zk::Binaural_renderer>
    make_binaural_renderer (const zk::orvane::model::HRTFSettings&, double, int) override
    {
        return nullptr;
    }
    std::bitset<max_channels> player_source_channels() const noexcept override { return {}; }

    zk::Level_analyzer inputs;
};

// CPU seconds the writer thread ("Exporter Thread") has used so far: on a shared machine its
// wall-clock throughput says more about the other load than about the writer.
double writer_cpu_seconds()
{
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        if (name != "Exporter Thread")
            continue;
        std::ifstream stat (task.path() / "stat");
        std::string line;
        std::getline (stat, line);
        std::istringstream fields (line.substr (line.rfind (')') + 2));
        std::string field;
        double ticks = 0.0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) // utime, stime
                ticks += std::stod (field);
        return ticks / static_cast<double> (sysconf (_SC_CLK_TCK));
    }
    return 0.0;
}

juce::File bench_folder()
{
    const char* dir = std::getenv ("ORVN_BENCH_DIR");
    return dir != nullptr ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory);
}

bool keep_files()
{
    const char* keep = std::getenv ("ORVN_BENCH_KEEP");
    return keep != nullptr && std::string (keep) == "1";
}

// A recorder with a running object-based take of every channel, and its input.
struct Rig
{
    explicit Rig (const juce::String& name) : file (bench_folder().getChildFile (name))
    {
        exporter.prepareToPlay (sample_rate, block_size);
        exporter.meteringEnabled = false;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& s = sources[static_cast<std::size_t> (ch)];
            s.channel = ch;
            s.name.assign (128, '\0');
            s.position.x = ch / 256.0;
            for (int i = 0; i < block_size; ++i)
                in.setSample (ch, i, 0.1f * std::sin (0.01f * static_cast<float> (i + ch)));
        }
        exporter.startRecording (file, false, false, 24, 0);
    }
    ~Rig()
    {
        if (!keep_files())
        {
            file.deleteFile();
            file.withFileExtension ("ORVNAutomation").deleteFile();
        }
    }
    void block() { exporter.render (in, in, sources, Matrix44f(), Matrix44f(), 1.0f); }

    juce::File file;
    Bench_host host;
    AudioExporter exporter{host};
    std::vector<zk::orvane::model::Source> sources = std::vector<zk::orvane::model::Source> (channels);
    juce::AudioBuffer<float> in{channels, block_size};
};

void write (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_runtime;
    Rig rig ("recorder_bench_write.wav");
    if (!rig.exporter.isRecording())
    {
        state.SkipWithError ("the take did not start");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const double writer_start = writer_cpu_seconds();
    for (auto _ : state)
    {
        // A refused block is retried: the buffer stays full, so the writer thread sets the pace.
        for (;;)
        {
            const int refused = rig.exporter.overruns.load();
            const auto before = std::chrono::steady_clock::now();
            rig.block();
            const auto after = std::chrono::steady_clock::now();
            if (rig.exporter.overruns.load() == refused)
            {
                state.SetIterationTime (std::chrono::duration<double> (after - before).count());
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
    const double writer_seconds = writer_cpu_seconds() - writer_start;
    rig.exporter.stopRecording();
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    orvn::bench::report_core_share (state, block_seconds);
    state.counters["realtime_factor"] =
        static_cast<double> (rig.exporter.samplesWritten.load()) / sample_rate / seconds;
    state.counters["written_seconds"] = static_cast<double> (rig.exporter.samplesWritten.load()) / sample_rate;
    // The same throughput over the writer thread's own CPU time (its last flush not counted).
    if (writer_seconds > 0.0)
        state.counters["writer_cpu_realtime_factor"] =
            static_cast<double> (rig.exporter.samplesWritten.load()) / sample_rate / writer_seconds;
}
BENCHMARK (write)
    ->Name ("write/channels:256")
    ->UseManualTime()
    ->Iterations (orvn_bench::iterations (8192))
    ->Unit (benchmark::kMicrosecond);

void soak (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_runtime;
    const char* configured = std::getenv ("ORVN_BENCH_SOAK_SECONDS");
    const double soak_seconds = orvn_bench::one_pass() ? 0.2 : configured != nullptr ? std::atof (configured) : 600.0;
    Rig rig ("recorder_bench_soak.wav");
    if (!rig.exporter.isRecording())
    {
        state.SkipWithError ("the take did not start");
        return;
    }
    for (auto _ : state)
    {
        const auto blocks = static_cast<long> (soak_seconds / block_seconds);
        const auto start = std::chrono::steady_clock::now();
        for (long b = 0; b < blocks; ++b)
        {
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                       std::chrono::duration<double> (b * block_seconds)));
            rig.block();
        }
    }
    rig.exporter.stopRecording();
    state.counters["overruns"] = rig.exporter.overruns.load();
    state.counters["written_seconds"] = static_cast<double> (rig.exporter.samplesWritten.load()) / sample_rate;
}
BENCHMARK (soak)->Name ("soak/channels:256")->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
