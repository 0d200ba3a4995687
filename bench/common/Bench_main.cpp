// The main of every benchmark program: Google Benchmark's own, with a console reporter that prints the
// percentage counters (names ending in "_%") as percentages. Left to itself the console prints them
// with SI prefixes, or, for rates, as times ("4.9ms" for 0.49 %), which reads as a duration.
// A case that reports an error (SkipWithError) has no figures: the program then exits non-zero,
// which is what fails the tests' one pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Bench_pass.h"

namespace
{
bool is_percentage (const std::string& name)
{
    return name.size() > 2 && name.compare (name.size() - 2, 2, "_%") == 0;
}

class Percent_console_reporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

protected:
    void PrintRunData (const Run& run) override
    {
        Run shown = run;
        std::ostringstream shares;
        shares << std::fixed << std::setprecision (3);
        for (auto it = shown.counters.begin(); it != shown.counters.end();)
        {
            if (!is_percentage (it->first))
            {
                ++it;
                continue;
            }
            shares << ' ' << it->first.substr (0, it->first.size() - 2) << '=' << it->second.value << '%';
            it = shown.counters.erase (it);
        }

        auto* const out = &GetOutputStream();
        std::ostringstream line;
        SetOutputStream (&line);
        benchmark::ConsoleReporter::PrintRunData (shown);
        SetOutputStream (out);

        auto text = line.str();
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        *out << text << shares.str() << '\n';
    }
};

// Passes every report on to the reporter that shows it, counting the runs that reported an error.
class Error_counting_reporter : public benchmark::BenchmarkReporter
{
public:
    explicit Error_counting_reporter (benchmark::BenchmarkReporter& shown_) : shown (shown_) {}

    bool ReportContext (const Context& context) override { return shown.ReportContext (context); }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.error_occurred)
                ++errors;
        shown.ReportRuns (runs);
    }

    void Finalize() override { shown.Finalize(); }

    int errors = 0;

private:
    benchmark::BenchmarkReporter& shown;
};
} // namespace

int main (int argc, char** argv)
{
    // Another display format (json, csv) asked for on the command line keeps Google Benchmark's reporter.
    bool console = true;
    int options = isatty (fileno (stdout)) != 0 ? benchmark::ConsoleReporter::OO_Color : 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind ("--benchmark_format=", 0) == 0)
            console = arg == "--benchmark_format=console";
        else if (arg == "--benchmark_counters_tabular" || arg == "--benchmark_counters_tabular=true")
            options |= benchmark::ConsoleReporter::OO_Tabular;
    }

    // The one short pass runs each case once, however long its figures would want it to run.
    std::vector<char*> arguments (argv, argv + argc);
    std::string one_iteration = "--benchmark_min_time=0";
    if (orvn_bench::one_pass())
        arguments.push_back (one_iteration.data());
    argc = static_cast<int> (arguments.size());
    arguments.push_back (nullptr);
    argv = arguments.data();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    orvn_bench::say_if_figures_mean_nothing();
    Percent_console_reporter percent_console (static_cast<benchmark::ConsoleReporter::OutputOptions> (options));
    Error_counting_reporter reporter (console ? percent_console : *benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    if (reporter.errors > 0)
    {
        std::fprintf (stderr, "%d run(s) reported an error\n", reporter.errors);
        return 1;
    }
    return 0;
}
