// The framework's X declarations come with its header only when asked for before it is
// included: this file is compiled on its own, outside the library's unity groups.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "Xlib_queue_wakeup.h"

namespace
{
// Often enough that a resize shows without a visible delay; a look at the queue reads nothing
// from the socket.
constexpr int check_interval_ms = 100;
} // namespace

Xlib_queue_wakeup::Xlib_queue_wakeup()
{
    startTimer (check_interval_ms);
}

Xlib_queue_wakeup::~Xlib_queue_wakeup()
{
    stopTimer();
}

void Xlib_queue_wakeup::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    // Any window of the program's connection wakes its reader.
    auto* peer = juce::ComponentPeer::getNumPeers() > 0 ? juce::ComponentPeer::getPeer (0) : nullptr;
    if (system == nullptr || peer == nullptr)
        return;
    auto* display = system->getDisplay();
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (XEventsQueued (display, QueuedAlready) == 0)
        return;
    // A client message of a type nobody knows: JUCE passes it over.
    XEvent wakeup{};
    wakeup.xclient.type = ClientMessage;
    wakeup.xclient.display = display;
    wakeup.xclient.window = reinterpret_cast<::Window> (peer->getNativeHandle());
    // The program has one connection to the display for its whole run.
    static const Atom type = XInternAtom (display, "ORVN_XLIB_QUEUE_WAKEUP", False);
    wakeup.xclient.message_type = type;
    wakeup.xclient.format = 32;
    XSendEvent (display, wakeup.xclient.window, False, NoEventMask, &wakeup);
    XFlush (display);
#endif
}
