#pragma once

#include <cstdint>

#include "orvn_osc/Timecode.h"

struct LTCDecoder;
struct LTCFrameExt;

// Decodes LTC timecode from one audio channel and times it. The nominal frame rate comes
// from the frame numbers: a whole second read in order, ending on frame 23, 24 or 29, gives
// 24, 25 or 30 frames per second, 29.97 when the drop-frame flag is set. One such second sets
// the rate at the start, after a pause in the signal, a new device or a restart of the chase,
// and changes it to a faster one; a settled rate gives way to a slower one after two seconds in a row, since a
// cut can end one second early. A single stray frame breaks the order and teaches nothing.
// The speed is the measured frame rate over the nominal one, limited to 0.25..4 and smoothed
// by an eleventh per frame. User bits play no part in timing.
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

    // Audio thread: the chase starts anew; the next whole second read sets the rate.
    void restart() noexcept { settled = false; }

    // Audio thread: feeds one block of the LTC channel.
    void write (const float* samples, int count) noexcept;
    // Audio thread: the next decoded frame that times well; false when none is waiting.
    bool read (Frame& frame) noexcept;
    // Times one decoded frame; false when its offsets are unusable or its fields are no
    // timecode (then nothing changes), or when its frame is past the rate read so far (then
    // it counts towards a faster rate only).
    bool take (const LTCFrameExt& decoded, Frame& frame) noexcept;

    double frameRate() const noexcept { return frameRate_; }
    double speed() const noexcept { return speed_; }
    double sampleRate() const noexcept { return sampleRate_; }

private:
    // Follows the order of the frames; a whole second that ends teaches its rate.
    void count (bool follows, int second, int frames, bool drop_frame) noexcept;
    void learn (double rate) noexcept;

    LTCDecoder* decoder = nullptr;
    double sampleRate_ = 48000.0;
    double frameRate_ = 30.0;
    double speed_ = 1.0;
    std::int64_t sampleCount = 0;
    // A rate was read from the signal.
    bool nominalKnown = false;
    // The rate was read since the signal or the device last started.
    bool settled = false;
    // The last frame counted: where it started, its number and its second of the day.
    bool hasLast = false;
    std::int64_t lastFrameStart = 0;
    int lastFrameNumber = 0;
    int lastSecond = 0;
    // Every frame of the current second so far came in order from its first.
    bool wholeSecond = false;
    // A slower rate the last whole second showed; the next one must show it again.
    double slowerRate = 0.0;
};
