#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Application_services.h"
#include "UI/Engine/ResizerBar.h"
#include "UI/Setup/OverlayComponent.h"
#include "UI/Setup/Setup_file_chooser.h"
#include "UI/Setup/Setup_renderer.h"
#include "UI/Setup/Setup_row.h"
#include "UI/Setup/SpeakerTableListBoxModel.h"
#include "UI/Setup/Speakers_changed_listener.h"
#include "UI/Table_cell_tabbing.h"
#include "orvn_scene_view/SceneEditor.h"
#include "orvn_ui/Delayed_call.h"
#include "orvn_ui/DrawableButtonAdapter.h"

class OrvaneAudioProcessor;

// The SPEAKERS page: edits a working copy of a speaker setup (the table of speakers, the
// crossover, distance compensation, the render method), validates every edit at once and
// shows it in a preview. Nothing reaches the renderer before APPLY, LOAD or a save; each
// of those ends by showing what the renderer then holds. Message thread.
class SetupComponent : public juce::Component,
                       public juce::Button::Listener,
                       public juce::Label::Listener,
                       public juce::ComboBox::Listener,
                       public Speakers_changed_listener
{
public:
    using Speaker = Setup_row;

    SetupComponent (Application_services& application, OrvaneAudioProcessor& processor);
    SetupComponent (Application_services& application, Setup_renderer& renderer);
    ~SetupComponent() override;

    // Shows a setup (the renderer's, pushed by the main component, or the page's own), unless
    // the HRTF settings are open.
    void setSpeakerSetup (const zk::orvane::model::Speaker_setup& setup);
    // The table's rows changed: rebuilds the working setup from them and validates.
    void speakersChanged (juce::Component* changed) override;
    // Validates the working setup against the preview's layouts, writes the report and the
    // rows' texts, and enables the buttons; true when the setup may be applied. The render
    // mode box shows the method the renderer would use; the working setup keeps the user's
    // choice until it is applied or saved, which gives it that method.
    bool validateSetup (juce::String& report, std::vector<Speaker>& rows);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // The HRTF settings callout, while it is open.
    juce::CallOutBox* getHrtfCallOut() const { return hrtfCallOut.getComponent(); }

    // The table row under the mouse pointer (its delete button's row), if any.
    std::optional<std::size_t> rowUnderMouse() const;

    // Tests hand in their own chooser.
    void setFileChooser (std::unique_ptr<Setup_file_chooser> chooser) { fileChooser = std::move (chooser); }

    // The working setup, and how many setups were shown.
    const zk::orvane::model::Speaker_setup& shown_setup() const { return speakerSetup; }
    int setups_received() const { return received; }
    const juce::String& getCurrentFilePath() const { return currentFilePath; }
    bool isSetupValid() const { return setupValid; }
    SpeakerTableListBoxModel& getTableModel() { return *tableModel; }
    juce::TableListBox& getSpeakerTable() { return *speakerTable; }
    SceneEditor& getPreview() { return *preview; }
    OverlayComponent& getOverlay() { return *overlay; }
    juce::Label& getStatusLabel() { return *statusLabel; }
    juce::Label& getCrossoverFrequencyLabel() { return *crossoverFrequencyLabel; }
    juce::ComboBox& getRenderModeBox() { return *renderModeBox; }
    juce::Button& getNewButton() { return *newButton; }
    juce::Button& getLoadButton() { return *loadButton; }
    juce::Button& getApplyButton() { return *applyButton; }
    juce::Button& getSaveAsButton() { return *saveAsButton; }
    juce::Button& getSaveButton() { return *saveButton; }
    juce::Button& getAddSpeakerButton() { return *addSpeakerButton; }
    juce::Button& getCenterButton() { return *centerButton; }
    juce::Button& getSpeakerDistanceToggle() { return *speakerDistanceToggle; }
    juce::Button& getSubwooferDistanceToggle() { return *subwooferDistanceToggle; }
    juce::Button& getHrtfSettingsButton() { return *hrtfSettingsButton; }

private:
    void build();
    void showValidation (bool valid, const juce::String& report);
    void showInPreview (const zk::orvane::model::Speaker_setup& setup);
    void newSetup();
    void load();
    void loadFile (const juce::File& file);
    // Hands the working setup to the renderer; false when it was refused.
    bool apply();
    // A refused setup stays in the editor, unstored, and APPLY stays off until the device has
    // the outputs the working setup needs; a taken one is shown and stored.
    bool handToRenderer (const zk::orvane::model::Speaker_setup& setup);
    bool lacksOutputs() const;
    void checkOutputs();
    void saveAs();
    // Applies, then writes the renderer's setup to the file; remember makes it the current file.
    void saveTo (const juce::File& file, bool remember);
    void addSpeaker();
    void center();
    void crossoverEdited();
    void renderModeChosen();
    // The controls that only one method uses are enabled while the box shows it.
    void enableMethodControls (zk::orvane::model::Render_method::type shown);
    void toggleStatusExpansion();
    void openHrtfSettings();
    void applyFromHrtfSettings();
    void writeSetting (const char* key, const juce::String& value);
    void notifyMainComponent();

    juce::StretchableLayoutManager layout;
    mutable std::recursive_mutex setupMutex;
    zk::orvane::model::Speaker_setup speakerSetup;
    std::unique_ptr<SpeakerTableListBoxModel> tableModel;
    std::unique_ptr<OverlayComponent> overlay;
    juce::String currentFilePath;
    Application_services& application;
    std::unique_ptr<Setup_renderer> ownRenderer;
    Setup_renderer& renderer;
    std::optional<std::size_t> hoveredSpeaker;
    juce::Component::SafePointer<juce::CallOutBox> hrtfCallOut;
    std::unique_ptr<Setup_file_chooser> fileChooser;
    bool setupValid = true;
    // The last APPLY (or LOAD) was refused, and no setup was shown since.
    bool applyRefused = false;
    int received = 0;

    std::unique_ptr<juce::TextButton> newButton;
    std::unique_ptr<juce::TextButton> loadButton;
    std::unique_ptr<juce::TextButton> applyButton;
    std::unique_ptr<juce::TextButton> saveAsButton;
    std::unique_ptr<juce::TextButton> saveButton;
    std::unique_ptr<juce::TableListBox> speakerTable;
    std::unique_ptr<Table_cell_tabbing> speakerTableTabbing;
    std::unique_ptr<juce::Label> crossoverLabel;
    std::unique_ptr<juce::Label> crossoverFrequencyLabel;
    std::unique_ptr<ResizerBar> resizerBar;
    std::unique_ptr<SceneEditor> preview;
    std::unique_ptr<juce::TextButton> addSpeakerButton;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::Label> renderingLabel;
    std::unique_ptr<juce::ComboBox> renderModeBox;
    std::unique_ptr<juce::ToggleButton> speakerDistanceToggle;
    std::unique_ptr<juce::ToggleButton> subwooferDistanceToggle;
    std::unique_ptr<juce::Label> distanceCompensationLabel;
    std::unique_ptr<juce::TextButton> centerButton;
    std::unique_ptr<DrawableButtonAdapter> hrtfSettingsButton;
    std::unique_ptr<juce::Drawable> statusIcon;
    std::unique_ptr<juce::Drawable> cogIcon;
    // The renderer takes an applied setup in its own time: the preview shows it a moment later.
    Delayed_call showAppliedSetup{[this] { showInPreview (renderer.applied_setup (true)); }};
    // While the HRTF settings are open, the renderer's layout the preview took last: a binaural
    // renderer still being built shows the given speakers, its virtual ones only once it runs.
    std::optional<zk::orvane::model::Speaker_setup> rendererLayoutShown;
    void followRendererLayout();
    Delayed_call rendererLayoutCheck{[this] { followRendererLayout(); }};
    Delayed_call outputsCheck{[this] { checkOutputs(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupComponent)
};
