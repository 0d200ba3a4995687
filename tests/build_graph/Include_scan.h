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

// The include folders of our code: both spellings of an include are looked up in them, a
// quoted one in the including file's own folder first.
std::vector<std::filesystem::path> include_roots (const std::filesystem::path& source_dir);

// One include line: the name, and whether it is written <name> or "name".
struct Include
{
    std::string name;
    bool angled = false;

    std::string spelled() const;
};

// The includes of one file, in both spellings.
std::vector<Include> includes_of (const std::filesystem::path& file);

// Every C++ source and header of the four trees.
std::vector<std::filesystem::path> sources_of_the_trees (const std::filesystem::path& source_dir);

struct Resolved_include
{
    std::filesystem::path file;
    std::vector<std::filesystem::path> matches; // the including file's folder first, then each root holding it
};

// Where the compiler may find `include` in `file`: beside it (the quoted spelling only), then
// under each root. A system or framework header (<vector>, <juce_core/juce_core.h>) is found
// under none of them.
Resolved_include
resolve (const std::filesystem::path& source_dir, const std::filesystem::path& file, const Include& include);
} // namespace orvn::build_graph
