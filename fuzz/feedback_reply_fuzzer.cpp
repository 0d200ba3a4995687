// A feedback or upload reply is whatever the server (or something in its place) answers:
// the dialog's and the uploader's reading of it must take any bytes.
#include "sentry_juce/Crash_record.h"
#include "sentry_juce/Crash_uploader.h"
#include "sentry_juce/Feedback_request.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = diagnostics::text_of_bytes (data, size);
    const auto verdict = diagnostics::read_feedback_reply (text);
    diagnostics::event_id_of_reply (text);
    if (verdict.subtitle.isEmpty())
        __builtin_trap();
    return 0;
}
