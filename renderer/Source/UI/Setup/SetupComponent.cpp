/*
 * Runs the page where a speaker rig is edited, checked, previewed, saved and handed to the
 * renderer. Table edits arrive in speakersChanged, which refills the groups of the working
 * speakerSetup from the rows; whole setups (a default, a file, a centred one) enter through
 * setSpeakerSetup, which builds the rows from the groups. Both update the preview before
 * validating, because validation reads the preview's processed speakers. handToRenderer passes a
 * setup on, compares what the renderer then reports with what was asked, and stores it only if
 * they match. After a refusal, checkOutputs keeps looking for a device with enough outputs.
 */
#include "SetupComponent.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <locale>
#include <sstream>

#include <BinaryData.h>

#include "UI/MainComponent.h"
#include "UI/Setup/HRTFSettingsComponent.h"
#include "UI/Setup/Processor_setup_renderer.h"
#include "UI/Setup/Setup_validation.h"
#include "UI/Setup/Speaker_setup_file.h"
#include "orvn_geometry/Audio_device_setup.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Atomic_file.h"
#include "zk_utils/Settings_keys.h"

namespace model = zk::orvane::model;
namespace keys = zk::settings_keys;

namespace
{
constexpr int display_delay_milliseconds = 1000;
constexpr int outputs_check_milliseconds = 500;
constexpr int renderer_layout_check_milliseconds = 500;
// In Hz. A typed crossover is clamped to this range, and a stored one below the lower end is shown
// as the lower end.
constexpr double min_crossover = 20.0, max_crossover = 20000.0;
constexpr juce::uint32 valid_outline = 0xffb2c217, warning_outline = 0xffcaae15, invalid_outline = 0xffe93356;
const char* const setup_pattern = "*.speaker_setup";
const char* const setup_extension = ".speaker_setup";

// The application's properties must be initialised before this page is constructed, since build()
// already reads a setting through here.
zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

std::unique_ptr<juce::Drawable> drawable (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
}

// The shortest plain decimal form: 80 for 80.0, 120.5 for 120.5.
juce::String plain_number (double value)
{
    std::ostringstream text;
    // The classic locale keeps the decimal separator a dot whatever the global locale is, and 15
    // significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3.
    text.imbue (std::locale::classic());
    text << std::setprecision (15) << value;
    return juce::String (text.str());
}

// An empty or relative path gives the null File, because juce::File expects an absolute path.
// saveTo() tests for that null File.
juce::File folder_setting (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void setLabelStyle (juce::Label& label)
{
    label.setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}
} // namespace

// renderer is bound to *ownRenderer, so ownRenderer has to be declared before it in the class:
// members are initialised in declaration order, not in the order written here.
SetupComponent::SetupComponent (Application_services& application_, OrvaneAudioProcessor& processor)
    : application (application_), ownRenderer (std::make_unique<Processor_setup_renderer> (processor)),
      renderer (*ownRenderer), fileChooser (std::make_unique<Dialog_setup_file_chooser>())
{
    build();
}

// The caller keeps ownership of the renderer, which must outlive this page.
SetupComponent::SetupComponent (Application_services& application_, Setup_renderer& renderer_)
    : application (application_), renderer (renderer_), fileChooser (std::make_unique<Dialog_setup_file_chooser>())
{
    build();
}

// Shared by both constructors. The order in which children are added is also their stacking order,
// so the overlay goes in after the parts it has to cover.
void SetupComponent::build()
{
    setOpaque (true);

    auto button = [this] (const juce::String& text)
    {
        auto made = std::make_unique<juce::TextButton> ("new button");
        made->setButtonText (text);
        addAndMakeVisible (*made);
        made->addListener (this);
        return made;
    };
    auto label = [this] (const juce::String& text)
    {
        auto made = std::make_unique<juce::Label> ("new label", text);
        setLabelStyle (*made);
        addAndMakeVisible (*made);
        return made;
    };

    newButton = button (juce::translate ("NEW"));
    // NEW, LOAD, SAVE and SAVE AS keep the fixed bounds given here; resized() places the buttons
    // whose position depends on the page size.
    newButton->setBounds (40, 50, 150, 50);
    loadButton = button (juce::translate ("LOAD"));
    loadButton->setBounds (240, 50, 150, 50);
    applyButton = button (juce::translate ("APPLY"));
    // The three escaped bytes are an ellipsis in UTF-8. A juce::String made from a plain char
    // pointer expects ASCII, hence fromUTF8.
    saveAsButton = button (juce::String::fromUTF8 ("SAVE AS\xe2\x80\xa6"));
    saveAsButton->setBounds (640, 50, 150, 50);
    saveButton = button (juce::translate ("SAVE"));
    saveButton->setBounds (440, 50, 150, 50);

    speakerTable = std::make_unique<juce::TableListBox>();
    speakerTable->setName ("new component");
    addAndMakeVisible (*speakerTable);

    crossoverLabel = label (juce::translate ("X-OVER (Hz)"));
    crossoverFrequencyLabel = std::make_unique<juce::Label> ("new label", juce::translate ("80 Hz"));
    crossoverFrequencyLabel->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    crossoverFrequencyLabel->setJustificationType (juce::Justification::centred);
    // A single or a double click opens the editor, and losing the focus keeps what was typed
    // instead of discarding it.
    crossoverFrequencyLabel->setEditable (true, true, false);
    crossoverFrequencyLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    crossoverFrequencyLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*crossoverFrequencyLabel);
    crossoverFrequencyLabel->addListener (this);

    // The bar is item 1 of the layout, between the table (0) and the preview (2). The item numbers
    // here must match the order of parts[] in resized().
    resizerBar = std::make_unique<ResizerBar> (&layout, 1, true);
    resizerBar->setName ("new component");
    addAndMakeVisible (*resizerBar);

    preview = std::make_unique<SceneEditor> (&renderer.scene_handler());
    addAndMakeVisible (*preview);

    addSpeakerButton = button (juce::translate ("ADD SPEAKER"));

    statusLabel = std::make_unique<juce::Label> ("new label", juce::translate ("status:"));
    statusLabel->setFont (juce::Font (17.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    statusLabel->setJustificationType (juce::Justification::topLeft);
    statusLabel->setEditable (false, false, false);
    statusLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0xe74a4a4a));
    statusLabel->setColour (juce::Label::textColourId, juce::Colour (0xffc6c6c6));
    statusLabel->setColour (juce::Label::outlineColourId, juce::Colour (0xff7fff00));
    statusLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    statusLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*statusLabel);

    renderingLabel = label (juce::translate ("RENDERING"));

    renderModeBox = std::make_unique<juce::ComboBox> ("new combo box");
    renderModeBox->setEditableText (false);
    renderModeBox->setJustificationType (juce::Justification::centredLeft);
    renderModeBox->setTextWhenNothingSelected (juce::translate ("RENDER MODE"));
    renderModeBox->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    // JUCE reserves id 0 for "nothing selected". validateSetup() and renderModeChosen() rely on id
    // 1 being the loudspeaker method, so the ids must change together with them.
    renderModeBox->addItem (juce::translate ("LOUDSPEAKERS"), 1);
    renderModeBox->addItem (juce::translate ("HEADPHONES"), 2);
    addAndMakeVisible (*renderModeBox);
    renderModeBox->addListener (this);

    auto toggle = [this] (const juce::String& text)
    {
        auto made = std::make_unique<juce::ToggleButton> (text);
        made->setName ("new toggle button");
        made->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*made);
        made->addListener (this);
        return made;
    };
    speakerDistanceToggle = toggle (juce::translate ("SPEAKERS"));
    subwooferDistanceToggle = toggle (juce::translate ("SUBWOOFERS"));
    distanceCompensationLabel = label (juce::translate ("DISTANCE COMPENSATION"));

    centerButton = button (juce::translate ("CENTER"));
    centerButton->setTooltip (juce::translate ("Adjust the speaker positions so that their middle is at (0,0,0)"));

    hrtfSettingsButton = std::make_unique<DrawableButtonAdapter> ("new component", juce::DrawableButton::ImageFitted);
    hrtfSettingsButton->setButtonText ("*");
    addAndMakeVisible (*hrtfSettingsButton);
    hrtfSettingsButton->addListener (this);

    statusIcon = drawable (BinaryData::SetupComponent_ok_svg, BinaryData::SetupComponent_ok_svgSize);
    // The arguments are minimum, maximum and preferred size, and negative ones are fractions of
    // the whole. Table and preview each prefer half the width, at least 180 pixels and at most 80
    // %, which is 1120 on a page 1400 wide; the bar stays at 2.
    layout.setItemLayout (0, 180.0, -0.8, -0.5);
    layout.setItemLayout (1, 2.0, 2.0, 2.0);
    layout.setItemLayout (2, 180.0, -0.8, -0.5);

    auto& header = speakerTable->getHeader();
    const int flags = juce::TableHeaderComponent::defaultFlags;
    // Clearing this flag keeps the last, untitled column off the header's pop-up menu, from which
    // a user could hide it.
    const int deleteFlags = flags & ~juce::TableHeaderComponent::appearsOnColumnMenu;
    header.addColumn (juce::translate ("OUTPUT CHANNEL"), 1, 60, 30, -1, flags);
    header.addColumn (juce::translate ("NAME"), 2, 50, 30, -1, flags);
    header.addColumn (juce::translate ("TYPE"), 3, 120, 120, 120, flags);
    header.addColumn (juce::translate ("POSITION X (m)"), 4, 20, 30, -1, flags);
    header.addColumn (juce::translate ("POSITION Y (m)"), 5, 20, 30, -1, flags);
    header.addColumn (juce::translate ("POSITION Z (m)"), 6, 20, 30, -1, flags);
    header.addColumn (juce::translate ("OUTPUT GAIN (dB)"), 7, 20, 30, -1, flags);
    header.addColumn ("", 8, 50, 50, 50, deleteFlags);
    header.setStretchToFitActive (true);

    // Until the first setup arrives the table shows one empty speaker.
    tableModel = std::make_unique<SpeakerTableListBoxModel>();
    tableModel->rows.emplace_back();
    speakerTable->setModel (tableModel.get());
    tableModel->setTable (speakerTable.get());
    // With true the page also hears the events of the cells nested in the table, so mouseMove()
    // can follow the pointer from row to row.
    speakerTable->addMouseListener (this, true);
    speakerTable->setHeaderHeight (50);
    header.getProperties().set ("fontSize", 21.0);
    header.getProperties().set ("justification", 9);
    speakerTable->setRowHeight (25);
    // Every text cell is an editor of its own, which takes each keystroke as it comes.
    speakerTableTabbing = std::make_unique<Table_cell_tabbing> (
        *speakerTable,
        [] (juce::Component& cell) { return dynamic_cast<juce::TextEditor*> (&cell) != nullptr; },
        [] (juce::Component&) {},
        [] (juce::Component& cell)
        {
            cell.grabKeyboardFocus();
            // The cast depends on the first callback, which accepts only TextEditor cells;
            // widening that test means changing this line too.
            static_cast<juce::TextEditor&> (cell).selectAll();
        });

    overlay = std::make_unique<OverlayComponent>();
    addAndMakeVisible (*overlay);
    // The report, when expanded, covers the marker.
    statusLabel->toFront (false);

    // This triggers resized(), which dereferences the children, so all of them must exist by now.
    // The columns can be fitted only afterwards, once the table has a width.
    setSize (1400, 800);
    header.resizeAllColumnsToFit (speakerTable->getVisibleContentWidth());

    // mouseUp() recognises a click on the report by its event component.
    statusLabel->addMouseListener (this, false);
    setAlwaysOnTop (true);
    statusLabel->setAlwaysOnTop (true);
    statusLabel->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    cogIcon = drawable (BinaryData::cog_svg, BinaryData::cog_svgSize);
    hrtfSettingsButton->setImages (
        cogIcon.get(), nullptr, juce::Colours::white, juce::Colours::white, true, false, true, false);

    // The last file is remembered only as the target of SAVE; it is not loaded here.
    currentFilePath = settings().getValue (keys::last_opened_speaker_setup, "");
    saveButton->setEnabled (currentFilePath.isNotEmpty());

    preview->setAllowSourceEditing (false);
}

SetupComponent::~SetupComponent()
{
    if (hrtfCallOut != nullptr)
    {
        // dismiss() closes the box later, from the message loop, so the box can outlive this page.
        // It therefore gives up the page's look and feel now.
        hrtfCallOut->setLookAndFeel (nullptr);
        hrtfCallOut->dismiss();
    }
    // Without a model the rows drop their cells, a focused editor among them, while the table is
    // whole: they would otherwise go after its own parts and ask them for a row count.
    speakerTable->setModel (nullptr);
}

// Replaces the working setup and brings table, preview, report and controls in line with it. The
// setup is not handed to the renderer from here; that is left to the caller or to APPLY.
void SetupComponent::setSpeakerSetup (const model::Speaker_setup& setup)
{
    // While the HRTF settings are open their applies must not reload the table under them.
    if (hrtfCallOut != nullptr)
        return;
    const std::lock_guard<std::recursive_mutex> lock (setupMutex);
    ++received;
    // Must be cleared before validateSetup(), which asks lacksOutputs(): without a standing
    // refusal that returns false at once, so a new setup can be tried even when no device is open.
    applyRefused = false;
    speakerSetup = setup;
    // From here on the groups are indexed by speaker type without a size check, so each type needs
    // its entry first.
    force_three_groups (speakerSetup);
    auto rows = rows_of_setup (speakerSetup);
    // Comes before validation, which reads the processed speakers and subwoofers from the preview
    // and would otherwise judge the previous setup.
    showInPreview (speakerSetup);

    juce::String report;
    // The rows are still local: validation gets them by mutable reference, and they move into the
    // table model together with the marks it leaves on them.
    const bool valid = validateSetup (report, rows);
    showValidation (valid, report);
    statusLabel->setText (report, juce::sendNotificationAsync);

    tableModel->rows = std::move (rows);
    speakerTable->updateContent();
    speakerTable->repaint();

    // Only the display is raised to the minimum: a stored 0 shows as 20 while the setup keeps its
    // 0, and 120.5 shows as 120.5. No notification is sent, so crossoverEdited() does not run and
    // write the shown value back.
    crossoverFrequencyLabel->setText (
        plain_number (std::max (speakerSetup.groups[model::Speaker_type::SUB].lowcut_frequency, min_crossover)),
        juce::dontSendNotification);
    // Any positive factor shows as on, 0.3 as well as 1.0. Setting it silently matters, as a click
    // handler run from here would replace 0.3 by 1.0.
    speakerDistanceToggle->setToggleState (speakerSetup.groups[model::Speaker_type::SPEAKER].attenuation_factor > 0.0,
                                           juce::dontSendNotification);
    subwooferDistanceToggle->setToggleState (speakerSetup.groups[model::Speaker_type::SUB].attenuation_factor > 0.0,
                                             juce::dontSendNotification);
}

// Takes the table's edits into the working setup. Only the speaker lists are emptied and refilled,
// in row order; the crossover and attenuation values of the groups stay. The argument is not used.
void SetupComponent::speakersChanged (juce::Component*)
{
    {
        const std::lock_guard<std::recursive_mutex> lock (setupMutex);
        force_three_groups (speakerSetup);
        for (auto& group : speakerSetup.groups)
            group.speakers.clear();
        for (auto& row : tableModel->rows)
        {
            // The type doubles as the index of the group. A row whose type lies outside this range
            // stays in the table but does not enter the setup.
            if (row.type >= model::Speaker_type::SPEAKER && row.type <= model::Speaker_type::DIRECT)
                speakerSetup.groups[static_cast<std::size_t> (row.type)].speakers.push_back (row);
            // Marks from the last round are dropped before validating again, so they do not linger
            // on a row that has been repaired.
            row.errors.clear();
            row.warnings.clear();
        }
        showInPreview (speakerSetup);
    }

    // Taken only after the block above has released setupMutex. A caller on another thread that
    // waited here with the mutex held could deadlock with the message thread waiting for that
    // mutex.
    const juce::MessageManagerLock lock;
    juce::String report;
    const bool valid = validateSetup (report, tableModel->rows);
    showValidation (valid, report);
    // With an unchanged report the table is not rebuilt, which spares the cells a refresh on most
    // keystrokes that alter no verdict. A caller that changes the number of rows must therefore
    // refresh the table itself, as addSpeaker() does.
    if (report == statusLabel->getText())
        return;
    statusLabel->setText (report, juce::sendNotificationAsync);

    // Refreshing the table rebuilds its cells: the one being typed in keeps the focus and caret.
    juce::WeakReference<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());
    auto* editor = dynamic_cast<juce::TextEditor*> (focused.get());
    const int caret = editor != nullptr ? editor->getCaretPosition() : 0;
    speakerTable->updateContent();
    speakerTable->repaint();
    // The reference is weak because the refresh may delete the focused editor; in that case
    // neither focus nor caret is restored.
    if (auto* still = focused.get(); still != nullptr && still->isShowing())
    {
        still->grabKeyboardFocus();
        if (auto* text = dynamic_cast<juce::TextEditor*> (still))
            text->setCaretPosition (caret);
    }
}

// Judges speakerSetup and sets the controls that depend on the verdict. Callers first show the
// same setup in the preview and pass rows without old marks. The report is replaced, not appended
// to.
bool SetupComponent::validateSetup (juce::String& report, std::vector<Speaker>& rows)
{
    const auto result =
        validate_speaker_setup (speakerSetup, preview->processed_speakers(), preview->processed_subwoofers(), rows);
    report = result.report;
    // The box and the method's controls show the method the setup plays with: a HEADPHONES choice
    // on more than two outputs plays on the speakers. The working setup keeps the choice, so it
    // comes back once the edits give headphones their two outputs again; applying decides. A
    // setup that cannot play (while a channel is being typed, say) shows the choice.
    const auto shown = result.valid ? model::played_render_method (speakerSetup) : speakerSetup.render_method;
    // Has to be silent: comboBoxChanged() would take the shown method for a choice by the user and
    // overwrite the one being kept. With HRTF chosen on six outputs the box shows LOUDSPEAKERS
    // while speakerSetup still says HRTF.
    renderModeBox->setSelectedId (shown == model::Render_method::BCAP ? 1 : 2, juce::dontSendNotification);
    renderModeBox->setEnabled (result.render_mode_selectable);
    enableMethodControls (shown);
    // SAVE needs a known file besides a valid setup, SAVE AS does not. APPLY is also held back
    // after a refusal for as long as the device lacks outputs.
    saveButton->setEnabled (result.valid && currentFilePath.isNotEmpty());
    saveAsButton->setEnabled (result.valid);
    applyButton->setEnabled (result.valid && !lacksOutputs());
    return result.valid;
}

void SetupComponent::showValidation (bool valid, const juce::String& report)
{
    // Kept because handToRenderer() and checkOutputs() later decide about APPLY from this verdict
    // without validating again.
    setupValid = valid;
    if (valid)
        statusIcon = drawable (BinaryData::SetupComponent_ok_svg, BinaryData::SetupComponent_ok_svgSize);
    else
        statusIcon = drawable (BinaryData::SetupComponent_warn_svg, BinaryData::SetupComponent_warn_svgSize);
    // For a valid setup the wording decides the colour: a report containing "warning", in upper or
    // lower case, gets the warning outline.
    juce::uint32 outline = invalid_outline;
    if (valid)
        outline = report.containsIgnoreCase ("warning") ? warning_outline : valid_outline;
    statusLabel->setColour (juce::Label::outlineColourId, juce::Colour (outline));
    repaint();
}

void SetupComponent::showInPreview (const model::Speaker_setup& setup)
{
    preview->set_speaker_setup (setup, renderer.listener_point());
}

// Finds the hovered row through its delete button: the search returns the first one whose parent
// holds the pointer, so the pointer need not be on the button itself. Empty when no row is hit or
// the button has no row attached.
std::optional<std::size_t> SetupComponent::rowUnderMouse() const
{
    auto* button = OverlayComponent::findChildComponentUnderMouse<SpeakerTableListBoxModel::DeleteButton> (
        const_cast<SetupComponent*> (this));
    if (button == nullptr || button->row() == nullptr)
        return {};
    return button->index();
}

void SetupComponent::mouseMove (const juce::MouseEvent&)
{
    if (overlay == nullptr || preview == nullptr)
        return;
    // A repaint is requested only when the hovered row changes, and only for the area over the
    // preview. repaint() merely marks that area, so hoveredSpeaker is up to date by the time it is
    // drawn.
    const auto row = rowUnderMouse();
    if (row != hoveredSpeaker)
        overlay->repaint (preview->getBounds().getIntersection (overlay->getBounds()));
    hoveredSpeaker = row;
}

void SetupComponent::mouseUp (const juce::MouseEvent& event)
{
    if (event.eventComponent == statusLabel.get())
        toggleStatusExpansion();
}

bool SetupComponent::keyPressed (const juce::KeyPress& key)
{
    // Escape counts only while the report fills the page; otherwise false lets the key travel on
    // to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && statusLabel->getWidth() == getWidth() &&
        statusLabel->getHeight() == getHeight())
    {
        toggleStatusExpansion();
        return true;
    }
    return false;
}

void SetupComponent::toggleStatusExpansion()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    const auto whole = getLocalBounds();
    // No flag records the state: a label as large as the page counts as expanded.
    if (statusLabel->getWidth() == getWidth() && statusLabel->getHeight() == getHeight())
    {
        // resized() puts the label straight into its normal place. Those bounds are read as the
        // target, then the full size is restored so that the animation has somewhere to shrink
        // from.
        resized();
        const auto normal = statusLabel->getBounds();
        statusLabel->setBounds (whole);
        animator.animateComponent (statusLabel.get(), normal, 1.0f, 500, false, 0.0, 1.0);
    }
    else
        animator.animateComponent (statusLabel.get(), whole, 1.0f, 500, false, 0.0, 1.0);
}

void SetupComponent::lookAndFeelChanged()
{
    // The colour is copied into the label, so it must be fetched again whenever the look and feel
    // changes.
    crossoverFrequencyLabel->setColour (juce::Label::outlineColourId, findColour (juce::TextButton::buttonOnColourId));
}

void SetupComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff252525));
    if (statusIcon != nullptr)
        statusIcon->drawWithin (
            g, juce::Rectangle<float> (w - 116.0f, h - 269.0f, 80.0f, 80.0f), juce::RectanglePlacement::centred, 1.0f);
    g.setColour (juce::Colour (0xffacc400));
    // The two lines frame the band that resized() gives to table and preview, from y 150 down to h
    // - 177. On a page 800 high that is 150 to 623, a height of h - 327 = 473; these numbers must
    // change together.
    g.fillRect (0, h - 177, w, 2);
    g.fillRect (0, 148, w, 2);
}

void SetupComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    applyButton->setBounds (w - 210, 50, 150, 50);
    centerButton->setBounds (w - 410, 50, 150, 50);
    // Only top and height count in these three calls. The layout below runs horizontally and is
    // told to leave the other dimension alone, so it sets x and width and would keep an outdated
    // height.
    speakerTable->setBounds (speakerTable->getX(), 150, speakerTable->getWidth(), h - 327);
    resizerBar->setBounds (resizerBar->getX(), 150, resizerBar->getWidth(), h - 327);
    preview->setBounds (preview->getX(), 150, preview->getWidth(), h - 327);
    crossoverLabel->setBounds (550, h - 130, 130, 24);
    crossoverFrequencyLabel->setBounds (550, h - 100, 100, 50);
    addSpeakerButton->setBounds (300, h - 100, 200, 50);
    // On a page of 1400 by 800 this is a box 392 wide at y 660, with a margin of 28 pixels on the
    // right.
    statusLabel->setBounds (980, h - 140, w - 1008, 110);
    renderingLabel->setBounds (50, h - 130, 200, 30);
    renderModeBox->setBounds (50, h - 100, 200, 50);
    speakerDistanceToggle->setBounds (700, h - 100, 120, 25);
    subwooferDistanceToggle->setBounds (700, h - 75, 120, 25);
    distanceCompensationLabel->setBounds (700, h - 130, 250, 24);
    hrtfSettingsButton->setBounds (250, h - 100, 50, 50);
    overlay->setBounds (0, 0, w, h);

    juce::Component* parts[] = {speakerTable.get(), resizerBar.get(), preview.get()};
    layout.layOutComponents (parts, 3, 0, 150, w, h - 327, false, false);

    if (hrtfSettingsButton->isVisible())
    {
        // The cog takes its place from the right end of the mode box, replacing the bounds set
        // above: a box 200 wide at x 50 shrinks to 150, and the cog sits at x 200 with a width of
        // 50.
        const auto box = renderModeBox->getBounds();
        const int k = std::min (box.getWidth(), 50);
        hrtfSettingsButton->setBounds (box.getRight() - k, box.getY(), k, box.getHeight());
        renderModeBox->setBounds (box.withWidth (box.getWidth() - k));
    }
}

// The distance toggles change only the working setup; the renderer gets them with the next apply,
// which SAVE performs as well. SAVE reuses the remembered path without asking.
void SetupComponent::buttonClicked (juce::Button* button)
{
    if (button == newButton.get())
        newSetup();
    else if (button == loadButton.get())
        load();
    else if (button == applyButton.get())
        apply();
    else if (button == saveAsButton.get())
        saveAs();
    else if (button == saveButton.get())
        saveTo (folder_setting (currentFilePath), false);
    else if (button == addSpeakerButton.get())
        addSpeaker();
    else if (button == speakerDistanceToggle.get())
        speakerSetup.groups[model::Speaker_type::SPEAKER].attenuation_factor = button->getToggleState() ? 1.0 : 0.0;
    else if (button == subwooferDistanceToggle.get())
        speakerSetup.groups[model::Speaker_type::SUB].attenuation_factor = button->getToggleState() ? 1.0 : 0.0;
    else if (button == centerButton.get())
        center();
    else if (button == hrtfSettingsButton.get())
        openHrtfSettings();
}

void SetupComponent::labelTextChanged (juce::Label* label)
{
    if (label == crossoverFrequencyLabel.get())
        crossoverEdited();
}

void SetupComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == renderModeBox.get())
        renderModeChosen();
}

void SetupComponent::newSetup()
{
    // The default setup is only shown; the renderer keeps what it has until APPLY.
    setSpeakerSetup (model::get_default_speaker_setup());
    currentFilePath.clear();
    // Needed because the validation just above still saw the old path and may have enabled SAVE.
    saveButton->setEnabled (false);
    writeSetting (keys::last_opened_speaker_setup, "");
}

void SetupComponent::load()
{
    // The chooser's answer may come after this page is gone; the safe pointer is then null and the
    // answer is dropped.
    juce::Component::SafePointer<SetupComponent> self (this);
    fileChooser->choose (false,
                         juce::translate ("Open Speaker Setup"),
                         folder_setting (settings().getValue (keys::last_opened_directory, "")),
                         setup_pattern,
                         [self] (const juce::File& file)
                         {
                             if (self != nullptr)
                                 self->loadFile (file);
                         });
}

void SetupComponent::loadFile (const juce::File& file)
{
    // A file that cannot be read or decoded changes nothing: the working rig stays.
    const auto contents = read_speaker_setup_file (file);
    if (!contents.setup)
    {
        application.alerts().show_warning (juce::translate ("Failed to load speaker setup"),
                                           juce::translate ("Failed to load speaker setup") + "\n" +
                                               juce::translate ("Error: ") + contents.failure);
        return;
    }
    writeSetting (keys::last_opened_directory, file.getParentDirectory().getFullPathName());
    writeSetting (keys::last_opened_speaker_setup, file.getFullPathName());
    // Set before setSpeakerSetup(), whose validation enables SAVE only when there is a path.
    currentFilePath = file.getFullPathName();
    saveButton->setEnabled (true);

    auto loaded = *contents.setup;
    force_three_groups (loaded);
    // Validated on its own, so the verdict does not depend on the HRTF callout being open;
    // an invalid file is only shown, with its report. A valid one is applied: it takes the
    // method it plays with, as an applied edit does.
    const auto checked = check_speaker_setup (loaded);
    if (checked.valid)
        loaded.render_method = model::played_render_method (loaded);
    setSpeakerSetup (loaded);
    if (!checked.valid)
        return;
    // The local copy is handed on rather than speakerSetup, because setSpeakerSetup() ignores its
    // argument while the HRTF settings are open.
    handToRenderer (loaded);
}

// Returns whether the renderer took the working setup. It does not validate: the buttons that lead
// here are disabled for an invalid setup, and applyFromHrtfSettings() checks first.
bool SetupComponent::apply()
{
    const std::lock_guard<std::recursive_mutex> lock (setupMutex);
    writeSetting (keys::last_opened_speaker_setup, currentFilePath);
    // The choice kept through the edits gives way here to the method the setup plays with, so the
    // box, the working setup, the renderer and any saved file agree.
    speakerSetup.render_method = model::played_render_method (speakerSetup);
    return handToRenderer (speakerSetup);
}

// Success is judged by the outcome: after the hand-over the renderer is asked for its setup, and
// only an equal one counts as accepted. Just an accepted setup is announced and stored.
bool SetupComponent::handToRenderer (const model::Speaker_setup& setup)
{
    application.setSpeakerSetup (setup);
    // The copy is brought to the three-group form the editor works with, and it is this form that
    // is compared and stored.
    auto asked = setup;
    force_three_groups (asked);
    if (renderer.applied_setup (false) != asked)
    {
        // Refused (the renderer has said why) or waiting for a device: the editor keeps what the
        // user built, unstored, and APPLY waits for a device with the outputs it needs.
        applyRefused = true;
        // applyRefused must already be set, or lacksOutputs() would not look at the device. If the
        // device does have the outputs, APPLY stays available for another try.
        applyButton->setEnabled (setupValid && !lacksOutputs());
        outputsCheck.start (outputs_check_milliseconds);
        return false;
    }
    applyRefused = false;
    notifyMainComponent();
    // Settings hold text, so the bytes are encoded. MemoryBlock uses a format of its own, which
    // must be read back with its fromBase64Encoding() and not with a standard Base64 decoder.
    const auto bytes = model::to_string (asked);
    writeSetting (keys::processor_state, juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
    return true;
}

// False until a setup has been refused, so a first attempt is never blocked. After a refusal it is
// true while no device is open or the current one has too few outputs for the working setup.
bool SetupComponent::lacksOutputs() const
{
    if (!applyRefused)
        return false;
    auto* devices = application.getAudioDeviceManager();
    auto* device = devices != nullptr ? devices->getCurrentAudioDevice() : nullptr;
    return device == nullptr || !model::device_has_outputs_for (*device, speakerSetup);
}

// Repeats every 500 ms while outputs are missing, then lifts the refusal and frees APPLY if the
// setup last validated. It does not apply anything by itself. If the refusal has been lifted
// elsewhere meanwhile, the repetition just ends.
void SetupComponent::checkOutputs()
{
    if (!applyRefused)
        return;
    if (lacksOutputs())
    {
        outputsCheck.start (outputs_check_milliseconds);
        return;
    }
    applyRefused = false;
    applyButton->setEnabled (setupValid);
}

void SetupComponent::saveAs()
{
    juce::Component::SafePointer<SetupComponent> self (this);
    fileChooser->choose (true,
                         juce::translate ("Save Speaker Setup as ..."),
                         folder_setting (settings().getValue (keys::last_opened_directory, "")),
                         setup_pattern,
                         [self] (const juce::File& chosen)
                         {
                             if (self == nullptr)
                                 return;
                             // Dialogs here add no extension, and LOAD lists only files that have it.
                             auto file = chosen;
                             // "studio" becomes "studio.speaker_setup", while
                             // "Studio.SPEAKER_SETUP" is kept, as letter case is ignored.
                             if (!file.getFileName().endsWithIgnoreCase (setup_extension))
                                 file = juce::File (file.getFullPathName() + setup_extension);
                             self->writeSetting (keys::last_opened_directory,
                                                 file.getParentDirectory().getFullPathName());
                             self->saveTo (file, true);
                         });
}

// Applies the working setup before writing it. When the renderer takes it, the file receives the
// renderer's whole state; otherwise it receives the serialised setup alone, so whatever reads
// these files has to cope with both forms.
void SetupComponent::saveTo (const juce::File& file, bool remember)
{
    // apply() locks the same mutex again on this thread, which works only because it is recursive.
    const std::lock_guard<std::recursive_mutex> lock (setupMutex);
    auto failed = [this] (const juce::String& reason)
    {
        application.alerts().show_warning (juce::translate ("Failed to save speaker setup"),
                                           juce::translate ("Failed to save speaker setup") + "\n" +
                                               juce::translate ("Error: ") + reason);
    };
    try
    {
        // A setup the device cannot take now is still the one the user saves.
        const auto bytes = apply() ? renderer.state_bytes() : model::to_string (speakerSetup);
        // The null File comes from an empty or relative remembered path. The setup has been
        // applied by this point; only the writing is given up.
        if (file == juce::File())
        {
            failed ("no file to save to");
            return;
        }
        // An empty string means success, any other text is the reason shown to the user.
        const auto failure = zk::write_file_atomically (file, bytes.data(), bytes.size());
        if (!failure.empty())
        {
            failed (juce::String (failure));
            return;
        }
        // SAVE writes to the path already in currentFilePath, which apply() has just stored, so
        // only SAVE AS has a new path to take over.
        if (!remember)
            return;
        currentFilePath = file.getFullPathName();
        writeSetting (keys::last_opened_speaker_setup, currentFilePath);
        saveButton->setEnabled (true);
    }
    catch (const std::exception& e)
    {
        // An exception ends here as a warning instead of passing out through the button or chooser
        // callback that started the save.
        failed (e.what());
    }
}

void SetupComponent::addSpeaker()
{
    auto& rows = tableModel->rows;
    Speaker row;
    // Names count from 1 and output channels from 0: with five rows present the new speaker is
    // called "6" and gets channel 5.
    row.__set_name (std::to_string (rows.size() + 1));
    // Unlike a plain assignment, the generated __set_ methods also record that an optional field
    // is present; without that mark serialisation would leave it out.
    model::Position origin;
    origin.__set_x (0.0);
    origin.__set_y (0.0);
    origin.__set_z (0.0);
    row.__set_position (origin);
    row.__set_gain (1.0);
    row.__set_output_channel (static_cast<int32_t> (rows.size()));
    row.type = model::Speaker_type::SPEAKER;
    rows.push_back (std::move (row));
    // Refreshed here because speakersChanged() returns before its own refresh when the new row
    // leaves the report unchanged.
    speakerTable->updateContent();
    speakersChanged (nullptr);
}

void SetupComponent::center()
{
    // Works on a copy and sends it through setSpeakerSetup(), so that rows, preview and report are
    // rebuilt from the moved positions.
    auto centred = speakerSetup;
    const auto middle = model::get_center (centred);
    for (auto& group : centred.groups)
        for (auto& speaker : group.speakers)
        {
            // Only x and z move, y stays. With the middle at (1, 2, -3), a speaker at (4, 2, 0)
            // ends up at (3, 2, 3).
            speaker.position.x -= middle.x;
            speaker.position.z -= middle.z;
        }
    setSpeakerSetup (centred);
}

void SetupComponent::crossoverEdited()
{
    auto& sub = speakerSetup.groups[model::Speaker_type::SUB];
    const auto text = crossoverFrequencyLabel->getText().toStdString();
    // strtod reads the leading number and ignores the rest, so "120 Hz" gives 120. Text without a
    // number gives 0, which the clamp below turns into 20.
    double value = std::strtod (text.c_str(), nullptr);
    // "inf" or "nan" would reach the crossover filters: the value shown before stays.
    if (!std::isfinite (value))
        value = std::isfinite (sub.lowcut_frequency) ? sub.lowcut_frequency : min_crossover;
    // The non-finite values must be gone by now, as clamp returns a NaN unchanged. 5 becomes 20
    // and 30000 becomes 20000.
    value = std::clamp (value, min_crossover, max_crossover);
    crossoverFrequencyLabel->setText (plain_number (value), juce::dontSendNotification);
    // Both groups get the same value so that they meet at one frequency. It reaches the renderer
    // with the next apply.
    sub.lowcut_frequency = value;
    speakerSetup.groups[model::Speaker_type::SPEAKER].highcut_frequency = value;
}

void SetupComponent::renderModeChosen()
{
    {
        // Held for the assignment only: speakersChanged() waits for the message lock, and an outer
        // hold on this mutex would defeat its care to release it first.
        const std::lock_guard<std::recursive_mutex> lock (setupMutex);
        speakerSetup.render_method =
            renderModeBox->getSelectedId() == 1 ? model::Render_method::BCAP : model::Render_method::HRTF;
    }
    // Validated like any edit, which shows the method the choice plays with.
    speakersChanged (nullptr);
}

// The two tests are independent: a method that is neither BCAP nor HRTF would leave the cog and
// both toggles enabled.
void SetupComponent::enableMethodControls (model::Render_method::type shown)
{
    hrtfSettingsButton->setEnabled (shown != model::Render_method::BCAP);
    const bool loudspeakers = shown != model::Render_method::HRTF;
    speakerDistanceToggle->setEnabled (loudspeakers);
    subwooferDistanceToggle->setEnabled (loudspeakers);
}

void SetupComponent::openHrtfSettings()
{
    // The panel lives in a call-out box that can outlast this page, so both callbacks check the
    // pointer before using it.
    juce::Component::SafePointer<SetupComponent> self (this);
    auto panel = std::make_unique<HRTFSettingsComponent> (
        speakerSetup.hrtf_settings,
        [self]
        {
            if (self != nullptr)
                self->applyFromHrtfSettings();
        },
        [self]
        {
            if (self != nullptr)
                self->showInPreview (self->speakerSetup);
        },
        HRTFSettingsComponent::installedDatasets());
    // The preview changes from the working setup to the layout the renderer reports for display.
    // The copy is kept so that followRendererLayout() can tell when that layout changes.
    rendererLayoutShown = renderer.applied_setup (true);
    showInPreview (*rendererLayoutShown);
    // The box owns the panel and deletes itself once dismissed, so the page only watches it; a
    // null hrtfCallOut is taken elsewhere to mean that the settings are closed.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (panel), hrtfSettingsButton->getBounds(), this);
    box.setLookAndFeel (&getLookAndFeel());
    hrtfCallOut = &box;
    rendererLayoutCheck.start (renderer_layout_check_milliseconds);
}

// Runs every 500 ms while the HRTF settings are open, and ends by not starting the timer again
// once they are closed.
void SetupComponent::followRendererLayout()
{
    if (hrtfCallOut == nullptr)
    {
        rendererLayoutShown.reset();
        return;
    }
    // Only a change on the renderer's side is shown: an edit the preview shows meanwhile stays.
    auto layout = renderer.applied_setup (true);
    if (!(rendererLayoutShown && *rendererLayoutShown == layout))
    {
        rendererLayoutShown = std::move (layout);
        showInPreview (*rendererLayoutShown);
    }
    rendererLayoutCheck.start (renderer_layout_check_milliseconds);
}

void SetupComponent::applyFromHrtfSettings()
{
    // Only a working setup that validates may reach the renderer and the device; otherwise
    // the preview shows the edit and the report says what is wrong.
    showInPreview (speakerSetup);
    // A copy receives the marks of this validation, so the rows behind the table stay as they are
    // while the settings are open.
    auto rows = tableModel->rows;
    for (auto& row : rows)
    {
        row.errors.clear();
        row.warnings.clear();
    }
    juce::String report;
    const bool valid = validateSetup (report, rows);
    showValidation (valid, report);
    statusLabel->setText (report, juce::sendNotificationAsync);
    if (!valid)
        return;
    // The delayed display, one second later, is started only for a setup the renderer took.
    if (apply())
        showAppliedSetup.start (display_delay_milliseconds);
}

void SetupComponent::writeSetting (const char* key, const juce::String& value)
{
    // A settings preset being loaded replaces the file: nothing of this run may reach it.
    if (renderer.restart_pending())
        return;
    auto& store = settings();
    // Each value is saved as soon as it is set, without waiting for the application to close.
    store.setValue (key, value);
    store.saveIfNeeded();
}

void SetupComponent::notifyMainComponent()
{
    // When the page is not inside a MainComponent, the notification is simply skipped.
    if (auto* main = findParentComponentOfClass<MainComponent>())
        main->notifysetupChanged();
}
