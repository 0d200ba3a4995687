/*
 * Asks whether to send an unsent crash record, uploads it and opens a feedback page for the event.
 * The upload and the writing of the page run on a single pool thread; windows and the opener are
 * reached from there by messages posted to the message thread. Those messages hold weak pointers,
 * while pool jobs hold plain ones and depend on the destructor to stop the pool. offer() skips the
 * question and the upload, since the server already has that event.
 */
#include "Crash_feedback_page.h"

#include "Crash_uploader.h"
#include "Feedback_page.h"
#include "Sentry.h"

Crash_feedback_page::Crash_feedback_page (std::shared_ptr<Url_opener> opener_) : opener (std::move (opener_)) {}

Crash_feedback_page::~Crash_feedback_page()
{
    // The flag goes up first so that a running upload can see it while removeAllJobs waits, up to
    // five seconds, for the pool. The question is then closed with 0, and its callback finds the
    // weak pointer expired.
    abandon = true;
    pool.removeAllJobs (true, 5000);
    if (question != nullptr)
        question->exitModalState (0);
}

std::shared_ptr<Crash_feedback_page> Crash_feedback_page::start (zk::Settings_file& settings,
                                                                 std::shared_ptr<Url_opener> opener)
{
    auto feedback = std::make_shared<Crash_feedback_page> (std::move (opener));
    // The store's own save: the framework's would write nothing for it.
    // The remote has no telemetry: its store gets only the crash-report choice.
    Sentry::getInstance()->process_pending_reports (
        {&settings, [&settings] { settings.saveIfNeeded(); }}, diagnostics::Consent_keys::crash_reports, feedback);
    return feedback;
}

juce::AlertWindow* Crash_feedback_page::getQuestion() const
{
    return question.getComponent();
}

void Crash_feedback_page::ask (const diagnostics::Crash_feedback_context& context,
                               const diagnostics::Crash_record& unsent)
{
    // The program's name goes in after translation, so the text looked up is the same for each
    // program.
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle (juce::translate ("Send crash report"))
            .withMessage (
                juce::translate ("{program} quit unexpectedly. Send the crash report to help solve the problem?")
                    .replace ("{program}", context.program_name))
            .withButton (juce::translate ("Send report"))
            .withButton (juce::translate ("Don't send"));
    // The theme's alert maps the first button to Return and the second to Escape.
    juce::AlertWindow::showAsync (options,
                                  [weak = weak_from_this(), context, unsent] (int result)
                                  {
                                      // This check has to come before the result is read: at
                                      // shutdown the destructor closes the question with 0, which
                                      // would otherwise count as "Don't send" and remove the
                                      // record.
                                      const auto self = weak.lock();
                                      if (self == nullptr)
                                          return;
                                      if (result != 1)
                                      {
                                          diagnostics::remove_unsent_crash_record (unsent);
                                          return;
                                      }
                                      // The job holds a plain pointer. A shared one could leave
                                      // the last release to the pool thread, and the destructor
                                      // would then wait for the thread it runs on.
                                      self->pool.addJob (
                                          [raw = self.get(), context, unsent]
                                          {
                                              diagnostics::Http_options http;
                                              http.abort = &raw->abandon;
                                              const auto sent =
                                                  diagnostics::send_crash_record (unsent, context.dsn, http);
                                              // The destructor has begun, so neither page nor
                                              // notice is started, whatever became of the upload.
                                              if (raw->abandon)
                                                  return;
                                              if (sent.taken)
                                                  raw->write_and_open (context, sent.event_id);
                                              else
                                                  raw->tell_unsent (sent.failure);
                                          });
                                  });
    // The alert is the newest modal component now.
    question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

void Crash_feedback_page::tell_unsent (const juce::String& failure)
{
    // This runs on the pool thread, so the window is made by a message; failure is copied because
    // the caller's string ends with the job.
    juce::MessageManager::callAsync (
        [weak = weak_from_this(), failure]
        {
            const auto self = weak.lock();
            if (self == nullptr)
                return;
            const auto options =
                juce::MessageBoxOptions()
                    .withIconType (juce::MessageBoxIconType::WarningIcon)
                    .withTitle (juce::translate ("Send crash report"))
                    .withMessage (juce::translate ("The crash report could not be sent ({failure}). It is kept, and "
                                                   "you will be asked again at the next start.")
                                      .replace ("{failure}", failure))
                    .withButton (juce::translate ("OK"));
            juce::AlertWindow::showAsync (options, nullptr);
            // The notice takes the question's place, so getQuestion() returns it and the
            // destructor closes it too.
            self->question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        });
}

void Crash_feedback_page::offer (const diagnostics::Crash_feedback_context& context, const juce::String& event_id)
{
    // The page is written on the pool thread; context and id are copied because the job can
    // outlive this call.
    pool.addJob ([this, context, event_id] { write_and_open (context, event_id); });
}

void Crash_feedback_page::write_and_open (const diagnostics::Crash_feedback_context& context,
                                          const juce::String& event_id)
{
    diagnostics::Feedback_page_values values;
    values.event_id = event_id;
    values.dsn = context.dsn;
    values.organisation = context.organisation;
    values.project = context.project;
    values.user_name = context.user_name;
    values.user_email = context.user_email;
    values.program_name = context.program_name;
    const auto page = diagnostics::make_feedback_page (values);
    const auto file = diagnostics::feedback_page_file (context.crash_folder, event_id);
    // Either result can be empty, so both are checked before they are dereferenced below.
    if (!page || !file)
    {
        juce::Logger::writeToLog ("No feedback page: the server's event id is not one");
        return;
    }
    // An empty string means the page was written.
    if (const auto problem = diagnostics::write_feedback_page (*file, *page); !problem.empty())
    {
        juce::Logger::writeToLog ("No feedback page: " + juce::String (problem));
        return;
    }
    const auto path = file->getFullPathName();
    juce::MessageManager::callAsync (
        [weak = weak_from_this(), path]
        {
            if (const auto self = weak.lock())
                if (!self->opener->open (path))
                    juce::Logger::writeToLog ("The feedback page could not be opened: " + path);
        });
}
