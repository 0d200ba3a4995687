// Runs a fuzz target's entry point on what it is given as libFuzzer does when it is handed
// inputs without fuzzing them: files named one by one are run as they are; otherwise every
// argument is a corpus folder, read with its subfolders, and the empty input runs before
// the corpus. Each call gets its own copy of the input, compared with the input afterwards:
// a target that writes into its const input is stopped, as libFuzzer stops it. The ordinary
// build links this in place of libFuzzer, so every target builds and replays its seeds with
// the compiler the rest of the program is built with; fuzzing itself needs the clang build.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
namespace fs = std::filesystem;

bool read_whole (const fs::path& path, std::vector<char>& bytes)
{
    std::ifstream in (path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The files of a corpus folder and of its subfolders, as libFuzzer lists them: subfolders
// whose names start with a dot are passed over. False where the folder cannot be read.
bool collect_corpus (const fs::path& folder, std::vector<fs::path>& inputs)
{
    std::error_code error;
    for (fs::directory_iterator entry (folder, error), end; !error && entry != end; entry.increment (error))
    {
        const auto& path = entry->path();
        if (entry->is_directory (error))
        {
            if (path.filename().string().front() != '.' && !collect_corpus (path, inputs))
                return false;
        }
        else if (entry->is_regular_file (error))
            inputs.push_back (path);
    }
    return !error;
}

// Calls the target on a buffer of exactly the input's size, as libFuzzer does, so that a
// read past its end is one past an allocation; false when the target wrote into it.
bool replay (const std::vector<char>& bytes)
{
    const auto copy = std::make_unique<std::uint8_t[]> (bytes.size());
    std::copy (bytes.begin(), bytes.end(), copy.get());
    LLVMFuzzerTestOneInput (copy.get(), bytes.size());
    return std::equal (bytes.begin(),
                       bytes.end(),
                       copy.get(),
                       [] (char byte, std::uint8_t after) { return static_cast<std::uint8_t> (byte) == after; });
}

int overwritten (const char* program, const std::string& input)
{
    std::fprintf (stderr, "%s: the fuzz target has overwritten its const input: %s\n", program, input.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<fs::path> arguments;
    for (int index = 1; index < argc; ++index)
        // libFuzzer's own options ("-rss_limit_mb=4096") are meaningless to a replay.
        if (argv[index][0] != '-')
            arguments.emplace_back (argv[index]);
    if (arguments.empty())
    {
        std::fprintf (stderr, "%s: no inputs to replay (usage: %s <corpus folder>... | <file>...)\n", argv[0], argv[0]);
        return 1;
    }

    std::error_code error;
    const bool files_only =
        std::all_of (arguments.begin(),
                     arguments.end(),
                     [&] (const fs::path& argument) { return fs::is_regular_file (argument, error); });
    std::vector<fs::path> inputs;
    if (files_only)
        inputs = arguments;
    else
    {
        for (const auto& folder : arguments)
            if (!fs::is_directory (folder, error) || !collect_corpus (folder, inputs))
            {
                std::fprintf (stderr, "%s: %s is no corpus folder that can be read\n", argv[0], folder.c_str());
                return 1;
            }
        // A seed folder without seeds is a mistake, not a corpus to start from.
        if (inputs.empty())
        {
            std::fprintf (stderr, "%s: no inputs to replay in the folders given\n", argv[0]);
            return 1;
        }
        // Smallest first, as libFuzzer runs a corpus; the path settles ties, for a stable order.
        std::sort (inputs.begin(),
                   inputs.end(),
                   [] (const fs::path& left, const fs::path& right)
                   {
                       std::error_code ignored;
                       return std::tuple (fs::file_size (left, ignored), left) <
                              std::tuple (fs::file_size (right, ignored), right);
                   });
        std::fprintf (stderr, "replaying the empty input\n");
        if (!replay ({}))
            return overwritten (argv[0], "the empty input");
    }

    std::vector<char> bytes;
    for (const auto& input : inputs)
    {
        if (!read_whole (input, bytes))
        {
            std::fprintf (stderr, "%s: cannot read %s\n", argv[0], input.c_str());
            return 1;
        }
        std::fprintf (stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
        if (!replay (bytes))
            return overwritten (argv[0], input.string());
    }
    std::printf ("%zu inputs replayed%s\n", inputs.size(), files_only ? "" : " after the empty input");
    return 0;
}
