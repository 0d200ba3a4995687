#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// How many replies, and how many bytes of them, each sender may draw: a request of a few
// bytes with a forged sender address can otherwise turn this server into an amplifier
// aimed at someone else. Bytes are budgeted per IP address. Reply counts are budgeted per
// sender (address and port: one remote), under a ceiling for the whole address that
// leaves room for several remotes on one host or behind one NAT. Each budget is a bucket
// that refills at its rate per second and holds at most one second of it, so a quiet
// sender may burst. Addresses, and the ports of each, are held in tables of bounded
// size; when one is full the entry heard from longest ago makes room. Not thread-safe.
class Reply_budget
{
public:
    struct Limits
    {
        double replies_per_second = 200.0;
        double bytes_per_second = 4.0 * 1024.0 * 1024.0;
        std::size_t max_senders = 1024;
        double replies_per_address_per_second = 1000.0;
        std::size_t max_ports_per_address = 32;
    };

    Reply_budget() : Reply_budget (Limits{}) {}
    explicit Reply_budget (Limits limits) : limits (limits) {}

    // Takes one reply from the budgets of the sender ip:port and of its address at `now`
    // (seconds); false (and nothing is taken) when either has none left.
    bool take_reply (const std::string& ip, int port, double now);
    // Takes `bytes` from the address's budget; false (and nothing is taken) when fewer are left.
    bool take_bytes (const std::string& ip, int port, std::size_t bytes, double now);

    // The name an address's budget is kept under: the address, and for a loopback address
    // the port too, as every program on this machine shares 127.0.0.1 (the program's own
    // presets grid among them) and one local flood must not starve the others.
    static std::string sender_key (const std::string& ip, int port);

    std::size_t sender_count() const { return senders.size(); }
    const Limits& get_limits() const { return limits; }

private:
    struct Port_bucket
    {
        int port = 0;
        double replies = 0.0;
        double last = 0.0;
    };

    struct Bucket
    {
        double replies = 0.0;
        double bytes = 0.0;
        double last = 0.0;
        std::vector<Port_bucket> ports;
    };

    Bucket& refilled (const std::string& key, double now);
    Port_bucket& refilled_port (Bucket& address, int port, double now);

    Limits limits;
    std::unordered_map<std::string, Bucket> senders;
};
