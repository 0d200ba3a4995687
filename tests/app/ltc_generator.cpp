// A JACK client that plays linear timecode from libltc's encoder on its port "out", as a
// studio's timecode source does: ltc_generator <client name> <fps> <hh:mm:ss:ff>. It says
// "ready" once its port is there and plays until SIGTERM or SIGINT.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jack/jack.h>
#include <ltc.h>

namespace
{
// The state that the process callback works on. main fills it before activating the client and
// leaves it alone until the client is closed, so no lock is needed.
struct Generator
{
    jack_port_t* port = nullptr;
    LTCEncoder* encoder = nullptr;
    ltcsnd_sample_t* frame = nullptr;
    int frame_length = 0;
    // Samples of the current frame already sent. It carries over between callbacks: at 48000 Hz
    // and 25 fps a frame has 1920 samples and can span several blocks.
    int played = 0;

    // Encodes the next frame into the encoder's own buffer; nothing is allocated.
    void next_frame()
    {
        ltc_encoder_encode_frame (encoder);
        // The last argument flushes the buffer, so the next frame starts at its beginning again.
        frame_length = ltc_encoder_get_bufferptr (encoder, &frame, 1);
        // Advancing after encoding lets the start timecode itself go out as the first frame.
        ltc_encoder_inc_timecode (encoder);
        played = 0;
    }
};

int process (jack_nframes_t count, void* argument)
{
    auto& generator = *static_cast<Generator*> (argument);
    auto* out = static_cast<float*> (jack_port_get_buffer (generator.port, count));
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        if (generator.played >= generator.frame_length)
            generator.next_frame();
        // Encoder samples are unsigned bytes centred on 128: 255 becomes 1.0, 128 becomes 0.0 and
        // 1 becomes -1.0.
        out[i] = (static_cast<float> (generator.frame[generator.played++]) - 128.0f) / 127.0f;
    }
    return 0;
}

bool read_timecode (const char* text, SMPTETimecode& time)
{
    unsigned hours = 0, minutes = 0, seconds = 0, frames = 0;
    // Each field takes at most two digits. With fewer than four fields found, time is left
    // untouched.
    if (std::sscanf (text, "%2u:%2u:%2u:%2u", &hours, &minutes, &seconds, &frames) != 4)
        return false;
    std::memset (&time, 0, sizeof (time));
    std::strcpy (time.timezone, "+0000");
    time.hours = static_cast<unsigned char> (hours);
    time.mins = static_cast<unsigned char> (minutes);
    time.secs = static_cast<unsigned char> (seconds);
    time.frame = static_cast<unsigned char> (frames);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    SMPTETimecode start;
    // Stays 0.0 when the argument count is wrong, so argv[2] is not read then. Text that is no
    // number also gives 0.0 and ends in the usage message.
    const double fps = argc == 4 ? std::atof (argv[2]) : 0.0;
    if (argc != 4 || fps <= 0.0 || !read_timecode (argv[3], start))
    {
        std::fprintf (stderr, "usage: ltc_generator <client name> <fps> <hh:mm:ss:ff>\n");
        return 2;
    }

    // The signals are taken by sigwait below, not by JACK's threads, which inherit this mask.
    sigset_t stop_signals;
    sigemptyset (&stop_signals);
    sigaddset (&stop_signals, SIGTERM);
    sigaddset (&stop_signals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stop_signals, nullptr);

    jack_status_t status{};
    // Fails when no JACK server is running instead of starting one.
    auto* client = jack_client_open (argv[1], JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot open a JACK client (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }
    Generator generator;
    generator.port = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    generator.encoder = ltc_encoder_create (
        jack_get_sample_rate (client), fps, fps == 25.0 ? LTC_TV_625_50 : LTC_TV_525_60, LTC_BGF_DONT_TOUCH);
    if (generator.port == nullptr || generator.encoder == nullptr)
    {
        std::fprintf (stderr, "cannot make the port or the encoder\n");
        jack_client_close (client);
        return 1;
    }
    ltc_encoder_set_timecode (generator.encoder, &start);
    // The first frame is ready before activation, and it needs the start timecode set above.
    generator.next_frame();
    jack_set_process_callback (client, process, &generator);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot activate the JACK client\n");
        jack_client_close (client);
        return 1;
    }
    std::printf ("ready: %s\n", jack_port_name (generator.port));
    // Output to a pipe is buffered, so without the flush a waiting parent would not see the line
    // while sigwait blocks.
    std::fflush (stdout);

    int signal_number = 0;
    sigwait (&stop_signals, &signal_number);
    // Closing the client ends the callbacks, which read the encoder's buffer; only then may the
    // encoder be freed.
    jack_client_close (client);
    ltc_encoder_free (generator.encoder);
    return 0;
}
