#pragma once

#include <string>
#include <vector>

// Starts a new instance of the program, after which this one quits.
class Relauncher
{
public:
    virtual ~Relauncher() = default;
    // The arguments follow the program path; false when the new instance could not be started.
    virtual bool relaunch (const std::vector<std::string>& arguments) = 0;
    // Ends this instance after the current message.
    virtual void quit() = 0;
};

// Executes this process's own executable directly (no shell), detached from this one.
class Exec_relauncher : public Relauncher
{
public:
    bool relaunch (const std::vector<std::string>& arguments) override;
    void quit() override;
};
