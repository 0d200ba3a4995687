#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "zk_utils/Folder_listing.h"
#include "zk_utils/Temporary_names.h"

namespace
{
using namespace std::chrono_literals;

bool pump_until (const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!condition() && std::chrono::steady_clock::now() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

class Folder_listing_test : public ::testing::Test
{
protected:
    Folder_listing_test() { folder.createDirectory(); }
    ~Folder_listing_test() override
    {
        held.signal();
        listing.reset();
        root.getFile().deleteRecursively();
    }

    zk::Folder_listing& make (int poll_ms = 1)
    {
        listing = std::make_unique<zk::Folder_listing> (
            [this] (const juce::File& entry, bool is_directory)
            {
                ++asked;
                if (entry.getFileName() == held_name)
                    held.wait (-1);
                return !is_directory;
            },
            [this] { ++changes; },
            poll_ms);
        return *listing;
    }

    juce::String names() const
    {
        juce::StringArray listed;
        // Held for the loop: the listing thread may replace the list meanwhile, and a temporary
        // pointer would let it go before the loop runs.
        const auto entries = listing->entries();
        for (const auto& entry : *entries)
            listed.add (entry.name);
        return listed.joinIntoString (" ");
    }

    // Older than any tick of the folder's clock, so that only a change moves its stamp.
    void age_folder()
    {
        ASSERT_TRUE (folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    }

    juce::TemporaryFile root;
    juce::File folder = root.getFile();
    std::atomic<int> asked{0};
    // A listing that meets this name waits until the gate opens, so that a test sees what is
    // readable while a listing runs.
    static constexpr const char* held_name = "held";
    juce::WaitableEvent held{true};
    int changes = 0;
    std::unique_ptr<zk::Folder_listing> listing;
};

TEST_F (Folder_listing_test, lists_accepted_entries_in_natural_order_and_again_only_when_the_folder_changed)
{
    for (const char* name : {"b10", "b2", "a", ".hidden"})
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (name));
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    age_folder();

    auto& list = make();
    EXPECT_TRUE (list.is_listing());
    EXPECT_EQ (list.listings(), 0u) << "no folder, nothing listed";
    list.set_folder (folder);
    ASSERT_TRUE (pump_until ([&] { return changes == 1; }));
    EXPECT_FALSE (list.is_listing());
    EXPECT_EQ (names(), ".hidden a b2 b10");
    EXPECT_EQ (list.listings(), 1u);
    const int asked_once = asked.load();

    // Many looks at an unchanged folder list nothing again.
    const auto looks = list.looks();
    ASSERT_TRUE (pump_until ([&] { return list.looks() > looks + 50; }));
    EXPECT_EQ (list.listings(), 1u);
    EXPECT_EQ (asked.load(), asked_once);
    EXPECT_EQ (changes, 1);

    ASSERT_TRUE (folder.getChildFile ("c").replaceWithText ("c"));
    ASSERT_TRUE (pump_until ([&] { return names() == ".hidden a b2 b10 c"; }));
    ASSERT_TRUE (pump_until ([&] { return changes == 2; }));
    ASSERT_TRUE (folder.getChildFile ("a").deleteFile());
    ASSERT_TRUE (pump_until ([&] { return names() == ".hidden b2 b10 c"; }));
}

TEST_F (Folder_listing_test, a_rescan_lists_an_unchanged_folder_again_and_another_folder_drops_the_old_entries_at_once)
{
    ASSERT_TRUE (folder.getChildFile ("one").replaceWithText ("1"));
    age_folder();
    auto& list = make (60'000);
    list.set_folder (folder);
    // The change of the first listing is posted: heard before the rescan, it cannot be merged
    // with one the rescan might post.
    ASSERT_TRUE (pump_until ([&] { return list.listings() == 1 && changes == 1; }));

    const auto entries = list.entries();
    list.rescan();
    ASSERT_TRUE (pump_until ([&] { return list.listings() == 2; }));
    EXPECT_EQ (list.entries(), entries) << "the same listing is kept, not replaced by an equal one";
    // A listing posts its change before it counts itself: a message posted now comes after it.
    const auto after_the_rescan = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([after_the_rescan] { *after_the_rescan = true; });
    ASSERT_TRUE (pump_until ([&] { return *after_the_rescan; }));
    EXPECT_EQ (changes, 1);

    const auto other = folder.getSiblingFile (folder.getFileName() + "-other");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (other.getChildFile ("two").replaceWithText ("2"));
    ASSERT_TRUE (other.getChildFile (held_name).replaceWithText ("3"));
    held.reset();
    list.set_folder (other);
    EXPECT_TRUE (list.entries()->empty());
    EXPECT_TRUE (list.is_listing());
    held.signal();
    ASSERT_TRUE (pump_until ([&] { return names() == "held two"; }));
    EXPECT_EQ (list.get_folder(), other);
    other.deleteRecursively();
}

// A save in progress is listed only as the file its rename makes.
TEST_F (Folder_listing_test, a_save_in_progress_is_not_listed)
{
    const auto target = folder.getChildFile ("show.ORVNScene");
    const juce::TemporaryFile framework (target, juce::TemporaryFile::useHiddenFile);
    ASSERT_TRUE (framework.getFile().replaceWithText ("half"));
    ASSERT_TRUE (zk::temporary_beside (target).replaceWithText ("half"));
    ASSERT_TRUE (folder.getChildFile (".hidden").replaceWithText ("kept"));
    auto& list = make();
    list.set_folder (folder);
    ASSERT_TRUE (pump_until ([&] { return !list.is_listing(); }));
    EXPECT_EQ (names(), ".hidden");
}

TEST_F (Folder_listing_test, a_missing_folder_lists_nothing_until_it_is_made)
{
    const auto later = folder.getChildFile ("later");
    auto& list = make();
    list.set_folder (later);
    ASSERT_TRUE (pump_until ([&] { return !list.is_listing(); }));
    EXPECT_TRUE (list.entries()->empty());

    ASSERT_TRUE (later.createDirectory());
    ASSERT_TRUE (later.getChildFile ("x").replaceWithText ("x"));
    ASSERT_TRUE (pump_until ([&] { return names() == "x"; }));
}
} // namespace
