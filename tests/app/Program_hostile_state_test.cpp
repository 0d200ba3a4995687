// The program meeting broken stored state and presets: a speaker setup in its settings that
// does not read, presets that do not read or are no settings at all, and one preset asked for
// three times at once. It starts normally, refuses what it cannot load without touching the
// settings, and a load starts exactly one new instance that holds only what it opened itself.
// Started as Program_test starts it (see there), with a JACK server of the test's own.
#include <algorithm>
#include <csignal>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Child_process.h"
#include "Desktop_windows.h"
#include "Osc_remote.h"
#include "Settings_file.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"

namespace program_hostile_state
{
namespace
{
    using namespace std::chrono_literals;
    using namespace std::string_literals;
    using orvn_test::Child_process;
    using orvn_test::decode_settings_file;
    using orvn_test::encode_settings_file;
    using orvn_test::eventually;
    using orvn_test::newest_window;
    using orvn_test::osc_message;
    using orvn_test::read_file;
    using orvn_test::send_datagram;
    using orvn_test::window_title;

    const std::string main_window = "^ORVN \\| ";

    // The default speaker setup as the settings store it: its byte count, ".", six bits a character.
    std::string stored_default_setup()
    {
        const auto bytes = zk::orvane::model::to_string (zk::orvane::model::get_default_speaker_setup());
        return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding().toStdString();
    }

    // "socket:[inode]" and "pipe:[inode]" of each open descriptor of the process: what a
    // descriptor passed on to another process would show there as well.
    std::set<std::string> channels_of (pid_t pid)
    {
        std::set<std::string> channels;
        const auto folder = "/proc/" + std::to_string (pid) + "/fd/";
        for (const auto& fd : orvn_test::folder_entries (folder))
        {
            char target[256];
            const auto length = readlink ((folder + fd).c_str(), target, sizeof (target) - 1);
            const std::string text (target, static_cast<std::size_t> (std::max<ssize_t> (length, 0)));
            if (text.starts_with ("socket:") || text.starts_with ("pipe:"))
                channels.insert (text);
        }
        return channels;
    }

    // Children of this process that run the program, those that have ended and wait to be
    // reaped included: with this process a subreaper, every instance a child of it started
    // becomes its child once that one has ended.
    std::vector<pid_t> program_children()
    {
        std::vector<pid_t> found;
        for (const auto& name : orvn_test::folder_entries ("/proc"))
        {
            if (name.find_first_not_of ("0123456789") != std::string::npos)
                continue;
            const auto stat = read_file (juce::File ("/proc/" + name + "/stat"));
            const auto open = stat.find ('(');
            const auto close = stat.rfind (')');
            if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
                continue;
            // After the name: the state, then the parent's id.
            const auto parent = std::stoi (stat.substr (stat.find (' ', close + 3) + 1));
            if (parent == getpid() && stat.substr (open + 1, close - open - 1) == "ORVN")
                found.push_back (std::stoi (name));
        }
        return found;
    }

    class Program_hostile_state : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (home.getFile().createDirectory());
            jackd =
                orvn_test::start_dummy_jack (jack_server, 16, 16, log_file ("jackd").getFullPathName().toStdString());
            ASSERT_NE (jackd, nullptr) << read_file (log_file ("jackd"));
            ASSERT_TRUE (remote.bindToPort (0, "127.0.0.1"));
        }

        void TearDown() override
        {
            for (auto& program : programs)
                program->stop();
            // A relaunched instance is no child of the test's: it is ended by its id.
            orvn_test::stop_instances_of (ORVN_PROGRAM, home.getFile().getFullPathName().toStdString());
            for (const auto pid : program_children())
                waitpid (pid, nullptr, 0);
            prctl (PR_SET_CHILD_SUBREAPER, 0);
            // Asked to stop, it may wait five seconds for a client that is gone.
            if (jackd != nullptr)
                jackd->stop (15s);
            if (HasFailure())
                for (const auto& file : home.getFile().findChildFiles (juce::File::findFiles, false, "*.log"))
                    std::cout << "--- " << file.getFileName() << "\n" << read_file (file) << std::endl;
            home.getFile().deleteRecursively();
        }

        // Starts ORVN; its output goes to <name>.log in HOME.
        Child_process& start_program (const std::string& name)
        {
            programs.push_back (std::make_unique<Child_process> (
                std::vector<std::string>{ORVN_PROGRAM},
                std::vector<std::string>{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                         "XDG_CONFIG_HOME",
                                         "JACK_DEFAULT_SERVER=" + jack_server,
                                         "JACK_NO_START_SERVER=1",
                                         "TZ=UTC"},
                log_file (name).getFullPathName().toStdString()));
            return *programs.back();
        }

        // Whether an instance shows its main window with the test's server as its device and
        // answers pings.
        bool serving()
        {
            return eventually (
                [&]
                {
                    const auto title = window_title (newest_window (main_window));
                    return !title.empty() && !title.ends_with (" | NO AUDIO DEVICE") && answers();
                },
                30s);
        }

        bool answers() { return orvn_test::ping (remote, ++pings, 1s).has_value(); }

        std::vector<pid_t> instances() const
        {
            return orvn_test::instances_of (ORVN_PROGRAM, home.getFile().getFullPathName().toStdString());
        }

        bool has_crash_record() const
        {
            const auto crashes = folder().getChildFile ("Crashes");
            return crashes.containsSubDirectories() || crashes.getNumberOfChildFiles (juce::File::findFiles) > 0;
        }

        void write (const juce::File& file, const std::string& bytes) const
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        }

        juce::File folder() const { return home.getFile().getChildFile (".config/ORVN"); }
        juce::File settings_file() const { return folder().getChildFile ("ORVN.settings"); }
        juce::File preset_file (const std::string& name) const
        {
            return folder().getChildFile ("Presets/" + name + ".ORVNSettings");
        }
        juce::File log_file (const std::string& name) const { return home.getFile().getChildFile (name + ".log"); }
        std::string output (const std::string& name) const { return read_file (log_file (name)); }

        juce::TemporaryFile home;
        // One name for every run: each test runs in a /dev/shm of its own.
        std::string jack_server = "orvn_test";
        std::unique_ptr<Child_process> jackd;
        std::vector<std::unique_ptr<Child_process>> programs;
        juce::DatagramSocket remote;
        int32_t pings = 0;
    };

    struct Broken_setup
    {
        std::string name;
        std::string (*stored_text)();
    };

    void PrintTo (const Broken_setup& c, std::ostream* out)
    {
        *out << c.name;
    }

    class Broken_stored_setup : public Program_hostile_state, public testing::WithParamInterface<Broken_setup>
    {
    };
} // namespace

TEST_P (Broken_stored_setup, starts_the_program_with_the_default_setup_which_the_next_start_restores)
{
    const auto broken = GetParam().stored_text();
    write (settings_file(), encode_settings_file ({{"processor_state", broken}}));

    auto& first = start_program ("first");
    ASSERT_TRUE (serving()) << output ("first");
    EXPECT_NE (output ("first").find ("Loading default Speaker Setup ("), std::string::npos) << output ("first");
    first.send_signal (SIGTERM);
    EXPECT_EQ (first.wait_for_exit (30s), 0) << output ("first");
    EXPECT_FALSE (has_crash_record());
    const auto stored = decode_settings_file (read_file (settings_file()));
    ASSERT_EQ (stored.count ("processor_state"), 1u);
    EXPECT_EQ (stored.at ("processor_state"), stored_default_setup());

    auto& second = start_program ("second");
    ASSERT_TRUE (serving()) << output ("second");
    EXPECT_EQ (output ("second").find ("Loading default Speaker Setup"), std::string::npos) << output ("second");
    second.send_signal (SIGTERM);
    EXPECT_EQ (second.wait_for_exit (30s), 0) << output ("second");
    EXPECT_FALSE (has_crash_record());
    EXPECT_EQ (decode_settings_file (read_file (settings_file())).at ("processor_state"), stored_default_setup());
}

INSTANTIATE_TEST_SUITE_P (
    Settings,
    Broken_stored_setup,
    testing::Values (
        // A count no block can have: read as a size, it would ask for all memory.
        Broken_setup{"count_beyond_any_size", [] { return std::string ("18446744073709551615.AAAA"); }},
        Broken_setup{"text_cut_short",
                     []
                     {
                         const auto text = stored_default_setup();
                         return text.substr (0, text.size() / 2);
                     }},
        // Well-formed text of half a setup: the setup's own reader meets its end.
        Broken_setup{"setup_cut_short",
                     []
                     {
                         const auto bytes =
                             zk::orvane::model::to_string (zk::orvane::model::get_default_speaker_setup());
                         return juce::MemoryBlock (bytes.data(), bytes.size() / 2).toBase64Encoding().toStdString();
                     }}),
    [] (const auto& info) { return info.param.name; });

TEST_F (Program_hostile_state,
        presets_that_do_not_read_are_refused_with_a_warning_and_leave_settings_and_instance_as_they_were)
{
    const std::map<std::string, std::string> presets{
        {"Broken", encode_settings_file ({{"presetName", "Broken"}, {"processor_state", "18446744073709551615.AAAA"}})},
        {"Garbage", "CPRP\x78\x9c\x13\x37 no settings at all \xff\xfe\0\x01"s},
        {"Text", "a preset in name only\n"s},
    };
    for (const auto& [name, bytes] : presets)
        write (preset_file (name), bytes);
    auto& program = start_program ("program");
    ASSERT_TRUE (serving()) << output ("program");
    const auto running = instances();
    ASSERT_EQ (running.size(), 1u);
    ASSERT_TRUE (settings_file().existsAsFile());
    const auto settings_before = read_file (settings_file());

    std::size_t warnings = 0;
    for (const auto& [name, bytes] : presets)
    {
        send_datagram (remote, osc_message ("/orvn/preset", name));
        const auto refusal = "Refusing preset " + preset_file (name).getFullPathName().toStdString() + ": ";
        const auto refused = [&] { return output ("program").find (refusal) != std::string::npos; };
        EXPECT_TRUE (eventually ([&] { return refused() || !program.running(); }, 30s)) << output ("program");
        EXPECT_TRUE (refused()) << output ("program");
        // The warning box's text is logged as its title, ": " and its message, once the box is
        // made, a moment after the refusal.
        const auto warning_text = "Error: The preset \"" + name + "\" cannot be loaded: ";
        EXPECT_TRUE (eventually ([&] { return output ("program").find (warning_text) != std::string::npos; }, 30s))
            << output ("program");
        const auto log = output ("program");
        const auto warning = log.find (warning_text);
        if (warning != std::string::npos)
        {
            EXPECT_TRUE (
                log.substr (warning, log.find ('\n', warning) - warning).ends_with (". The settings are unchanged."))
                << log;
        }
        // A box each: the messages differ.
        ++warnings;
        EXPECT_TRUE (eventually ([&] { return orvn_test::find_windows ("^Error$").size() == warnings; }, 30s)) << name;

        EXPECT_TRUE (eventually ([&] { return answers(); }, 30s)) << name;
        EXPECT_EQ (read_file (settings_file()), settings_before) << name;
        EXPECT_EQ (instances(), running) << name;
        ASSERT_TRUE (program.running()) << name;
    }
}

TEST_F (Program_hostile_state,
        three_loads_of_a_preset_at_once_start_one_instance_that_holds_no_descriptor_of_the_old_one)
{
    // Every instance the program starts becomes this process's child once the program ends.
    ASSERT_EQ (prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
    write (preset_file ("Live"), encode_settings_file ({{"presetName", "Live"}}));
    auto& first = start_program ("program");
    ASSERT_TRUE (serving()) << output ("program");
    ASSERT_EQ (instances().size(), 1u);
    const auto old = instances().front();

    // What the old instance holds, up to its end.
    auto old_channels = channels_of (old);
    ASSERT_FALSE (old_channels.empty());
    const auto load = osc_message ("/orvn/preset", std::string ("Live"));
    for (int k = 0; k < 3; ++k)
        send_datagram (remote, load);
    EXPECT_TRUE (eventually (
        [&]
        {
            old_channels.merge (channels_of (old));
            return !first.running();
        },
        30s))
        << output ("program");
    EXPECT_EQ (first.wait_for_exit (30s), 0) << output ("program");

    ASSERT_TRUE (eventually (
        [&] { return window_title (newest_window (main_window)).starts_with ("ORVN | PRESET: Live "); }, 30s))
        << output ("program");
    ASSERT_TRUE (serving()) << output ("program");
    const auto running = instances();
    ASSERT_EQ (running.size(), 1u) << output ("program");
    const auto next = running.front();
    EXPECT_NE (next, old);
    // All the old one ever started, whether it still runs or not.
    EXPECT_EQ (program_children(), std::vector<pid_t>{next}) << output ("program");

    // Standard input, output and error, and what it opened itself.
    const auto descriptors = orvn_test::folder_entries ("/proc/" + std::to_string (next) + "/fd");
    for (const auto* standard : {"0", "1", "2"})
        EXPECT_NE (std::find (descriptors.begin(), descriptors.end(), standard), descriptors.end()) << standard;
    const auto new_channels = channels_of (next);
    EXPECT_FALSE (new_channels.empty());
    for (const auto& channel : new_channels)
        EXPECT_EQ (old_channels.count (channel), 0u) << channel << " of the old instance lives on in the new one";
}
// A preset that is a FIFO blocked its reader for good and one linked to /dev/zero read until
// memory ran out: an EQ preset named by the settings hung or killed every start, a settings
// preset the program on "/orvn/preset". Each is refused, and the program answers and quits.
TEST_F (Program_hostile_state, presets_that_are_fifos_or_endless_devices_are_refused_and_the_program_goes_on)
{
    const auto make = [] (const juce::File& file, bool fifo)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_EQ (fifo ? ::mkfifo (file.getFullPathName().toRawUTF8(), 0600)
                        : ::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()),
                   0);
    };
    const auto eq_preset = [&] (const std::string& name)
    { return folder().getChildFile ("EQPresets/" + name + ".ORVNEQ"); };
    make (eq_preset ("Pipe"), true);
    make (eq_preset ("Zero"), false);
    make (preset_file ("Pipe"), true);
    make (preset_file ("Zero"), false);

    for (const std::string eq : {"Pipe", "Zero"})
    {
        SCOPED_TRACE ("the EQ preset " + eq);
        write (settings_file(), encode_settings_file ({{"eqPresetName", eq}}));
        auto& program = start_program (eq);
        ASSERT_TRUE (serving()) << output (eq);
        const auto settings_before = read_file (settings_file());
        for (const std::string preset : {"Pipe", "Zero"})
        {
            send_datagram (remote, osc_message ("/orvn/preset", preset));
            const auto refusal = "Refusing preset: cannot read " + preset_file (preset).getFullPathName().toStdString();
            EXPECT_TRUE (eventually ([&] { return output (eq).find (refusal) != std::string::npos; }, 30s))
                << output (eq);
            EXPECT_TRUE (eventually ([&] { return answers(); }, 30s)) << preset;
            EXPECT_EQ (read_file (settings_file()), settings_before) << preset;
        }
        program.send_signal (SIGTERM);
        EXPECT_EQ (program.wait_for_exit (30s), 0) << output (eq);
        EXPECT_FALSE (has_crash_record());
    }
}
} // namespace program_hostile_state
