#pragma once

#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "Settings_file.h"

namespace orvn_test
{
// A whole-program test in a temporary HOME of its own: made before the test; after it, what the
// test started is stopped, the logs in HOME are shown when the test failed, and HOME goes.
class Program_home_test : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.getFile().createDirectory()); }

    void TearDown() override
    {
        stop_processes();
        if (HasFailure())
            for (const auto& file : home.getFile().findChildFiles (juce::File::findFiles, false, "*.log"))
                std::cout << "--- " << file.getFileName() << "\n" << read_file (file) << std::endl;
        home.getFile().deleteRecursively();
    }

    // The programs and servers the test started, programs first.
    virtual void stop_processes() = 0;

    juce::File log_file (const std::string& name) const { return home.getFile().getChildFile (name + ".log"); }

    juce::TemporaryFile home;
};
} // namespace orvn_test
