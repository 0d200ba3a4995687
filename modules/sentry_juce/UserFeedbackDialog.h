#pragma once

#include "Crash_record.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// ORVN's crash feedback form: name, e-mail and what happened, posted to the crash-report
// server's feedback endpoint, whose verdict it shows. Opened with an empty event id and
// an unsent record, its first "Send report" uploads that record and posts the feedback
// only with the id the server gave; closed before any send, it removes the record.
class UserFeedbackDialog : public Component, public Label::Listener, public Button::Listener
{
public:
    class LoadingOverlay;

    UserFeedbackDialog (const String& dsn,
                        const String& organisationSlug,
                        const String& projectSlug,
                        const String& eventId,
                        const String& name,
                        const String& email,
                        std::optional<diagnostics::Crash_record> unsent = {});
    // Waits for a running send, which is dropped at once.
    ~UserFeedbackDialog() override;

    // Called when the user closed the window; the owner deletes the dialog later.
    std::function<void()> onClose;

    void userTriedToCloseWindow() override;
    void paint (Graphics& g) override;
    void resized() override;
    void labelTextChanged (Label*) override {}
    void buttonClicked (Button* button) override;

    bool isSending() const { return sending; }
    String getEventId() const { return eventId; }

private:
    struct Outcome
    {
        bool uploadFailed = false;
        String uploadFailure;
        String takenEventId;
        String body;
    };

    void showOutcome (const Outcome& outcome);
    void showFieldError (Component& field, Label& errors, const std::optional<String>& message);
    void setSubtitle (const String& text, bool isError);

    const String dsn, organisationSlug, projectSlug;
    String eventId;
    std::optional<diagnostics::Crash_record> unsent;
    bool uploadTried = false;
    bool sending = false;

    // Set at deletion: a transfer in flight is dropped, and the job's wait ends.
    std::atomic<bool> abandon{false};
    WaitableEvent abandoned{true};
    ThreadPool pool;

    std::unique_ptr<Label> title, subtitle, nameLabel, emailLabel, commentsLabel, nameField, emailField;
    std::unique_ptr<TextButton> send;
    std::unique_ptr<TextEditor> comments;
    std::unique_ptr<Label> nameErrors, emailErrors, commentsErrors;
    std::unique_ptr<LoadingOverlay> loadingOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserFeedbackDialog)
};
} // namespace juce
