#include <gtest/gtest.h>

#include "UI/OSCLogComponent.h"
#include "orvn_osc/CachingOSCLogger.h"

TEST (OSCLogComponent, shows_all_held_lines_once_the_log_changed_and_keeps_its_text_otherwise)
{
    CachingOSCLogger logger ([] { return juce::Time (2024, 2, 4, 9, 5, 3, 0, false); });
    OSCLogComponent view (logger);
    EXPECT_EQ (view.getText(), "Log Started!");

    // The log starts changed: the first refresh shows what it holds, here nothing.
    view.refresh();
    EXPECT_EQ (view.getText(), "");

    for (int i = 0; i < 50; ++i)
        logger.log ("line " + std::to_string (i));
    view.refresh();
    const auto text = view.getText();
    EXPECT_TRUE (text.endsWith ("] line 49\n"));
    EXPECT_TRUE (text.startsWith ("[4 Mar 2024 9:05:03] line 9\n"));
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 41);

    // A consumed change keeps the text as it is.
    view.refresh();
    EXPECT_EQ (view.getText(), text);
}
