/*
 * Finds which source tree a file belongs to, which files it includes and where those includes
 * lead, so the build graph tests can hold the trees to their rules. Sources are collected first,
 * their include lines read as text, and each include looked up on disk; the trees at both ends
 * then go to may_use. No preprocessor runs, so conditions around an include have no effect.
 */
#include "build_graph/Include_scan.h"

#include <fstream>
#include <regex>

namespace orvn::build_graph
{
namespace fs = std::filesystem;

Tree tree_of (const fs::path& source_dir, const fs::path& path)
{
    // Both paths are made canonical first, so links and ".." cannot hide the real tree:
    // remote/../modules/x.h counts as modules. A path outside the source folder starts with ".."
    // and falls through to other.
    const auto relative = fs::weakly_canonical (path).lexically_relative (fs::weakly_canonical (source_dir));
    const auto top = relative.empty() ? std::string() : relative.begin()->string();
    if (top == "renderer")
        return Tree::renderer;
    if (top == "remote")
        return Tree::remote;
    if (top == "plugin-link")
        return Tree::plugin_link;
    if (top == "modules")
        return Tree::modules;
    return Tree::other;
}

const char* name_of (Tree tree)
{
    switch (tree)
    {
    case Tree::renderer:
        return "renderer/";
    case Tree::remote:
        return "remote/";
    case Tree::plugin_link:
        return "plugin-link/";
    case Tree::modules:
        return "modules/";
    case Tree::other:
        break;
    }
    return "elsewhere";
}

bool may_use (Tree from, Tree to)
{
    // Tests, benchmarks and tools may use everything.
    if (from == Tree::other || from == to || to == Tree::modules || to == Tree::other)
        return true;
    // The renderer's OSC proxy sources are loop-back plug-ins.
    return from == Tree::renderer && to == Tree::plugin_link;
}

std::vector<fs::path> include_roots (const fs::path& source_dir)
{
    return {source_dir / "renderer" / "Source",
            source_dir / "remote" / "Source",
            source_dir / "plugin-link" / "Source",
            source_dir / "modules"};
}

std::vector<Include> includes_of (const fs::path& file)
{
    // Group 1 is the opening mark, group 2 the name. An include after // does not match, nor does
    // one that names a macro.
    static const std::regex include_line (R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    std::vector<Include> includes;
    std::ifstream stream (file);
    std::string line;
    std::smatch match;
    while (std::getline (stream, line))
        if (std::regex_search (line, match, include_line))
            includes.push_back ({match[2].str(), match[1].str() == "<"});
    return includes;
}

std::string Include::spelled() const
{
    return angled ? "<" + name + ">" : "\"" + name + "\"";
}

std::vector<fs::path> sources_of_the_trees (const fs::path& source_dir)
{
    std::vector<fs::path> files;
    for (const auto* top : {"renderer", "remote", "plugin-link", "modules"})
    {
        const auto root = source_dir / top;
        // The directory iterator would throw on a missing folder.
        if (!fs::exists (root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator (root))
        {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp" || extension == ".in"))
                files.push_back (entry.path());
        }
    }
    return files;
}

Resolved_include resolve (const fs::path& source_dir, const fs::path& file, const Include& include)
{
    Resolved_include resolved{file, {}};
    const auto beside = file.parent_path() / include.name;
    if (!include.angled && fs::is_regular_file (beside))
        resolved.matches.push_back (beside.lexically_normal());
    // Collects every match instead of stopping at the first, so callers can see ambiguity. A file
    // beside the includer that also lies under a root appears twice, in the same normal form,
    // which lets callers remove the duplicate. System headers usually give no match.
    for (const auto& root : include_roots (source_dir))
        if (fs::is_regular_file (root / include.name))
            resolved.matches.push_back ((root / include.name).lexically_normal());
    return resolved;
}
} // namespace orvn::build_graph
