#include "Crash_child.h"
#include "Http_stand_in.h"

#include "sentry_juce/Crash_record.h"
#include "sentry_juce/Minidump_format.h"
#include "sentry_juce/Minidump_reader.h"
#include "sentry_juce/Personal_data_filter.h"

#include <elf.h>
#include <gmock/gmock.h>

using namespace diagnostics;

namespace
{
// The executable's GNU build id, read from its section headers, independently of the
// writer's reading of the program headers.
std::vector<std::uint8_t> build_id_of (const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.getSize() < sizeof (Elf64_Ehdr))
        return {};
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
    Elf64_Ehdr header;
    std::memcpy (&header, bytes, sizeof header);
    for (int i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr section;
        std::memcpy (&section, bytes + header.e_shoff + static_cast<std::size_t> (i) * sizeof section, sizeof section);
        if (section.sh_type != SHT_NOTE)
            continue;
        Elf64_Nhdr note;
        std::memcpy (&note, bytes + section.sh_offset, sizeof note);
        const auto* name = bytes + section.sh_offset + sizeof note;
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp (name, "GNU", 4) == 0)
            return {name + 4, name + 4 + note.n_descsz};
    }
    return {};
}

struct Crash_case
{
    const char* name;
    const char* mode;
    int signal;
    const char* transaction; // nullptr: no record expected
    bool traced = false;
};

void PrintTo (const Crash_case& crash, std::ostream* out)
{
    *out << crash.name;
}

class Crash_handler_crashes : public ::testing::TestWithParam<Crash_case>
{
};

TEST_P (Crash_handler_crashes, a_crash_leaves_one_record_sends_nothing_and_dies_by_its_signal)
{
    ORVN_SKIP_CRASHING_CHILDREN();
    const auto& crash = GetParam();
    orvn_test::Temporary_home home;
    orvn_test::Http_stand_in server;
    const auto result = orvn_test::run_crash_child (crash.mode,
                                                    home.get(),
                                                    {"ORVN_TEST_SECRET=hunter2"},
                                                    "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42",
                                                    crash.traced);

    ASSERT_TRUE (result.signalled) << "exit code " << result.exit_code;
    EXPECT_EQ (result.signal, crash.signal);
    // An exception that ended the program is named on standard error too.
    if (crash.transaction != nullptr && std::string (crash.transaction).starts_with ("Unhandled"))
    {
        EXPECT_THAT (result.error_output, ::testing::HasSubstr (crash.transaction));
    }
    EXPECT_EQ (server.request_count(), 0u);

    const auto folder = orvn_test::crash_folder_of (home.get());
    const auto dumps = folder.findChildFiles (juce::File::findFiles, false, "*.dmp");
    const auto infos = folder.findChildFiles (juce::File::findFiles, false, "*.info");
    if (crash.transaction == nullptr)
    {
        EXPECT_TRUE (dumps.isEmpty());
        EXPECT_TRUE (infos.isEmpty());
        return;
    }
    ASSERT_EQ (dumps.size(), 1);
    ASSERT_EQ (infos.size(), 1);
    EXPECT_EQ (dumps[0].getFileNameWithoutExtension(), infos[0].getFileNameWithoutExtension());
    EXPECT_TRUE (juce::Uuid (dumps[0].getFileNameWithoutExtension()).toDashedString() ==
                 dumps[0].getFileNameWithoutExtension());

    const auto info = parse_crash_info (infos[0].loadFileAsString());
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->transaction, crash.transaction);
    EXPECT_EQ (info->release, "2.1.2373");
    EXPECT_EQ (info->attempts, 0);
    EXPECT_TRUE (juce::File (info->log_path).existsAsFile());
    EXPECT_TRUE (juce::File (info->log_path).isAChildOf (orvn_test::log_folder_of (home.get())));

    juce::MemoryBlock data;
    ASSERT_TRUE (dumps[0].loadFileAsData (data));
    // The environment strings at the top of the main stack may hold credentials.
    EXPECT_EQ (std::string (static_cast<const char*> (data.getData()), data.getSize()).find ("hunter2"),
               std::string::npos);
    const auto dump = read_minidump (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    ASSERT_TRUE (dump.has_value());
    EXPECT_THAT (dump->stream_types,
                 ::testing::IsSupersetOf ({minidump::system_info_stream,
                                           minidump::exception_stream,
                                           minidump::thread_list_stream,
                                           minidump::memory_list_stream,
                                           minidump::module_list_stream,
                                           minidump::linux_maps_stream}));
    EXPECT_EQ (dump->architecture, minidump::architecture_amd64);
    EXPECT_EQ (dump->platform, minidump::platform_linux);
    EXPECT_EQ (dump->exception_code, static_cast<std::uint32_t> (crash.signal));
    ASSERT_EQ (dump->threads.size(), 1u);
    EXPECT_EQ (dump->threads[0].id, dump->exception_thread);
    EXPECT_GT (dump->threads[0].stack_size, 0u);
    EXPECT_EQ (dump->memory_ranges, 1u);

    // Named as the report names it: a program built in the user's home stands under "~".
    const juce::File executable (CRASH_CHILD);
    const auto reported = diagnostics::Personal_data_filter::of_this_user().filter (executable.getFullPathName());
    const auto module = std::find_if (
        dump->modules.begin(), dump->modules.end(), [&] (const auto& m) { return m.name == reported.toStdString(); });
    ASSERT_NE (module, dump->modules.end());
    EXPECT_EQ (module->build_id, build_id_of (executable));
    EXPECT_FALSE (module->build_id.empty());
    EXPECT_GE (dump->threads[0].instruction_pointer, module->base);
    EXPECT_NE (dump->linux_maps.find (executable.getFileName().toStdString()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P (
    Crash_handler,
    Crash_handler_crashes,
    ::testing::Values (Crash_case{"null_write", "null_write", SIGSEGV, "CRASH!"},
                       Crash_case{
                           "uncaught_exception", "uncaught", SIGABRT, "Unhandled Exception std::runtime_error: boom"},
                       Crash_case{"fault_on_a_second_thread", "second_thread", SIGSEGV, "CRASH!"},
                       Crash_case{"two_threads_faulting", "two_threads", SIGSEGV, "CRASH!"},
                       Crash_case{"stack_overflow", "stack_overflow", SIGSEGV, "CRASH!"},
                       Crash_case{"thread_of_library_code_only", "library_thread", SIGABRT, nullptr},
                       Crash_case{"traced_by_a_debugger", "null_write", SIGSEGV, nullptr, true}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Crash_handler, an_independent_debugger_reads_the_record_and_names_the_faulting_function)
{
    ORVN_SKIP_CRASHING_CHILDREN();
    const juce::File lldb (LLDB_PROGRAM);
    if (!lldb.existsAsFile())
        GTEST_SKIP() << "lldb is not installed";
    // Built in the home, as a clone there builds it: the record names the program "~/...".
    orvn_test::Temporary_home home ("qzxdebugjv");
    const auto program = home.get().getChildFile ("orvn/build/diagnostics_crash_child");
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (CRASH_CHILD).copyFileTo (program));
    ASSERT_TRUE (program.setExecutePermission (true));
    ASSERT_TRUE (
        orvn_test::run_crash_child ("null_write", home.get(), {}, {}, false, program.getFullPathName().toStdString())
            .signalled);
    const auto dumps = orvn_test::crash_folder_of (home.get()).findChildFiles (juce::File::findFiles, false, "*.dmp");
    ASSERT_EQ (dumps.size(), 1);

    // A path starting "~/" is one the debugger cannot open: it is told where the program is, as
    // whoever reads a user's record is told where its build is. Untold, it would look in its
    // working folder only, so it starts in one that holds no program.
    juce::ChildProcess debugger;
    ASSERT_TRUE (debugger.start (
        juce::StringArray{"env",
                          "--chdir=/",
                          lldb.getFullPathName(),
                          "--no-lldbinit",
                          "--batch",
                          "-o",
                          "settings append target.exec-search-paths " + program.getParentDirectory().getFullPathName(),
                          "-o",
                          "target create --core " + dumps[0].getFullPathName(),
                          "-o",
                          "bt"}));
    const auto output = debugger.readAllProcessOutput();
    EXPECT_THAT (output.toStdString(), ::testing::HasSubstr ("stop reason = signal SIGSEGV"));
    EXPECT_THAT (output.toStdString(),
                 ::testing::HasSubstr ("diagnostics_crash_child`(anonymous namespace)::write_through_null_pointer()"));
}
} // namespace
