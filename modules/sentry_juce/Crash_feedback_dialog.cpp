/*
 * Opens the feedback window for a crash of an earlier run. ask() passes the unsent record with an
 * empty event id, offer() passes an event id with no record, and both end in open(), which builds
 * the one window this object owns. Closing the window posts a message that resets the pointer, and
 * after that open() can build another.
 */
#include "Crash_feedback_dialog.h"

#include "Sentry.h"

Crash_feedback_dialog::~Crash_feedback_dialog() = default;

std::shared_ptr<Crash_feedback_dialog> Crash_feedback_dialog::start (const diagnostics::Settings_store& store)
{
    // open() takes a weak pointer to this object for the close, and weak_from_this() gives an
    // empty one unless a shared pointer owns the object.
    auto feedback = std::make_shared<Crash_feedback_dialog>();
    Sentry::getInstance()->process_pending_reports (
        store, diagnostics::Consent_keys::crash_reports_and_telemetry, feedback);
    return feedback;
}

void Crash_feedback_dialog::ask (const diagnostics::Crash_feedback_context& context,
                                 const diagnostics::Crash_record& unsent)
{
    open (context, {}, unsent);
}

void Crash_feedback_dialog::offer (const diagnostics::Crash_feedback_context& context, const juce::String& event_id)
{
    open (context, event_id, std::nullopt);
}

void Crash_feedback_dialog::open (const diagnostics::Crash_feedback_context& context,
                                  const juce::String& event_id,
                                  std::optional<diagnostics::Crash_record> unsent)
{
    // A call while the window still exists is dropped, so the window keeps the event id or record
    // it was built with.
    if (dialog != nullptr)
        return;
    dialog = std::make_unique<juce::UserFeedbackDialog> (juce::String (context.dsn),
                                                         context.organisation,
                                                         context.project,
                                                         event_id,
                                                         context.user_name,
                                                         context.user_email,
                                                         std::move (unsent));
    dialog->setName (juce::translate ("Send crash report"));
    // Deleted later: the close comes from the window's own peer.
    dialog->onClose = [weak = weak_from_this()]
    {
        juce::MessageManager::callAsync (
            [weak]
            {
                // The object may be gone by the time this message runs; its window then went with
                // it.
                if (const auto self = weak.lock())
                    self->dialog.reset();
            });
    };
    dialog->centreWithSize (500, 620);
    dialog->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar |
                          juce::ComponentPeer::windowIsResizable | juce::ComponentPeer::windowHasMinimiseButton |
                          juce::ComponentPeer::windowHasCloseButton);
    dialog->setVisible (true);
    dialog->toFront (true);
}
