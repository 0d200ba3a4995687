#pragma once

#include "Consent.h"
#include "Crash_feedback.h"
#include "zk_utils/Settings_file.h"
#include "zk_utils/Url_opener.h"

#include <atomic>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// The remote program's crash feedback: an asynchronous question ("Send report" on Return,
// "Don't send" on Escape); a report sent, or one the server took at start, becomes a
// feedback page in the crash folder, opened in the browser.
class Crash_feedback_page : public diagnostics::Crash_feedback, public std::enable_shared_from_this<Crash_feedback_page>
{
public:
    explicit Crash_feedback_page (std::shared_ptr<Url_opener> opener);
    // Waits at most a few seconds for a running upload, which is dropped.
    ~Crash_feedback_page() override;

    void ask (const diagnostics::Crash_feedback_context& context, const diagnostics::Crash_record& unsent) override;
    void offer (const diagnostics::Crash_feedback_context& context, const juce::String& event_id) override;

    // The question's window (or the notice that the report was not sent) while it shows.
    juce::AlertWindow* getQuestion() const;
    // Whether the pool still works on a send or a page.
    bool isBusy() const { return pool.getNumJobs() > 0; }

    // Starts the handling of earlier runs' crash records with the remote's own settings
    // file; call once the main window shows, and keep the result until shutdown.
    static std::shared_ptr<Crash_feedback_page>
    start (zk::Settings_file& settings, std::shared_ptr<Url_opener> opener = std::make_shared<Xdg_url_opener>());

private:
    void write_and_open (const diagnostics::Crash_feedback_context& context, const juce::String& event_id);
    // A report the user chose to send and the server did not take stays for the next start.
    void tell_unsent (const juce::String& failure);

    std::shared_ptr<Url_opener> opener;
    juce::Component::SafePointer<juce::AlertWindow> question;
    std::atomic<bool> abandon{false};
    juce::ThreadPool pool{1};
};
