#include "zk_utils/Url_opener.h"

#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

bool Xdg_url_opener::open (const juce::String& address)
{
    if (address.isEmpty())
        return false;
    const std::string program = "xdg-open";
    const std::string argument = address.toStdString();
    char* argv[] = {const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp (&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open hands the address to the browser and returns; reap it off the message thread.
    std::thread (
        [child]
        {
            int status = 0;
            waitpid (child, &status, 0);
        })
        .detach();
    return true;
}
