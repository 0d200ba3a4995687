/*
 * Drives an Ltc_reader in two ways. Most tests encode timecode to audio with Ltc_signal, write it
 * to the reader block by block and drain read after each block, then compare the timecodes, frame
 * rate and speed with what was sent. The others hand decoder frames straight to take, which
 * reaches digits and sample offsets that a proper signal would not carry. Each reader is prepared
 * with the device rate before it gets any input, and keeps what it has learnt about the rate from
 * one frame to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "DSP/Player/Ltc_reader.h"
#include "player/Ltc_signal.h"
#include "player/Player_fixture.h"

namespace player_test
{
namespace
{

    // Both lists are in signal order, but read may be the shorter one, so equal indexes need not
    // mean the same frame.
    struct Decoded
    {
        std::vector<orvn::Timecode> encoded;
        std::vector<orvn::Timecode> read;
    };

    // Feeds `frames` frames of LTC in blocks, as the audio thread does.
    Decoded feed (Ltc_reader& reader, Ltc_signal& signal, int frames)
    {
        Decoded result;
        std::vector<float> audio;
        // The whole signal is made before any of it is written, so block edges fall inside frames:
        // at 25 fps a frame is 1920 samples, or 7.5 blocks.
        for (int i = 0; i < frames; ++i)
            result.encoded.push_back (signal.append_frame (audio));
        for (std::size_t offset = 0; offset < audio.size(); offset += block)
        {
            // The last block may be short: 50 frames at 24 fps are 100000 samples, which leaves
            // 160 after 390 full blocks.
            reader.write (audio.data() + offset,
                          static_cast<int> (std::min<std::size_t> (block, audio.size() - offset)));
            Ltc_reader::Frame frame;
            while (reader.read (frame))
                result.read.push_back (frame.timecode);
        }
        return result;
    }

    // The assertions end only this helper, not the test that calls it. The size check also keeps n
    // - 2 from wrapping below zero.
    void expect_last_frame_read (const Decoded& decoded)
    {
        ASSERT_GE (decoded.encoded.size(), 2u);
        ASSERT_FALSE (decoded.read.empty());
        const auto last = decoded.read.back();
        const auto n = decoded.encoded.size();
        // The frame before the last is accepted too, since the signal stops right at the end of
        // the last frame and the decoder may still be waiting for more audio to complete it.
        EXPECT_TRUE (last == decoded.encoded[n - 1] || last == decoded.encoded[n - 2])
            << "read " << last.toString() << ", sent " << decoded.encoded[n - 1].toString();
    }

    TEST (Ltc_reader, each_standard_gives_its_timecode_nominal_rate_and_unit_speed_within_fifty_frames)
    {
        struct Case
        {
            double fps;
            bool drop_frame;
            double nominal;
        };
        // Fifty frames include at least one change of second at each of these rates, even at 30
        // fps, where a second takes 30 of them.
        for (const auto& c :
             {Case{24.0, false, 24.0}, Case{25.0, false, 25.0}, Case{29.97, true, 29.97}, Case{30.0, false, 30.0}})
        {
            SCOPED_TRACE (c.fps);
            Ltc_reader reader;
            reader.prepare (device_rate);
            Ltc_signal signal (device_rate, c.fps, {10, 0, 0, 0}, c.drop_frame);
            const auto decoded = feed (reader, signal, 50);
            expect_last_frame_read (decoded);
            EXPECT_NEAR (reader.frameRate(), c.nominal, 0.01);
            EXPECT_NEAR (reader.speed(), 1.0, 0.01);
        }
    }

    TEST (Ltc_reader, timecode_played_faster_reads_as_its_speed_at_the_nominal_rate)
    {
        Ltc_reader reader;
        reader.prepare (device_rate);
        // Encoding for a lower sample rate and playing at the device rate speeds the signal up: a
        // frame takes about 1745 samples instead of 1920, so 27.5 frames pass in a second while
        // the frame numbers still count to 24.
        Ltc_signal signal (device_rate / 1.1, 25.0, {1, 0, 0, 0});
        const auto decoded = feed (reader, signal, 150);
        expect_last_frame_read (decoded);
        EXPECT_NEAR (reader.frameRate(), 25.0, 0.01);
        EXPECT_NEAR (reader.speed(), 1.1, 0.01);
    }

    TEST (Ltc_reader, frames_that_carry_user_bits_are_used)
    {
        Ltc_reader reader;
        reader.prepare (device_rate);
        Ltc_signal signal (device_rate, 25.0, {2, 3, 4, 5}, false, 0xdeadbeef);
        const auto decoded = feed (reader, signal, 40);
        expect_last_frame_read (decoded);
        // Of the 40 frames sent at most two may be missing, which leaves room for the start and
        // the end of the signal but not for frames dropped because of their user bits.
        EXPECT_GE (decoded.read.size(), 38u);
    }

    TEST (Ltc_reader, unusable_or_repeated_offsets_leave_rate_and_speed_finite_and_bounded)
    {
        Ltc_reader reader;
        reader.prepare (device_rate);
        // The fixed seed gives the same sequence on every run, so a failure can be repeated.
        juce::Random random (11);
        for (int i = 0; i < 2000; ++i)
        {
            LTCFrameExt frame;
            std::memset (&frame, 0, sizeof (frame));
            // The digits stay plausible, with frames 0 to 29 and seconds 0 to 9, so that many
            // frames get past a check of the fields and their offsets come into play.
            frame.ltc.frame_units = static_cast<unsigned> (random.nextInt (10));
            frame.ltc.frame_tens = static_cast<unsigned> (random.nextInt (3));
            frame.ltc.secs_units = static_cast<unsigned> (random.nextInt (10));
            switch (i % 4)
            {
            case 0: // the same offsets again
                // Both ends count, so this is 1600 samples, the length of a frame at 30 fps. The
                // length is plausible, but the position never advances between these frames.
                frame.off_start = 1000;
                frame.off_end = 2599;
                break;
            case 1: // no length
                frame.off_start = frame.off_end = 5000;
                break;
            case 2: // backwards and huge
                // Half the maximum keeps the difference of the two offsets within 64 bits: end
                // minus start is close to the lowest value but does not overflow.
                frame.off_start = std::numeric_limits<ltc_off_t>::max() / 2;
                frame.off_end = -frame.off_start;
                break;
            default:
                // The start can be far before or after the previous frame, while the length stays
                // between 0 and 4999 samples.
                frame.off_start = random.nextInt64();
                frame.off_end = frame.off_start + random.nextInt (5000);
            }
            Ltc_reader::Frame taken;
            if (reader.take (frame, taken))
            {
                EXPECT_TRUE (std::isfinite (taken.speed));
                EXPECT_GE (taken.speed, Ltc_reader::min_speed);
                EXPECT_LE (taken.speed, Ltc_reader::max_speed);
            }
            // Checked after refused frames as well, since a frame that gives no timecode must not
            // spoil the reader's state either.
            ASSERT_TRUE (std::isfinite (reader.frameRate()));
            ASSERT_TRUE (std::isfinite (reader.speed()));
            ASSERT_GE (reader.speed(), Ltc_reader::min_speed);
            ASSERT_LE (reader.speed(), Ltc_reader::max_speed);
            ASSERT_GT (reader.frameRate(), 0.0);
        }
    }
    // Where the signal turns back mid-frame (a tape wound back while it plays) the decoder
    // pieces a frame together from two, such as frame 31 at 25 fps: none of those is read,
    // while the frames around the turn are.
    TEST (Ltc_reader, a_frame_pieced_together_where_the_signal_turns_back_is_no_timecode)
    {
        const double frame_samples = device_rate / 25.0;
        int read_after_turn = 0;
        // An LTC frame has 80 bits, here of 24 samples each, so steps of 7 samples put the turn in
        // every bit and at differing points within it. That makes 275 cuts, each with a fresh
        // reader.
        for (int cut = 0; cut < static_cast<int> (frame_samples); cut += 7)
        {
            SCOPED_TRACE (cut);
            Ltc_reader reader;
            reader.prepare (device_rate);
            std::vector<float> audio;
            // These 30 frames run from 10:00:05:00 to 10:00:06:04, and the partial frame after
            // them would be 10:00:06:05.
            Ltc_signal forward (device_rate, 25.0, {10, 0, 5, 0});
            for (int i = 0; i < 30; ++i)
                forward.append_frame (audio);
            std::vector<float> partial;
            forward.append_frame (partial);
            audio.insert (audio.end(), partial.begin(), partial.begin() + cut);
            std::vector<float> back;
            Ltc_signal earlier (device_rate, 25.0, {10, 0, 1, 10});
            for (int i = 0; i < 20; ++i)
                earlier.append_frame (back);
            // Reversing the samples plays the stretch backwards, from 10:00:02:04 down to
            // 10:00:01:10.
            audio.insert (audio.end(), back.rbegin(), back.rend());

            for (std::size_t offset = 0; offset < audio.size(); offset += block)
            {
                reader.write (audio.data() + offset,
                              static_cast<int> (std::min<std::size_t> (block, audio.size() - offset)));
                Ltc_reader::Frame frame;
                while (reader.read (frame))
                {
                    ASSERT_LT (static_cast<int> (frame.timecode.frames), 25) << frame.timecode.toString();
                    ASSERT_LT (static_cast<int> (frame.timecode.seconds), 60) << frame.timecode.toString();
                    // Only the reversed stretch has seconds of 2 or less, as the forward one
                    // starts at second 5.
                    read_after_turn += frame.timecode.seconds <= 2 ? 1 : 0;
                }
            }
        }
        // Without this the test would also pass with a reader that gave nothing at all after the
        // turn.
        EXPECT_GT (read_after_turn, 0);
    }

    // A stretch of LTC from one encoder, after `silence_seconds` without a signal.
    struct Segment
    {
        double fps;
        orvn::Timecode start;
        int frames;
        double silence_seconds = 0.0;
    };

    struct Rate_case
    {
        const char* what;
        std::vector<Segment> segments;
        // Each rate the reader gave while it read, in turn, in hundredths.
        std::vector<long> rates;
        // The last frames sent (but the very last) that must all have been read.
        std::size_t complete;
    };

    // The signal changes its rate, jumps or carries a stray frame: the rate read follows
    // every run of whole seconds, and no frame of the rate it settles on is lost.
    TEST (Ltc_reader, the_rate_follows_the_signal_but_no_jump_or_stray_frame_changes_it)
    {
        // Every list of rates begins with 3000, because the reader reports 30 fps until the signal
        // teaches it otherwise. In the fifth row the jump from frame 23 to the next second looks
        // just like a whole second at 24 fps, so 2400 is expected until a full second of 30 frames
        // corrects it. The third row makes the same jump after a full second at 30 fps, and there
        // the rate has to hold.
        const Rate_case rows[] = {
            {"24, 25 and 30 fps in turn",
             {{24.0, {10, 0, 0, 0}, 72}, {25.0, {10, 0, 3, 0}, 75}, {30.0, {10, 0, 6, 0}, 90}},
             {3000, 2400, 2500, 3000},
             30},
            {"30, 25 and 24 fps in turn",
             {{30.0, {10, 0, 0, 0}, 90}, {25.0, {10, 0, 3, 0}, 75}, {24.0, {10, 0, 6, 0}, 72}},
             {3000, 2500, 2400},
             24},
            {"at 30 fps a jump from frame 23 to the next second",
             {{30.0, {10, 0, 0, 0}, 54}, {30.0, {10, 0, 2, 0}, 90}},
             {3000},
             30},
            {"at 30 fps a jump from frame 23 to another hour",
             {{30.0, {10, 0, 0, 0}, 54}, {30.0, {11, 20, 7, 0}, 90}},
             {3000},
             30},
            {"a jump from frame 23 before any rate is known",
             {{30.0, {10, 0, 0, 0}, 24}, {30.0, {10, 0, 1, 0}, 90}},
             {3000, 2400, 3000},
             30},
            {"at 25 fps a stray frame 29 between frames 24 and 0",
             {{25.0, {10, 0, 0, 0}, 50}, {30.0, {10, 0, 1, 29}, 1}, {25.0, {10, 0, 2, 0}, 75}},
             {3000, 2500},
             25},
            {"at 30 fps the next second's first frame in place of frame 24",
             {{30.0, {10, 0, 0, 0}, 54}, {30.0, {10, 0, 2, 0}, 1}, {30.0, {10, 0, 1, 25}, 95}},
             {3000},
             30},
            {"after a second without a signal the first whole second teaches a slower rate",
             {{30.0, {10, 0, 0, 0}, 90}, {25.0, {10, 4, 59, 20}, 32, 1.0}},
             {3000, 2500},
             25},
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.what);
            std::vector<float> audio;
            std::vector<std::string> sent;
            for (const auto& segment : row.segments)
            {
                // Grows the audio by zeros for the silence, 48000 of them for 1.0 s, and leaves it
                // unchanged when there is none. The encoder then appends after them.
                audio.resize (audio.size() + static_cast<std::size_t> (segment.silence_seconds * device_rate), 0.0f);
                Ltc_signal signal (device_rate, segment.fps, segment.start);
                for (int i = 0; i < segment.frames; ++i)
                    sent.push_back (signal.append_frame (audio).toString().toStdString());
            }

            Ltc_reader reader;
            reader.prepare (device_rate);
            // A set is enough here, as only the presence of a timecode is checked and not its
            // order or how often it was read.
            std::set<std::string> read;
            std::vector<long> rates;
            for (std::size_t offset = 0; offset < audio.size(); offset += block)
            {
                reader.write (audio.data() + offset,
                              static_cast<int> (std::min<std::size_t> (block, audio.size() - offset)));
                Ltc_reader::Frame frame;
                while (reader.read (frame))
                {
                    read.insert (frame.timecode.toString().toStdString());
                    const auto rate = std::lround (reader.frameRate() * 100.0);
                    // Only changes are kept, so a rate that returns later is listed again, as 3000
                    // is in the first row.
                    if (rates.empty() || rates.back() != rate)
                        rates.push_back (rate);
                }
            }
            EXPECT_EQ (rates, row.rates);
            // Keeps the unsigned start index below from wrapping.
            ASSERT_GT (sent.size(), row.complete);
            std::string missed;
            // Covers the frames just before the very last: with 237 sent and 30 to be complete, k
            // runs from 206 to 235 and leaves out 236.
            for (auto k = sent.size() - 1 - row.complete; k + 1 < sent.size(); ++k)
                if (read.count (sent[k]) == 0)
                    missed += " " + sent[k];
            EXPECT_EQ (missed, "") << "not read";
        }
    }

    TEST (Ltc_reader, fields_outside_a_timecode_are_refused_and_change_nothing)
    {
        Ltc_reader reader;
        reader.prepare (device_rate);
        Ltc_signal signal (device_rate, 25.0, {10, 0, 0, 0});
        (void)feed (reader, signal, 60);
        // The rows depend on this rate: frame 25 would be a proper frame number at the 30 fps a
        // reader starts with.
        ASSERT_NEAR (reader.frameRate(), 25.0, 0.01);
        struct Row
        {
            const char* what;
            unsigned frame_units, frame_tens, secs_units, secs_tens, mins_units, hours_tens;
            bool taken;
        };
        // The first row is the control, with the highest frame number at 25 fps. Each later row
        // puts one number out of range, so a refusal can be traced to that number.
        const Row rows[] = {
            {"frame 24", 4, 2, 0, 0, 0, 0, true},
            {"frame 31 at 25 fps", 1, 3, 0, 0, 0, 0, false},
            {"frame 25 at 25 fps", 5, 2, 0, 0, 0, 0, false},
            {"a frame unit of 14", 14, 0, 0, 0, 0, 0, false},
            {"second 60", 0, 0, 0, 6, 0, 0, false},
            {"a second unit of 10", 0, 0, 10, 0, 0, 0, false},
            {"a minute unit of 12", 0, 0, 0, 0, 12, 0, false},
            {"hour 30", 0, 0, 0, 0, 0, 3, false},
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.what);
            LTCFrameExt decoded;
            std::memset (&decoded, 0, sizeof (decoded));
            decoded.ltc.frame_units = row.frame_units;
            decoded.ltc.frame_tens = row.frame_tens;
            decoded.ltc.secs_units = row.secs_units;
            decoded.ltc.secs_tens = row.secs_tens;
            decoded.ltc.mins_units = row.mins_units;
            decoded.ltc.hours_tens = row.hours_tens;
            decoded.off_start = 1'000'000;
            // With both ends counted this is 1920 samples, exactly one frame at 25 fps, so the
            // length gives no reason for a refusal.
            decoded.off_end = 1'000'000 + 1919;
            Ltc_reader::Frame frame;
            EXPECT_EQ (reader.take (decoded, frame), row.taken);
            EXPECT_NEAR (reader.frameRate(), 25.0, 0.01);
        }
    }
} // namespace
} // namespace player_test
