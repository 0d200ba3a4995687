/*
 * Wraps a libltc encoder that the object creates, owns and frees, which is why it can't be copied.
 * The constructor sets the start time, the drop-frame bit and the user bits; after that each
 * append_frame encodes one frame and moves the encoder on to the next.
 */
#pragma once

#include <cstring>
#include <vector>

#include <ltc.h>

#include "orvn_osc/Timecode.h"

namespace player_test
{
// LTC audio made by libltc's encoder, one frame at a time, as -1..1 floats.
class Ltc_signal
{
public:
    Ltc_signal (
        double sample_rate, double fps, orvn::Timecode start, bool drop_frame = false, unsigned long user_bits = 0)
    {
        encoder =
            ltc_encoder_create (sample_rate, fps, fps == 25.0 ? LTC_TV_625_50 : LTC_TV_525_60, LTC_BGF_DONT_TOUCH);
        SMPTETimecode time;
        std::memset (&time, 0, sizeof (time));
        std::strcpy (time.timezone, "+0000");
        time.hours = start.hours;
        time.mins = start.minutes;
        time.secs = start.seconds;
        time.frame = start.frames;
        ltc_encoder_set_timecode (encoder, &time);
        // The frame is read back and changed rather than built anew, so the start time set above
        // stays in it.
        LTCFrame frame;
        ltc_encoder_get_frame (encoder, &frame);
        frame.dfbit = drop_frame ? 1 : 0;
        ltc_encoder_set_frame (encoder, &frame);
        if (user_bits != 0)
            ltc_encoder_set_user_bits (encoder, user_bits);
    }
    ~Ltc_signal() { ltc_encoder_free (encoder); }
    Ltc_signal (const Ltc_signal&) = delete;
    Ltc_signal& operator= (const Ltc_signal&) = delete;

    // Appends the next frame's audio and returns the timecode it carries.
    orvn::Timecode append_frame (std::vector<float>& out)
    {
        // Taken before the encoder moves on, so that the result matches the audio appended.
        SMPTETimecode time;
        ltc_encoder_get_timecode (encoder, &time);
        ltc_encoder_encode_frame (encoder);
        ltcsnd_sample_t* samples = nullptr;
        // The last argument flushes the buffer, so the next call gets only its own frame.
        const int count = ltc_encoder_get_bufferptr (encoder, &samples, 1);
        // Samples are unsigned bytes around 128: 255 becomes 1.0 and 1 becomes -1.0.
        for (int i = 0; i < count; ++i)
            out.push_back ((static_cast<float> (samples[i]) - 128.0f) / 127.0f);
        ltc_encoder_inc_timecode (encoder);
        return {time.hours, time.mins, time.secs, time.frame};
    }

    // Appends frames until `out` holds at least `samples` samples.
    void append_until (std::vector<float>& out, std::size_t samples)
    {
        while (out.size() < samples)
            append_frame (out);
    }

private:
    LTCEncoder* encoder = nullptr;
};
} // namespace player_test
