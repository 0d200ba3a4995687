/*
 * Shows the crash feedback form and sends it from a background job, so that the window keeps
 * responding. A click on the send button copies the fields into a form on the message thread; the
 * job uploads the crash record if there is still one to send, posts the feedback under the
 * resulting event id, and passes an outcome back to the message thread, which updates the window.
 * The job reads the dialog's constant strings and its abandon flag, so the destructor has to end
 * the job before the members go. Widgets and the sending state are touched on the message thread
 * only.
 */
#include "UserFeedbackDialog.h"

#include "Crash_uploader.h"
#include "Feedback_request.h"
#include "LoadingOverlay.h"

namespace juce
{
namespace
{
    const Colour errorColour (0xffe85656);
    const Colour outlineColour (0x40ffffff);
    const Colour fieldBackground (0x20ffffff);
    const Colour strongText (0xddffffff);

    std::unique_ptr<Label> makeLabel (const String& name, const String& text, float height, Colour colour)
    {
        auto label = std::make_unique<Label> (name, text);
        label->setFont (Font (height, Font::plain).withTypefaceStyle ("Regular"));
        label->setColour (Label::textColourId, colour);
        return label;
    }

    // A Label that turns into an editor on a single click. The last argument of setEditable keeps
    // the typed text when the focus leaves, for instance for the send button.
    std::unique_ptr<Label> makeField (const String& name, const String& text)
    {
        auto field = std::make_unique<Label> (name, text);
        field->setFont (Font (30.0f, Font::plain).withTypefaceStyle ("Regular"));
        field->setEditable (true, true, false);
        field->setMouseCursor (MouseCursor::IBeamCursor);
        field->setColour (Label::backgroundColourId, fieldBackground);
        field->setColour (Label::outlineColourId, outlineColour);
        return field;
    }
} // namespace

UserFeedbackDialog::UserFeedbackDialog (const String& dsn_,
                                        const String& organisationSlug_,
                                        const String& projectSlug_,
                                        const String& eventId_,
                                        const String& name,
                                        const String& email,
                                        std::optional<diagnostics::Crash_record> unsent_)
    : dsn (dsn_), organisationSlug (organisationSlug_), projectSlug (projectSlug_), eventId (eventId_),
      unsent (std::move (unsent_))
{
    title = makeLabel ("title", translate ("Send crash report"), 29.4f, strongText);
    title->setJustificationType (Justification::centred);
    subtitle = makeLabel ("subtitle", diagnostics::feedback_initial_subtitle(), 18.0f, Colour (0x88ffffff));
    subtitle->setJustificationType (Justification::centred);
    nameLabel = makeLabel ("nameLabel", translate ("NAME"), 15.0f, strongText);
    emailLabel = makeLabel ("emailLabel", translate ("E-MAIL"), 15.0f, strongText);
    commentsLabel = makeLabel ("commentsLabel", translate ("WHAT HAPPENED?"), 15.0f, strongText);
    for (auto* label : {nameLabel.get(), emailLabel.get(), commentsLabel.get()})
        label->setJustificationType (Justification::centredLeft);

    nameField = makeField ("name", name);
    emailField = makeField ("email", email);
    nameField->addListener (this);
    emailField->addListener (this);

    send = std::make_unique<TextButton> (translate ("Send report"));
    send->setName ("send");
    // The theme fills a plain button with its "on" colour.
    send->setColour (TextButton::buttonColourId, Colour (0xff25a6f7));
    send->setColour (TextButton::buttonOnColourId, Colour (0xff25a6f7));
    send->setColour (ComboBox::outlineColourId, Colours::transparentBlack);
    send->setMouseCursor (MouseCursor::PointingHandCursor);
    send->addListener (this);

    comments = std::make_unique<TextEditor> ("comments");
    comments->setMultiLine (true, true);
    comments->setReturnKeyStartsNewLine (true);
    comments->setReadOnly (false);
    comments->setScrollbarsShown (true);
    comments->setCaretVisible (true);
    comments->setColour (TextEditor::backgroundColourId, fieldBackground);
    comments->setColour (TextEditor::outlineColourId, outlineColour);
    comments->setColour (TextEditor::focusedOutlineColourId, Colours::transparentBlack);
    comments->setColour (TextEditor::shadowColourId, Colours::transparentBlack);
    comments->setColour (CaretComponent::caretColourId, Colours::white);

    nameErrors = makeLabel ("nameErrors", translate ("This field is required."), 15.0f, errorColour);
    emailErrors = makeLabel ("emailErrors", translate ("This field is required."), 15.0f, errorColour);
    commentsErrors = makeLabel ("commentsErrors", translate ("This field is required."), 15.0f, errorColour);

    for (auto* child : std::initializer_list<Component*>{title.get(),
                                                         subtitle.get(),
                                                         nameLabel.get(),
                                                         emailLabel.get(),
                                                         commentsLabel.get(),
                                                         nameField.get(),
                                                         emailField.get(),
                                                         send.get(),
                                                         comments.get()})
        addAndMakeVisible (child);
    // Added hidden; showFieldError fades one in when the server objects to its field.
    for (auto* errors : {nameErrors.get(), emailErrors.get(), commentsErrors.get()})
        addChildComponent (errors);

    loadingOverlay = std::make_unique<LoadingOverlay>();
    loadingOverlay->setName ("loadingOverlay");
    // Added after the other children, so it lies above them when it is shown.
    addChildComponent (*loadingOverlay);

    setOpaque (true);
    setAlwaysOnTop (true);
    // Comes last because it calls resized(), which places every child and so needs them all to
    // exist.
    setSize (700, 590);
}

UserFeedbackDialog::~UserFeedbackDialog()
{
    // The flag is set before the signal, so a job woken from its wait finds it set and posts no
    // outcome. The event is manual-reset: a signal given before the job starts to wait still ends
    // that wait.
    abandon = true;
    abandoned.signal();
    // The transfer checks the flag every few tens of milliseconds; the bound is for a
    // job stuck elsewhere.
    pool.removeAllJobs (true, 5000);
}

void UserFeedbackDialog::userTriedToCloseWindow()
{
    // Closed before any send: the user chose not to send the report.
    if (unsent.has_value() && !uploadTried && !sending)
    {
        diagnostics::remove_unsent_crash_record (*unsent);
        // A second close request then finds no record to remove again. Once an upload has been
        // tried, the record is left alone here, even if the upload failed.
        unsent.reset();
    }
    if (onClose)
        onClose();
}

void UserFeedbackDialog::paint (Graphics& g)
{
    g.fillAll (Colour (0xff242424));
    const auto w = getWidth(), h = getHeight();
    g.setColour (outlineColour);
    g.fillRect (40, 150, w - 80, 1);
    // This frame has the same bounds as the comments editor and takes its outline colour, so an
    // error colour set by showFieldError appears here at the next repaint.
    g.setColour (comments->findColour (TextEditor::outlineColourId));
    g.drawRect (40, 380, w - 80, h - 490, 1);
}

void UserFeedbackDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    // setSize calls resized() again, so this call leaves the layout to the nested one. A window of
    // 300 by 500 becomes 400 by 590 in one step, which then passes both checks.
    if (w < 400)
    {
        setSize (400, jmax (h, 590));
        return;
    }
    if (h < 590)
    {
        setSize (w, 590);
        return;
    }
    const auto column = w - 80;
    title->setBounds (40, 40, column, 30);
    subtitle->setBounds (40, 80, column, 50);
    nameLabel->setBounds (40, 168, column, 30);
    nameField->setBounds (40, 200, column, 40);
    nameErrors->setBounds (40, 240, column, 20);
    emailLabel->setBounds (40, 260, column, 30);
    emailField->setBounds (40, 290, column, 40);
    emailErrors->setBounds (40, 330, column, 20);
    commentsLabel->setBounds (40, 350, column, 30);
    // At the least height of 590 this is 100 pixels high and ends at 480, where the error line
    // below starts (h - 110). Extra height goes to the editor alone, and what is below it moves
    // with the bottom edge.
    comments->setBounds (40, 380, column, h - 490);
    commentsErrors->setBounds (40, h - 110, column, 20);
    send->setBounds (40, h - 80, 200, 40);
    loadingOverlay->setBounds (getLocalBounds());
}

void UserFeedbackDialog::buttonClicked (Button* button)
{
    // One send at a time: sending stays set until showOutcome runs.
    if (button != send.get() || sending)
        return;
    sending = true;
    if (!loadingOverlay->isVisible() || loadingOverlay->getAlpha() < 1.0f)
        Desktop::getInstance().getAnimator().fadeIn (loadingOverlay.get(), 250);

    diagnostics::Feedback_form form;
    // Still empty if the report has no id yet; the job then fills it in from the upload's reply.
    form.event_id = eventId.removeCharacters ("-");
    form.name = nameField->getText();
    form.email = emailField->getText();
    form.comments = comments->getText();
    // Until the record has been taken, every send uploads it first.
    auto record = eventId.isEmpty() ? unsent : std::nullopt;
    // The record is a copy: the dialog keeps its own until showOutcome learns of an event id, so a
    // failed upload can be tried again with the next click.
    if (record.has_value())
        uploadTried = true;

    // The form and the record are captured by value, so the job never reads a widget. The lambda
    // is mutable because it writes the event id into its form.
    pool.addJob (
        [this, form, record, safe = SafePointer<UserFeedbackDialog> (this)]() mutable
        {
            const auto start = Time::getMillisecondCounterHiRes();
            diagnostics::Http_options http;
            http.abort = &abandon;
            Outcome outcome;
            if (record.has_value())
            {
                const auto upload = diagnostics::send_crash_record (*record, dsn.toStdString(), http);
                outcome.uploadFailed = !upload.taken;
                outcome.uploadFailure = upload.failure;
                outcome.takenEventId = upload.event_id;
                form.event_id = upload.event_id.removeCharacters ("-");
            }
            // Feedback needs an event the server knows, so it is not posted after a failed upload.
            if (!outcome.uploadFailed && !abandon)
            {
                const auto reply =
                    diagnostics::post_feedback (dsn.toStdString(), organisationSlug, projectSlug, form, http);
                outcome.body = diagnostics::text_of_bytes (reply.body.data(), reply.body.size());
            }
            // The overlay stays at least half a second, so that it does not flicker.
            const auto elapsed = Time::getMillisecondCounterHiRes() - start;
            // A reply after 120 ms waits another 380 ms. Waiting on the event instead of sleeping
            // lets the destructor cut this short.
            if (elapsed < 500.0)
                abandoned.wait (500.0 - elapsed);
            if (abandon)
                return;
            // Components may only be changed on the message thread. The dialog can be deleted
            // before the callback runs; the safe pointer is then null and the outcome is dropped.
            MessageManager::callAsync (
                [safe, outcome]
                {
                    if (auto* dialog = safe.getComponent())
                        dialog->showOutcome (outcome);
                });
        });
}

void UserFeedbackDialog::showOutcome (const Outcome& outcome)
{
    sending = false;
    if (outcome.takenEventId.isNotEmpty())
    {
        // With an id set, later sends skip the upload and post only the feedback, so correcting a
        // rejected field does not send the crash report twice.
        eventId = outcome.takenEventId;
        unsent.reset();
    }
    if (outcome.uploadFailed)
        setSubtitle (translate ("Error: The crash report could not be sent (") + outcome.uploadFailure + ").", true);
    else
    {
        const auto verdict = diagnostics::read_feedback_reply (outcome.body);
        // The errors come in the order name, e-mail, comments. An entry without a message clears
        // what an earlier reply showed there.
        showFieldError (*nameField, *nameErrors, verdict.field_errors[0]);
        showFieldError (*emailField, *emailErrors, verdict.field_errors[1]);
        showFieldError (*comments, *commentsErrors, verdict.field_errors[2]);
        setSubtitle (verdict.subtitle, verdict.subtitle_is_error);
    }
    if (loadingOverlay->isVisible())
        Desktop::getInstance().getAnimator().fadeOut (loadingOverlay.get(), 250);
    loadingOverlay->setVisible (false);
    // The frame around the comments is painted by the dialog, not by the editor, so its new colour
    // needs a repaint here.
    repaint();
}

void UserFeedbackDialog::showFieldError (Component& field, Label& errors, const std::optional<String>& message)
{
    const auto outline = message.has_value() ? errorColour : outlineColour;
    // The field may be a Label or a TextEditor, so the colour is set under both ids; each kind
    // reads its own.
    field.setColour (Label::outlineColourId, outline);
    field.setColour (TextEditor::outlineColourId, outline);
    field.repaint();
    if (message.has_value())
    {
        errors.setText (*message, dontSendNotification);
        Desktop::getInstance().getAnimator().fadeIn (&errors, 250);
        return;
    }
    if (errors.isVisible())
        Desktop::getInstance().getAnimator().fadeOut (&errors, 250);
    errors.setVisible (false);
}

void UserFeedbackDialog::setSubtitle (const String& text, bool isError)
{
    subtitle->setText (text, dontSendNotification);
    subtitle->setColour (Label::textColourId, isError ? errorColour : Colour (0x40ffffff));
}
} // namespace juce
