/*
 * Both captures put themselves in place of the current output when made and put the former one
 * back when destroyed, so nested captures must end in the reverse order of their making. Reading
 * the collected text does not clear it.
 */
#pragma once

#include <cstddef>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

// Collects what the code under test writes to a standard stream (std::clog unless
// given) while it lives.
class Stream_capture
{
public:
    explicit Stream_capture (std::ostream& stream_ = std::clog)
        : stream (stream_), previous (stream_.rdbuf (buffer.rdbuf()))
    {
    }
    ~Stream_capture() { stream.rdbuf (previous); }
    Stream_capture (const Stream_capture&) = delete;
    Stream_capture& operator= (const Stream_capture&) = delete;

    std::string text() const { return buffer.str(); }

    // Lines come without their newline, and a last line not yet ended is included.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream text (buffer.str());
        for (std::string line; std::getline (text, line);)
            result.push_back (line);
        return result;
    }

    // Counts lines, not occurrences: a line holding part twice adds one.
    std::size_t count_containing (const std::string& part) const
    {
        std::size_t count = 0;
        for (const auto& line : lines())
            if (line.find (part) != std::string::npos)
                ++count;
        return count;
    }

private:
    std::ostream& stream;
    // Must stay declared before previous: the initialiser of previous installs this buffer in the
    // stream, so it has to exist by then.
    std::stringstream buffer;
    std::streambuf* previous;
};

// Collects the lines that reach the JUCE logger (assertions among them) while it lives.
class Juce_log_capture : public juce::Logger
{
public:
    // previous is null when no logger was set, and setting null again on destruction brings back
    // JUCE's default output.
    Juce_log_capture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~Juce_log_capture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override { lines.push_back (message.toStdString()); }

    std::size_t count_containing (const std::string& text) const
    {
        std::size_t count = 0;
        for (const auto& line : lines)
            if (line.find (text) != std::string::npos)
                ++count;
        return count;
    }

    std::string text() const
    {
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;

private:
    juce::Logger* previous;
};
