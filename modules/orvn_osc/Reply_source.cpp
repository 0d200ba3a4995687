/*
 * Lets a UDP reply leave from the local address its request reached. Packet info is first switched
 * on for the socket; the address a reader then obtains comes back as `from`, and is attached to
 * the outgoing datagram as a control message. Where that cannot be done, the send falls back to
 * JUCE's plain write.
 */
#include "orvn_osc/Reply_source.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool report_arrival_address (juce::DatagramSocket& socket) noexcept
{
    const int handle = socket.getRawSocketHandle();
    const int on = 1;
    return handle >= 0 && ::setsockopt (handle, IPPROTO_IP, IP_PKTINFO, &on, sizeof (on)) == 0;
}

int send_from (juce::DatagramSocket& socket,
               const juce::String& from,
               const juce::String& ip,
               int port,
               const void* data,
               int size) noexcept
{
    const int handle = socket.getRawSocketHandle();
    sockaddr_in target{};
    in_pktinfo source{};
    // inet_pton reads dotted IPv4 only, so a host name in `ip` takes this plain path too.
    if (from.isEmpty() || handle < 0 || size < 0 || ::inet_pton (AF_INET, ip.toRawUTF8(), &target.sin_addr) != 1 ||
        ::inet_pton (AF_INET, from.toRawUTF8(), &source.ipi_spec_dst) != 1)
        return socket.write (ip, port, data, size);
    target.sin_family = AF_INET;
    target.sin_port = htons (static_cast<uint16_t> (port));

    iovec part{const_cast<void*> (data), static_cast<size_t> (size)};
    // The cmsghdr member is there for its alignment: a bare char array could start at an address
    // unfit for the header written into it.
    union
    {
        cmsghdr align;
        char bytes[CMSG_SPACE (sizeof (in_pktinfo))];
    } control{};
    msghdr header{};
    header.msg_name = &target;
    header.msg_namelen = sizeof (target);
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control.bytes;
    // Must be set before CMSG_FIRSTHDR, which gives null when the length cannot hold a header.
    header.msg_controllen = sizeof (control.bytes);
    auto* info = CMSG_FIRSTHDR (&header);
    info->cmsg_level = IPPROTO_IP;
    info->cmsg_type = IP_PKTINFO;
    info->cmsg_len = CMSG_LEN (sizeof (in_pktinfo));
    // No interface: the route to the peer chooses it, only the source address is fixed.
    std::memcpy (CMSG_DATA (info), &source, sizeof (source));
    if (const auto sent = ::sendmsg (handle, &header, MSG_NOSIGNAL); sent >= 0)
        return static_cast<int> (sent);
    // The address went meanwhile: from another, as before, rather than not at all.
    if (errno == EINVAL || errno == EADDRNOTAVAIL)
        return socket.write (ip, port, data, size);
    return -1;
}
