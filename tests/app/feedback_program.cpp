// ORVN as a user starts it, except that its crash reports go to the address in
// ORVN_TEST_CRASH_REPORT_DSN (a stand-in on loopback), for the tests of crash feedback.
#include "App/OrvaneApplication.h"

#include <cstdlib>

class Feedback_test_application : public OrvaneApplication
{
public:
    Feedback_test_application() : OrvaneApplication (environment()) {}

private:
    static Shell_environment environment()
    {
        auto chosen = Shell_environment::program();
        const char* dsn = std::getenv ("ORVN_TEST_CRASH_REPORT_DSN");
        chosen.crash_report_dsn = dsn != nullptr ? dsn : "";
        return chosen;
    }
};

START_JUCE_APPLICATION (Feedback_test_application)
