// The test programs' own X server, as JUCE meets it.
#include "common/Virtual_display.h"
#include "common/X_errors.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
TEST (Virtual_display, a_window_is_asked_whether_it_shows_without_an_x_error)
{
    juce::Component window;
    window.setSize (200, 100);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    // Each question is a round trip: any error of an earlier request, such as the window's
    // making, is reported before the first one returns, and one of the question itself before
    // it returns.
    ASSERT_TRUE (window.isShowing());

    const auto before = orvn_test::x_error_count();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (window.isShowing());
    EXPECT_EQ (orvn_test::x_error_count(), before);
}

// Sets an environment variable for one scope, and puts back what it was.
class Scoped_variable
{
public:
    Scoped_variable (const char* name_in, const std::string& value) : name (name_in)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        setenv (name, value.c_str(), 1);
    }
    ~Scoped_variable()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

struct Pointer
{
    int x = -1;
    int y = -1;
};

Pointer pointer_on (Display* display)
{
    Window root = 0, child = 0;
    Pointer at;
    int window_x = 0, window_y = 0;
    unsigned int mask = 0;
    XQueryPointer (display, DefaultRootWindow (display), &root, &child, &at.x, &at.y, &window_x, &window_y, &mask);
    return at;
}

unsigned int top_level_windows (Display* display)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
    if (children != nullptr)
        XFree (children);
    return count;
}

int run_on (const std::string& display, juce::StringArray arguments)
{
    Scoped_variable on_display ("DISPLAY", display);
    juce::ChildProcess tool;
    if (!tool.start (arguments, 0) || !tool.waitForProcessToFinish (60'000))
        return -1;
    return static_cast<int> (tool.getExitCode());
}

// What one case leaves on a pooled server (windows, a moved pointer, a held key) never reaches
// the next: it gets the server as a fresh one, or a fresh one.
TEST (Virtual_display, a_pooled_server_is_lent_again_only_as_a_fresh_one_is)
{
    const juce::TemporaryFile pool;
    ASSERT_TRUE (pool.getFile().createDirectory());
    const Scoped_variable keep_display ("DISPLAY", std::getenv ("DISPLAY"));
    const Scoped_variable pooled ("ORVN_TEST_DISPLAYS", pool.getFile().getFullPathName().toStdString());
    const Scoped_variable screen ("ORVN_TEST_SCREEN", "640x480x24");

    std::string first;
    {
        orvn_test::Virtual_display display;
        first = display.name();
        Display* client = XOpenDisplay (first.c_str());
        ASSERT_NE (client, nullptr);
        const Window window = XCreateSimpleWindow (client, DefaultRootWindow (client), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow (client, window);
        XWarpPointer (client, None, DefaultRootWindow (client), 0, 0, 0, 0, 10, 20);
        XSync (client, False);
        EXPECT_EQ (pointer_on (client).x, 10);
        XCloseDisplay (client);
    }
    {
        orvn_test::Virtual_display display;
        EXPECT_EQ (display.name(), first) << "the server was not lent again";
        Display* client = XOpenDisplay (first.c_str());
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (pointer_on (client).x, 320);
        EXPECT_EQ (pointer_on (client).y, 240);
        // Only the settings owner of this holder.
        EXPECT_EQ (top_level_windows (client), 1u);
        EXPECT_NE (XGetSelectionOwner (client, XInternAtom (client, "_XSETTINGS_S0", False)), Window (None));
        XCloseDisplay (client);

        {
            orvn_test::Virtual_display beside;
            EXPECT_NE (beside.name(), first) << "two holders at once";
        }
        ASSERT_EQ (run_on (first, {"xdotool", "keydown", "shift"}), 0);
    }
    orvn_test::Virtual_display after_held_key;
    Display* client = XOpenDisplay (after_held_key.name().c_str());
    ASSERT_NE (client, nullptr);
    char keys[32] = {};
    XQueryKeymap (client, keys);
    EXPECT_EQ (std::string (keys, sizeof keys), std::string (sizeof keys, '\0')) << "a key is still held";
    XCloseDisplay (client);
}
} // namespace
