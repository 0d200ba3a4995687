// Runs a fuzz target's entry point once on every input it is given (files, or folders of
// them), as libFuzzer does when handed a corpus without fuzzing it. The ordinary build links
// this in place of libFuzzer, so every target builds and replays its seeds with the compiler
// the rest of the program is built with; fuzzing itself needs the clang build.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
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

// The inputs an argument names, in a stable order; false where it names nothing readable.
bool collect (const fs::path& argument, std::vector<fs::path>& inputs)
{
    std::error_code error;
    if (fs::is_regular_file (argument, error))
    {
        inputs.push_back (argument);
        return true;
    }
    if (!fs::is_directory (argument, error))
        return false;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator (argument, error))
        if (entry.is_regular_file (error))
            found.push_back (entry.path());
    if (error)
        return false;
    std::sort (found.begin(), found.end());
    inputs.insert (inputs.end(), found.begin(), found.end());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<fs::path> inputs;
    for (int index = 1; index < argc; ++index)
    {
        // libFuzzer's own options ("-rss_limit_mb=4096") are meaningless to a replay.
        if (argv[index][0] == '-')
            continue;
        if (!collect (argv[index], inputs))
        {
            std::fprintf (stderr, "%s: cannot read %s\n", argv[0], argv[index]);
            return 1;
        }
    }
    if (inputs.empty())
    {
        std::fprintf (stderr, "%s: no inputs to replay (usage: %s <file or folder>...)\n", argv[0], argv[0]);
        return 1;
    }

    std::vector<char> bytes;
    for (const auto& input : inputs)
    {
        if (!read_whole (input, bytes))
        {
            std::fprintf (stderr, "%s: cannot read %s\n", argv[0], input.c_str());
            return 1;
        }
        // A buffer of exactly the input's size, as libFuzzer gives, so that a read past its
        // end is one past an allocation.
        const auto copy = std::make_unique<std::uint8_t[]> (std::max<std::size_t> (bytes.size(), 1));
        std::copy (bytes.begin(), bytes.end(), copy.get());
        std::fprintf (stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
        LLVMFuzzerTestOneInput (copy.get(), bytes.size());
    }
    std::printf ("%zu inputs replayed\n", inputs.size());
    return 0;
}
