#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvn::build_graph
{
// The trees of the source: each program's own code, the plug-in link and the shared modules.
enum class Tree
{
    renderer,
    remote,
    plugin_link,
    modules,
    other
};

Tree tree_of (const std::filesystem::path& source_dir, const std::filesystem::path& path);
const char* name_of (Tree tree);

// Whether code in `from` may use code in `to`: the programs never reach into each other,
// and shared code reaches into neither program.
bool may_use (Tree from, Tree to);

// The folders that quoted includes are looked up in, besides the including file's own.
std::vector<std::filesystem::path> include_roots (const std::filesystem::path& source_dir);

// The quoted include names of one file.
std::vector<std::string> quoted_includes (const std::filesystem::path& file);

// Every C++ source and header of the four trees.
std::vector<std::filesystem::path> sources_of_the_trees (const std::filesystem::path& source_dir);

struct Resolved_include
{
    std::filesystem::path file;
    std::vector<std::filesystem::path> matches; // the including file's folder first, then each root holding it
};

// Where the compiler may find `name` included from `file`: beside it, then under each root.
Resolved_include
resolve (const std::filesystem::path& source_dir, const std::filesystem::path& file, const std::string& name);
} // namespace orvn::build_graph
