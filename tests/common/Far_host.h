#pragma once

#include <functional>
#include <string>

// A second host for a test that runs in a private network namespace (in_private_network.sh):
// a network namespace of its own, joined to the test's by a veth pair, with near_address on
// this side and far_address on the other. Nothing else is routed from either, so nothing
// sent leaves the machine. Sockets made inside run() belong to the far host.
class Far_host
{
public:
    static constexpr const char* near_address = "198.18.0.1";
    static constexpr const char* far_address = "198.18.0.2";

    Far_host();
    ~Far_host();
    Far_host (const Far_host&) = delete;
    Far_host& operator= (const Far_host&) = delete;

    // Empty when the host is up; otherwise why it could not be made (the machine forbids
    // namespaces, or the test does not run in a private one).
    const std::string& failure() const { return why_not; }

    // Runs `step` on a thread inside the far host and waits for it.
    void run (const std::function<void()>& step) const;

    // One more address on this side's end of the pair (dotted, in near_address's /24),
    // as a host with a fixed and a DHCP address has.
    bool add_near_address (const std::string& address);

    // The far host vanishes from the network (its address goes: it sends and answers
    // nothing) and comes back.
    bool remove_address();
    bool restore_address();

private:
    bool far_command (const std::string& command) const;

    int namespace_fd = -1;
    std::string why_not;
};
