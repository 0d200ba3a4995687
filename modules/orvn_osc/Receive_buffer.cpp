/*
 * Both functions work on the socket's raw handle, and a refused resize goes unreported, so reading
 * the size back is how to learn what was granted.
 */
#include "orvn_osc/Receive_buffer.h"

#include <sys/socket.h>

void enlarge_receive_buffer (juce::DatagramSocket& socket, int bytes) noexcept
{
    const int handle = socket.getRawSocketHandle();
    if (handle >= 0)
        ::setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof (bytes));
}

int receive_buffer_bytes (const juce::DatagramSocket& socket) noexcept
{
    const int handle = socket.getRawSocketHandle();
    int bytes = 0;
    socklen_t length = sizeof (bytes);
    if (handle < 0 || ::getsockopt (handle, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0)
        return 0;
    return bytes;
}
