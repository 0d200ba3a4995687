// Not a test: draws ORVN's feedback dialog while editing, sending, thanked and with a field
// error, and the remote's question, as PNG files in the given folder (on an X display).
//   feedback_screenshots <folder>
#include "Http_stand_in.h"
#include "Pump_until.h"

#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "sentry_juce/Crash_feedback_page.h"
#include "sentry_juce/UserFeedbackDialog.h"

#include <cstdio>

#include <X11/Xlib.h>

namespace
{
struct No_opener : Url_opener
{
    bool open (const juce::String&) override { return true; }
};

juce::TextButton& send_button (juce::Component& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            return *button;
    throw std::runtime_error ("no send button");
}

bool save (juce::Component& component, const juce::File& file)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// An alert window's properties on a display without a window manager draw X errors, which
// are survived as a standalone application does.
int log_x_error (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "X error %d (request %d)\n", event->error_code, event->request_code);
    return 0;
}

int run (const juce::File& folder)
{
    OrvnAirLookAndFeel look (juce::Colour (0xff4c7aa8));
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    orvn_test::Http_stand_in server;
    const auto dsn = "http://PUBKEY@127.0.0.1:" + juce::String (server.port()) + "/42";
    bool saved = true;

    const auto open = [&]
    {
        auto dialog = std::make_unique<juce::UserFeedbackDialog> (dsn,
                                                                  "korvalis",
                                                                  "orvn",
                                                                  "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3",
                                                                  "Ann Example",
                                                                  "ann@example",
                                                                  std::nullopt);
        dialog->setSize (500, 620);
        dialog->setVisible (true);
        for (auto* child : dialog->getChildren())
            if (auto* comments = dynamic_cast<juce::TextEditor*> (child))
                comments->setText ("The meters froze after I switched the speaker setup, then ORVN quit.");
        return dialog;
    };
    const auto send_and_wait = [&] (juce::UserFeedbackDialog& dialog)
    {
        send_button (dialog).triggerClick();
        orvn_test::pump_until ([&] { return dialog.isSending(); });
        orvn_test::pump_until ([&] { return !dialog.isSending(); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400); // the fades end
    };

    {
        auto dialog = open();
        saved &= save (*dialog, folder.getChildFile ("dialog_editing.png"));
        server.queue ({200, "", "", true});
        send_button (*dialog).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
        saved &= save (*dialog, folder.getChildFile ("dialog_sending.png"));
    }
    {
        orvn_test::Http_stand_in answering;
        const auto answering_dsn = "http://PUBKEY@127.0.0.1:" + juce::String (answering.port()) + "/42";
        auto dialog = std::make_unique<juce::UserFeedbackDialog> (
            answering_dsn, "korvalis", "orvn", "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3", "Ann Example", "ann@example");
        dialog->setSize (500, 620);
        dialog->setVisible (true);
        answering.queue ({400, R"({"email":["Enter a valid e-mail address."]})"});
        answering.queue ({200, R"({"issue":{"shortId":"ORVN-7"}})"});
        send_and_wait (*dialog);
        saved &= save (*dialog, folder.getChildFile ("dialog_field_error.png"));
        send_and_wait (*dialog);
        saved &= save (*dialog, folder.getChildFile ("dialog_thanked.png"));
    }
    {
        auto feedback = std::make_shared<Crash_feedback_page> (std::make_shared<No_opener>());
        diagnostics::Crash_feedback_context context;
        context.program_name = "ORVNRemote";
        feedback->ask (context, {});
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        if (auto* question = feedback->getQuestion())
            saved &= save (*question, folder.getChildFile ("remote_question.png"));
        else
            saved = false;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return saved ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    XSetErrorHandler (log_x_error);
    juce::ScopedJuceInitialiser_GUI juce_runtime;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();
    return run (folder);
}
