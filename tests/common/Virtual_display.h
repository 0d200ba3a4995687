#pragma once

#include <string>

namespace orvn_test
{
// Gives a test program that opens windows an X display of its own: a private Xvfb (on a
// free display number) for the life of the object, which DISPLAY then names, whatever it
// named before.
class Virtual_display
{
public:
    Virtual_display();
    ~Virtual_display();

    Virtual_display (const Virtual_display&) = delete;
    Virtual_display& operator= (const Virtual_display&) = delete;

private:
    std::string start_server (int number);

    int server = -1;
};
} // namespace orvn_test
