#pragma once

#include <cstdint>

#include "orvn_osc/Timecode.h"

struct LTCDecoder;
struct LTCFrameExt;

// Decodes LTC timecode from one audio channel and times it. The nominal frame rate comes
// from the frame numbers: the last frame number before a second begins (23, 24 or 29)
// gives 24, 25 or 30 frames per second, 29.97 when the drop-frame flag is set. The speed
// is the measured frame rate over the nominal one, limited to 0.25..4 and smoothed by an
// eleventh per frame. User bits play no part in timing.
class Ltc_reader
{
public:
    struct Frame
    {
        orvn::Timecode timecode;
        // This frame's own speed ratio, not smoothed.
        double speed = 1.0;
    };

    static constexpr double min_speed = 0.25;
    static constexpr double max_speed = 4.0;

    Ltc_reader();
    ~Ltc_reader();
    Ltc_reader (const Ltc_reader&) = delete;
    Ltc_reader& operator= (const Ltc_reader&) = delete;

    // A new decoder for the device's rate, while no block runs; the rate, speed and sample
    // count carry on.
    void prepare (double sample_rate);

    // Audio thread: feeds one block of the LTC channel.
    void write (const float* samples, int count) noexcept;
    // Audio thread: the next decoded frame that times well; false when none is waiting.
    bool read (Frame& frame) noexcept;
    // Times one decoded frame; false (and nothing changes) when its offsets are unusable or
    // its fields are no timecode at the rate read so far.
    bool take (const LTCFrameExt& decoded, Frame& frame) noexcept;

    double frameRate() const noexcept { return frameRate_; }
    double speed() const noexcept { return speed_; }
    double sampleRate() const noexcept { return sampleRate_; }

private:
    LTCDecoder* decoder = nullptr;
    double sampleRate_ = 48000.0;
    double frameRate_ = 30.0;
    double speed_ = 1.0;
    std::int64_t sampleCount = 0;
    // The last frame taken: where it started, and its number and second.
    bool nominalKnown = false;
    bool hasLast = false;
    std::int64_t lastFrameStart = 0;
    int lastFrameNumber = 0;
    int lastSecond = 0;
};
