#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

// How many replies, and how many bytes of them, each sender IP address may draw: a
// request of a few bytes with a forged sender address can otherwise turn this server
// into an amplifier aimed at someone else. Each address has a bucket that refills at the
// rate per second and holds at most one second of it, so a quiet sender may burst.
// Addresses are held in a table of bounded size; when it is full the one heard from
// longest ago makes room. Not thread-safe.
class Reply_budget
{
public:
    struct Limits
    {
        double replies_per_second = 200.0;
        double bytes_per_second = 4.0 * 1024.0 * 1024.0;
        std::size_t max_senders = 1024;
    };

    Reply_budget() : Reply_budget (Limits{}) {}
    explicit Reply_budget (Limits limits) : limits (limits) {}

    // Takes one reply from the sender's budget at `now` (seconds); false when none is left.
    bool take_reply (const std::string& ip, double now);
    // Takes `bytes`; false (and nothing is taken) when fewer are left.
    bool take_bytes (const std::string& ip, std::size_t bytes, double now);

    // The name a sender's budget is kept under: its address, and for a loopback address
    // the port too, as every program on this machine shares 127.0.0.1 (the program's own
    // presets grid among them) and one local flood must not starve the others.
    static std::string sender_key (const std::string& ip, int port);

    std::size_t sender_count() const { return senders.size(); }
    const Limits& get_limits() const { return limits; }

private:
    struct Bucket
    {
        double replies = 0.0;
        double bytes = 0.0;
        double last = 0.0;
    };

    Bucket& refilled (const std::string& ip, double now);

    Limits limits;
    std::unordered_map<std::string, Bucket> senders;
};
