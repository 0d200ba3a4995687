#pragma once

#include <stdexcept>

#include "zk_utils/AppProperties.h"

namespace orvn_test
{
// Points the settings store at fresh temporary folders for the lifetime of this object,
// so a test never reads or writes the user's own settings, and removes them afterwards.
class Temporary_settings
{
public:
    Temporary_settings()
    {
        if (!user_root.getFile().createDirectory() || !system_root.getFile().createDirectory())
            throw std::runtime_error ("cannot create temporary settings folders");
        zk::AppProperties::user_root = user_root.getFile();
        zk::AppProperties::system_root = system_root.getFile();
        zk::AppProperties::subfolder.clear();
    }

    ~Temporary_settings()
    {
        zk::AppProperties::deleteInstance();
        zk::AppProperties::subfolder.clear();
        zk::AppProperties::user_root = juce::File();
        zk::AppProperties::system_root = juce::File();
        zk::AppProperties::file_system = nullptr;
        user_root.getFile().deleteRecursively();
        system_root.getFile().deleteRecursively();
    }

    Temporary_settings (const Temporary_settings&) = delete;
    Temporary_settings& operator= (const Temporary_settings&) = delete;

    juce::File user_folder() const { return user_root.getFile(); }
    juce::File system_folder() const { return system_root.getFile(); }

private:
    juce::TemporaryFile user_root, system_root;
};
} // namespace orvn_test
