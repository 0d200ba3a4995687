#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orvn_test
{
// A program started by the test with a few environment variables changed, its standard
// output and error going to one file. One still running at the end is stopped: SIGTERM,
// then SIGKILL after a grace time (five seconds unless told).
class Child_process
{
public:
    Child_process (const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment_changes,
                   const std::string& output_file);
    ~Child_process();

    Child_process (const Child_process&) = delete;
    Child_process& operator= (const Child_process&) = delete;

    bool started() const { return pid > 0; }
    bool running();
    // The exit status, or 128 + the signal that ended it; none while it still runs.
    std::optional<int> wait_for_exit (std::chrono::milliseconds limit);
    void stop (std::chrono::milliseconds grace = std::chrono::seconds (5));
    void send_signal (int signal_number);
    // To its main thread alone, as a fault of the program's own code arrives. A signal sent to
    // the process may reach any thread, one that runs only library code among them, whose
    // fault the crash handler rightly leaves unrecorded.
    void send_signal_to_main_thread (int signal_number);

private:
    pid_t pid = -1;
    std::optional<int> status;
};

// Runs a command to its end (at most five minutes); its standard output, and its exit status in
// `status` (124 when it was stopped at the limit).
std::string run_command (const std::vector<std::string>& arguments, int* status = nullptr);

// jackd with the dummy backend at 48 kHz and 256 frames (in the test's own /dev/shm), waited for
// until its last playback port is there; its output goes to log_file. Null when it did not
// come up within ten seconds.
std::unique_ptr<Child_process>
start_dummy_jack (const std::string& server, int inputs, int outputs, const std::string& log_file);

// Saves what the window shows as a PNG, cut from the root window. `import -window <id>` asks
// for a click on a window when the id is gone (a window JUCE made again, a program that
// restarted) and then waits for ever, holding the pointer. False when the window is gone.
bool save_window_image (const std::string& window_id, const std::string& png_file);

// The names in a folder (such as /proc/<pid>/fd), "." and ".." left out.
std::vector<std::string> folder_entries (const std::string& folder);

// The running processes of program (its path) whose environment holds HOME=home, whoever
// started them (a relaunched instance is no child of the test's), by process id.
std::vector<pid_t> instances_of (const std::string& program, const std::string& home);

// Ends them by their ids: SIGTERM, then SIGKILL to those still running after the grace time.
void stop_instances_of (const std::string& program,
                        const std::string& home,
                        std::chrono::milliseconds grace = std::chrono::seconds (15));

// A sanitized build runs the programs several times slower, more so on a loaded machine: the
// limits, which only end a test that is stuck, grow with it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int limit_scale = 3;
#else
inline constexpr int limit_scale = 1;
#endif

// Polls the condition every 100 ms until it holds or the limit has passed.
template <typename Condition> bool eventually (Condition condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit * limit_scale;
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        struct timespec pause = {0, 100'000'000};
        nanosleep (&pause, nullptr);
    }
}
} // namespace orvn_test
