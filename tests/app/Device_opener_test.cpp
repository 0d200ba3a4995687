#include <gtest/gtest.h>
#include <unistd.h>

#include "Device_opener.h"
#include "common/Log_capture.h"

// libjack reports each failed attempt to reach a server; looked for once a second, the
// device must not fill the log with the same lines.
TEST (Device_opener, retries_without_a_jack_server_log_what_libjack_says_once)
{
    const juce::String unused_server = "orvn_absent_" + juce::String (static_cast<int> (getpid()));
    setenv ("JACK_DEFAULT_SERVER", unused_server.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (
        std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
    Device_opener opener (devices, nullptr);

    Stream_capture log;
    EXPECT_FALSE (opener.try_opening());
    const auto first = log.count_containing ("JACK: ");
    EXPECT_GT (first, 0u) << log.text();
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_FALSE (opener.try_opening());
    EXPECT_EQ (log.count_containing ("JACK: "), first) << log.text();
    EXPECT_LE (log.lines().size(), first + 1) << log.text();
    unsetenv ("JACK_DEFAULT_SERVER");
    unsetenv ("JACK_NO_START_SERVER");
}
