#pragma once

#include <string>

struct _XDisplay;

namespace orvn_test
{
// Gives a test program that opens windows an X display of its own: a private Xvfb (on a
// free display number; 1600x1000 unless ORVN_TEST_SCREEN names another size) for the life of
// the object, which DISPLAY then names, whatever it
// named before. Like a desktop, whose window manager names the window-state atom, it has
// it from the start.
class Virtual_display
{
public:
    Virtual_display();
    ~Virtual_display();

    Virtual_display (const Virtual_display&) = delete;
    Virtual_display& operator= (const Virtual_display&) = delete;

private:
    std::string start_server (int number);
    void name_window_manager_atom();

    int server = -1;
    // Open for the server's life: an X server left without clients forgets its atoms.
    _XDisplay* atoms_client = nullptr;
};
} // namespace orvn_test
