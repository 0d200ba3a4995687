#include "Standard_stream_tee.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "zk_utils/Strict_utf8.h"

namespace diagnostics
{
namespace
{
    // A line longer than this is handed over in parts rather than kept growing.
    constexpr std::size_t longest_line = 64 * 1024;

    // The sink and the lock around it, shared by the clog and cerr buffers.
    struct Line_hand_over
    {
        std::mutex lock;
        Standard_stream_tee::Sink sink;
    };

    Line_hand_over& hand_over()
    {
        // Never destroyed: a thread may still be writing while the program exits.
        static auto* shared = new Line_hand_over;
        return *shared;
    }

    // Counts the tees installed: a line a thread began under an earlier one is not finished
    // under this one.
    std::atomic<unsigned> installation{0};

    thread_local std::string line_so_far;
    thread_local unsigned line_installation = 0;
    thread_local bool handing_over = false;
    thread_local int stderr_only = 0;

    // Bytes that are no UTF-8 (a peer's, say) become '?'; the rest of the line stays as written.
    juce::String as_text (const std::string& line)
    {
        const auto valid = [&line] (std::size_t at, std::size_t length)
        { return at + length <= line.size() && zk::is_strict_utf8 (line.data() + at, length); };
        if (valid (0, line.size()))
            return juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()));
        std::string text;
        for (std::size_t at = 0; at < line.size();)
        {
            const auto lead = static_cast<unsigned char> (line[at]);
            const std::size_t length = lead < 0x80         ? 1
                                       : (lead >> 5) == 6  ? 2
                                       : (lead >> 4) == 14 ? 3
                                       : (lead >> 3) == 30 ? 4
                                                           : 0;
            if (length > 0 && valid (at, length))
            {
                text.append (line, at, length);
                at += length;
            }
            else
            {
                text.push_back ('?');
                ++at;
            }
        }
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    void pass_line_on()
    {
        auto line = std::move (line_so_far);
        line_so_far.clear();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto& shared = hand_over();
        const std::lock_guard<std::mutex> hold (shared.lock);
        if (!shared.sink)
            return;
        handing_over = true;
        try
        {
            shared.sink (as_text (line));
        }
        catch (...)
        {
            // A log that cannot be written must not take the writer with it.
        }
        handing_over = false;
    }

    // Unbuffered: every write reaches the stream's own buffer at once, as before.
    class Tee_buffer : public std::streambuf
    {
    public:
        void write_to (std::streambuf* out) { target.store (out); }

    protected:
        int_type overflow (int_type c) override
        {
            if (traits_type::eq_int_type (c, traits_type::eof()))
                return traits_type::not_eof (c);
            const char character = traits_type::to_char_type (c);
            return xsputn (&character, 1) == 1 ? c : traits_type::eof();
        }

        std::streamsize xsputn (const char* text, std::streamsize count) override
        {
            if (handing_over)
                return count;
            auto* out = target.load();
            const auto written = out != nullptr ? out->sputn (text, count) : count;
            if (stderr_only > 0)
                return written;
            if (const auto current = installation.load(); line_installation != current)
            {
                line_so_far.clear();
                line_installation = current;
            }
            for (std::streamsize i = 0; i < count; ++i)
            {
                if (text[i] == '\n')
                    pass_line_on();
                else
                {
                    line_so_far.push_back (text[i]);
                    if (line_so_far.size() >= longest_line)
                        pass_line_on();
                }
            }
            return written;
        }

        int sync() override
        {
            auto* out = target.load();
            return out != nullptr && !handing_over ? out->pubsync() : 0;
        }

    private:
        std::atomic<std::streambuf*> target{nullptr};
    };

    // Kept for the process's lifetime, for the same reason as the hand-over.
    Tee_buffer& clog_buffer()
    {
        static auto* buffer = new Tee_buffer;
        return *buffer;
    }

    Tee_buffer& cerr_buffer()
    {
        static auto* buffer = new Tee_buffer;
        return *buffer;
    }
} // namespace

Standard_stream_tee::Standard_stream_tee (Sink sink)
{
    auto& shared = hand_over();
    {
        const std::lock_guard<std::mutex> hold (shared.lock);
        if (shared.sink)
            throw std::logic_error ("std::clog and std::cerr are already copied to a log");
        shared.sink = std::move (sink);
        ++installation;
    }
    clog_before = std::clog.rdbuf();
    cerr_before = std::cerr.rdbuf();
    clog_buffer().write_to (clog_before);
    cerr_buffer().write_to (cerr_before);
    std::clog.rdbuf (&clog_buffer());
    std::cerr.rdbuf (&cerr_buffer());
}

Standard_stream_tee::Stderr_only::Stderr_only()
{
    ++stderr_only;
}

Standard_stream_tee::Stderr_only::~Stderr_only()
{
    --stderr_only;
}

Standard_stream_tee::~Standard_stream_tee()
{
    std::clog.rdbuf (clog_before);
    std::cerr.rdbuf (cerr_before);
    auto& shared = hand_over();
    const std::lock_guard<std::mutex> hold (shared.lock);
    shared.sink = nullptr;
}
} // namespace diagnostics
