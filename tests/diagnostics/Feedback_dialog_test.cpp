#include "Crash_child.h"
#include "Http_stand_in.h"
#include "Log_capture.h"
#include "Pump_until.h"

#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "sentry_juce/Crash_feedback_dialog.h"
#include "sentry_juce/Crash_uploader.h"
#include "sentry_juce/LoadingOverlay.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using orvn_test::pump_until;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
const juce::uint32 error_red = 0xffe85656;

// Looks only at direct children and passes over one whose name fits but whose type does not. It
// throws instead of returning null, so a renamed part fails the test with its name in the message.
template <typename Kind = juce::Component> Kind& part (juce::Component& dialog, const juce::String& name)
{
    for (auto* child : dialog.getChildren())
        if (child->getName() == name)
            if (auto* kind = dynamic_cast<Kind*> (child))
                return *kind;
    throw std::runtime_error ("no part named " + name.toStdString());
}

juce::String text_of (juce::Component& dialog, const juce::String& name)
{
    return part<juce::Label> (dialog, name).getText();
}

// findColour falls back to the look and feel where the component has no colour of its own, so this
// is the colour in effect and not just one that was set.
juce::uint32 colour_of (juce::Component& dialog, const juce::String& name, int id = juce::Label::textColourId)
{
    return part (dialog, name).findColour (id).getARGB();
}

class Feedback_dialog : public ::testing::Test
{
protected:
    // Set before a test builds its dialog, so that the dialog takes its colours and fonts from
    // this look from the start.
    Feedback_dialog() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~Feedback_dialog() override
    {
        // The dialog goes while the look and the server still exist, and the default is cleared
        // before the member it points to is destroyed.
        dialog.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    std::string dsn() const { return "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42"; }

    // Without a record the dialog only posts feedback for event_id. With one, the tests pass an
    // empty id, because the id comes from the server's answer to the upload.
    juce::UserFeedbackDialog& open (const juce::String& event_id = "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3",
                                    std::optional<diagnostics::Crash_record> unsent = {})
    {
        dialog = std::make_unique<juce::UserFeedbackDialog> (
            juce::String (dsn()), "korvalis", "orvn", event_id, "Ann Example", "", std::move (unsent));
        // The table of places in the first test is worked out for this size.
        dialog->setSize (500, 620);
        return *dialog;
    }

    // A failed ASSERT in here leaves only this helper, and the calling test runs on to its own
    // checks.
    void send_and_wait()
    {
        part<juce::TextButton> (*dialog, "send").triggerClick();
        // triggerClick only posts a message, so right after it nothing is being sent yet. Waiting
        // just for the end would succeed at once, before the click had any effect.
        ASSERT_TRUE (pump_until ([&] { return dialog->isSending(); }, 30s));
        ASSERT_TRUE (pump_until ([&] { return !dialog->isSending(); }));
    }

    // Members are destroyed in reverse order, so the look, the server and the log outlive the
    // dialog declared after them.
    OrvnAirLookAndFeel look{juce::Colour (0xff4c7aa8)};
    orvn_test::Http_stand_in server;
    orvn_test::Log_capture log;
    std::unique_ptr<juce::UserFeedbackDialog> dialog;
};

TEST_F (Feedback_dialog, the_form_shows_its_parts_with_their_texts_colours_and_places)
{
    auto& shown = open();
    EXPECT_EQ (text_of (shown, "title"), "Send crash report");
    EXPECT_EQ (text_of (shown, "subtitle"), "Please help us solve the problem by telling us what happened.");
    EXPECT_EQ (text_of (shown, "nameLabel"), "NAME");
    EXPECT_EQ (text_of (shown, "emailLabel"), "E-MAIL");
    EXPECT_EQ (text_of (shown, "commentsLabel"), "WHAT HAPPENED?");
    EXPECT_EQ (text_of (shown, "name"), "Ann Example");
    EXPECT_EQ (text_of (shown, "email"), "");
    EXPECT_EQ (part<juce::TextButton> (shown, "send").getButtonText(), "Send report");
    EXPECT_EQ (colour_of (shown, "send", juce::TextButton::buttonOnColourId), 0xff25a6f7u);
    EXPECT_EQ (colour_of (shown, "title"), 0xddffffffu);
    EXPECT_EQ (colour_of (shown, "subtitle"), 0x88ffffffu);
    EXPECT_EQ (colour_of (shown, "name", juce::Label::outlineColourId), 0x40ffffffu);
    EXPECT_EQ (colour_of (shown, "name", juce::Label::backgroundColourId), 0x20ffffffu);
    EXPECT_TRUE (part<juce::Label> (shown, "name").isEditableOnSingleClick());
    EXPECT_TRUE (part<juce::TextEditor> (shown, "comments").isMultiLine());
    EXPECT_TRUE (part<juce::TextEditor> (shown, "comments").getReturnKeyStartsNewLine());
    // The error labels carry their text and colour from the start and are merely hidden, so a
    // check of the text alone would not show whether an error is on display.
    for (const auto* name : {"nameErrors", "emailErrors", "commentsErrors"})
    {
        EXPECT_FALSE (part (shown, name).isVisible()) << name;
        EXPECT_EQ (text_of (shown, name), "This field is required.");
        EXPECT_EQ (colour_of (shown, name), error_red);
    }
    EXPECT_FALSE (part (shown, "loadingOverlay").isVisible());

    // With a margin of 40 on both sides, 500 - 2 * 40 leaves 420 for the full-width parts. The
    // comments field ends at 380 + 130 = 510, where its error label begins, and the button ends at
    // 540 + 40 = 580, again 40 above the bottom edge. The overlay alone ignores the margin.
    const std::pair<const char*, juce::Rectangle<int>> places[] = {
        {"title", {40, 40, 420, 30}},
        {"subtitle", {40, 80, 420, 50}},
        {"nameLabel", {40, 168, 420, 30}},
        {"name", {40, 200, 420, 40}},
        {"nameErrors", {40, 240, 420, 20}},
        {"emailLabel", {40, 260, 420, 30}},
        {"email", {40, 290, 420, 40}},
        {"emailErrors", {40, 330, 420, 20}},
        {"commentsLabel", {40, 350, 420, 30}},
        {"comments", {40, 380, 420, 130}},
        {"commentsErrors", {40, 510, 420, 20}},
        {"send", {40, 540, 200, 40}},
        {"loadingOverlay", {0, 0, 500, 620}},
    };
    for (const auto& [name, bounds] : places)
        EXPECT_EQ (part (shown, name).getBounds(), bounds) << name;

    const auto image = shown.createComponentSnapshot (shown.getLocalBounds());
    // This pixel lies in the margin, where the only part is the hidden overlay, so it shows the
    // dialog's own background.
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff242424u);
}

TEST_F (Feedback_dialog, below_its_minimum_size_the_dialog_snaps_back)
{
    auto& shown = open();
    // The minimum is 400 by 590 and holds for each side on its own: 300 by 700 becomes 400 by 700,
    // keeping the height that was large enough.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> sizes[] = {
        {{0, 0, 300, 400}, {0, 0, 400, 590}},
        {{0, 0, 300, 700}, {0, 0, 400, 700}},
        {{0, 0, 600, 500}, {0, 0, 600, 590}},
        {{0, 0, 640, 800}, {0, 0, 640, 800}},
    };
    for (const auto& [asked, kept] : sizes)
    {
        // The correction happens within setSize, so the bounds can be read without running the
        // message loop.
        shown.setSize (asked.getWidth(), asked.getHeight());
        EXPECT_EQ (shown.getLocalBounds(), kept) << asked.toString();
    }
}

// One server reply together with what the form has to show after it.
struct Verdict_case
{
    const char* name;
    orvn_test::Http_stand_in::Reply reply;
    const char* subtitle;
    juce::uint32 subtitle_colour;
    const char* email_error; // null: hidden
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo (const Verdict_case& each, std::ostream* out)
{
    *out << each.name;
}

class Feedback_dialog_replies : public Feedback_dialog, public ::testing::WithParamInterface<Verdict_case>
{
};

TEST_P (Feedback_dialog_replies, the_server_verdict_shows_in_the_subtitle_and_under_the_fields)
{
    const auto& each = GetParam();
    // Queued before the dialog opens, so the answer is ready when the request arrives.
    server.queue (each.reply);
    auto& shown = open();
    part<juce::TextEditor> (shown, "comments").setText ("It stopped.");

    send_and_wait();

    EXPECT_EQ (text_of (shown, "subtitle"), juce::String (each.subtitle));
    EXPECT_EQ (colour_of (shown, "subtitle"), each.subtitle_colour);
    EXPECT_EQ (part (shown, "emailErrors").isVisible(), each.email_error != nullptr);
    // The outline turns red together with the label under the field. The name field has to keep
    // its normal outline, which shows that an error marks only the field it belongs to.
    EXPECT_EQ (colour_of (shown, "email", juce::Label::outlineColourId),
               each.email_error != nullptr ? error_red : 0x40ffffffu);
    if (each.email_error != nullptr)
    {
        EXPECT_EQ (text_of (shown, "emailErrors"), juce::String (each.email_error));
    }
    EXPECT_FALSE (part (shown, "nameErrors").isVisible());
    EXPECT_FALSE (part (shown, "commentsErrors").isVisible());
    EXPECT_EQ (colour_of (shown, "name", juce::Label::outlineColourId), 0x40ffffffu);
    EXPECT_FALSE (part (shown, "loadingOverlay").isVisible());

    const auto requests = server.requests();
    // Stops the test before the indexing below if no request came, and also catches a second one.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].target, "/api/0/projects/korvalis/orvn/user-feedback/");
    EXPECT_EQ (requests[0].authorization, "DSN " + dsn());
    // The body is form-encoded with a space as %20 and not as a plus sign. The event id loses its
    // dashes, and the empty e-mail is still sent as a field.
    EXPECT_EQ (requests[0].body,
               "event_id=fc6d8c0c43fc46309d731c2a0bb6e5d3&name=Ann%20Example&email=&comments=It%20stopped.");
    // The key travels in the authorization header but must not turn up in the log.
    EXPECT_THAT (log.text().toStdString(), Not (HasSubstr ("PUBKEY")));
}

// A list under a field's name marks that field, "detail" goes into the subtitle after "Error: ",
// and a short id gives the thanks. An empty object shows the opening text, now in 0x40ffffff
// instead of the initial 0x88ffffff. A body that is not JSON is shown as it came. Each case's name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (
    Feedback_dialog,
    Feedback_dialog_replies,
    ::testing::Values (
        Verdict_case{"field_error",
                     {400, R"({"email":["Enter a valid e-mail address."]})"},
                     "Please correct the errors below.",
                     error_red,
                     "Enter a valid e-mail address."},
        Verdict_case{"detail", {429, R"({"detail":"Slow down"})"}, "Error: Slow down", error_red, nullptr},
        Verdict_case{
            "thanks",
            {200, R"({"issue":{"shortId":"ORVN-7"}})"},
            "Thanks! Your issue has the ID ORVN-7. We'll take care of it ASAP. You can update your feedback or "
            "close this window.",
            0x40ffffff,
            nullptr},
        Verdict_case{"empty_object",
                     {200, "{}"},
                     "Please help us solve the problem by telling us what happened.",
                     0x40ffffff,
                     nullptr},
        Verdict_case{"html_502",
                     {502, "<html>Bad Gateway</html>"},
                     "Server Error. Unexpected Response: <html>Bad Gateway</html>",
                     error_red,
                     nullptr}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Feedback_dialog, without_a_server_the_subtitle_says_the_response_was_unexpected)
{
    // Built here because open() would use the running server's port. No body arrives, so the
    // expected subtitle ends right after the colon and its space.
    dialog = std::make_unique<juce::UserFeedbackDialog> (
        "http://PUBKEY@127.0.0.1:" + juce::String (orvn_test::closed_port()) + "/42",
        "korvalis",
        "orvn",
        "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3",
        "",
        "");
    send_and_wait();
    EXPECT_EQ (text_of (*dialog, "subtitle"), "Server Error. Unexpected Response: ");
    EXPECT_EQ (colour_of (*dialog, "subtitle"), error_red);
}

TEST_F (Feedback_dialog, the_overlay_covers_the_form_for_at_least_half_a_second_against_an_instant_reply)
{
    server.queue ({200, "{}"});
    auto& shown = open();
    // Taken before the click, so the measured span also holds the wait for the click to be
    // delivered.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    part<juce::TextButton> (shown, "send").triggerClick();
    ASSERT_TRUE (pump_until ([&] { return part (shown, "loadingOverlay").isVisible(); }, 30s));
    ASSERT_TRUE (pump_until ([&] { return server.request_count() == 1; }));
    // The request reaching the server does not end the sending, because the overlay's minimum time
    // is still running.
    EXPECT_TRUE (shown.isSending());
    ASSERT_TRUE (pump_until ([&] { return !shown.isSending(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 500.0);

    // While it shows, it takes the clicks meant for the form.
    auto& overlay = part (shown, "loadingOverlay");
    // Both start as the opposite of what is expected, so the checks fail if the call below writes
    // nothing.
    bool clicks = false, children_clicks = true;
    overlay.getInterceptsMouseClicks (clicks, children_clicks);
    EXPECT_TRUE (clicks);
    EXPECT_FALSE (children_clicks);
    EXPECT_TRUE (overlay.isAlwaysOnTop());
    // getComponentAt passes over invisible components, and the overlay was hidden when sending
    // ended.
    shown.setVisible (true);
    overlay.setVisible (true);
    overlay.setAlpha (1.0f);
    const auto image = overlay.createComponentSnapshot ({0, 0, 20, 20});
    // 0x80 is 128 of 255, so the form stays half visible through the overlay.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0x80);
    // The point lies inside the send button, which spans 40 to 240 across and 540 to 580 down.
    // Without the overlay the button would take this click.
    EXPECT_EQ (shown.getComponentAt (100, 560), &overlay);
}

TEST_F (Feedback_dialog, a_dialog_deleted_while_it_sends_runs_no_handler_and_goes_at_once)
{
    orvn_test::Http_stand_in::Reply silent{200, "", "", true};
    server.queue (silent);
    auto& shown = open();
    part<juce::TextButton> (shown, "send").triggerClick();
    // Waiting for the request makes sure the deletion falls in the middle of a transfer and not
    // before it.
    ASSERT_TRUE (pump_until ([&] { return server.request_count() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    dialog.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    // Runs past the overlay's 500 milliseconds, so that a callback still pending for the deleted
    // dialog would fire here, within the test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    EXPECT_THAT (log.text().toStdString(), HasSubstr ("Feedback not sent: abandoned"));
}

// A record of a crashed child for the dialog to send when asked.
class Feedback_dialog_asking : public Feedback_dialog
{
protected:
    void SetUp() override
    {
        ORVN_SKIP_CRASHING_CHILDREN();
        ASSERT_TRUE (orvn_test::run_crash_child ("null_write", home.get()).signalled);
        const auto records = diagnostics::list_crash_records (orvn_test::crash_folder_of (home.get()));
        // The home folder is new for each test, so the single record must come from the child just
        // run.
        ASSERT_EQ (records.size(), 1);
        // The dialog receives a copy of this, which leaves the test its own paths for checking
        // whether the files are still there.
        record = records[0];
    }

    orvn_test::Temporary_home home;
    diagnostics::Crash_record record;
};

TEST_F (Feedback_dialog_asking, send_report_uploads_the_record_then_posts_the_feedback_with_the_id_taken)
{
    // A new id that differs from the record's own, so the test can tell which of the two the
    // feedback uses.
    const auto taken = juce::Uuid().toDashedString();
    // Replies are used in order: the first answers the upload, the second the feedback.
    server.queue ({200, "{\"id\":\"" + taken.toStdString() + "\"}"});
    server.queue ({200, R"({"issue":{"shortId":"ORVN-7"}})"});
    auto& shown = open ({}, record);
    // Opening the dialog must not send anything; only the click does.
    EXPECT_EQ (server.request_count(), 0u);

    send_and_wait();

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].target, "/api/42/minidump/?sentry_key=PUBKEY");
    EXPECT_EQ (requests[1].target, "/api/0/projects/korvalis/orvn/user-feedback/");
    EXPECT_THAT (requests[1].body, HasSubstr ("event_id=" + taken.removeCharacters ("-").toStdString() + "&"));
    EXPECT_FALSE (record.dump.exists());
    EXPECT_THAT (text_of (shown, "subtitle").toStdString(), HasSubstr ("ORVN-7"));

    // Sending again posts only the feedback.
    send_and_wait();
    // The two earlier requests plus one. The record is gone after its upload, so there is nothing
    // left to upload again.
    EXPECT_EQ (server.request_count(), 3u);
    EXPECT_EQ (server.requests()[2].target, "/api/0/projects/korvalis/orvn/user-feedback/");
}

TEST_F (Feedback_dialog_asking, an_upload_refused_shows_the_failure_keeps_the_record_and_the_next_send_retries)
{
    // The first send uses only this reply. The other two are for the second send, which uploads
    // again and then posts the feedback.
    server.queue ({500, "<html>busy</html>"});
    server.queue ({200, "{\"id\":\"" + record.id().toStdString() + "\"}"});
    server.queue ({200, "{}"});
    auto& shown = open ({}, record);

    send_and_wait();
    // After a refused upload no feedback is posted, since there is no id yet to attach it to.
    EXPECT_EQ (server.request_count(), 1u);
    EXPECT_EQ (text_of (shown, "subtitle"), "Error: The crash report could not be sent (status 500).");
    EXPECT_EQ (colour_of (shown, "subtitle"), error_red);
    EXPECT_TRUE (record.dump.existsAsFile());

    send_and_wait();
    // One refused upload, one accepted upload and one feedback post.
    EXPECT_EQ (server.request_count(), 3u);
    EXPECT_FALSE (record.dump.exists());
    EXPECT_EQ (shown.getEventId(), record.id());
}

TEST_F (Feedback_dialog_asking, closing_before_sending_sends_nothing_and_removes_the_record)
{
    auto& shown = open ({}, record);
    bool closed = false;
    // The handler only sets a flag, so the dialog stays alive in the fixture and can still be used
    // after closing.
    shown.onClose = [&] { closed = true; };
    shown.userTriedToCloseWindow();
    EXPECT_TRUE (closed);
    EXPECT_FALSE (record.dump.exists());
    // A record consists of two files, and both have to go.
    EXPECT_FALSE (record.info.exists());
    EXPECT_EQ (server.request_count(), 0u);
    // The log tells a removal by choice apart from one after an upload.
    EXPECT_THAT (log.text().toStdString(),
                 HasSubstr ("Crash record " + record.id().toStdString() + " removed unsent, as chosen"));
}

TEST_F (Feedback_dialog, the_program_window_is_named_and_sized_and_closing_it_deletes_the_dialog)
{
    auto feedback = std::make_shared<Crash_feedback_dialog>();
    diagnostics::Crash_feedback_context context;
    context.dsn = dsn();
    context.organisation = "korvalis";
    context.project = "orvn";
    feedback->offer (context, "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3");
    // The window belongs to feedback; this pointer only observes it.
    auto* shown = feedback->getDialog();
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->isOnDesktop());
    EXPECT_EQ (shown->getName(), "Send crash report");
    EXPECT_EQ (shown->getWidth(), 500);
    EXPECT_EQ (shown->getHeight(), 620);
    // Style flags belong to the native window, so they can be read only while the dialog is on the
    // desktop.
    const auto styles = shown->getPeer()->getStyleFlags();
    for (const int flag : {juce::ComponentPeer::windowHasTitleBar,
                           juce::ComponentPeer::windowIsResizable,
                           juce::ComponentPeer::windowHasMinimiseButton,
                           juce::ComponentPeer::windowHasCloseButton})
        EXPECT_NE (styles & flag, 0) << flag;
    // Not modal: the program's own windows go on.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // The dialog may be deleted later by the message loop, so shown must not be used from here on;
    // getDialog tells when it is gone.
    shown->userTriedToCloseWindow();
    ASSERT_TRUE (pump_until ([&] { return feedback->getDialog() == nullptr; }, 30s));
}
} // namespace
