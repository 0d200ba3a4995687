#include "Model_serialisation.h"

#include <juce_core/juce_core.h>

namespace zk::orvane::model
{
void save_bytes (const std::string& bytes, const std::string& path)
{
    const auto fail = [&path] { throw std::runtime_error ("filed to save to " + path); };

    if (! juce::File::isAbsolutePath (path))
        fail();

    const juce::File target (path);
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (stream.failedToOpen())
            fail();
        // A short write (disk full) must not replace a good file with a truncated one.
        if (! stream.write (bytes.data(), bytes.size()))
            fail();
        stream.flush();
        if (stream.getStatus().failed())
            fail();
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        fail();
}
} // namespace zk::orvane::model
