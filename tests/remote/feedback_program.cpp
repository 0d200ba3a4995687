// ORVNRemote as a user starts it, except that its crash reports go to the address in
// ORVN_TEST_CRASH_REPORT_DSN (a stand-in on loopback), for the tests of crash feedback.
#include "App/ORVNRemoteApplication.h"

#include <cstdlib>

class Remote_feedback_test_application : public orvn::remote::ORVNRemoteApplication
{
public:
    Remote_feedback_test_application() : ORVNRemoteApplication (dsn()) {}

private:
    static std::string dsn()
    {
        const char* chosen = std::getenv ("ORVN_TEST_CRASH_REPORT_DSN");
        return chosen != nullptr ? chosen : "";
    }
};

START_JUCE_APPLICATION (Remote_feedback_test_application)
