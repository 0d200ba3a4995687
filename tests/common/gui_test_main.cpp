#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include "Tool_locale.h"
#include "Virtual_display.h"
#include "X_errors.h"

namespace
{
std::atomic<int> x_errors{0};

// A program's X errors are reported and survived, as JUCE arranges in a standalone
// application; Xlib's default handler would end the test program.
int log_x_error (Display*, XErrorEvent* event)
{
    ++x_errors;
    std::fprintf (stderr, "X error %d (request %d)\n", event->error_code, event->request_code);
    return 0;
}
} // namespace

int orvn_test::x_error_count()
{
    return x_errors;
}

// For tests that open windows: a display exists before JUCE looks for one.
int main (int argc, char** argv)
{
    ::testing::InitGoogleMock (&argc, argv);
    orvn_test::use_utf8_locale_for_children();
    // ctest lists the cases of each program once, one program after another, before it runs
    // any: listing opens no window, so it starts no display (a server's start is most of it).
    if (GTEST_FLAG_GET (list_tests))
    {
        unsetenv ("DISPLAY");
        juce::ScopedJuceInitialiser_GUI juce_runtime;
        return RUN_ALL_TESTS();
    }
    orvn_test::Virtual_display display;
    XSetErrorHandler (log_x_error);
    juce::ScopedJuceInitialiser_GUI juce_runtime;
    return RUN_ALL_TESTS();
}
