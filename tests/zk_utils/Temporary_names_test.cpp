/*
 * Builds temporary names for three targets, one without an extension, with the project's own
 * helper and with the framework's class, and expects the predicate to recognise both kinds. It
 * then expects nine names that resemble them to be refused.
 */
#include <gtest/gtest.h>

#include "zk_utils/Temporary_names.h"

namespace
{
TEST (Temporary_names, the_names_of_our_saves_and_of_the_frameworks_are_known_and_a_users_names_are_not)
{
    const juce::File folder ("/folder");
    for (const auto* target : {"DEFAULT.ORVNScene", "take.wav", "no_extension"})
    {
        const auto file = folder.getChildFile (target);
        EXPECT_TRUE (zk::is_temporary_name (zk::temporary_beside (file).getFileName())) << target;
        // What File::replaceWithText writes before its rename.
        const juce::TemporaryFile framework (file, juce::TemporaryFile::useHiddenFile);
        EXPECT_TRUE (zk::is_temporary_name (framework.getFile().getFileName())) << framework.getFile().getFileName();
    }
    // These come close to a real form: some lack the leading dot, .show_temp.wav has no number
    // after _temp, .show.tmp-1-2 stops one field short, and .show.tmp-x-2-ab has a letter where
    // the others have a digit.
    for (const auto* name : {"a",
                             ".hidden",
                             "b_temp1.wav",
                             "show.tmp-1-2-ab",
                             ".show_temp.wav",
                             ".show_tempo.wav",
                             ".show.tmp-1-2",
                             ".show.tmp-x-2-ab",
                             ".notes.tmp"})
        EXPECT_FALSE (zk::is_temporary_name (name)) << name;
}
} // namespace
