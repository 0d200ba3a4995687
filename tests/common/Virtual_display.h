#pragma once

#include <string>

struct _XDisplay;

namespace orvn_test
{
// Gives a test program that opens windows an X display of its own: a private Xvfb (on a
// free display number; 1600x1000 unless ORVN_TEST_SCREEN names another size) for the life of
// the object, which DISPLAY then names, whatever it named before. Like a desktop, whose window
// manager names the window-state atom and whose settings daemon answers JUCE's questions on
// theme and scale, it has both from the start.
//
// When ORVN_TEST_DISPLAYS names a folder (ctest sets it for the cases of programs that open
// windows), the server is borrowed from a pool kept there instead: one case at a time holds
// each pooled server, which outlives the case and ends by itself a few seconds after its last
// one. Starting a server (its keymap compiled, its screen cleared) cost more than most of
// those cases. A server is lent only as a fresh one would be: no window on it, no key or
// button held, the pointer in the middle of the screen and the focus following the pointer.
class Virtual_display
{
public:
    Virtual_display();
    ~Virtual_display();

    Virtual_display (const Virtual_display&) = delete;
    Virtual_display& operator= (const Virtual_display&) = delete;

    // The display this object gives, as DISPLAY names it (":123").
    const std::string& name() const { return display_name; }

private:
    std::string start_private_server();
    std::string borrow_pooled_server (const std::string& folder);
    void act_as_desktop();

    std::string display_name;
    int server = -1;    // a private server, ended with this object
    int pool_slot = -1; // the locked slot of a borrowed server, which stays
    // Open for this object's life: without clients, a private server forgets its atoms and
    // a pooled one counts down to its end. It also owns the desktop settings.
    _XDisplay* atoms_client = nullptr;
};
} // namespace orvn_test
