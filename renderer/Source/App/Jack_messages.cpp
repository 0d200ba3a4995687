// Program shell. The device: libjack's messages while the device is looked for.

#include "Jack_messages.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace
{
using Message_function = void (*) (const char*);
using Setter = void (*) (Message_function);

struct Library
{
    Setter set_error = nullptr;
    Setter set_info = nullptr;

    Library()
    {
        // The same library the device type loads, found the same way; absent, there is nothing to quieten.
        void* handle = dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY);
        if (handle == nullptr)
            return;
        set_error = reinterpret_cast<Setter> (dlsym (handle, "jack_set_error_function"));
        set_info = reinterpret_cast<Setter> (dlsym (handle, "jack_set_info_function"));
    }

    void set (Message_function error, Message_function info) const
    {
        if (set_error != nullptr)
            set_error (error);
        if (set_info != nullptr)
            set_info (info);
    }
};

const Library& library()
{
    static const Library instance;
    return instance;
}

// libjack may call back from its own threads too.
std::mutex lock;
std::vector<std::string> collected;
// Lines written since a device last opened: each is written once per outage.
std::vector<std::string> reported;

bool was_reported (const std::string& line)
{
    return std::find (reported.begin(), reported.end(), line) != reported.end();
}

void collect (const char* message)
{
    const std::string line (message != nullptr ? message : "");
    const std::lock_guard<std::mutex> guard (lock);
    // One attempt reaches for the server more than once, with the same result each time.
    if (collected.size() < 64 && std::find (collected.begin(), collected.end(), line) == collected.end())
        collected.push_back (line);
}

// Outside an attempt libjack speaks from its own threads, mostly as a server goes away.
void log_once (const char* message)
{
    const std::string line (message != nullptr ? message : "");
    const std::lock_guard<std::mutex> guard (lock);
    if (reported.size() >= 256 || was_reported (line))
        return;
    reported.push_back (line);
    std::clog << "JACK: " << line << std::endl;
}
} // namespace

Jack_messages::Jack_messages()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        collected.clear();
    }
    library().set (collect, collect);
}

Jack_messages::~Jack_messages()
{
    library().set (log_once, log_once);
    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& line : collected)
        if (reported.size() < 256 && !was_reported (line))
        {
            reported.push_back (line);
            std::clog << "JACK: " << line << std::endl;
        }
    collected.clear();
}

void Jack_messages::device_opened()
{
    const std::lock_guard<std::mutex> guard (lock);
    reported.clear();
}
