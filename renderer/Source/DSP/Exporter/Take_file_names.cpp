/*
 * Builds the names and paths of a take's files and finds takes left unfinished in a folder. Labels
 * and typed names are cleaned byte by byte; mono_files does no cleaning of its own and refuses a
 * name that would leave the take's folder. Only leftover_takes looks at the disk, and its sorted
 * list is what leftover_takes_notice turns into text.
 */
#include "Take_file_names.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace take_file_names
{
juce::String legal_label (const char* label, std::size_t max_bytes)
{
    // The length is bounded, so a label that fills all max_bytes without a zero byte is not read
    // past its end.
    const auto length = strnlen (label, max_bytes);
    std::string text (label, length);
    // The unsigned cast keeps UTF-8 letters: their bytes from 0x80 up would be negative as signed
    // char and count as control characters.
    for (auto& c : text)
        if (c == '/' || static_cast<unsigned char> (c) < 0x20 || c == 0x7f)
            c = '_';
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

juce::String legal_name (const juce::String& typed)
{
    const auto bytes = typed.toStdString();
    // Trimming comes after the replacement, so a tab at the edge is already '_' and stays: "\tTake
    // " becomes "_Take".
    return legal_label (bytes.data(), bytes.size()).trim();
}

juce::File automation_file (const juce::File& take)
{
    return take.getParentDirectory().getChildFile (take.getFileNameWithoutExtension() + ".ORVNAutomation");
}

std::vector<juce::File>
mono_files (const juce::File& take, const std::vector<juce::String>& labels, juce::String& failure)
{
    const auto folder = take.getParentDirectory();
    std::vector<juce::File> files;
    for (std::size_t k = 0; k < labels.size(); ++k)
    {
        // Numbers keep files apart when labels repeat: k = 0 gives "01", k = 99 gives "100".
        const auto number = juce::String (k + 1).paddedLeft ('0', 2);
        const auto name = take.getFileNameWithoutExtension() + "-" + number + "-" + labels[k] + take.getFileExtension();
        const auto file = folder.getChildFile (name);
        // One bad name drops the whole list. An empty label list also returns nothing but leaves
        // `failure` alone, so callers tell the two apart by `failure`.
        if (name.containsChar ('/') || file.getParentDirectory() != folder)
        {
            failure = "The file name " + name.quoted() + " would leave the folder " + folder.getFullPathName() + ".";
            return {};
        }
        files.push_back (file);
    }
    return files;
}
std::vector<juce::File> leftover_takes (const juce::File& folder)
{
    if (!juce::File::isAbsolutePath (folder.getFullPathName()) || !folder.isDirectory())
        return {};
    // Each time is read once, so a file modified during the sort cannot change the order under the
    // comparison.
    std::vector<std::pair<juce::Time, juce::File>> dated;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.recording"))
        dated.emplace_back (file.getLastModificationTime(), file);
    // Oldest first: the notice names the first few, and the take lost longest ago is the one a
    // user most likely looks for. Copies of one name ("(2)", "(10)") count their numbers.
    std::sort (dated.begin(),
               dated.end(),
               [] (const auto& a, const auto& b)
               {
                   if (a.first != b.first)
                       return a.first < b.first;
                   return a.second.getFileName().compareNatural (b.second.getFileName()) < 0;
               });
    std::vector<juce::File> found;
    for (auto& [time, file] : dated)
        found.push_back (std::move (file));
    return found;
}

juce::String leftover_takes_notice (const std::vector<juce::File>& leftovers)
{
    if (leftovers.empty())
        return {};
    // A long list is cut: the folder shows the rest.
    constexpr std::size_t most_named = 8;
    juce::StringArray names;
    for (std::size_t i = 0; i < leftovers.size() && i < most_named; ++i)
        names.add (leftovers[i].getFileName().quoted());
    // Nine leftovers give eight names and "and 1 more".
    if (leftovers.size() > most_named)
        names.add ("and " + juce::String (leftovers.size() - most_named) + " more");
    // The folder is taken from the first file, so the list must come from a single folder.
    return juce::String (leftovers.size() == 1 ? "A take that did not end is left in "
                                               : "Takes that did not end are left in ") +
           leftovers.front().getParentDirectory().getFullPathName() + ": " + names.joinIntoString (", ") +
           ". The program stopped while recording; such a take holds what was recorded up to a few seconds "
           "before. Remove \".recording\" from its name to use it.";
}
} // namespace take_file_names
