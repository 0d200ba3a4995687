#include "Jack_messages.h"

#include <algorithm>
#include <cstdio>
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
std::vector<std::string> reported_last;

void collect (const char* message)
{
    const std::string line (message != nullptr ? message : "");
    const std::lock_guard<std::mutex> guard (lock);
    // One attempt reaches for the server more than once, with the same result each time.
    if (collected.size() < 64 && std::find (collected.begin(), collected.end(), line) == collected.end())
        collected.push_back (line);
}

void to_standard_error (const char* message)
{
    std::fprintf (stderr, "%s\n", message != nullptr ? message : "");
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
    library().set (to_standard_error, to_standard_error);
    const std::lock_guard<std::mutex> guard (lock);
    if (collected == reported_last)
        return;
    for (const auto& line : collected)
        std::clog << "JACK: " << line << std::endl;
    reported_last = std::move (collected);
    collected.clear();
}
