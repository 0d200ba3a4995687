#include "build_graph/Include_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using namespace orvn::build_graph;

const fs::path source_dir{ORVN_SOURCE_DIR};

struct Target
{
    std::string name;
    fs::path folder;
    std::vector<fs::path> include_folders;
};

std::vector<Target> targets_of_the_build()
{
    std::vector<Target> targets;
    std::ifstream stream (ORVN_BUILD_GRAPH_FILE);
    std::string line;
    while (std::getline (stream, line))
    {
        std::istringstream fields (line);
        Target target;
        std::string folder, includes;
        std::getline (fields, target.name, '\t');
        std::getline (fields, folder, '\t');
        std::getline (fields, includes);
        target.folder = folder;
        std::istringstream list (includes);
        std::string include;
        while (std::getline (list, include, ';'))
            if (!include.empty())
                target.include_folders.emplace_back (include);
        targets.push_back (std::move (target));
    }
    return targets;
}

TEST (Build_graph, no_library_compiles_with_an_include_folder_of_a_tree_it_may_not_use)
{
    const auto targets = targets_of_the_build();
    ASSERT_GT (targets.size(), 20u) << "the build graph file lists too few targets: " << ORVN_BUILD_GRAPH_FILE;
    for (const auto& target : targets)
    {
        const auto from = tree_of (source_dir, target.folder);
        for (const auto& folder : target.include_folders)
        {
            const auto to = tree_of (source_dir, folder);
            EXPECT_TRUE (may_use (from, to))
                << target.name << " (" << name_of (from) << ") compiles with " << folder << " (" << name_of (to) << ")";
        }
    }
}

TEST (Build_graph, no_include_reaches_from_one_tree_into_one_it_may_not_use)
{
    const auto files = sources_of_the_trees (source_dir);
    ASSERT_FALSE (files.empty());
    for (const auto& file : files)
        for (const auto& include : includes_of (file))
            for (const auto& match : resolve (source_dir, file, include).matches)
                EXPECT_TRUE (may_use (tree_of (source_dir, file), tree_of (source_dir, match)))
                    << file << " includes " << include.spelled() << ", found as " << match;
}

// The program's shell uses its subsystems, never the other way round: the pages, the DSP and
// the network reach the application through the interfaces they declare.
TEST (Build_graph, nothing_in_the_renderer_but_its_shell_includes_the_shell)
{
    const auto shell = fs::weakly_canonical (source_dir / "renderer" / "Source" / "App");
    const auto inside_shell = [&] (const fs::path& path)
    {
        const auto relative = fs::weakly_canonical (path).lexically_relative (shell);
        return !relative.empty() && *relative.begin() != "..";
    };
    for (const auto& file : sources_of_the_trees (source_dir))
    {
        if (tree_of (source_dir, file) != Tree::renderer || inside_shell (file))
            continue;
        for (const auto& include : includes_of (file))
            for (const auto& match : resolve (source_dir, file, include).matches)
                EXPECT_FALSE (inside_shell (match))
                    << file << " includes " << include.spelled() << ", found as " << match;
    }
}

// When two include folders hold the same relative path, the first one on the command line
// wins without a word; an include names one file or it is ambiguous.
TEST (Build_graph, no_include_name_is_found_in_two_places)
{
    for (const auto& file : sources_of_the_trees (source_dir))
        for (const auto& include : includes_of (file))
        {
            const auto resolved = resolve (source_dir, file, include);
            auto distinct = resolved.matches;
            std::sort (distinct.begin(), distinct.end());
            distinct.erase (std::unique (distinct.begin(), distinct.end()), distinct.end());
            EXPECT_LE (distinct.size(), 1u) << file << " includes " << include.spelled() << ", found as "
                                            << distinct.front() << " and " << distinct.back();
        }
}
} // namespace

namespace
{
// A program built in a user's home would carry that home's path in its assertion and log
// lines, and the log goes out with a crash report. Sanitizer builds never ship, and the
// compiler writes the source locations of their checks and globals as it was given the files,
// with no map to rewrite them: only the builds that ship are held to this.
TEST (Build_graph, the_programs_name_neither_the_source_nor_the_build_folder)
{
    if (std::string (ORVN_SANITIZERS).size() > 0)
        GTEST_SKIP() << "a sanitizer build (" ORVN_SANITIZERS ") names its folders in its checks";
    for (const char* program : {ORVN_PROGRAM, ORVN_REMOTE_PROGRAM})
    {
        std::ifstream stream (program, std::ios::binary);
        ASSERT_TRUE (stream.good()) << program;
        const std::string bytes{std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>()};
        for (const std::string folder : {ORVN_SOURCE_DIR "/", ORVN_BINARY_DIR "/"})
            EXPECT_EQ (bytes.find (folder), std::string::npos) << program << " holds " << folder;
    }
}
} // namespace
