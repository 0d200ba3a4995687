#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <gen-cpp/orvane_types.h>

// The ".ORVNAutomation" file: one zlib stream whose content is one SceneAutomation in the
// Thrift compact protocol, without a message header.
namespace zk
{
// Hours of 64 moving sources inflate to less; anything larger is refused before it is decoded.
inline constexpr std::size_t max_inflated_automation_bytes = std::size_t{256} << 20;
// Memory the decoded lists and maps of one file may announce, by the size of their elements
// in memory: at most this, and at most 24 times the inflated size (a recorded take needs
// about ten), as small encoded elements grow tens of times when decoded.
inline constexpr std::size_t max_decoded_automation_bytes = std::size_t{1} << 30;
// The renderer's sources: no frame moves more.
inline constexpr uint32_t max_automation_sources = 256;
// What the failure of a file with a frame of more sources says.
inline constexpr const char* too_many_automation_sources = "sources (at most 256)";
// No source name comes near this; a longer string is garbage.
inline constexpr int32_t max_automation_string_bytes = 4096;

struct Automation_decode_result
{
    std::optional<zk::orvane::model::SceneAutomation> automation;
    // Why there is none.
    std::string failure;
    // About what the decoded automation takes in memory.
    std::size_t decoded_bytes = 0;
    // The decode was given up because `cancel` was set: says nothing about the file.
    bool cancelled = false;
};

// Inflates and decodes a whole file's bytes. Refuses what is not exactly one zlib stream
// holding exactly one struct, what inflates beyond max_inflated_bytes, times and positions
// that are not finite, and containers larger than the bytes left or the memory budget. Gives
// up soon after `cancel` is set (a decode no longer wanted: a long file takes seconds).
Automation_decode_result decode_automation (const uint8_t* data,
                                            std::size_t size,
                                            std::size_t max_inflated_bytes = max_inflated_automation_bytes,
                                            const std::atomic<bool>* cancel = nullptr);

// The compact-protocol bytes of the automation, deflated at level 9 with the zlib wrapper.
std::string encode_automation (const zk::orvane::model::SceneAutomation& automation);
} // namespace zk
