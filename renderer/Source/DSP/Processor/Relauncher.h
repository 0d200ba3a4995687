#pragma once

#include <string>
#include <utility>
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

// Executes this process's own executable (or the given program) directly, no shell,
// detached from this one. The new instance gets standard input, output and error only:
// sockets, files and pipes of this one would otherwise live on in every later instance.
class Exec_relauncher : public Relauncher
{
public:
    Exec_relauncher();
    explicit Exec_relauncher (std::string program) : program (std::move (program)) {}

    bool relaunch (const std::vector<std::string>& arguments) override;
    void quit() override;

private:
    std::string program;
};
