#pragma once

#include "Consent.h"
#include "Crash_feedback.h"
#include "UserFeedbackDialog.h"

#include <memory>

// ORVN's crash feedback: the feedback dialog in a window of its own ("Send crash report",
// 500 x 620, centred), beside the running program and not in a modal loop. Asked about an
// unsent record, the dialog uploads it on the first "Send report".
class Crash_feedback_dialog : public diagnostics::Crash_feedback,
                              public std::enable_shared_from_this<Crash_feedback_dialog>
{
public:
    ~Crash_feedback_dialog() override;

    void ask (const diagnostics::Crash_feedback_context& context, const diagnostics::Crash_record& unsent) override;
    void offer (const diagnostics::Crash_feedback_context& context, const juce::String& event_id) override;

    juce::UserFeedbackDialog* getDialog() const { return dialog.get(); }

    // Starts the handling of earlier runs' crash records with ORVN's settings store; call
    // once the main window shows, and keep the result until shutdown.
    static std::shared_ptr<Crash_feedback_dialog> start (const diagnostics::Settings_store& store);

private:
    void open (const diagnostics::Crash_feedback_context& context,
               const juce::String& event_id,
               std::optional<diagnostics::Crash_record> unsent);

    std::unique_ptr<juce::UserFeedbackDialog> dialog;
};
