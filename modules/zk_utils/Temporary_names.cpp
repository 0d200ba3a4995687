/*
 * Builds and recognises the names of hidden files that exist while a save is under way. The
 * matchers work on the name alone and never touch the disk, so the format built in
 * temporary_beside and the one taken apart in is_ours must change together.
 */
#include "Temporary_names.h"

#include <atomic>

#include <unistd.h>

namespace zk
{
namespace
{
    constexpr const char* ours = ".tmp-";
    constexpr const char* frameworks = "_temp";

    bool is_hex (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789abcdef");
    }

    // ".<target>.tmp-<process>-<count>-<hex>"
    bool is_ours (const juce::String& name)
    {
        const int at = name.lastIndexOf (ours);
        // A dot and at least one character must come before the marker; -1, for no marker, fails
        // here too.
        if (at < 2)
            return false;
        juce::StringArray parts;
        parts.addTokens (name.substring (at + juce::String (ours).length()), "-", "");
        return parts.size() == 3 && parts[0].containsOnly ("0123456789") && parts[0].isNotEmpty() &&
               parts[1].containsOnly ("0123456789") && parts[1].isNotEmpty() && is_hex (parts[2]);
    }

    // ".<stem>_temp<hex>" then the target's extension, if it has one.
    bool is_frameworks (const juce::String& name)
    {
        const int at = name.lastIndexOf (frameworks);
        if (at < 1)
            return false;
        const auto rest = name.substring (at + juce::String (frameworks).length());
        // ".a_temp1f.xml" leaves "1f.xml", of which "1f" is tested; without a dot the whole rest
        // must be hex.
        const int dot = rest.indexOfChar ('.');
        return is_hex (dot < 0 ? rest : rest.substring (0, dot));
    }
} // namespace

juce::File temporary_beside (const juce::File& target)
{
    // Tells apart calls within one process, as the process id does between processes.
    static std::atomic<unsigned> counter{0};
    const auto suffix = juce::String (static_cast<int> (::getpid())) + "-" + juce::String (counter++) + "-" +
                        juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    return target.getSiblingFile ("." + target.getFileName() + ours + suffix);
}

bool is_temporary_name (const juce::String& file_name)
{
    return file_name.startsWithChar ('.') && (is_ours (file_name) || is_frameworks (file_name));
}
} // namespace zk
