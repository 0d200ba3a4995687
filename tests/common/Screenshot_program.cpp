/*
 * Prepares the output folder, replaces Xlib's error handler and saves the root window by running
 * the import command as a child process. grab_screen runs the message loop first, so it belongs on
 * the message thread.
 */
#include "Screenshot_program.h"

#include <cstdio>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace orvn_test
{
namespace
{
    int log_x_error (Display*, XErrorEvent* event)
    {
        std::fprintf (stderr, "X error %d (request %d)\n", event->error_code, event->request_code);
        return 0;
    }
} // namespace

std::optional<juce::File> screenshot_folder (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return std::nullopt;
    }
    // A relative argument is taken from the working directory, an absolute one as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
    {
        std::fprintf (stderr, "cannot make the folder %s\n", folder.getFullPathName().toRawUTF8());
        return std::nullopt;
    }
    return folder;
}

void log_x_errors()
{
    XSetErrorHandler (log_x_error);
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool grab_screen (const juce::File& file, int settle_milliseconds)
{
    pump (settle_milliseconds);
    juce::ChildProcess grab;
    // Succeeds only if import starts, ends within 20 seconds and the file is there afterwards.
    return grab.start (juce::StringArray{"import", "-window", "root", file.getFullPathName()}) &&
           grab.waitForProcessToFinish (20000) && file.existsAsFile();
}
} // namespace orvn_test
