#pragma once

// ORVNRemote itself, started as a user starts it: on the test's X display, in a network
// namespace of its own (see in_private_network.sh) with a temporary HOME, beside a real
// ORVN where a renderer is wanted. Both use UDP port 1528 of the namespace's loopback.
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_osc/juce_osc.h>

#include "app/Child_process.h"
#include "app/Desktop_windows.h"

namespace remote_program_test
{
using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::find_windows;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::save_window_image;
using orvn_test::Which_windows;

inline std::string read_file (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

inline const std::string remote_window = "^ORVN Remote$";
inline const std::string orvn_window = "^ORVN \\| ";

class Remote_program_test : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.getFile().createDirectory()); }

    void TearDown() override
    {
        for (auto& program : programs)
            program->stop();
        // An ORVN that relaunched itself is not one of ours by process: found by its window.
        for (const auto& id : find_windows (orvn_window, Which_windows::mapped))
        {
            const auto pid = std::atoi (run_command ({"xdotool", "getwindowpid", id}).c_str());
            if (pid > 0)
            {
                ::kill (pid, SIGTERM);
                eventually ([&] { return ::kill (pid, 0) != 0; }, 15s);
            }
        }
        if (HasFailure())
            for (const auto& file : home.getFile().findChildFiles (juce::File::findFiles, true, "*.log"))
                std::cout << "--- " << file.getFileName() << "\n" << read_file (file) << std::endl;
        home.getFile().deleteRecursively();
    }

    Child_process& start (const std::string& program,
                          const std::string& name,
                          const std::vector<std::string>& environment = {},
                          const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> changes{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                         "XDG_CONFIG_HOME",
                                         "JACK_NO_START_SERVER=1",
                                         "JACK_DEFAULT_SERVER=none",
                                         "TZ=UTC"};
        changes.insert (changes.end(), environment.begin(), environment.end());
        std::vector<std::string> command{program};
        command.insert (command.end(), arguments.begin(), arguments.end());
        programs.push_back (
            std::make_unique<Child_process> (command, changes, log_file (name).getFullPathName().toStdString()));
        return *programs.back();
    }

    Child_process& start_remote (const std::string& name) { return start (ORVN_REMOTE_PROGRAM, name); }

    juce::File log_file (const std::string& name) const { return home.getFile().getChildFile (name + ".log"); }
    std::string output (const std::string& name) const { return read_file (log_file (name)); }
    juce::File settings_file() const { return home.getFile().getChildFile (".config/ORVNRemote/ORVNRemote.settings"); }

    std::map<std::string, std::string> stored() const
    {
        std::map<std::string, std::string> values;
        if (const auto document = juce::parseXML (settings_file()))
            for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
                values[value->getStringAttribute ("name").toStdString()] =
                    value->getStringAttribute ("val").toStdString();
        return values;
    }

    // Without the crash-report choice, which the start stores just after the window shows.
    std::map<std::string, std::string> stored_by_the_window() const
    {
        auto values = stored();
        values.erase ("crashReports.upload");
        return values;
    }

    void store (const std::string& xml)
    {
        ASSERT_TRUE (settings_file().getParentDirectory().createDirectory());
        ASSERT_TRUE (settings_file().replaceWithText (xml));
    }

    juce::Image window_image (const std::string& id) const
    {
        const auto shot = home.getFile().getChildFile ("window-" + id + ".png");
        save_window_image (id, shot.getFullPathName().toStdString());
        return juce::ImageFileFormat::loadFrom (shot);
    }

    // The liveness lamp in the window's lower-left corner: lime, dark grey, or neither
    // (not drawn yet).
    std::optional<bool> lamp_lit (const std::string& id) const
    {
        const auto image = window_image (id);
        if (!image.isValid())
            return std::nullopt;
        int lime = 0, grey = 0;
        for (int y = std::max (0, image.getHeight() - 60); y < image.getHeight(); ++y)
            for (int x = 0; x < std::min (60, image.getWidth()); ++x)
            {
                const auto pixel = image.getPixelAt (x, y).getARGB();
                lime += pixel == juce::Colours::lime.getARGB() ? 1 : 0;
                grey += pixel == juce::Colours::darkgrey.getARGB() ? 1 : 0;
            }
        if (lime > 300)
            return true;
        if (grey > 300)
            return false;
        return std::nullopt;
    }

    // Saved when ORVN_SCREENSHOT_DIR names a folder.
    static void screenshot (const std::string& id, const std::string& name)
    {
        const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0')
            save_window_image (id, std::string (folder) + "/" + name);
    }

    static void click (const std::string& id, int x, int y)
    {
        // No --sync: it waits for ever when the pointer is already there. The click follows
        // the move on the same connection.
        run_command ({"xdotool", "mousemove", "--window", id, std::to_string (x), std::to_string (y), "click", "1"});
    }

    // The renderer's master gain as a fresh OSC peer asks for it.
    static std::optional<float> renderer_gain()
    {
        juce::DatagramSocket socket;
        if (!socket.bindToPort (0, "127.0.0.1"))
            return std::nullopt;
        juce::OSCSender sender;
        if (!sender.connectToSocket (socket, "127.0.0.1", 1528) ||
            !sender.send (juce::OSCMessage ("/orvn/get_master_gain")))
            return std::nullopt;
        if (socket.waitUntilReady (true, 2000) != 1)
            return std::nullopt;
        char buffer[512];
        const auto size = socket.read (buffer, sizeof (buffer), false);
        // "/orvn/master_gain" (18 bytes with padding: 20), ",f" (4), one float32.
        if (size != 28 || std::string (buffer) != "/orvn/master_gain")
            return std::nullopt;
        juce::uint32 bits = 0;
        for (int i = 24; i < 28; ++i)
            bits = bits << 8 | static_cast<unsigned char> (buffer[i]);
        float gain;
        std::memcpy (&gain, &bits, sizeof (gain));
        return gain;
    }

    juce::TemporaryFile home;
    std::vector<std::unique_ptr<Child_process>> programs;
};
} // namespace remote_program_test
