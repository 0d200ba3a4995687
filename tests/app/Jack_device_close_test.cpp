// libjack ends a closing device's process thread by asynchronous cancellation. Here the
// cancellation is made to land where it once ended the whole program: right after the thread
// released the device's lock at the end of a callback, still inside the framework's device code.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "Child_process.h"

namespace
{
// Nothing on the way to the parking place may throw: a frame that could would end the
// unwinding there, in this test's own code.
using Unlock = int (*) (pthread_mutex_t*) noexcept;

Unlock real_unlock() noexcept
{
    return reinterpret_cast<Unlock> (::dlsym (RTLD_NEXT, "pthread_mutex_unlock"));
}

Unlock real_unlock_function = nullptr;

// The thread that parks at its next unlock, once `park_at_next_unlock` is set by it.
std::atomic<pthread_t> parking_thread{};
std::atomic<bool> park_at_next_unlock{false};
std::atomic<bool> parked{false};
} // namespace

#ifndef __SANITIZE_THREAD__
// Every unlock of this program passes here. The parking thread releases the lock first, as the
// framework does, and then waits there for its cancellation.
extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex) noexcept
{
    const auto real = real_unlock_function != nullptr ? real_unlock_function : real_unlock();
    const int result = real (mutex);
    if (park_at_next_unlock.load() && ::pthread_equal (::pthread_self(), parking_thread.load()) != 0)
    {
        park_at_next_unlock = false;
        parked = true;
        for (;;)
            ::syscall (SYS_pause);
    }
    return result;
}
#endif

namespace
{
class Parking_callback final : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*,
                                           int,
                                           float* const* outputs,
                                           int output_count,
                                           int samples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < output_count; ++channel)
            juce::FloatVectorOperations::clear (outputs[channel], samples);
        if (++calls == 3)
        {
            // The device's lock is released right after this returns: the next unlock.
            parking_thread = ::pthread_self();
            park_at_next_unlock = true;
        }
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> calls{0};
};
} // namespace

TEST (Jack_device, a_device_closed_while_its_thread_leaves_a_callback_ends_that_thread_and_not_the_program)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the thread sanitizer owns the mutex functions this case steps into";
#endif
    real_unlock_function = real_unlock();
    const juce::TemporaryFile log (".log");
    const std::string server = "device-close-" + std::to_string (::getpid());
    auto jackd = orvn_test::start_dummy_jack (server, 2, 2, log.getFile().getFullPathName().toStdString());
    ASSERT_NE (jackd, nullptr);
    ::setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    ::setenv ("JACK_NO_START_SERVER", "1", 1);

    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE (type, nullptr);
    type->scanForDevices();
    const auto outputs = type->getDeviceNames (false);
    const auto inputs = type->getDeviceNames (true);
    ASSERT_FALSE (outputs.isEmpty());
    std::unique_ptr<juce::AudioIODevice> device (
        type->createDevice (outputs[0], inputs.isEmpty() ? juce::String() : inputs[0]));
    ASSERT_NE (device, nullptr);
    juce::BigInteger channels;
    channels.setRange (0, 2, true);
    ASSERT_EQ (device->open (channels, channels, 48000.0, 256), juce::String());

    Parking_callback callback;
    device->start (&callback);
    ASSERT_TRUE (orvn_test::eventually ([&] { return parked.load(); }, std::chrono::seconds (30)))
        << "the callback never ran three times";

    // The thread waits, cancellable, in the framework's callback frame; closing cancels it.
    device->close();
    EXPECT_FALSE (device->isPlaying());
    device.reset();
    EXPECT_EQ (callback.calls.load(), 3);
}
