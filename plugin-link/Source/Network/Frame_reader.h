#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zk::network
{
// Collects the bytes of a framed link as they arrive and hands out whole frames:
// a 4-byte big-endian length, then that many bytes. The length is checked as soon as
// it has arrived, so a bad one fails before any of its body is read.
class Frame_reader
{
public:
    // The plug-in link's own cap on one frame.
    static constexpr int32_t max_frame_bytes = 16'384'000;

    // Room for at least wanted more bytes; call received() with how many were written.
    std::span<uint8_t> space (std::size_t wanted);
    void received (std::size_t count);

    // The body of the next whole frame, valid until the next call to space(); nothing
    // while the frame is incomplete. Throws std::runtime_error with the link's texts
    // for a length that is not positive or is above the cap.
    std::optional<std::span<const uint8_t>> next_frame();

    // Bytes of frames not yet handed out: how much an incomplete frame still needs.
    std::size_t missing_bytes() const;
    std::size_t buffered_bytes() const { return end - begin; }

private:
    std::vector<uint8_t> buffer;
    std::size_t begin = 0;
    std::size_t end = 0;
};
} // namespace zk::network
