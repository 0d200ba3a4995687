// Program shell. Start-up: the command line, read before anything else starts.

#include "CommandLine.h"

#include <algorithm>
#include <iostream>

#include "zk_utils/AppProperties.h"

namespace
{
const char* const application_name = "ORVN";

// Tests ASCII alone, so the result doesn't depend on the locale.
bool is_ascii_upper (juce::juce_wchar c)
{
    return c >= 'A' && c <= 'Z';
}
bool is_ascii_lower (juce::juce_wchar c)
{
    return c >= 'a' && c <= 'z';
}

void print_usage()
{
    const juce::String name (application_name);
    std::cout << name << std::endl
              << std::endl
              << "Usage: " << std::endl
              << std::endl
              << " " << name << " --settings-subfolder=name-of-subfolder" << std::endl
              << "    Use settings from the passed sub directory instead of the default location." << std::endl
              << std::endl
              << " " << name << " --list-app-properties" << std::endl
              << "    Lists all the app properties and exits. You need to run the app at least once before."
              << std::endl
              << std::endl
              << " " << name << " --app-property=value" << std::endl
              << "    Set this app property and run the application." << std::endl
              << std::endl;
}

void print_properties (zk::Settings_file& settings)
{
    std::cout << "Application Properties:" << std::endl;
    auto keys = settings.getAllProperties().getAllKeys();
    // Sorts a copy, leaving the settings in their own order. The comparison is by UTF-8 bytes, so
    // upper-case names come before lower-case ones: "Zoom" before "alpha".
    std::sort (keys.begin(),
               keys.end(),
               [] (const juce::String& a, const juce::String& b)
               { return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0; });
    for (const auto& key : keys)
    {
        // The speaker setup is a long binary blob and the telemetry queue is not a setting.
        if (key == "processor_state" || key == "Telemetry")
            continue;
        const auto value = settings.getValue (key);
        // Prints each key in its option form, with quotes only around values that contain a space,
        // so a line can be typed back as an argument.
        std::cout << "    " << toLongOption (key) << "=" << (value.containsChar (' ') ? value.quoted() : value)
                  << std::endl;
    }
}

// The order matters: help returns before any settings are opened, the subfolder is set before they
// are fetched, and the listing comes last so that it shows values given on the same command line.
// A call to fail throws, so nothing after it runs.
int run (const juce::ArgumentList& arguments)
{
    if (arguments.containsOption ("--help"))
    {
        print_usage();
        return 0;
    }

    if (arguments.containsOption ("--settings-subfolder"))
    {
        const auto subfolder = arguments.getValueForOption ("--settings-subfolder");
        if (!is_valid_settings_subfolder (subfolder))
            juce::ConsoleApplication::fail ("invalid settings subfolder: " + subfolder, 1);
        zk::AppProperties::subfolder = subfolder.toStdString();
    }

    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    if (settings == nullptr)
        juce::ConsoleApplication::fail ("cannot open the settings", 1);

    // Only keys already stored are matched; an option for an unknown key is ignored. Setting an
    // existing key leaves the key list unchanged, so the loop can go on over it. Keys such as
    // "a_b" and "a.b" share the option "--a-b" and are both set.
    for (const auto& key : settings->getAllProperties().getAllKeys())
    {
        const auto option = toLongOption (key);
        if (arguments.containsOption (option))
            settings->setValue (key, arguments.getValueForOption (option));
    }
    // Saved at once, so a value given as an option also holds for later runs.
    if (!settings->saveIfNeeded())
        juce::ConsoleApplication::fail ("cannot save the settings to " + settings->getFile().getFullPathName(), 1);

    if (arguments.containsOption ("--list-app-properties"))
    {
        print_properties (*settings);
        return 0;
    }
    return command_line_continue;
}
} // namespace

int perforrmCommandLine (const juce::ArgumentList& arguments)
{
    // Turns a failure thrown inside run into a printed message and its exit code, here 1.
    return juce::ConsoleApplication::invokeCatchingFailures ([&arguments] { return run (arguments); });
}

juce::String toLongOption (juce::String key)
{
    const auto source = key.replaceCharacter ('_', '-').replaceCharacter ('.', '-');
    juce::String option;
    const auto length = source.length();
    for (int i = 0; i < length; ++i)
    {
        const auto c = source[i];
        if (i == 0)
        {
            option << juce::String::charToString (c).toLowerCase();
            continue;
        }
        const auto before = source[i - 1];
        const bool next_is_lower = i + 1 < length && is_ascii_lower (source[i + 1]);
        // Starts a new word at a capital that follows a lower-case letter or precedes one, which
        // keeps runs of capitals together: "useHTTPProxy" becomes "--use-http-proxy". The test for
        // '-' prevents a double dash, so "band_Gain" gives "--band-gain".
        if (is_ascii_upper (c) && before != '-' && (is_ascii_lower (before) || next_is_lower))
            option << '-';
        option << juce::String::charToString (c);
    }
    // Lower-cases ASCII only, so other letters pass through as typed.
    juce::String lowered;
    for (auto c : option)
        lowered << juce::String::charToString (is_ascii_upper (c) ? c - 'A' + 'a' : c);
    return "--" + lowered;
}

bool is_valid_settings_subfolder (const juce::String& subfolder)
{
    // JUCE reads a leading '~' as the home folder, so it is as absolute as a leading '/'.
    if (subfolder.startsWithChar ('/') || subfolder.startsWithChar ('~'))
        return false;
    // Compares whole path parts: "a/../b" is refused, while "a..b" is accepted. An empty name has
    // no such part and passes.
    for (const auto& part : juce::StringArray::fromTokens (subfolder, "/", ""))
        if (part == "..")
            return false;
    return true;
}

juce::ArgumentList make_argument_list (const juce::StringArray& parameters)
{
    return juce::ArgumentList (application_name, parameters);
}
