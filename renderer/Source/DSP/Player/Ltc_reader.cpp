#include "Ltc_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <ltc.h>

namespace
{
constexpr int chunk_samples = 1024;
constexpr double smoothing = 1.0 / 11.0;

// The decoder keeps this many frames between two reads.
constexpr int queue_frames = 32;

// No standard rate counts past frame 29.
constexpr int fastest_rate_frames = 30;
constexpr int seconds_per_day = 24 * 3600;

// A pause this long in the signal starts the chase anew: the rate is read afresh.
constexpr double restart_gap_seconds = 0.5;

// Each field a digit pair within its range, the frame below the fastest standard rate. A frame
// the decoder pieced together where the signal turned back carries bits of two frames, such as
// frame 31.
bool is_timecode (const LTCFrame& bits) noexcept
{
    if (bits.frame_units > 9 || bits.secs_units > 9 || bits.mins_units > 9 || bits.hours_units > 9)
        return false;
    const auto frames = bits.frame_units + 10 * bits.frame_tens;
    return frames < fastest_rate_frames && bits.secs_units + 10 * bits.secs_tens < 60 &&
           bits.mins_units + 10 * bits.mins_tens < 60 && bits.hours_units + 10 * bits.hours_tens < 24;
}

// The rate whose seconds end on this frame; 0 for a frame no standard rate ends on.
double rate_ending_on (int frame, bool drop_frame) noexcept
{
    switch (frame)
    {
    case 23:
        return 24.0;
    case 24:
        return 25.0;
    case 29:
        return drop_frame ? 29.97 : 30.0;
    default:
        return 0.0;
    }
}

// Drop-frame timecode leaves out frames 0 and 1 at the start of most minutes.
bool starts_second (int frame, bool drop_frame) noexcept
{
    return frame == 0 || (drop_frame && frame == 2);
}

int decoder_apv (double sample_rate)
{
    return std::max (1, static_cast<int> (sample_rate / 30.0));
}

unsigned char to_unsigned_byte (float x) noexcept
{
    if (!std::isfinite (x))
        return 128;
    const float value = x * 127.0f + 128.0f;
    return static_cast<unsigned char> (std::clamp (static_cast<int> (value), 0, 255));
}
} // namespace

Ltc_reader::Ltc_reader()
{
    prepare (sampleRate_);
}

Ltc_reader::~Ltc_reader()
{
    if (decoder != nullptr)
        ltc_decoder_free (decoder);
}

void Ltc_reader::prepare (double sample_rate)
{
    if (sample_rate > 0.0 && std::isfinite (sample_rate))
        sampleRate_ = sample_rate;
    if (decoder != nullptr)
        ltc_decoder_free (decoder);
    decoder = ltc_decoder_create (decoder_apv (sampleRate_), queue_frames);
    hasLast = false;
    settled = false;
    wholeSecond = false;
}

void Ltc_reader::write (const float* samples, int count) noexcept
{
    if (decoder == nullptr)
        return;
    std::array<ltcsnd_sample_t, chunk_samples> chunk;
    for (int offset = 0; offset < count; offset += chunk_samples)
    {
        const int length = std::min (chunk_samples, count - offset);
        for (int i = 0; i < length; ++i)
            chunk[static_cast<std::size_t> (i)] = to_unsigned_byte (samples[offset + i]);
        ltc_decoder_write (decoder, chunk.data(), static_cast<std::size_t> (length), sampleCount + offset);
    }
    sampleCount += count;
}

bool Ltc_reader::read (Frame& frame) noexcept
{
    if (decoder == nullptr)
        return false;
    LTCFrameExt decoded;
    while (ltc_decoder_read (decoder, &decoded) != 0)
        if (take (decoded, frame))
            return true;
    return false;
}

bool Ltc_reader::take (const LTCFrameExt& decoded, Frame& frame) noexcept
{
    const auto& bits = decoded.ltc;
    if (!is_timecode (bits))
        return false;
    const int frames = static_cast<int> (bits.frame_units + 10 * bits.frame_tens);
    const int seconds = static_cast<int> (bits.secs_units + 10 * bits.secs_tens);
    const int minutes = static_cast<int> (bits.mins_units + 10 * bits.mins_tens);
    const int hours = static_cast<int> (bits.hours_units + 10 * bits.hours_tens);

    // Read in reverse, the frame's samples run from its end to its start. Offsets come from the
    // decoder's counter and may be anything: the arithmetic is in doubles, which cannot overflow.
    const double length =
        std::abs (static_cast<double> (decoded.off_end) - static_cast<double> (decoded.off_start)) + 1.0;
    const double period =
        hasLast ? static_cast<double> (decoded.off_start) - static_cast<double> (lastFrameStart) : 0.0;
    if (!std::isfinite (length) || length <= 1.0)
        return false;

    // Only the frame right after the last one gives a period; any other frame its length.
    const bool follows = hasLast && period > 0.5 * length && period < 1.5 * length;
    const double measured = sampleRate_ / (follows ? period : length);
    if (!std::isfinite (measured))
        return false;

    if (hasLast && period > restart_gap_seconds * sampleRate_)
        settled = false;
    count (follows, (hours * 60 + minutes) * 60 + seconds, frames, bits.dfbit != 0);
    hasLast = true;
    lastFrameStart = decoded.off_start;

    // Beyond the rate read so far: it counts towards a faster rate, but is not handed on.
    if (frames >= std::ceil (frameRate_))
        return false;
    const double ratio = std::clamp (measured / frameRate_, min_speed, max_speed);
    // Against a guessed rate the ratio means nothing yet.
    if (nominalKnown)
        speed_ += (ratio - speed_) * smoothing;

    frame.timecode = orvn::Timecode{static_cast<std::uint8_t> (hours),
                                    static_cast<std::uint8_t> (minutes),
                                    static_cast<std::uint8_t> (seconds),
                                    static_cast<std::uint8_t> (frames)};
    frame.speed = nominalKnown ? ratio : speed_;
    return true;
}

void Ltc_reader::count (bool follows, int second, int frames, bool drop_frame) noexcept
{
    const bool next_in_second = follows && second == lastSecond && frames == lastFrameNumber + 1;
    const bool next_second =
        follows && second == (lastSecond + 1) % seconds_per_day && starts_second (frames, drop_frame);
    if (next_second && wholeSecond)
        learn (rate_ending_on (lastFrameNumber, drop_frame));
    else if (!next_in_second)
        slowerRate = 0.0;
    if (!next_in_second)
        wholeSecond = starts_second (frames, drop_frame);
    lastFrameNumber = frames;
    lastSecond = second;
}

void Ltc_reader::learn (double rate) noexcept
{
    if (rate == 0.0 || (nominalKnown && rate == frameRate_))
    {
        // A second of no standard length teaches nothing; one of the rate read confirms it.
        slowerRate = 0.0;
        settled = settled || rate == frameRate_;
        return;
    }
    // Frames past the rate come only from a faster signal, but a cut can end a second early:
    // a slower rate must fill two seconds in a row before it replaces a settled one.
    if (settled && rate < frameRate_ && std::exchange (slowerRate, rate) != rate)
        return;
    frameRate_ = rate;
    nominalKnown = true;
    settled = true;
    slowerRate = 0.0;
}
