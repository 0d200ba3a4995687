#pragma once

#include <cstdint>

// The published minidump layout, x86-64, as far as our crash records use it. All values
// little-endian; structures are written field by field, never as C++ structs.
namespace diagnostics::minidump
{
inline constexpr std::uint32_t signature = 0x504d444d; // "MDMP"
inline constexpr std::uint32_t version = 0xa793;

inline constexpr std::uint32_t header_size = 32;
inline constexpr std::uint32_t directory_entry_size = 12;

enum Stream_type : std::uint32_t
{
    thread_list_stream = 3,
    module_list_stream = 4,
    memory_list_stream = 5,
    exception_stream = 6,
    system_info_stream = 7,
    linux_maps_stream = 0x47670009,
};

inline constexpr std::uint32_t context_amd64_size = 1232;
inline constexpr std::uint32_t context_amd64_flags = 0x0010000f; // control, integer, segments, floating point
inline constexpr std::uint32_t context_flags_offset = 48;
inline constexpr std::uint32_t context_rsp_offset = 152;
inline constexpr std::uint32_t context_rip_offset = 248;

inline constexpr std::uint32_t thread_size = 48;
inline constexpr std::uint32_t module_size = 108;
inline constexpr std::uint32_t memory_descriptor_size = 16;
inline constexpr std::uint32_t exception_stream_size = 168;
inline constexpr std::uint32_t system_info_size = 56;

inline constexpr std::uint16_t architecture_amd64 = 9;
inline constexpr std::uint32_t platform_linux = 0x8201;
inline constexpr std::uint32_t cv_signature_elf = 0x4270454c; // "BpEL": the ELF build id follows
} // namespace diagnostics::minidump
