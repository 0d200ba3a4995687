/*
 * Builds a crash event as JSON text from the facts of the crash and from queries about the
 * machine. make_crash_event fills the top level from the facts and nests two groups below it:
 * extra, with the log and the flat list from system_info, and contexts, with the operating system
 * and the device. The machine's details are read at the time of the call, not taken from the
 * facts. The nested objects are passed around as juce::var values.
 */
#include "Crash_event.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace diagnostics
{
namespace
{
    // A key given twice keeps its last value.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // DynamicObject is reference counted: the var made from the raw pointer takes a share, and
        // the object is freed with the last var that holds it. The other builders here rely on the
        // same rule.
        auto* result = new juce::DynamicObject();
        for (const auto& [key, value] : properties)
            result->setProperty (key, value);
        return juce::var (result);
    }

    juce::var device_context()
    {
        auto* device = new juce::DynamicObject();
        device->setProperty ("model", juce::SystemStats::getDeviceDescription());
        device->setProperty ("manufacturer", juce::SystemStats::getDeviceManufacturer());
        // Asks without creating, so a process that has no message manager does not get one just
        // for a report; the screen entries are then left out.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            // Desktop data may only be read with the message thread held. Passing the current
            // thread lets the wait end early if that thread is told to stop, in which case the
            // lock is not gained and the screen entries are missing.
            const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
            if (lock.lockWasGained())
                if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                {
                    device->setProperty ("screen_resolution",
                                         juce::String (display->totalArea.getWidth()) + "x" +
                                             juce::String (display->totalArea.getHeight()));
                    device->setProperty ("screen_dpi", display->dpi);
                }
        }
        // Megabytes to bytes, in double because the product outgrows a 32-bit int: 16384 MB are
        // 17179869184 bytes.
        device->setProperty ("memory_size",
                             static_cast<double> (juce::SystemStats::getMemorySizeInMegabytes()) * 1024.0 * 1024.0);
        return juce::var (device);
    }
} // namespace

// Splits a system name into name and version. "Mac OSX 14.2" gives macOS and 14.2, "Windows 11"
// gives Windows and 11, and a single word such as "Linux" gives a name without a version.
juce::var os_context (const juce::String& system_name)
{
    auto* os = new juce::DynamicObject();
    if (system_name.startsWith ("Mac OSX "))
    {
        os->setProperty ("name", "macOS");
        os->setProperty ("version", system_name.fromFirstOccurrenceOf ("Mac OSX ", false, false));
    }
    else
    {
        // Runs of spaces produce empty tokens, which are dropped so that the first word is really
        // the name. A blank input leaves no words, and neither name nor version is set.
        const auto tokens = juce::StringArray::fromTokens (system_name, " \n\r\t", "");
        juce::StringArray words;
        for (const auto& token : tokens)
            if (token.isNotEmpty())
                words.add (token);
        if (!words.isEmpty())
        {
            os->setProperty ("name", words[0]);
            // Everything after the first word is the version, joined by single spaces: "Windows
            // Server 2022" gives "Server 2022".
            if (words.size() > 1)
                os->setProperty ("version", words.joinIntoString (" ", 1));
        }
    }
    // The unsplit text is kept in every case, so nothing is lost when the split does not suit a
    // name.
    os->setProperty ("raw_description", system_name);
    return juce::var (os);
}

juce::var system_info()
{
    using S = juce::SystemStats;
    auto* info = new juce::DynamicObject();
    info->setProperty ("Operating System is 64 bit", S::isOperatingSystem64Bit());
    // No logon, user or computer name: a report says what crashed, not whose machine it was.
    info->setProperty ("User Language", S::getUserLanguage());
    info->setProperty ("User Region", S::getUserRegion());
    info->setProperty ("Display Language", S::getDisplayLanguage());
    info->setProperty ("Device Description", S::getDeviceDescription());
    info->setProperty ("Device Manufacturer", S::getDeviceManufacturer());
    info->setProperty ("Num CPUs", S::getNumCpus());
    info->setProperty ("Num Physical CPUs", S::getNumPhysicalCpus());
    info->setProperty ("CPU Speed in MHz", S::getCpuSpeedInMegahertz());
    info->setProperty ("CPU Vendor", S::getCpuVendor());
    info->setProperty ("CPU Model", S::getCpuModel());
    // Pairs each property name with its query result, so a new feature needs one more entry and no
    // other change. Absent features are reported as false, not left out.
    const std::pair<const char*, bool> features[] = {
        {"CPU has MMX", S::hasMMX()},           {"CPU has 3DNow", S::has3DNow()},
        {"CPU has FMA3", S::hasFMA3()},         {"CPU has FMA4", S::hasFMA4()},
        {"CPU has SSE", S::hasSSE()},           {"CPU has SSE2", S::hasSSE2()},
        {"CPU has SSE3", S::hasSSE3()},         {"CPU has SSSE3", S::hasSSSE3()},
        {"CPU has SSE41", S::hasSSE41()},       {"CPU has SSE42", S::hasSSE42()},
        {"CPU has AVX", S::hasAVX()},           {"CPU has AVX2", S::hasAVX2()},
        {"CPU has AVX512F", S::hasAVX512F()},   {"CPU has AVX512BW", S::hasAVX512BW()},
        {"CPU has AVX512CD", S::hasAVX512CD()}, {"CPU has AVX512DQ", S::hasAVX512DQ()},
        {"CPU has AVX512ER", S::hasAVX512ER()}, {"CPU has AVX512IFMA", S::hasAVX512IFMA()},
        {"CPU has AVX512PF", S::hasAVX512PF()}, {"CPU has AVX512VBMI", S::hasAVX512VBMI()},
        {"CPU has AVX512VL", S::hasAVX512VL()}, {"CPU has AVX512VPOPCNTDQ", S::hasAVX512VPOPCNTDQ()},
        {"CPU has Neon", S::hasNeon()},
    };
    for (const auto& [name, present] : features)
        info->setProperty (name, present);
    // In megabytes here, while the device context gives the same figure in bytes.
    info->setProperty ("Memory Size in Megabytes", S::getMemorySizeInMegabytes());
    info->setProperty ("Page Size", S::getPageSize());
    info->setProperty ("Running In App Extension Sandbox", S::isRunningInAppExtensionSandbox());
    return juce::var (info);
}

juce::String make_crash_event (const Crash_event_facts& facts)
{
    auto* extra = new juce::DynamicObject();
    extra->setProperty ("Log", facts.log_text);
    extra->setProperty ("JUCE Version", juce::SystemStats::getJUCEVersion());
    extra->setProperty ("systemInfo", system_info());

    auto* event = new juce::DynamicObject();
    event->setProperty ("event_id", facts.event_id);
    event->setProperty ("timestamp", facts.timestamp);
    event->setProperty ("level", "fatal");
    event->setProperty ("platform", "native");
    event->setProperty ("release", facts.release);
    // An empty environment leaves the property out entirely, so a reader sees it as not given and
    // not as a blank name.
    if (facts.environment.isNotEmpty())
        event->setProperty ("environment", facts.environment);
    event->setProperty ("transaction", facts.transaction);
    event->setProperty ("extra", juce::var (extra));
    event->setProperty (
        "contexts",
        object ({{"os", os_context (juce::SystemStats::getOperatingSystemName())}, {"device", device_context()}}));
    // The true asks for output on one line. Line breaks inside the log text are escaped by JSON,
    // so the event stays a single line whatever the log holds.
    return juce::JSON::toString (juce::var (event), true);
}
} // namespace diagnostics
