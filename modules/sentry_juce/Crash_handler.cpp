/*
 * Catches fatal signals and uncaught exceptions and leaves a minidump with a side file of facts
 * before the process ends. The constructor fills one Prepared state ahead of time and then
 * installs the handlers, because a signal handler can't count on the heap or on locks. An uncaught
 * exception passes through on_terminate, which stores its text and aborts, so it reaches
 * handle_signal as SIGABRT. handle_signal lets one thread write, asks filter_callback whether this
 * image is involved, writes the dump and then the side file, and raises the signal again with its
 * default action.
 */
#include "Crash_handler.h"

#include "Crash_record.h"
#include "Minidump_writer.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace diagnostics
{
namespace
{
    constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
    constexpr std::size_t signal_count = std::size (handled_signals);
    constexpr std::size_t alternate_stack_size = 256 * 1024;

    struct Image_range
    {
        std::uintptr_t start = 0, end = 0;
    };

    // Everything the signal handler touches, made before any crash.
    struct Prepared
    {
        Minidump_writer writer;
        std::string dump_path, info_path, info_temporary_path;
        std::string fixed_facts; // release, environment and log lines, escaped
        char transaction[4096] = "CRASH!";
        // The load segments of the image that holds filter_callback. With none collected, no crash
        // is recorded.
        Image_range image[32];
        std::size_t image_ranges = 0;
        struct sigaction previous[signal_count]
        {
        };
        std::terminate_handler previous_terminate = nullptr;
        stack_t previous_stack{};
        std::unique_ptr<char[]> alternate_stack;
    };

    Prepared* prepared = nullptr;
    // 0 while nobody writes, otherwise the id of the thread that took on the record; only the
    // constructor sets it back.
    std::atomic<int> writing_thread{0};

    void copy_text (char* target, std::size_t capacity, const std::string& text)
    {
        const auto length = std::min (text.size(), capacity - 1);
        std::memcpy (target, text.data(), length);
        target[length] = 0;
    }

    void put (int fd, const char* text, std::size_t length) noexcept
    {
        while (length > 0)
        {
            const auto written = ::write (fd, text, length);
            if (written <= 0)
                return;
            text += written;
            length -= static_cast<std::size_t> (written);
        }
    }

    void put (int fd, const char* text) noexcept
    {
        put (fd, text, std::strlen (text));
    }

    // Writes the six keys parse_crash_info requires, each once: transaction and time here, the
    // other four from fixed_facts. It allocates nothing, since it runs in the signal handler.
    void write_info (const Prepared& state) noexcept
    {
        const int fd = ::open (state.info_temporary_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        timespec now{};
        ::clock_gettime (CLOCK_REALTIME, &now);
        char time[21];
        format_utc_time (now.tv_sec, time);
        put (fd, "transaction=");
        put (fd, state.transaction);
        put (fd, "\ntime=");
        put (fd, time);
        put (fd, "\n");
        put (fd, state.fixed_facts.data(), state.fixed_facts.size());
        ::close (fd);
        // The side file appears whole or not at all.
        ::rename (state.info_temporary_path.c_str(), state.info_path.c_str());
    }

    void restore_default_actions() noexcept
    {
        struct sigaction action
        {
        };
        action.sa_handler = SIG_DFL;
        sigemptyset (&action.sa_mask);
        for (auto signal : handled_signals)
            ::sigaction (signal, &action, nullptr);
    }

    void handle_signal (int signal, siginfo_t* info, void* context)
    {
        const int thread = static_cast<int> (::syscall (SYS_gettid));
        int expected = 0;
        // The first thread to swap 0 for its id writes the record. A failed swap loads the
        // holder's id into expected: with 1200 writing, thread 1201 reads 1200 and waits, while
        // 1200 itself would go straight to the default actions.
        if (!writing_thread.compare_exchange_strong (expected, thread))
        {
            if (expected != thread)
                for (;;) // another thread writes the record; its re-raised signal ends the process
                    ::pause();
            restore_default_actions(); // a fault while writing: no second attempt
        }
        else if (prepared != nullptr && filter_callback (nullptr))
        {
            Crash_facts facts;
            facts.signal = signal;
            facts.code = info != nullptr ? info->si_code : 0;
            facts.address = info != nullptr ? reinterpret_cast<std::uint64_t> (info->si_addr) : 0;
            facts.thread_id = thread;
            facts.context = static_cast<const ucontext_t*> (context);
            // The side file comes second, and only if the dump succeeded; list_crash_records
            // passes over a dump without one.
            if (prepared->writer.write (prepared->dump_path.c_str(), facts))
                write_info (*prepared);
        }
        // Has to precede the raise below, or the signal would come back to this handler.
        restore_default_actions();
        // Pending until the handler returns, then the default action ends the process; a
        // faulting instruction would fault again, but raising works for every signal alike.
        ::syscall (SYS_tgkill, ::getpid(), thread, signal);
    }

    // Runs as ordinary code, not in a signal handler, so it may allocate and translate. Its text
    // must be in place before abort(), because the SIGABRT handler writes the side file from it.
    [[noreturn]] void on_terminate()
    {
        if (prepared != nullptr)
        {
            std::string text;
            if (auto current = std::current_exception())
            {
                try
                {
                    std::rethrow_exception (current);
                }
                catch (const std::exception& error)
                {
                    const char* mangled = typeid (error).name();
                    int status = 0;
                    char* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
                    const juce::String type = status == 0 && demangled != nullptr ? demangled : mangled;
                    std::free (demangled);
                    text = juce::translate ("Unhandled Exception {type}: {what}")
                               .replace ("{type}", type)
                               .replace ("{what}", juce::String::fromUTF8 (error.what()))
                               .toStdString();
                }
                catch (...)
                {
                    text = juce::translate ("Unhandled Unknown Exception").toStdString();
                }
            }
            // Without an exception the text stays empty and the transaction remains "CRASH!".
            // Escaping keeps a message with line breaks on one line of the side file.
            if (!text.empty())
                copy_text (prepared->transaction, sizeof prepared->transaction, escape_value (text).toStdString());
            // The standard library's handler, which this one replaces, would have said why.
            const auto line = "terminate called: " +
                              (text.empty() ? juce::translate ("no exception in flight").toStdString() : text) + "\n";
            put (STDERR_FILENO, line.data(), line.size());
        }
        std::abort();
    }

    // dl_iterate_phdr calls this for one loaded image after another until it returns nonzero. An
    // image that doesn't hold filter_callback returns 0; the one that does has its ranges copied
    // and ends the search.
    int collect_image (dl_phdr_info* info, std::size_t, void* data)
    {
        auto& state = *static_cast<Prepared*> (data);
        Dl_info own{};
        if (::dladdr (reinterpret_cast<void*> (&filter_callback), &own) == 0)
            return 1;
        const auto base = reinterpret_cast<std::uintptr_t> (own.dli_fbase);
        bool holds_base = false;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& segment = info->dlpi_phdr[i];
            const auto start = info->dlpi_addr + segment.p_vaddr;
            // Mapping works in whole pages, so the image's base may lie below the segment's first
            // byte: a start of 0x401040 rounds down to 0x401000, and a base of 0x401000 then
            // matches.
            if (segment.p_type == PT_LOAD && base >= (start & ~std::uintptr_t{4095}) && base < start + segment.p_memsz)
                holds_base = true;
        }
        if (!holds_base)
            return 0;
        for (int i = 0; i < info->dlpi_phnum && state.image_ranges < std::size (state.image); ++i)
        {
            const auto& segment = info->dlpi_phdr[i];
            if (segment.p_type == PT_LOAD)
            {
                const auto start = info->dlpi_addr + segment.p_vaddr;
                state.image[state.image_ranges++] = {start, start + segment.p_memsz};
            }
        }
        return 1;
    }
} // namespace

// Has to be called directly from handle_signal, because frames are counted from here: 0 is this
// function, 1 the handler, 2 the trampoline and 3 the code that was interrupted.
bool filter_callback (void*)
{
    if (prepared == nullptr || prepared->image_ranges == 0)
        return false;
    void* frames[128];
    const int count = ::backtrace (frames, 128);
    // Frame 3 is the interrupted instruction itself and is taken as it stands. In later frames a
    // return address of 0x5000 becomes 0x4fff and still counts for a range that ends at 0x5000.
    for (int i = 3; i < count; ++i)
    {
        // A return address points just past the call; the call itself lies one byte back.
        const auto address = reinterpret_cast<std::uintptr_t> (frames[i]) - (i > 3 ? 1 : 0);
        for (std::size_t r = 0; r < prepared->image_ranges; ++r)
            if (address >= prepared->image[r].start && address < prepared->image[r].end)
                return true;
    }
    return false;
}

bool Crash_handler::debugger_attached()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    // A "TracerPid:" line with 4242 gives true; 0, or text without such a line, gives false.
    const auto tracer = status.fromFirstOccurrenceOf ("TracerPid:", false, false).trimStart().getIntValue();
    return tracer != 0;
}

Crash_handler::Crash_handler (const Setup& setup)
{
    // Returning here leaves is_installed false, so this object's destructor won't take down a
    // handler that another one set up.
    if (prepared != nullptr || debugger_attached())
        return;

    auto state = std::make_unique<Prepared>();
    const auto id = juce::Uuid().toDashedString().toLowerCase();
    dump_file = setup.folder.getChildFile (id + dump_extension);
    state->dump_path = dump_file.getFullPathName().toStdString();
    state->info_path = dump_file.withFileExtension (info_extension).getFullPathName().toStdString();
    state->info_temporary_path = state->info_path + ".part";
    state->fixed_facts =
        ("release=" + escape_value (setup.release) + "\nenvironment=" + escape_value (setup.environment) +
         "\nlog=" + escape_value (setup.log.getFullPathName()) + "\nattempts=0\n")
            .toStdString();
    ::dl_iterate_phdr (collect_image, state.get());

    // The first call loads the unwinder; that must not happen inside the handler.
    void* frames[4];
    ::backtrace (frames, 4);

    // A stack overflow leaves no room for a handler on the normal stack, so the handler gets one
    // of its own.
    state->alternate_stack = std::make_unique<char[]> (alternate_stack_size);
    stack_t stack{};
    stack.ss_sp = state->alternate_stack.get();
    stack.ss_size = alternate_stack_size;
    ::sigaltstack (&stack, &state->previous_stack);

    // Set before the handlers go in: they read it, and the loop below stores the previous actions
    // in it. The destructor deletes it.
    prepared = state.release();
    writing_thread = 0;
    struct sigaction action
    {
    };
    action.sa_sigaction = handle_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);
    for (auto signal : handled_signals)
        sigaddset (&action.sa_mask, signal);
    for (std::size_t i = 0; i < signal_count; ++i)
        ::sigaction (handled_signals[i], &action, &prepared->previous[i]);
    prepared->previous_terminate = std::set_terminate (on_terminate);
    is_installed = true;
}

Crash_handler::~Crash_handler()
{
    if (!is_installed)
        return;
    // The old handlers return before the state is freed, as the new ones read it. The alternate
    // stack lies in that state too, so it is replaced before the delete. sigaltstack acts on the
    // calling thread, so destroy this object on the thread that made it.
    for (std::size_t i = 0; i < signal_count; ++i)
        ::sigaction (handled_signals[i], &prepared->previous[i], nullptr);
    std::set_terminate (prepared->previous_terminate);
    ::sigaltstack (&prepared->previous_stack, nullptr);
    delete prepared;
    prepared = nullptr;
}
} // namespace diagnostics
