#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

// Collects what the code under test writes to std::clog while it lives.
class Clog_capture
{
public:
    Clog_capture() : previous (std::clog.rdbuf (stream.rdbuf())) {}
    ~Clog_capture() { std::clog.rdbuf (previous); }
    Clog_capture (const Clog_capture&) = delete;
    Clog_capture& operator= (const Clog_capture&) = delete;

    std::string text() const { return stream.str(); }

private:
    std::ostringstream stream;
    std::streambuf* previous;
};

// Collects the lines that reach the JUCE logger (assertions among them) while it lives.
class Juce_log_capture : public juce::Logger
{
public:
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

    std::vector<std::string> lines;

private:
    juce::Logger* previous;
};
